/* keblib.h: what a command library of KEB may call in the program.
 *
 * A command library is a shared library whose entry points LOAD binds (see
 * HELP LOAD). The routines declared here live in the running program and
 * are found there when LOAD opens the library: a library includes this
 * header and links nothing of KEB's. The header is plain C (C11) and may
 * be included from C++ as well.
 *
 *   - the record an entry point receives and the header-access routines
 *     that read and set its fields by name;
 *   - the workset library: worksets, table trees and their rows, ids,
 *     null tests, user data, tracked memory, epoch time, texts, samples;
 *   - a trace into rows and a header from rows;
 *   - binary KEB data files read, loaded and written by the library.
 *
 * Memory: every block the library hands to the caller to release (a text,
 * a copy, the record of kebInput and its arrays) is released with tvFree.
 * tvFree releases those and the blocks of tvMalloc, nothing else: handed
 * anything other (what CpUpstring returns, a place inside a block, static
 * data, a block of malloc's own) it releases nothing and prints warning
 * 1072 naming the command. Rows, trees and worksets belong to the library:
 * release them only through its delete routines.
 *
 * What an entry point may write, and what becomes of it:
 *   - the record (ext_files): its headers and arrays are copies of the
 *     files in memory; they reach memory only through the update code
 *     (see ext_files below);
 *   - the rows of any workset, their sample arrays (wfdiscList's seis->i
 *     and seis->r) included: before the entry point is called every row
 *     gets arrays of its own, shared with nothing in memory, so what it
 *     writes there never changes memory. A row's array is a block of
 *     KEB's own: give a row other samples in a block of tvMalloc (release
 *     the one it had with tvFree). When the entry point returns, a row's
 *     array that begins inside such a block (the pointer moved past the
 *     first samples) is taken as nsamp samples from there, no further
 *     than the block holds, copied into a block of KEB's own; a row whose
 *     array is anything else (static data, a block of malloc's own, the
 *     stack), whose length KEB cannot know, is refused: the command
 *     fails with error 1071 naming it and the row, the array is taken
 *     from the row (never read nor freed), and the rows are put back as
 *     after an error (below). The same in every build. It changes the workset: with
 *     update code 0, ROLLBACK and RECALLTRACE afterwards give what the
 *     rows then hold, until memory is committed again (COMMIT, or a
 *     command that reconciles memory with the workset first, as WRITE,
 *     READ MORE, CUTIM and SORT do by default). With update code 1 or 2 memory is committed after
 *     the call (as COMMIT does): the rows paired with files in memory take
 *     those files' headers and samples again (code 2 first empties the
 *     workset), so what was written into them is replaced.
 *   - Rows deleted or added (kebLoadFromHeaderAndData,
 *     dblCreateTableInstance) in the current workset are followed by what
 *     ROLLBACK and RECALLTRACE give: a file whose row was deleted leaves
 *     memory, every other file comes back from its own row with the header
 *     committed for it (also when its wfid was renumbered), a row added
 *     from a header comes back as a file with that header, one made
 *     otherwise with a header built from its rows.
 *   - A commit (COMMIT, or the commit after update code 1 or 2) pairs the
 *     files in memory with the rows by position: file 1 replaces the first
 *     row, file 2 the second, and so on. Rows past the last file, such as
 *     rows added, stay in the workset with what they hold, and the next
 *     ROLLBACK gives each of them as a file named from its header.
 *   - A workset made or loaded into becomes current while the entry point
 *     runs; when it returns, the workset current before the call is
 *     current again, memory's files still paired with its rows (one the
 *     entry point deleted is made again, without rows).
 *   - When the entry point returns an error, or the record it hands back
 *     is refused, the rows of the workset memory is paired with are put
 *     back as they were before the call: memory and workset stay
 *     untouched. The record is read only as far as each of its blocks
 *     holds, and a block of the rows put into it is never freed: a block
 *     KEB put in the record (makehdr's too) holds what KEB asked for (a
 *     header, nfiles places, NPTS samples as they were) and what the entry
 *     point wrote past it; a block the library asked for itself, with
 *     malloc, calloc, realloc, reallocarray, posix_memalign, aligned_alloc,
 *     memalign, valloc or pvalloc (from its own code, a Fortran ALLOCATE
 *     among it, or from a library it brought in that the program does not
 *     run on), or reallocated from one of KEB's, holds the size it last
 *     asked for; the buffer of a getline or getdelim call holds the size
 *     the call left in its *n. Never the allocator's rounding: an NPTS
 *     raised over a block is refused (1320) in every build alike. Any
 *     other block (one the C library made for it, as strdup's, asprintf's
 *     and open_memstream's, one made by its initialisers while LOAD opened
 *     it, one standing where a block the library asked for was released
 *     by a way KEB does not see) has a length KEB cannot know, and the
 *     record is refused (1320) when it needs that block read; the same in
 *     every build. setup_data refuses such an array too.
 *     A row left with fewer samples in its arrays than its nsamp has its
 *     nsamp cut to what they hold, and the endtime of every row follows
 *     its nsamp: a row whose endtime lies half a sample or more from the
 *     time of its last sample (time + (nsamp - 1) / samprate) gets that
 *     time.
 * Nothing else of the program may be written.
 */
#ifndef KEBLIB_H
#define KEBLIB_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The header record --------------------------------------------------
 * 656 bytes: 70 floats, 15 integers, 20 enumerated values, 5 logicals and
 * the text fields, each text blank-padded to its width (8 characters, 16
 * for kevnm) and ended by a NUL: so in the record's headers, from getahdr,
 * makehdr, kebInput, ReadKEBheader and CopyStrings. Undefined values are
 * -12345.0, -12345 and texts beginning "-12345" ("-12345  "). */
typedef struct KEBheader {
    float delta, depmin, depmax, scale, odelta, b, e, o, a, fmt;
    float t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, f;
    float resp0, resp1, resp2, resp3, resp4, resp5, resp6, resp7, resp8, resp9;
    float stla, stlo, stel, stdp, evla, evlo, evel, evdp, mag;
    float user0, user1, user2, user3, user4, user5, user6, user7, user8, user9;
    float dist, az, baz, gcarc, sb, sdelta, depmen, cmpaz, cmpinc;
    float xminimum, xmaximum, yminimum, ymaximum;
    float adjtm, fhdr65, fhdr66, fhdr67, fhdr68, fhdr69, fhdr70;
    int32_t nzyear, nzjday, nzhour, nzmin, nzsec, nzmsec, nvhdr, norid, nevid;
    int32_t npts, nsnpts, nwfid, nxsize, nysize, nhdr15;
    int32_t iftype, idep, iztype, ihdr4, iinst, istreg, ievreg, ievtyp, iqual, isynth;
    int32_t imagtyp, imagsrc, ihdr13, ihdr14, ihdr15, ihdr16, ihdr17, ihdr18, ihdr19, ihdr20;
    int32_t leven, lpspol, lovrok, lcalda, lhdr5;
    char kstnm[9];
    char kevnm[18];
    char khole[9], ko[9], ka[9];
    char kt0[9], kt1[9], kt2[9], kt3[9], kt4[9], kt5[9], kt6[9], kt7[9], kt8[9], kt9[9];
    char kf[9], kuser0[9], kuser1[9], kuser2[9], kcmpnm[9], knetwk[9], kdatrd[9], kinst[9];
} KEBheader;

/* The 192-byte text part of a KEB data file: each field blank-padded to
 * its width, no terminators. */
typedef struct KEBFileCharHeader {
    char kstnm[8];
    char kevnm[16];
    char khole[8], ko[8], ka[8];
    char kt0[8], kt1[8], kt2[8], kt3[8], kt4[8], kt5[8], kt6[8], kt7[8], kt8[8], kt9[8];
    char kf[8], kuser0[8], kuser1[8], kuser2[8], kcmpnm[8], knetwk[8], kdatrd[8], kinst[8];
} KEBFileCharHeader;

/* ---- External commands ----------------------------------------------------
 * An entry point: int name(int argc, char **argv, ext_files *files,
 * int *update); see HELP LOAD.
 *   argv     the words of the whole processed line, case kept: argv[0] is
 *            the line's first word, which need not be the command word as
 *            typed (another command may come first on the line, and an
 *            abbreviation or another word loaded for the same entry point
 *            may have been typed);
 *   files    copies of every file in memory (malloc);
 *   *update  0 (the start value): memory stays exactly as it was;
 *            1: the record's files are added after those in memory;
 *            2: the record's files replace every file in memory.
 * Files added or put in by codes 1 and 2 are named EXTERN00, EXTERN01 ...
 * and then memory as it stands, the files that were there included, is
 * committed to the workset as after a read, so a ROLLBACK afterwards gives
 * the samples returned, not those committed before. */
typedef struct ext_files {
    int32_t nfiles;
    KEBheader **hdrs;
    float **ydata;
    float **xdata;
} ext_files;

typedef int (*ext_command)(int argc, char **argv, ext_files *files, int *update);

/* Header fields by lower-case name; *flag is 0, or 1 for an unknown name.
 * getahdr gives the field inside the record itself (do not free it): its
 * text blank-padded to the field's width, 8 characters ("TESTbe  ") or 16
 * for kevnm, and a NUL. setahdr pads the text given with blanks. */
float getfhdr(KEBheader *hdr, const char *name, int *flag);
int getnhdr(KEBheader *hdr, const char *name, int *flag);
int getehdr(KEBheader *hdr, const char *name, int *flag);
int getlhdr(KEBheader *hdr, const char *name, int *flag);
char *getahdr(KEBheader *hdr, const char *name, int *flag);
void setfhdr(KEBheader *hdr, const char *name, double value, int *flag);
void setnhdr(KEBheader *hdr, const char *name, int value, int *flag);
void setehdr(KEBheader *hdr, const char *name, int value, int *flag);
void setlhdr(KEBheader *hdr, const char *name, int value, int *flag);
void setahdr(KEBheader *hdr, const char *name, const char *text, int *flag);
/* A new record (malloc): a copy of src, or undefined fields when null. */
KEBheader *makehdr(const KEBheader *src);
void getfield(const char *src, int len, char *dst);

/* Fortran forms, on the header at 1-based position *pos of indata. */
extern ext_files *indata;
void fgetfhdr_(const int *pos, const char *name, float *value, int *flag, size_t namelen);
void fgetnhdr_(const int *pos, const char *name, int *value, int *flag, size_t namelen);
void fgetehdr_(const int *pos, const char *name, int *value, int *flag, size_t namelen);
void fgetlhdr_(const int *pos, const char *name, int *value, int *flag, size_t namelen);
void fgetahdr_(const int *pos, const char *name, char *value, int *flag, size_t namelen, size_t valuelen);
void fsetfhdr_(const int *pos, const char *name, const float *value, int *flag, size_t namelen);
void fsetnhdr_(const int *pos, const char *name, const int *value, int *flag, size_t namelen);
void fsetehdr_(const int *pos, const char *name, const int *value, int *flag, size_t namelen);
void fsetlhdr_(const int *pos, const char *name, const int *value, int *flag, size_t namelen);
void fsetahdr_(const int *pos, const char *name, const char *value, int *flag, size_t namelen, size_t valuelen);
/* setup_data and retrieve_data hand a file's second component over (x)
 * and take it back where its type calls for one, as READ reads the file:
 * a spectrum (IFTYPE IRLIM or IAMPH) and an unevenly spaced file. */
int setup_data(ext_files **files, float **y, float **x, int *nfiles, int *maxlen);
int setup_args(int argc, char **argv, char **text, int *length);
int retrieve_data(ext_files **files, float *y, float *x, int nfiles, int maxlen);

/* ---- Rows of the workset library ----------------------------------------
 * CSS 3.0 rows; a text field of width n holds n characters and a NUL. */
typedef void *DBlist;      /* a table tree */
typedef void *DBelement;   /* a row's list element (below) */
typedef void *DBdataComm;  /* a data comment of a tree's user data */

typedef struct affiliation {
    char net[9];
    char sta[7];
    char lddate[18];
    int32_t wfid;
} affiliation;

typedef struct arrival {
    char sta[7];
    double time;
    int32_t arid, jdate, stassid, chanid;
    char chan[9];
    char iphase[9];
    char stype[2];
    double deltim, azimuth, delaz, slow, delslo, ema, rect, amp, per, logat;
    char clip[2];
    char fm[3];
    double snr;
    char qual[2];
    char auth[16];
    int32_t commid;
    char lddate[18];
    char KEBfield[3]; /* the header pick it came from: "A", "T0" ... "T9", "F", or "-" */
    int32_t wfid;
} arrival;

typedef struct assoc {
    int32_t arid, orid;
    char sta[7];
    char phase[9];
    double belief, delta, seaz, esaz, timeres;
    char timedef[2];
    double azres;
    char azdef[2];
    double slores;
    char slodef[2];
    double emares, wgt;
    char vmodel[16];
    int32_t commid;
    char lddate[18];
    int32_t wfid;
} assoc;

typedef struct event {
    int32_t evid;
    char evname[16];
    int32_t prefor;
    char auth[16];
    int32_t commid;
    char lddate[18];
    int32_t wfid;
} event;

typedef struct gregion {
    int32_t grn;
    char grname[41];
    char lddate[18];
    int32_t wfid;
} gregion;

typedef struct instrument {
    int32_t inid;
    char insname[51];
    char instype[7];
    char band[2];
    char digital[2];
    double samprate, ncalib, ncalper;
    char dir[65];
    char dfile[33];
    char rsptype[7];
    char lddate[18];
    int32_t wfid;
} instrument;

typedef struct origerr {
    int32_t orid;
    double sxx, syy, szz, stt, sxy, sxz, syz, stx, sty, stz;
    double sdobs, smajax, sminax, strike, sdepth, stime, conf;
    int32_t commid;
    char lddate[18];
    int32_t wfid;
} origerr;

typedef struct origin {
    double lat, lon, depth, time;
    int32_t orid, evid, jdate, nass, ndef, ndp, grn, srn;
    char etype[8];
    double depdp;
    char dtype[2];
    double mb;
    int32_t mbid;
    double ms;
    int32_t msid;
    double ml;
    int32_t mlid;
    char algorithm[16];
    char auth[16];
    int32_t commid;
    char lddate[18];
    int32_t wfid;
} origin;

typedef struct remark {
    int32_t commid, lineno;
    char remark[81];
    char lddate[18];
} remark;

typedef struct sensor {
    char sta[7];
    char chan[9];
    double time, endtime;
    int32_t inid, chanid, jdate;
    double calratio, calper, tshift;
    char instant[2];
    char lddate[18];
    int32_t wfid;
} sensor;

typedef struct site {
    char sta[7];
    int32_t ondate, offdate;
    double lat, lon, elev;
    char staname[51];
    char statype[5];
    char refsta[7];
    double dnorth, deast;
    char lddate[18];
    int32_t wfid;
} site;

typedef struct sitechan {
    char sta[7];
    char chan[9];
    int32_t ondate, chanid, offdate;
    char ctype[5];
    double edepth, hang, vang;
    char descrip[51];
    char lddate[18];
    int32_t wfid;
} sitechan;

typedef struct stassoc {
    int32_t stassid;
    char sta[7];
    char etype[8];
    char location[33];
    double dist, azimuth, lat, lon, depth, time, imb, ims, iml;
    char auth[16];
    int32_t commid;
    char lddate[18];
    int32_t wfid;
} stassoc;

typedef struct wfdisc {
    char sta[8];
    char chan[9];
    double time;
    int32_t wfid, chanid, jdate;
    double endtime;
    int32_t nsamp;
    float samprate, calib, calper;
    char instype[7];
    char segtype[2];
    char dattype[3];
    char clip[2];
    char dir[65];
    char dfile[33];
    int32_t foff, commid;
    char lddate[18];
} wfdisc;

typedef struct wftag {
    char tagname[9];
    int32_t tagid, wfid;
    char lddate[18];
} wftag;

/* USER0 to USER9 and KUSER0 to KUSER2 of a kebdata row. */
typedef struct UD {
    float value[10];
    char label[3][9];
} UD;

/* The header values that CSS 3.0 has no column for, one row per waveform. */
typedef struct kebdata {
    UD userdata;
    int32_t synthflag, lpspol, iztype, idep, iftype, wfid, nsnpts, nxsize, nysize, leven;
    float fmt, sb, sdelta, xminimum, xmaximum, yminimum, ymaximum, odelta;
    float resp[10];
    float evel, az, baz, gcarc, dist;
    int32_t iinst, istreg, iqual, lovrok, lcalda;
    char khole[9];
    char ko[9];
    char kdatrd[9];
} kebdata;

/* The samples of a wfdisc row: a one-component trace in i; a two-component
 * one has its first component in i, its second in r and Cmplx 1. */
typedef struct trace {
    float *r;
    float *i;
    int32_t Cmplx;
} trace;

/* The list elements the row routines hand out (DBelement): element points
 * at the row. */
#define KEB_ROW_LIST(row)            \
    typedef struct row##List {       \
        row *element;                \
        struct row##List *prev;      \
        struct row##List *next;      \
        int32_t index;               \
    } row##List;
KEB_ROW_LIST(affiliation)
KEB_ROW_LIST(arrival)
KEB_ROW_LIST(assoc)
KEB_ROW_LIST(event)
KEB_ROW_LIST(gregion)
KEB_ROW_LIST(instrument)
KEB_ROW_LIST(origerr)
KEB_ROW_LIST(origin)
KEB_ROW_LIST(remark)
KEB_ROW_LIST(sensor)
KEB_ROW_LIST(site)
KEB_ROW_LIST(sitechan)
KEB_ROW_LIST(stassoc)
KEB_ROW_LIST(wftag)
KEB_ROW_LIST(kebdata)
#undef KEB_ROW_LIST

typedef struct wfdiscList {
    wfdisc *element;
    struct wfdiscList *prev;
    struct wfdiscList *next;
    trace *seis;
    int32_t index;
} wfdiscList;

/* Table codes (1 to 17) and field codes (from 18) of the row routines. */
enum dblObjects {
    dbl_DBLIST = 0,
    dbl_LIST_AFFILIATION = 1, dbl_LIST_ARRIVAL, dbl_LIST_ASSOC, dbl_LIST_EVENT, dbl_LIST_GREGION,
    dbl_LIST_INSTRUMENT, dbl_LIST_ORIGERR, dbl_LIST_ORIGIN, dbl_LIST_REMARK, dbl_LIST_SENSOR,
    dbl_LIST_SITE, dbl_LIST_SITECHAN, dbl_LIST_STASSOC, dbl_LIST_USERDATA, dbl_LIST_WFDISC,
    dbl_LIST_WFTAG, dbl_LIST_KEBDATA,
    dbl_AFFI_NET = 18, dbl_AFFI_STA, dbl_AFFI_LDDATE,
    dbl_ARRIV_AMP = 21, dbl_ARRIV_ARID, dbl_ARRIV_AUTH, dbl_ARRIV_AZIMUTH, dbl_ARRIV_CHAN,
    dbl_ARRIV_CLIP, dbl_ARRIV_COMMID, dbl_ARRIV_CHANID, dbl_ARRIV_DELAZ, dbl_ARRIV_DELSLO,
    dbl_ARRIV_EMA, dbl_ARRIV_DELTIM, dbl_ARRIV_FM, dbl_ARRIV_IPHASE, dbl_ARRIV_JDATE,
    dbl_ARRIV_LOGAT, dbl_ARRIV_PER, dbl_ARRIV_QUAL, dbl_ARRIV_RECT, dbl_ARRIV_SLOW,
    dbl_ARRIV_SNR, dbl_ARRIV_STA, dbl_ARRIV_STASSID, dbl_ARRIV_STYPE, dbl_ARRIV_TIME,
    dbl_ARRIV_LDDATE,
    dbl_ASSOC_ARID = 47, dbl_ASSOC_AZDEF, dbl_ASSOC_AZRES, dbl_ASSOC_BELIEF, dbl_ASSOC_COMMID,
    dbl_ASSOC_DELTA, dbl_ASSOC_EMARES, dbl_ASSOC_ESAZ, dbl_ASSOC_ORID, dbl_ASSOC_PHASE,
    dbl_ASSOC_SEAZ, dbl_ASSOC_SLODEF, dbl_ASSOC_SLORES, dbl_ASSOC_STA, dbl_ASSOC_TIMEDEF,
    dbl_ASSOC_TIMERES, dbl_ASSOC_VMODEL, dbl_ASSOC_WGT, dbl_ASSOC_LDDATE,
    dbl_EVENT_AUTH = 66, dbl_EVENT_COMMID, dbl_EVENT_EVID, dbl_EVENT_EVNAME, dbl_EVENT_PREFOR,
    dbl_EVENT_LDDATE,
    dbl_GR_GRN = 72, dbl_GR_GRNAME, dbl_GR_LDDATE,
    dbl_INS_BAND = 75, dbl_INS_DFILE, dbl_INS_DIGITAL, dbl_INS_DIR, dbl_INS_INID,
    dbl_INS_INSNAME, dbl_INS_INSTYPE, dbl_INS_NCALIB, dbl_INS_NCALPER, dbl_INS_RSPTYPE,
    dbl_INS_SAMPRATE, dbl_INS_LDDATE,
    dbl_NETWO_AUTH = 87, dbl_NETWO_COMMID, dbl_NETWO_NET, dbl_NETWO_NETNAME, dbl_NETWO_NETTYPE,
    dbl_NETWO_LDDATE,
    dbl_ORIGE_COMMID = 93, dbl_ORIGE_CONF, dbl_ORIGE_ORID, dbl_ORIGE_SDEPTH, dbl_ORIGE_SDOBS,
    dbl_ORIGE_SMAJAX, dbl_ORIGE_SMINAX, dbl_ORIGE_STIME, dbl_ORIGE_STRIKE, dbl_ORIGE_STX,
    dbl_ORIGE_STY, dbl_ORIGE_STZ, dbl_ORIGE_SXX, dbl_ORIGE_SXY, dbl_ORIGE_SXZ, dbl_ORIGE_SYY,
    dbl_ORIGE_SYZ, dbl_ORIGE_STT, dbl_ORIGE_SZZ, dbl_ORIGE_LDDATE,
    dbl_ORIGI_ALGORITHM = 113, dbl_ORIGI_AUTH, dbl_ORIGI_COMMID, dbl_ORIGI_DEPDP,
    dbl_ORIGI_DEPTH, dbl_ORIGI_DTYPE, dbl_ORIGI_ETYPE, dbl_ORIGI_EVID, dbl_ORIGI_GRN,
    dbl_ORIGI_JDATE, dbl_ORIGI_LAT, dbl_ORIGI_LON, dbl_ORIGI_MB, dbl_ORIGI_MBID, dbl_ORIGI_ML,
    dbl_ORIGI_MLID, dbl_ORIGI_MS, dbl_ORIGI_MSID, dbl_ORIGI_NASS, dbl_ORIGI_NDEF,
    dbl_ORIGI_NDP, dbl_ORIGI_ORID, dbl_ORIGI_SRN, dbl_ORIGI_TIME, dbl_ORIGI_LDDATE,
    dbl_REMA_COMMID = 138, dbl_REMA_LINENO, dbl_REMA_REMARK, dbl_REMA_LDDATE,
    dbl_SENS_CALPER = 142, dbl_SENS_CALRATIO, dbl_SENS_CHAN, dbl_SENS_CHANID,
    dbl_SENS_ENDTIME, dbl_SENS_INID, dbl_SENS_INSTANT, dbl_SENS_JDATE, dbl_SENS_STA,
    dbl_SENS_TIME, dbl_SENS_TSHIFT, dbl_SENS_LDDATE,
    dbl_SITE_DEAST = 154, dbl_SITE_DNORTH, dbl_SITE_ELEV, dbl_SITE_LAT, dbl_SITE_LON,
    dbl_SITE_OFFDATE, dbl_SITE_ONDATE, dbl_SITE_REFSTA, dbl_SITE_STA, dbl_SITE_STANAME,
    dbl_SITE_STATYPE, dbl_SITE_LDDATE,
    dbl_SITEC_CHAN = 166, dbl_SITEC_CHANID, dbl_SITEC_CTYPE, dbl_SITEC_DESCRIP,
    dbl_SITEC_EDEPTH, dbl_SITEC_HANG, dbl_SITEC_OFFDATE, dbl_SITEC_ONDATE, dbl_SITEC_STA,
    dbl_SITEC_VANG, dbl_SITEC_LDDATE,
    dbl_SR_SRN = 177, dbl_SR_SRNAME, dbl_SR_LDDATE,
    dbl_STASS_AUTH = 180, dbl_STASS_AZIMUTH, dbl_STASS_COMMID, dbl_STASS_DEPTH,
    dbl_STASS_DIST, dbl_STASS_ETYPE, dbl_STASS_IMB, dbl_STASS_IML, dbl_STASS_IMS,
    dbl_STASS_LAT, dbl_STASS_LOCATION, dbl_STASS_LON, dbl_STASS_STA, dbl_STASS_STASSID,
    dbl_STASS_TIME, dbl_STASS_LDDATE,
    dbl_WFDIS_CALIB = 196, dbl_WFDIS_CALPER, dbl_WFDIS_CHAN, dbl_WFDIS_CHANID, dbl_WFDIS_CLIP,
    dbl_WFDIS_COMMID, dbl_WFDIS_DATATYPE, dbl_WFDIS_DFILE, dbl_WFDIS_DIR, dbl_WFDIS_ENDTIME,
    dbl_WFDIS_FOFF, dbl_WFDIS_INSTYPE, dbl_WFDIS_JDATE, dbl_WFDIS_NSAMP, dbl_WFDIS_SAMPRATE,
    dbl_WFDIS_SEGTYPE, dbl_WFDIS_STA, dbl_WFDIS_TIME, dbl_WFDIS_WFID, dbl_WFDIS_LDDATE,
    dbl_WFDIS_REAL_TRC, dbl_WFDIS_IMAG_TRC, dbl_WFDIS_COMPLEX,
    dbl_WFTAG_TAGNAME = 219, dbl_WFTAG_TAGID, dbl_WFTAG_WFID, dbl_WFTAG_LDDATE,
    dbl_KEBD_UDATA = 223, dbl_KEBD_SYNTHFLG, dbl_KEBD_LPSPOL, dbl_KEBD_IZTYPE, dbl_KEBD_IDEP,
    dbl_KEBD_IFTYPE, dbl_KEBD_WFID, dbl_KEBD_ODELTA, dbl_KEBD_EVEL, dbl_KEBD_IINST,
    dbl_KEBD_ISTREG, dbl_KEBD_IQUAL, dbl_KEBD_LOVROK, dbl_KEBD_LCALDA, dbl_KEBD_KHOLE,
    dbl_KEBD_KO, dbl_KEBD_KDATRD
};

/* ---- Errors and output --------------------------------------------------- */
void dblClearErrorList(void);
/* Appends the text and a line end to the error list and counts it. */
void dblSetError(int fatal, const char *text);
int dblGetNumErrors(void);
const char *dblGetErrorMessage(void);
/* Writes the text unchanged to standard output. */
void dbPrintToDevice(const char *text);

/* ---- Worksets ------------------------------------------------------------ */
typedef struct Workset {
    DBlist tree;
    char *name;
    int index;
    struct Workset *next;
} Workset;

int tvCreateEmptyWorkset(const char *name);
void tvDeleteWorksetByName(const char *name);
void tvDeleteAllWorkSets(void);
int tvChangeDefaultWorksetByName(const char *name);
int tvChangeDefaultWorksetByIndex(int index);
Workset *tvGetDefaultWorkset(void);
/* The current workset's name in a buffer the next call overwrites. */
const char *tvGetDefaultWorksetName(void);
DBlist tvGetDefaultTree(void);
DBlist tvMakeDefaultTree(void);
void tvDeleteDefaultTree(void);

/* ---- Trees and rows ------------------------------------------------------ */
DBlist dblNewTree(void);
/* The tree of a workset deleted leaves that workset without one. */
void dblDeleteTree(DBlist tree);
/* Moves the source's rows into the destination (a tree merged into itself
 * stays as it is). */
DBlist dblMergeTrees(DBlist destination, DBlist source, int replace);
DBelement dblCreateTableInstance(DBlist tree, int table);
/* The first row of the table for a null previous, else the one after it;
 * null after the last. */
DBelement dblNextTableInstance(DBelement previous, DBlist tree, int table);
void dblDeleteTableInstance(int table, DBlist tree, DBelement element);
void dblCopyTableElement(int table, const void *sourceRow, DBelement target);
void dblCopyTable(int table, DBelement source, DBelement target);
void dblTableOfContents(DBlist tree, FILE *stream);
int dblGetNumWaveformsInMemory(DBlist tree);
int dblAddComment(DBlist tree, int table, DBelement element, const char *text);
/* Deletes the wfdisc rows at the 0-based positions, one after the other,
 * each position counted in the list as the deletions before it left it;
 * 1 when all were there, else 0 with no row deleted. */
int dblDeleteWfdiscs(DBlist tree, const int *positions, int count);
void gcCollect(DBlist tree);

/* ---- Ids ----------------------------------------------------------------- */
int dblNextAvailableWfid(DBlist tree);
int dblNextAvailableOrid(DBlist tree);
int dblNextAvailableEvid(DBlist tree);
int dblNextAvailableArid(DBlist tree);
int dblNextAvailableChanid(DBlist tree);
int dblNextAvailableInid(DBlist tree);
int dblWfidInUse(DBlist tree, int wfid);
int dblChanidInUse(DBlist tree, int chanid);
void dblReplaceWfid(DBlist tree, int oldId, int newId);
void dblReplaceEvid(DBlist tree, int oldId, int newId);
void dblReplaceChanid(DBlist tree, int oldId, int newId);
/* In a buffer the next call overwrites. */
const char *MakeUniqueSiteName(DBlist tree, const char *sta);
const char *MakeUniqueChanName(DBlist tree, const char *sta, const char *chan);

/* ---- Null tests: 1 when the value is not the field's null ---------------- */
int isValidFloat(int table, int field, double value);
int isValidInt(int table, int field, int32_t value);
int isValidString(int table, int field, const char *text);

/* ---- User data of a tree ------------------------------------------------- */
typedef struct complexf {
    float re;
    float im;
} complexf;

void dblSetUserDataComment(DBlist tree, const char *text);
char *dblGetUserDataComment(DBlist tree);
void dblSetUserDataMatrixComment(DBlist tree, const char *text);
char *dblGetUserDataMatrixComment(DBlist tree);
void dblSetUserDataMatrixData(DBlist tree, int rows, int columns, complexf *const *data);
/* One array per row and the array of rows, each released with tvFree. */
complexf **dblGetUserDataMatrixData(DBlist tree, int *rows, int *columns);
DBdataComm dblCreateDataComment(DBlist tree);
DBdataComm dblGetNextDataComment(DBdataComm previous, DBlist tree);
void dblSetDCIndex(DBdataComm comment, int index);
void dblSetDCType(DBdataComm comment, int type);
void dblSetKebUserNum(DBdataComm comment, int userNum);
int dblGetDCIndex(DBdataComm comment);
int dblGetDCType(DBdataComm comment);
DBdataComm dblGetNextDCKebUserMatch(DBlist tree, int index, int userNum);
void dblSetUserDataComComment(DBdataComm comment, const char *text);
char *dblGetUserDataComComment(DBdataComm comment);
void dblSetUserDataComData(DBdataComm comment, const complexf *values, int count);
complexf *dblGetUserDataComData(DBdataComm comment, int *count);

/* ---- Tracked memory -------------------------------------------------------- */
void *tvMalloc(size_t bytes);
/* Releases a block of tvMalloc, or any other block the library handed out
 * to be released (texts, copies, kebInput's record and arrays) and not yet
 * released with free or realloc; anything else (such a block released
 * already, or a block of malloc's own that now stands at its address) is
 * left alone with warning 1072 naming the command. */
void tvFree(void *block);
/* The live bytes of tvMalloc as a fraction of physical memory. */
double tvFracPhysMemUsed(void);

/* ---- Epoch time (seconds since 1970, GMT) ---------------------------------- */
double tmGetEpochTime(void);
double tmMakeEpochTime(int year, int month, int day, int hour, int minute, float second);
int tmDecodeEpochTime(double epoch, int *year, int *month, int *day, int *hour, int *minute, float *second);
/* The time as text in a buffer the next call overwrites; yy is the year's
 * last two digits, ddd the day of the year, s.sss the seconds:
 *   0 yymmddhhmmss.sss     1 yymmddhhmmss        2 yy mm dd hh mm ss.sss
 *   3 yy mm dd hh mm ss    4 mm/dd/yy hh:mm:ss.sss   5 mm/dd/yy hh:mm:ss
 *   6 Mon d, yyyy hh:mm ss.sss GMT   7 Mon d, yyyy hh:mm ss GMT
 *   8 yy ddd hh:mm:ss.sss  9 the epoch seconds as 8 hexadecimal digits
 *   10 yy*ddd+hh:mm:ss.sss 11 mm/dd/yy hh:mm:ss.ssssss
 *   12 yy/ddd/hh:mm:ss.ssssss   13 yyyy/ddd/hh:mm:ss.sss
 *   14 yyyy/mm/dd/hh:mm:ss.sss  15 dd-Mon-yy   16 yyyy,ddd,hh:mm:ss.ssss
 *   17 yyyy,ddd,hh:mm:ss   18 yyyymmdd   19 dd-Mon-yyyy
 * Any other code is taken as 0. */
const char *tmListEpochTime(double epoch, int layout);
double tmStrToEpochTime(const char *text);
const char *tmGetLastError(void);
double julianToEpoch(int yyyyddd, int start);
int isleap(int year);
int yrday(int month, int day, int leap);
void mnday(int doy, int leap, int *month, int *day);

/* ---- Texts ------------------------------------------------------------------ */
char *Upstring(char *text);
/* An upper-cased copy of the text in a buffer of the library that the
 * next call overwrites (null for null): never release it (tvFree refuses
 * it). Copy it to keep it. */
char *CpUpstring(const char *text);
/* The texts up to the first null argument joined into a new text. */
char *stringcat(const char *first, ...);
char *strAllocCat(char *text, const char *part);

/* ---- Samples of a wfdisc row from its file --------------------------------- */
int dblGetSeismograms(DBelement wfdisc, const char *path, const char *path2);

/* ---- A trace into rows and a header from rows ------------------------------ */
/* The samples handed with a header: dataType is IFTYPE (1: one component
 * in yarray); xarray is the second component or null. Leave blocks 0. */
typedef struct kebKEBdata {
    int dataType;
    float *xarray;
    float *yarray;
#ifdef __cplusplus
    bool blocks;
#else
    _Bool blocks;
#endif
} kebKEBdata;

/* Which origin magnitude a header built from rows takes. */
enum MagType { Any = 0, MsMag = 1, MlMag = 2, MbMag = 3 };

/* Adds the trace to the named workset as rows (index -1, or a position
 * past the last row), or updates the rows of the wfdisc row at that 0-based
 * position; 1 on success. The named workset becomes the current one (it is
 * made when there is none of that name; replace 1 empties it first).
 *   sampleFlag  1: the samples of data are copied into the row; 0: only
 *               the header's values are taken (the row's samples stay as
 *               they were, none for a new row);
 *   trust       1: a NORID or NEVID of the header that an origin or event
 *               row of the workset already carries names that row (the
 *               trace joins it); 0: the header's event always gets rows
 *               of its own.
 * A header NWFID that a row of the workset carries already gives the new
 * row that wfid and the other row a new one. Into the current workset the
 * header becomes the one ROLLBACK gives the row. */
int kebLoadFromHeaderAndData(KEBheader *header, const kebKEBdata *data, const char *worksetName, int replace,
                             int index, int sampleFlag, int trust);
/* The first data comment with that index and KEB user-variable number,
 * made when there is none. */
DBdataComm MatchingDataComment(DBlist tree, int index, int userNum);
/* Builds the header of the wfdisc row from the rows joined to it;
 * refType 11 takes the origin time as reference, 9 the row's start. */
void kebHeaderFromCSS(DBlist tree, KEBheader *header, DBelement wfdisc, int refType, double *refTime, int magType);
DBelement kebFindNextMatchingPick(DBelement previous, DBlist tree, int wfid);
int fltDefined(float value);
int dblDefined(double value);
int lngDefined(int32_t value);
int StrDefined(const char *text);
int CSSfltDefined(float value);
int CSSdblDefined(double value);
int CSSlngDefined(int32_t value);
int CSSchrDefined(const char *text);
/* 0 when equal, or when one is "-" and the other "-12345"; else 1. */
int CSSstrcmp(const char *a, const char *b);
/* Copies "-" for "-12345", else the source, into the destination; size is
 * the destination's size in bytes (sizeof row->sta), NUL included: the text
 * is cut to size - 1 characters. */
char *CSSstrcpy(char *destination, size_t size, const char *source);
int kebSetEvType(const char *etype);
int Round(float value);

/* ---- KEB data files ---------------------------------------------------------- */
/* Option codes of kebInput, each followed by its value; the list ends with
 * 0. The window is a CUT's, with CUT's rule for the first and last sample
 * (each end's time divided by DELTA, rounded to the nearest sample), its
 * warnings and the CUTERR policy in force:
 *   with CUTPOINT: from the pick's time minus PREPICK to the pick's time
 *   plus POSTPICK (CUT T0 -pre T0 post);
 *   without: from PREPICK to POSTPICK, times on the file's clock as CUT's
 *   plain numbers are (CUT pre post), not offsets from B;
 *   an end not given is the file's own (B, E). The absolute value of each
 *   number counts. A spectrum or an unevenly spaced file is read whole,
 *   with CUT's warning. */
enum KebInputOption {
    PREPICK = 1,  /* double: seconds before the cut point (or a time) */
    POSTPICK = 2, /* double: seconds after the cut point (or a time) */
    CUTPOINT = 3  /* const char *: "A", "T0" ... "T9" or "O"; a pick whose
                     time is set, named in KT0 ... or not */
};

/* Loads every file the pattern names into the workset (which becomes the
 * current one) as kebLoadFromHeaderAndData does, with the samples unless
 * headersOnly, and trust as there; the count loaded. */
int kebLoadDataFromFiles(const char *pattern, int headersOnly, const char *worksetName, int trust);
/* Reads one file as READ reads it (a window of it with options) into
 * *header and a new record: every kind READ reads (a time series or XY
 * file, evenly or unevenly spaced, unknown, 3-D data, a spectrum), with
 * READ's header checks and completions (E, the distance and azimuths, an
 * older header version upgraded in the header given, never on disk) and
 * its components: yarray the first, xarray the second of a spectrum and
 * of an unevenly spaced file (the times of its samples; its B and E are
 * the first and last of them), null otherwise. IDEP undefined reads as 5.
 * Release its arrays and the record with tvFree (free does as well).
 * Null when it cannot be read or the window is empty, with the reason on
 * the library's error list: "Error opening KEB file: " and the name with
 * the system's reason (a folder: "Is a directory"), "Invalid KEB file: " or "No window of KEB file: "
 * and the name with KEB's numbered message (a short header, a file that
 * does not hold what its header says, a DELTA READ refuses ...). */
kebKEBdata *kebInput(const char *fileName, KEBheader *header, ...);
/* Writes the wfdisc row as a KEB file into directory (the working folder
 * when directory is null or empty) under fileName, or under a name made
 * from the row when fileName is null or empty; 1 when written, else 0 with
 * the cause on the library's error list. A directory named that does not
 * exist, is no folder or cannot be entered writes nothing (not even into
 * the working folder), and so does a row without samples.
 * The file is written whole beside its name, in a temporary of the same
 * folder, and renamed over an older file of that name only when every byte
 * was written and closed; a failed write leaves the older file as it was
 * and no temporary. A name that is a symbolic link writes the file the
 * link names (the link stays). An older file keeps its permission bits
 * (but for set-user-id and set-group-id) and, where the program may give
 * them, its owner and group; its other hard links keep the old contents.
 * An existing file the program may not write (read-only), or a name in a
 * folder it may not write, writes nothing. A name that leads to a device,
 * a pipe or a terminal is written where it stands, never renamed over; a
 * pipe without a reader fails at once. */
int kebWriteKebFile(DBlist tree, DBelement wfdisc, const char *directory, const char *fileName);

/* The reader's steps: ReadKEBheader opens the file and keeps it open for
 * ReadKEBdata (the next ReadKEBheader or kebInput closes it). HeaderOK
 * takes NVHDR 1 to 6 and IFTYPE 0 to 5 or 51 (3-D data); ReadKEBdata
 * reads the components READ takes (two for a spectrum and an unevenly
 * spaced file); getPickTime gives the pick's time as CUT takes it (T0
 * ... T9 whether or not KT0 ... names them), -12345 when undefined. */
int ReadKEBheader(const char *fileName, KEBheader *header);
void CopyStrings(KEBheader *header, const KEBFileCharHeader *textPart);
int HeaderOK(KEBheader *header);
kebKEBdata *ReadKEBdata(const KEBheader *header, int first, int last);
float getPickTime(const KEBheader *header, const char *name);

/* The writer's steps. The names are new texts (tvFree); null when a name
 * made from the row would begin with ".". */
char *kebMakeCompleteName(DBelement wfdisc, const char *directory, const char *fileName, const char *station,
                          const char *channel);
char *kebMakeFileName(DBelement wfdisc, const char *station, const char *channel);
int dirOK(const char *directory);
void FillCharHeader(const KEBheader *header, KEBFileCharHeader *textPart);

/* Wftag rows: the first with that wfid; with that wfid and tag name; with
 * tag name "arid" and that arid. Null when there is none. */
DBelement FindWftag(DBlist tree, int wfid);
DBelement FindWftagByWfidAndTagname(DBlist tree, int wfid, const char *tagname);
DBelement findArrivalWftag(DBlist tree, int arid);

#ifdef __cplusplus
}
#endif

#endif /* KEBLIB_H */
