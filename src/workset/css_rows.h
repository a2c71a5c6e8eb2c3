// The CSS 3.0 row types of the workset library, the list elements that
// carry them in a table tree, the sample record of a waveform row, the
// tree record, and the numeric codes by which callers name a table or a
// field. A text field of width n holds n characters and a terminator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keb {

// Untyped handles for callers outside the library.
using DBlist = void*;
using DBelement = void*;
using DBdataComm = void*;
using DBobj = void*;
using DBtable = void*;
using DBresult = void*;
using DBvalue = void*;
using DBreal = void*;
using DBimag = void*;
using DBcomplex = void*;

struct affiliation {
    char net[9];
    char sta[7];
    char lddate[18];
    int32_t wfid;
};

struct arrival {
    char sta[7];
    double time;
    int32_t arid;
    int32_t jdate;
    int32_t stassid;
    int32_t chanid;
    char chan[9];
    char iphase[9];
    char stype[2];
    double deltim;
    double azimuth;
    double delaz;
    double slow;
    double delslo;
    double ema;
    double rect;
    double amp;
    double per;
    double logat;
    char clip[2];
    char fm[3];
    double snr;
    char qual[2];
    char auth[16];
    int32_t commid;
    char lddate[18];
    char KEBfield[3];
    int32_t wfid;
};

struct assoc {
    int32_t arid;
    int32_t orid;
    char sta[7];
    char phase[9];
    double belief;
    double delta;
    double seaz;
    double esaz;
    double timeres;
    char timedef[2];
    double azres;
    char azdef[2];
    double slores;
    char slodef[2];
    double emares;
    double wgt;
    char vmodel[16];
    int32_t commid;
    char lddate[18];
    int32_t wfid;
};

struct event {
    int32_t evid;
    char evname[16];
    int32_t prefor;
    char auth[16];
    int32_t commid;
    char lddate[18];
    int32_t wfid;
};

struct gregion {
    int32_t grn;
    char grname[41];
    char lddate[18];
    int32_t wfid;
};

struct instrument {
    int32_t inid;
    char insname[51];
    char instype[7];
    char band[2];
    char digital[2];
    double samprate;
    double ncalib;
    double ncalper;
    char dir[65];
    char dfile[33];
    char rsptype[7];
    char lddate[18];
    int32_t wfid;
};

struct origerr {
    int32_t orid;
    double sxx, syy, szz, stt, sxy, sxz, syz, stx, sty, stz;
    double sdobs, smajax, sminax, strike, sdepth, stime, conf;
    int32_t commid;
    char lddate[18];
    int32_t wfid;
};

struct origin {
    double lat;
    double lon;
    double depth;
    double time;
    int32_t orid;
    int32_t evid;
    int32_t jdate;
    int32_t nass;
    int32_t ndef;
    int32_t ndp;
    int32_t grn;
    int32_t srn;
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
};

struct remark {
    int32_t commid;
    int32_t lineno;
    char remark[81];
    char lddate[18];
};

struct sensor {
    char sta[7];
    char chan[9];
    double time;
    double endtime;
    int32_t inid;
    int32_t chanid;
    int32_t jdate;
    double calratio;
    double calper;
    double tshift;
    char instant[2];
    char lddate[18];
    int32_t wfid;
};

struct site {
    char sta[7];
    int32_t ondate;
    int32_t offdate;
    double lat;
    double lon;
    double elev;
    char staname[51];
    char statype[5];
    char refsta[7];
    double dnorth;
    double deast;
    char lddate[18];
    int32_t wfid;
};

struct sitechan {
    char sta[7];
    char chan[9];
    int32_t ondate;
    int32_t chanid;
    int32_t offdate;
    char ctype[5];
    double edepth;
    double hang;
    double vang;
    char descrip[51];
    char lddate[18];
    int32_t wfid;
};

struct stassoc {
    int32_t stassid;
    char sta[7];
    char etype[8];
    char location[33];
    double dist;
    double azimuth;
    double lat;
    double lon;
    double depth;
    double time;
    double imb;
    double ims;
    double iml;
    char auth[16];
    int32_t commid;
    char lddate[18];
    int32_t wfid;
};

struct wfdisc {
    char sta[8];
    char chan[9];
    double time;
    int32_t wfid;
    int32_t chanid;
    int32_t jdate;
    double endtime;
    int32_t nsamp;
    float samprate;
    float calib;
    float calper;
    char instype[7];
    char segtype[2];
    char dattype[3];
    char clip[2];
    char dir[65];
    char dfile[33];
    int32_t foff;
    int32_t commid;
    char lddate[18];
};

struct wftag {
    char tagname[9];
    int32_t tagid;
    int32_t wfid;
    char lddate[18];
};

// User values of a kebdata row: USER0 to USER9 and the labels KUSER0 to KUSER2.
struct UD {
    float value[10];
    char label[3][9];
};

// The KEB header values that CSS 3.0 has no column for, one row per waveform.
struct kebdata {
    UD userdata;
    int32_t synthflag;
    int32_t lpspol;
    int32_t iztype;
    int32_t idep;
    int32_t iftype;
    int32_t wfid;
    int32_t nsnpts;
    int32_t nxsize;
    int32_t nysize;
    int32_t leven;
    float fmt;
    float sb;
    float sdelta;
    float xminimum;
    float xmaximum;
    float yminimum;
    float ymaximum;
    float odelta;
    float resp[10];
    float evel;
    float az;
    float baz;
    float gcarc;
    float dist;
    int32_t iinst;
    int32_t istreg;
    int32_t iqual;
    int32_t lovrok;
    int32_t lcalda;
    char khole[9];
    char ko[9];
    char kdatrd[9];
};

// One sample array of a waveform row. The row may share it with trace
// memory (runtime/blockmem.h), which must never see it change, so the
// workset reads it only: a routine that writes a row's samples takes the
// array from `rowsamples` (workset/dbltree.h), which first gives the row an
// array of its own. An array comes in (`setrowsamples`, `hold`) whole and
// leaves only to be let go: no caller gets a writable pointer to the array
// a row held before. Its layout is the plain float pointer that keblib.h
// gives command libraries.
class RowArray {
public:
    operator const float*() const { return p_; }
    // The array another row holds, held by this one too (the caller counts
    // the holder).
    void hold(const RowArray& other) { p_ = other.p_; }

private:
    friend float* rowsamples(RowArray& array);
    friend void adoptrowsamples(const RowArray& array, std::size_t nwords, int* slot, int* nerr);
    friend void setrowsamples(RowArray& array, float* fresh);
    float* p_;
};

// Lets go of the array the row held (tvFree: an array shared with memory
// stays memory's) and puts in `fresh`, an array the row owns or holds with
// memory as its holder, or none (nullptr).
void setrowsamples(RowArray& array, float* fresh);

// Samples of one waveform row: `i` holds a one-component trace (and the
// first data block of a two-component one), `r` the second component.
struct trace {
    RowArray r;
    RowArray i;
    int32_t Cmplx;
};

// One element of a table's doubly linked row list.
template <class Row>
struct RowList {
    Row* element;
    RowList* prev;
    RowList* next;
    int32_t index;
};

using affiliationList = RowList<affiliation>;
using arrivalList = RowList<arrival>;
using assocList = RowList<assoc>;
using eventList = RowList<event>;
using gregionList = RowList<gregion>;
using instrumentList = RowList<instrument>;
using origerrList = RowList<origerr>;
using originList = RowList<struct origin>;  // "struct": the header field alias O is also named origin
using remarkList = RowList<remark>;
using sensorList = RowList<sensor>;
using siteList = RowList<site>;
using sitechanList = RowList<sitechan>;
using stassocList = RowList<stassoc>;
using wftagList = RowList<wftag>;
using kebdataList = RowList<kebdata>;

struct wfdiscList {
    wfdisc* element;
    wfdiscList* prev;
    wfdiscList* next;
    trace* seis;
    int32_t index;
};

struct UserDataStruct;

// The tree behind a DBlist: first and last element of each row list,
// indexed by table code (1 to 13 and 15 to 17; 0 and 14 stay null), and
// the user-data block.
struct DBtree {
    void* first[18];
    void* last[18];
    UserDataStruct* userData;
};

enum TracePart { REALDATA = 0, IMAGDATA = 1, COMPLEXDATA = 2 };
using DataType = TracePart;

enum dblObjects {
    dbl_DBLIST = 0,
    dbl_LIST_AFFILIATION = 1,
    dbl_LIST_ARRIVAL,
    dbl_LIST_ASSOC,
    dbl_LIST_EVENT,
    dbl_LIST_GREGION,
    dbl_LIST_INSTRUMENT,
    dbl_LIST_ORIGERR,
    dbl_LIST_ORIGIN,
    dbl_LIST_REMARK,
    dbl_LIST_SENSOR,
    dbl_LIST_SITE,
    dbl_LIST_SITECHAN,
    dbl_LIST_STASSOC,
    dbl_LIST_USERDATA,
    dbl_LIST_WFDISC,
    dbl_LIST_WFTAG,
    dbl_LIST_KEBDATA,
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
using dblObject = dblObjects;

// ---- The field table --------------------------------------------------
// One entry per field code that addresses a field: its table, where it
// lies in the row, its kind and text width. It drives field access, the
// null lookups and the dumps.

enum class FieldKind { Text, Int, Double, Float, UserData, FirstArray, SecondArray, CmplxFlag };

struct FieldInfo {
    int code;
    int table;
    std::size_t offset;
    FieldKind kind;
    int width;  // characters of a text field, without the terminator
    const char* name;
};

// The entry of a field code, or null for a code that addresses no field.
const FieldInfo* fieldInfo(int code);

// The lower-case name of a table code 1 to 17 ("affiliation" ... "kebdata"),
// or null.
const char* tableName(int table);

// Size of a row of the table, 0 for codes that name no row list.
std::size_t rowSize(int table);

// Whether a table code names a row list (1 to 13 and 15 to 17).
inline bool isRowTable(int table) { return table >= 1 && table <= 17 && table != 14; }

}  // namespace keb
