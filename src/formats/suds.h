/* PC-SUDS files: the structs of a file as the library holds them, the
 * container of one file (one list per struct kind, in file order), its
 * reader, writer and code tables, and the loader of a file into a workset.
 *
 * The container, its reader and writer and the code tables have C linkage
 * and are exported by the program, so that the command libraries it loads
 * can read, change and write PC-SUDS files; this header is also valid C.
 *
 * In a file every number is little-endian and every struct stands field by
 * field at fixed offsets; in memory the fields are in host order. A text
 * field is held NUL-terminated where the file format says how many of its
 * characters survive (the array is then one longer than that). */
#ifndef KEB_FORMATS_SUDS_H
#define KEB_FORMATS_SUDS_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
namespace keb {
extern "C" {
#endif

/* Null values of a struct field that is not set. */
#define SUDS_NULL_INT (-32767)
#define SUDS_NULL_FLOAT (-32767.0)
#define SUDS_NULL_TIME (-2147472000)

/* Station and component (12 bytes in a file). */
typedef struct {
    char network[5];   /* 4 characters */
    char st_name[5];   /* 4 characters (the fifth of the file is cut) */
    char component;
    int16_t inst_type;
} SUDS_STATIDENT;

typedef struct { int16_t structid, spare; } SUDS_TERMINATOR;                        /* TE, id 3 */

typedef struct {                                                                    /* EQ, id 4 */
    SUDS_STATIDENT this_unit, prev_unit, next_unit;
    char serial[8];
    int16_t model, knob1, knob2, reason;
    float frequency;
    int32_t effective;
} SUDS_EQUIPMENT;

typedef struct {                                                                    /* SC, id 5 */
    SUDS_STATIDENT sc_name;
    int16_t azim, incid;
    double st_lat, st_long;
    float elev;
    char enclosure, annotation, recorder, rockclass;
    int16_t rocktype;
    char sitecondition, sensor_type, data_type, data_units, polarity, st_status;
    float max_gain, clip_value, con_mvolts;
    int16_t channel, atod_gain;
    int32_t effective;
    float clock_correct, station_delay;
} SUDS_STATIONCOMP;

typedef struct {                                                                    /* MU, id 6 */
    char netname[4];  /* 3 characters */
    double begintime;
    int16_t loctime, numchans;
    float dig_rate;
    char typedata, descript;
    int16_t spareg;
    int32_t numsamps;  /* after reading: channels x block size */
    int32_t blocksize;
} SUDS_MUXDATA;

typedef struct {                                                                    /* DT, id 7 */
    SUDS_STATIDENT dt_name;
    double begintime;
    int16_t localtime;
    char datatype, descriptor;
    int16_t digi_by, processed;
    int32_t length;  /* number of samples */
    float rate, mindata, maxdata, avenoise;
    int32_t numclip;
    double time_correct;
    float rate_correct;
} SUDS_DESCRIPTRACE;

typedef struct {                                                                    /* LO, id 8 */
    SUDS_STATIDENT lt_name;
    char fileloc[4], tapeloc[4];  /* left as read */
    int32_t beginloc;
} SUDS_LOCTRACE;

typedef struct { float pr, pi, zr, zi; } SUDS_CALIBR;

typedef struct {                                                                    /* CA, id 9 */
    SUDS_STATIDENT ca_name;
    float maxgain, normaliz;
    SUDS_CALIBR cal[30];
    int32_t begint, endt;
} SUDS_CALIB;

typedef struct {                                                                    /* FE, id 10 */
    SUDS_STATIDENT fe_name;
    int16_t obs_phase;
    char onset, direction;
    int16_t sig_noise;
    char data_source, tim_qual, amp_qual, ampunits;
    int16_t gain_range;
    double time;
    float amplitude, period;
    int32_t time_of_pick;
    int16_t pick_authority, pick_reader;
} SUDS_FEATURE;

typedef struct {                                                                    /* RE, id 11 */
    int32_t event_num;
    SUDS_STATIDENT re_name;
    int16_t set_phase;
    char set_tim_qual, set_amp_qual;
    float residual, weight_used, delay, azimuth, distance, emergence;
} SUDS_RESIDUAL;

typedef struct {                                                                    /* EV, id 12 */
    int16_t authority;
    int32_t number;
    int16_t felt;
    char mag_type, event_type, tectonism, waterwave, mechanism, medium;
    float size;
} SUDS_EVENT;

typedef struct {                                                                    /* ED, id 13 */
    char eqname[20];   /* 19 characters */
    char country[16];  /* 15 characters */
    char state[16];    /* 15 characters */
    int16_t localtime, spareb;
} SUDS_EVDESCR;

typedef struct {                                                                    /* OR, id 14 */
    int32_t number;
    int16_t authority;
    char version, or_status, preferred, program, depcontrl, convergence;
    int32_t region;
    double orgtime, or_lat, or_long;
    float depth, err_horiz, err_depth, res_rms;
    char crustmodel[6];  /* 5 characters */
    int16_t gap;
    float nearstat;
    int16_t num_stats, rep_p, used_p, rep_s, used_s, mag_type, rep_m, used_m;
    float magnitude, weight, mag_rms;
    int32_t effective;
} SUDS_ORIGIN;

typedef struct { float covarr[10]; } SUDS_ERROR;                                   /* ER, id 15 */

typedef struct {                                                                    /* FO, id 16 */
    float astrike, adip, arake, bstrike, bdip, brake;
    char prefplane;
    char spared[3];  /* 2 characters */
} SUDS_FOCALMECH;

typedef struct {                                                                    /* MO, id 17 */
    char datatypes, constraints;
    char sparee[2];  /* 1 character */
    float sc_moment;
    float norm_ten[6];
} SUDS_MOMENT;

typedef struct {                                                                    /* VM, id 18 */
    char netname[4];   /* 3 characters */
    char modelname[6]; /* 5 characters */
    char spare, modeltype;
    double latA, longA, latB, longB;
    int32_t time_effective;
} SUDS_VELMODEL;

typedef struct {                                                                    /* LA, id 19 */
    float thickness, pveltop, pvelbase, sveltop, svelbase;
    int16_t function, spareu;
} SUDS_LAYERS;

typedef struct { int16_t refer, item, length, unused; } SUDS_COMMENT;               /* CO, id 20 */

typedef struct { int16_t junk1; } SUDS_PROFILE;                                     /* PR, id 21 */
typedef struct { int16_t junk2; } SUDS_SHOTGATHER;                                  /* SH, id 22 */

typedef struct {                                                                    /* TR, id 25 */
    SUDS_STATIDENT tr_name;
    int16_t sta, lta, abs_sta, abs_lta, trig_value, num_triggers;
    double trig_time;
} SUDS_TRIGGERS;

typedef struct {                                                                    /* TS, id 26 */
    char netwname[5];
    double beginttime;
    int16_t const1, const2, threshold, const3, const4, wav_inc;
    float sweep, aperture;
    char algorithm, spareJ;
    int16_t spareI;
} SUDS_TRIGSETTING;

typedef struct {                                                                    /* ES, id 27 */
    char netname[5];
    double beginttime;
    int16_t const1, const2, threshold, const3;
    float minduration, maxduration;
    char algorithm, spareK;
    int16_t spareH;
} SUDS_EVENTSETTING;

typedef struct {                                                                    /* DE, id 28 */
    char dalgorithm[13];  /* algorithm, event type and node id: 12 characters */
    float versionnum;
    int32_t event_number, spareL;
} SUDS_DETECTOR;

typedef struct {                                                                    /* AD, id 29 */
    int16_t base_address, device_id, device_flags, extended_bufs, external_mux;
    char timing_source, trigger_num;
} SUDS_ATODINFO;

typedef struct {                                                                    /* TC, id 30 */
    SUDS_STATIDENT tm_name;
    double time_correct;
    float rate_correct;
    char sync_code, program;
    int32_t effective_time;
    int16_t spareM;
} SUDS_TIMECORRECTION;

typedef struct {                                                                    /* IN, id 31 */
    SUDS_STATIDENT in_name;
    int16_t in_serial, comps, channel;
    char sens_type, datatype;
    int32_t void_samp;
    float dig_con, aa_corner, aa_poles, nat_freq, damping, mot_con, gain, local_x, local_y, local_z;
    int32_t effective;
    float pre_event;
    int16_t trig_num;
    char study[6];  /* 5 characters */
    int16_t sn_serial;
} SUDS_INSTRUMENT;

typedef struct {                                                                    /* CS, id 32 */
    int16_t type, entries;
    char network[4];
    char name[5];
    int32_t active, inactive;
} SUDS_CHANSET;

typedef struct {  /* one entry of a Chanset's data part (20 bytes in a file) */
    int32_t inst;
    int16_t stream_num, chan_num;
    SUDS_STATIDENT st;
} SUDS_CHANSETENTRY;

/* List nodes. A node owns what it points to. */
#define SUDS_PLAIN_NODE(code, type) \
    typedef struct code##node { type* str; struct code##node* next; } code##node
SUDS_PLAIN_NODE(ST, SUDS_STATIDENT);
SUDS_PLAIN_NODE(AD, SUDS_ATODINFO);
SUDS_PLAIN_NODE(CA, SUDS_CALIB);
SUDS_PLAIN_NODE(DE, SUDS_DETECTOR);
SUDS_PLAIN_NODE(EQ, SUDS_EQUIPMENT);
SUDS_PLAIN_NODE(ER, SUDS_ERROR);
SUDS_PLAIN_NODE(EV, SUDS_EVENT);
SUDS_PLAIN_NODE(ES, SUDS_EVENTSETTING);
SUDS_PLAIN_NODE(ED, SUDS_EVDESCR);
SUDS_PLAIN_NODE(FE, SUDS_FEATURE);
SUDS_PLAIN_NODE(FO, SUDS_FOCALMECH);
SUDS_PLAIN_NODE(IN, SUDS_INSTRUMENT);
SUDS_PLAIN_NODE(LA, SUDS_LAYERS);
SUDS_PLAIN_NODE(LO, SUDS_LOCTRACE);
SUDS_PLAIN_NODE(MO, SUDS_MOMENT);
SUDS_PLAIN_NODE(OR, SUDS_ORIGIN);
SUDS_PLAIN_NODE(PR, SUDS_PROFILE);
SUDS_PLAIN_NODE(RE, SUDS_RESIDUAL);
SUDS_PLAIN_NODE(SH, SUDS_SHOTGATHER);
SUDS_PLAIN_NODE(SC, SUDS_STATIONCOMP);
SUDS_PLAIN_NODE(TE, SUDS_TERMINATOR);
SUDS_PLAIN_NODE(TC, SUDS_TIMECORRECTION);
SUDS_PLAIN_NODE(TR, SUDS_TRIGGERS);
SUDS_PLAIN_NODE(TS, SUDS_TRIGSETTING);
SUDS_PLAIN_NODE(VM, SUDS_VELMODEL);
#undef SUDS_PLAIN_NODE

typedef struct COnode { SUDS_COMMENT* str; char* text; struct COnode* next; } COnode;
typedef struct CSnode { SUDS_CHANSET* str; SUDS_CHANSETENTRY* entries; struct CSnode* next; } CSnode;
/* At most one of the four sample arrays is present. The reader takes them
   from the program's room for sample arrays (large ones from its pool of
   huge-page areas); the release of a list (FreeSuds, FreeDTList, FreeMUList)
   gives them back, and takes arrays from malloc as well. */
typedef struct DTnode {
    SUDS_DESCRIPTRACE* str;
    int16_t* i2data;
    int32_t* i4data;
    float* r4data;
    double* r8data;
    struct DTnode* next;
} DTnode;
typedef struct MUnode {
    SUDS_MUXDATA* str;
    int16_t* i2data;
    int32_t* i4data;
    float* r4data;
    double* r8data;
    struct MUnode* next;
} MUnode;

/* The container of one file: a head and a tail per kind. */
typedef struct SudsList {
    STnode *stHead, *stTail;
    ADnode *adHead, *adTail;
    CAnode *caHead, *caTail;
    COnode *coHead, *coTail;
    CSnode *csHead, *csTail;
    DTnode *dtHead, *dtTail;
    DEnode *deHead, *deTail;
    EQnode *eqHead, *eqTail;
    ERnode *erHead, *erTail;
    EVnode *evHead, *evTail;
    ESnode *esHead, *esTail;
    EDnode *edHead, *edTail;
    FEnode *feHead, *feTail;
    FOnode *foHead, *foTail;
    INnode *inHead, *inTail;
    LAnode *laHead, *laTail;
    LOnode *loHead, *loTail;
    MOnode *moHead, *moTail;
    MUnode *muHead, *muTail;
    ORnode *orHead, *orTail;
    PRnode *prHead, *prTail;
    REnode *reHead, *reTail;
    SHnode *shHead, *shTail;
    SCnode *scHead, *scTail;
    TEnode *teHead, *teTail;
    TCnode *tcHead, *tcTail;
    TRnode *trHead, *trTail;
    TSnode *tsHead, *tsTail;
    VMnode *vmHead, *vmTail;
} SudsList;

/* Byte order: the 2, 4 or 8 bytes at the address between file order
   (little-endian) and host order; nothing on a little-endian host. */
void Convert2(void* p);
void Convert4(void* p);
void Convert8(void* p);
/* n pole-zero entries of four 4-byte values each. */
void ConvertPZArray(void* p, int n);

/* The container. */
SudsList* NewSudsList(void);
/* A new element of the kind of the struct id at the tail of its list, its
   struct a copy of the kind's null template; returns the struct, or null
   (nothing appended) for an id without a kind. */
void* AddSudsListElement(SudsList* S, int16_t structId);
void FreeSuds(SudsList* S);
/* Each releases the list from the given node to its end; the caller sets
   the head and tail to null. */
void FreeSTList(STnode* n);
void FreeADList(ADnode* n);
void FreeCAList(CAnode* n);
void FreeCOList(COnode* n);
void FreeCSList(CSnode* n);
void FreeDTList(DTnode* n);
void FreeDEList(DEnode* n);
void FreeEQList(EQnode* n);
void FreeERList(ERnode* n);
void FreeEVList(EVnode* n);
void FreeESList(ESnode* n);
void FreeEDList(EDnode* n);
void FreeFEList(FEnode* n);
void FreeFOList(FOnode* n);
void FreeINList(INnode* n);
void FreeLAList(LAnode* n);
void FreeLOList(LOnode* n);
void FreeMOList(MOnode* n);
void FreeMUList(MUnode* n);
void FreeORList(ORnode* n);
void FreePRList(PRnode* n);
void FreeREList(REnode* n);
void FreeSHList(SHnode* n);
void FreeSCList(SCnode* n);
void FreeTEList(TEnode* n);
void FreeTCList(TCnode* n);
void FreeTRList(TRnode* n);
void FreeTSList(TSnode* n);
void FreeVMList(VMnode* n);
/* The sample array that the trace's type code calls for, as many samples
   as its struct holds (none for other codes). 1 on success, else 0. */
int AllocateArray(DTnode* trace);
/* The multiplexed blocks into one trace per StationComp (the traces read
   from the file are discarded); 1 on success, else 0 with a message. */
int Demux(SudsList* S);

/* Code tables; each returns a buffer of its own that the next call of the
   same routine overwrites. */
const char* Instcode(int16_t code);
const char* Phasecode(int16_t code);
int16_t Codephase(const char* name);
const char* GetCharAuth(int16_t code);
const char* GetCharProg(char code);
const char* GetCharMagType(int16_t code);

/* Reading. ReadSUDSfile reads everything, demultiplexes and applies the
   clock corrections of the file; ReadSUDSHeaders takes every struct but
   traces and multiplexed blocks. Null when the file could not be read (the
   reason printed); the caller releases the container with FreeSuds. */
SudsList* ReadSUDSfile(const char* fileName, int verbose);
SudsList* ReadSUDSHeaders(const char* fileName, int verbose);

/* Writing: every list but ST and MU, grouped by kind. 1 when all was
   written, else 0 (what was written stays). */
int WriteSudsfile(const SudsList* S, const char* fileName);
/* The 12 bytes of a tag, little-endian. */
void FillTagIn(char* tag, int16_t structId, int32_t structLength, int32_t dataLength);

/* The writers WriteSudsfile is made of, for libraries that write records
   of their own: per kind a struct writer WriteXXstruct(struct, file,
   expected length) and a list writer WriteXXlist(first node, tag buffer of
   12 bytes, file), for AD, CA, CO, CS, DT, DE, EQ, ER, EV, ES, ED, FE, FO,
   IN, LA, LO, MO, OR, PR, RE, SH, SC, TE, TC, TR, TS and VM.
   A struct writer writes the struct in its file layout (little-endian) and
   returns 1 when exactly the expected number of bytes was written, 0 when
   not or for a null struct. A list writer writes every node from the one
   given: the tag (filled into the buffer), the struct and the kind's data
   part; 1 when all were written, 0 at the first failure (what was written
   stays). The kinds without a data part, with their struct ids: */
#define SUDS_PLAIN_KINDS(X)                                                                              \
    X(AD, SUDS_ATODINFO, 29) X(CA, SUDS_CALIB, 9) X(DE, SUDS_DETECTOR, 28) X(EQ, SUDS_EQUIPMENT, 4)      \
    X(ER, SUDS_ERROR, 15) X(EV, SUDS_EVENT, 12) X(ES, SUDS_EVENTSETTING, 27) X(ED, SUDS_EVDESCR, 13)     \
    X(FE, SUDS_FEATURE, 10) X(FO, SUDS_FOCALMECH, 16) X(IN, SUDS_INSTRUMENT, 31) X(LA, SUDS_LAYERS, 19) \
    X(LO, SUDS_LOCTRACE, 8) X(MO, SUDS_MOMENT, 17) X(OR, SUDS_ORIGIN, 14) X(PR, SUDS_PROFILE, 21)       \
    X(RE, SUDS_RESIDUAL, 11) X(SH, SUDS_SHOTGATHER, 22) X(SC, SUDS_STATIONCOMP, 5)                      \
    X(TE, SUDS_TERMINATOR, 3) X(TC, SUDS_TIMECORRECTION, 30) X(TR, SUDS_TRIGGERS, 25)                   \
    X(TS, SUDS_TRIGSETTING, 26) X(VM, SUDS_VELMODEL, 18)
#define SUDS_DECLARE_WRITERS(code, type, id)                        \
    int Write##code##struct(const type* s, FILE* f, int expected); \
    int Write##code##list(const code##node* n, char* tag, FILE* f);
SUDS_PLAIN_KINDS(SUDS_DECLARE_WRITERS)
/* The kinds with a data part: the comment text, the channel-set entries,
   the samples. */
SUDS_DECLARE_WRITERS(CO, SUDS_COMMENT, 20)
SUDS_DECLARE_WRITERS(CS, SUDS_CHANSET, 32)
SUDS_DECLARE_WRITERS(DT, SUDS_DESCRIPTRACE, 7)
#undef SUDS_DECLARE_WRITERS
/* One channel-set entry (20 bytes), as WriteCSstruct does. */
int WriteCSEstruct(const SUDS_CHANSETENTRY* e, FILE* f, int expected);
/* A station identity: the number of bytes written (12 when all were). */
int WriteStatIdent(const SUDS_STATIDENT* s, FILE* f);
/* The samples of a trace in the kind its type code names, from its first
   present sample array (zeros when it holds none); 1 when written or when
   there are none to write, else 0 with a message. */
int WriteDTdata(const DTnode* t, FILE* f);

#ifdef __cplusplus
}  /* extern "C" */

/* Reads the PC-SUDS file fileName into the named workset (changed to, or
   created; replaced when replace is set), within the trace limit and the
   memory fraction. Returns the number of traces read. */
int sudsToCSSlist(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
                  double maxPhysMemToUse);

}  /* namespace keb */
#endif

#endif
