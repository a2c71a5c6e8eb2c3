// Trace memory: the data-file tables (`cmdfm`, `kmdfm`), the read window
// (`cmdfr`), the station-rename table (`kmsnf`), making a file current and
// storing it back, the checks commands make before they work, and the file
// iteration of LISTHDR.
//
// A data file in memory is a name in the list `kdfl`, a header block and
// one or two data blocks of the block memory known by slot number, a data
// length and a component count. Per-file arrays are used 1-based through
// the views `Ndxhdr`, `Nlndta`, `Ncomp`, `Ndsndx` and `Ndxdta(n, c)`.
#pragma once
#include <string>
#include <vector>

#include "datafile/onebased.h"

namespace keb {

constexpr int MDFL = 1000;      // data files in memory at most
constexpr int MDFLSLOTS = MDFL + 1;  // one spare entry after the last file
constexpr int MDFLNAMES = 128000;    // characters of the name lists
constexpr int LISTSIZE = MDFLNAMES + 1;  // a name list with its terminator
// Samples a writer converts at a time, through an area kept between files.
constexpr int SAMPLEPIECE = 1 << 17;
constexpr int MDFLLIST = 1002;  // characters of a typed data-file list (lcdfl)
// The trust of the ids of the files in memory (`nreadflag`): HIGH, kept;
// LOW, not trusted (0: READDB's).
constexpr int HIGH = 1;
constexpr int LOW = 2;
constexpr int MCPFN = 128;      // characters of a directory or file name

struct CmDfm {
    int ndfl;                   // number of files in memory
    int idflc;                  // the current file (0: none)
    int ndsndx[MDFLSLOTS];      // data set of each file (1; 0 unset)
    int ndsflcnt;               // files in the data set
    int ncdir;                  // length of kdirnm
    int lechof;                 // echo expanded READ lists and WRITE names
    int ndxhdr[MDFLSLOTS];      // slot of each file's header block
    int ndxdta[MDFLSLOTS][2];   // slots of its data blocks (components 1, 2)
    int nlndta[MDFLSLOTS];      // samples per component
    int ncomp[MDFLSLOTS];       // components (1 or 2)
    int nwfl;                   // names in the write list
    int lovrrq;                 // WRITE OVER
    int lwrdir;                 // WRITE uses the write directory (DIR ON/OFF)
    int lcut;                   // a cut window is on
    double ocut[2];             // cut offsets, as typed
    int icuter;                 // CUTERR policy, index into kcuter
    int nrwfmt;                 // format names in krwfmt
    int iwfmt;                  // write format: 1 binary, 2 alpha, 3 VDF, 4 XDR, 5 SEG-Y
    int icfmt[2];               // CONVERT input and output formats
    int ipckn, ipckz, ipckg, ipckb, ipcke, ipcko, ipcka;  // positions in kpick
    int ipckt0, ipckt1, ipckt2, ipckt3, ipckt4, ipckt5, ipckt6, ipckt7, ipckt8, ipckt9;
    int ipckf;
    int ipckhd[18];             // float header field of each reference name
    int lround;                 // SYNCHRONIZE ROUND
    int icatco[20];
    int itemco[20];
    int ldfree;
    int idgsub;                 // DATAGEN sub-directory, index into kdgsub
    int ndgfil;                 // DATAGEN file names
    int lshift;                 // workset readers: origin as reference time
    int lscale;                 // READ SCALE
    int nMagSpec;               // magnitude choice of database reads
    int iauthors;               // preferred pick authors
    int nSortOrder;             // SORT keys
    int larray;
    int lrascii;                // CSS reads as flat files
    int lwascii;                // CSS writes as flat files
    int ldata;
    int lpref;                  // PICKPREFS
    int icomORroll;             // 0 COMMIT, 1 RECALLTRACE, 2 ROLLBACK
    int idirection[5];          // SORT direction per key: 0 ascending, 1 descending
    int lcommit;
    int iztype;                 // reference of SEG-Y reads: 9 IB, 11 IO
    int liftype;
    int lheader;
    int ltrust;                 // READ TRUST
    int nreadflag;              // trust of ids in memory: 0 RDB, 1 HIGH, 2 LOW
    int lread;                  // a reader mirrors memory into the workset
    int nfilesFirst;            // files in memory before a read with MORE
    int lcm6;
};

struct KmDfm {
    char kdfl[MDFLNAMES + 1];     // names of the files in memory (character list)
    char kdflrq[MDFLNAMES + 1];   // expanded file list of the last read
    char krddir[MCPFN + 1];       // read directory (blank: current)
    char kwrdir[MCPFN + 1];       // write directory
    char krdcssdir[MCPFN + 1];    // CSS read directory
    int lstation;
    char kstation[7];
    int lchannel;
    char kchannel[9];
    int lbandw;
    char kbandw[9];
    int lorient;
    char korient[9];
    char kdirnm[MCPFN + 1];       // directory of the last wildcard expansion
    char kwfl[MDFLNAMES + 1];     // write list
    char ksuffx[MDFL][3];         // name suffixes "01" .. "99", "00"
    char kcut[2][9];              // cut reference names
    char kcuter[3][9];            // "FATAL", "USEBE", "FILLZ"
    char kecbdf[9];               // READERR BADFILE policy
    char kecmem[9];               // READERR MEMORY policy
    char krwfmt[5][9];            // "KEB", "ALPHA"
    char kcfile[2][MCPFN + 1];    // CONVERT input and output files
    char kcfmt[2][17];            // number formats of the alphanumeric form
    char kpick[18][9];            // N, Z, G, B, E, O, A, T0 .. T9, F
    char kdcont[1002];            // READTABLE content
    char kdform[1002];            // READTABLE format
    char kdgsub[3][9];            // "LOCAL", "REGIONAL", "TELESEIS"
    char kdgfil[1002];            // DATAGEN file list
    char kprefsFileName[MCPFN + 1];  // pick-preference file
    std::vector<std::string> kauthors;  // preferred pick authors, lower case
    char ktPh[10][9];             // phase wanted for T0 .. T9
    char ktAu[10][16];            // author wanted for T0 .. T9
    char kbinORasc[2][9];         // "BINARY", "ASCII"
    char ksort[5][9];             // SORT keys
};

extern CmDfm cmdfm;
extern KmDfm kmdfm;

inline const OneBased<int> Ndxhdr{cmdfm.ndxhdr};
inline const OneBased<int> Nlndta{cmdfm.nlndta};
inline const OneBased<int> Ncomp{cmdfm.ncomp};
inline const OneBased<int> Ndsndx{cmdfm.ndsndx};
// Data slot of component c (1 or 2) of file n (1-based).
inline int& Ndxdta(int n, int c) { return cmdfm.ndxdta[n - 1][c - 1]; }

// The read window of each file as last read.
struct CmDfr {
    int nstart[MDFLSLOTS];   // first sample kept
    int nfillb[MDFLSLOTS];   // zeros before the data
    int nstop[MDFLSLOTS];    // last sample kept
    int nfille[MDFLSLOTS];   // zeros after the data
    int ntotal[MDFLSLOTS];   // samples in the file
    int nxvdf[MDFLSLOTS];    // slot of the VDF extra block (0: none)
};
extern CmDfr cmdfr;

// Input form of the READ in progress: 0 binary, 1 alphanumeric, 2 XDR,
// 3 SEG-Y; 0 outside READ.
extern int ftype;

// Station-rename table: old names in entries 0 .. 14, the names replacing
// them in entries 15 .. 29, 4 characters and a NUL each; `nsnf` rows in
// use.
constexpr int MSNF = 15;
struct KmSnf {
    char ksnf[2 * MSNF][5];
    int nsnf;
};
extern KmSnf kmsnf;

// File iteration of LISTHDR.
struct KmDataFileList {
    char kmode[9];   // "ALL     " or "SELECT  "
};
struct CmDataFileList {
    int nfiles;              // files in memory when the walk (re)started
    int iselect[MDFL];       // selected file numbers
    int nselect;             // how many are selected
    int ipos;                // position reached in the selection
};
extern KmDataFileList kmdatafilelist;
extern CmDataFileList cmdatafilelist;
inline const OneBased<int> Iselect{cmdatafilelist.iselect};

// Start-up values of the tables; calls inihdr first. Reads KEBAUX (the
// program ends when it is unset or too long) for the pick-preference file.
void inidfm();
void inisnf();

// Makes file n current: its header block into the current header; with
// data (ldta non-zero) also its length and data slots (slot 2 is 1 for a
// one-component file). 1310 with n appended for a file outside 1 .. ndfl or
// without a header block (results 0, current header unchanged); 1335 when
// data is asked for and the length is below 1.
void getfil(int n, int ldta, int* nlen, int* ndx1, int* ndx2, int* nerr);
// Stores the current header into file n's header block; 1310 with n
// appended when n is outside 1 .. 1000 or the file has no header block.
void putfil(int n, int* nerr);
// Forgets the current file: called when files are cleared or deleted, so
// that no later store writes the current header over another file.
void forgetcurfile();

// The name of file n in the name list; empty when the list has no such item.
std::string dflname(int n);

void vflist(int* nerr);
void vfeven(int* nerr);

// The first data component of the current file at the sample nearest time
// x (B and DELTA of the current header). A time outside the file gives the
// nearer end sample; no current file with data gives 0. The two names are
// one routine, for the x and the y axis of the pick display.
void getxw(double x, float* value);
void getyw(double x, float* value);

// Entry points of higher modules that trace memory calls. Each module fills
// its own entries when it starts; an empty entry does nothing.
struct DfmHooks {
    void (*setrng)() = nullptr;                                         // plot commands
    void (*kebToTrevak)(int ldelete, int lrecall, int lcommit, int* nerr) = nullptr;  // workset bridge
    void (*alignFiles)(int* nerr) = nullptr;                            // workset bridge
    // Workset bridge: deleting every file in memory, and the current
    // workset's table tree, name, deletion and wfdisc rows.
    void (*deleteAllKebFiles)(int* nerr, int lnames) = nullptr;
    void* (*worksetTree)() = nullptr;
    const char* (*worksetName)() = nullptr;
    void (*worksetDelete)(const char* name) = nullptr;
    void (*worksetDeleteWfdiscs)(void* tree, const int* positions, int count) = nullptr;
};
extern DfmHooks dfmhooks;

// The overall y range of the plots (the range YLIM ALL uses): the least
// DEPMIN and the greatest DEPMAX over the files in memory, kept by the plot
// commands.
void setrng();

// Mirrors the data files in memory into the current workset (deleting it
// first with ldelete), through the workset bridge; without the bridge,
// success and no effect.
void kebToTrevak(int ldelete, int lrecall, int lcommit, int* nerr);

// Reconciles memory and the current workset by the reconciliation mode
// before a data command, through the workset bridge; without the bridge,
// success and no effect.
void alignFiles(int* nerr);

// Where the files a reading command adds begin: with lmore after the files
// in memory, without at the first (they replace memory).
void setFirstNewFile(int lmore, int* nerr);

// Deletes every file in memory (with lnames also their names from the
// name list) through the workset bridge; without the bridge, by freedfl.
void deleteAllKebFiles(int* nerr, int lnames);
// The current workset's table tree and name (null without one or without
// the bridge), its deletion, and the deletion of its wfdisc rows at the
// 0-based positions in list order (nothing without the bridge).
void* worksetTree();
const char* worksetName();
void worksetDelete(const char* name);
void worksetDeleteWfdiscs(void* tree, const int* positions, int count);


extern "C" void getnfiles(int* count);
extern "C" void setnfiles(int count);
// Writes a marker (A, O, F or T0 .. T9) and its label into files first ..
// last, then makes file `current` current again when it is above 0.
void markhdr(int current, int first, int last, const char* marker, double time, const char* label);

void setinputmode(const char* mode);
void selectinputfiles(const int* list, int count);
int nextinputfile(int* n);

}  // namespace keb
