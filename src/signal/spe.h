// The spectral-estimation sub-process (module 11): its state (`cmspe`
// numbers, `kmspe` texts), start-up values, dispatcher and commands. SPE
// takes the one evenly spaced file in memory and four work blocks, COR
// estimates its autocorrelation, PDS, MEM and MLM turn that into a power
// spectrum, the plot commands draw them, WRITECOR and WRITESPE write them
// as data files, WHITEN prewhitens the file and QUITSPE leaves.
#pragma once

namespace keb {

// The data windows of the correlation and of the periodogram, in the order
// their settings count them (1 HAMMING ... 5 TRIANGLE). The correlation
// windows of module 6 and the spectrogram use the same list.
constexpr int NSPEWIN = 5;
inline constexpr char kspewinnames[NSPEWIN][9] = {"HAMMING ", "HANNING ", "COSINE  ", "RECTANGL",
                                                 "TRIANGLE"};

constexpr int SPEERRLEN = 131;  // error texts of the library routines
constexpr int SPENAMELEN = 129; // WRITECOR and WRITESPE names: 128 and a NUL
constexpr int SPEPE = 100;      // points of the prediction-error curve

struct CmSpe {
    int lspefile;       // a file has been taken into the sub-process
    int ndxspedta;      // slot of that file's samples (its own data block)
    int nspedta;        // its number of samples
    float spesrate;     // its sampling rate, 1/DELTA
    int ndxspecor;      // correlation block, 2 nspemax floats
    int ndxspepe;       // prediction-error block, 100 floats
    int ndxspespc;      // spectrum block, nspemax floats
    int ndxspewrk;      // work block, 5 nspemax floats
    int lspecor;        // a correlation has been computed
    int ispewin;        // COR window, 1-based into kspewin
    int nspewin;        // COR number of windows
    float spewinlen;    // COR window length, s
    int nspewinlen;     // window length in samples (set by COR)
    int lspenwin;       // NUMBER given (off: computed)
    int lspeprew;       // COR PREWHITEN on
    int nspeprewset;    // prewhitening order asked (COR PREWHITEN, WHITEN)
    int nspeprew;       // prewhitening order in use (0: none)
    float speprewfil[13];  // the prewhitening filter, first coefficient 1
    int nspelags;       // correlation lags, 2 nspewinlen - 1
    int nspefft;        // FFT length of the correlation
    int nspespc;        // spectral points (NUMBER of PDS, MEM, MLM)
    int lspespc;        // a spectrum has been computed
    int ispepdswin;     // PDS lag window, 1-based into kspewin
    int nspepdslag;     // PDS lag-window length in lags
    int nspememord;     // MEM order
    int nspemlmord;     // MLM order
    int lspepds;        // the spectrum came from PDS
    float speconfhi, speconflo;  // PLOTSPE confidence factors
    int lspeconf;       // PLOTSPE CONFIDENCE
    int lspeannot;      // annotation on the sub-process's plots
    int nspeplttyp;     // PLOTSPE scale words
    int ispeplttyp;     // PLOTSPE scale: 1 POWER, 2 LOG, 3 AMPLITUDE
    int nspemax;        // N, the sub-process FFT size
    // What the correlation held was computed with (set by COR): the plot of
    // the correlation shows these, and the spectra correct for its
    // prewhitening, whatever options or WHITEN changed since.
    int nspecorwin;         // number of windows
    float specorwinlen;     // window length, s
    int ispecorwin;         // window, 1-based into kspewin
    int nspecorprew;        // prewhitening order (0: none)
    float specorprewfil[13];  // the prewhitening filter
    int nspespcheld;        // points of the spectrum held (set by PDS, MEM, MLM)
};

struct KmSpe {
    char kspescale[11];            // "STOCHASTIC" or "TRANSIENT "
    char kspewin[NSPEWIN][9];      // window names (kspewinnames)
    char kspeplt[3][9];            // "POWER   ", "LOG     ", "AMPLITUD"
    char kspemeth[17];             // annotation of the spectrum: method
    char kspelags[17];             // lags or seconds
    char kspetype[17];             // window, or blank
    char kspecorf[SPENAMELEN];     // WRITECOR file name
    char kspespcf[SPENAMELEN];     // WRITESPE file name
    char kspeerr[SPEERRLEN];       // error text of the last library call
};

extern CmSpe cmspe;
extern KmSpe kmspe;

// The command layer's entries the sub-process needs (it sits above this
// module and fills them at start-up), and the plot commands' file
// identification. An empty entry does nothing.
struct SpeHooks {
    void (*setcomlist)(int n) = nullptr;  // makes command list n active
    // Draws the identification of the current file, which is file n, in the
    // upper right corner of the last plot frame whatever FILEID LOCATION
    // says, and gives the x position of its lines and the y of the line
    // below the last.
    void (*dispidupperright)(int n, float* x, float* y) = nullptr;
};
extern SpeHooks spehooks;

// Start-up values of the block; no work blocks are held.
void inispe();

// The module-11 dispatcher: 901 "in XSPEC" for an index without a command.
void xspec(int index, int* nerr);

// SPE (first = 1) and its re-entry after READ inside the sub-process
// (first = 0: no greeting, no change of list or prompt).
void xspe(int first, int* nerr);
void xcor(int* nerr);       // COR
void xrcor(int* nerr);      // READCOR: always 1115
void xquitspe(int* nerr);   // QUITSPE
void xpds(int* nerr);       // PDS
void xmem(int* nerr);       // MEM
void xmlm(int* nerr);       // MLM
void xpcor(int* nerr);      // PLOTCOR
void xppe(int* nerr);       // PLOTPE
void xpspe(int* nerr);      // PLOTSPE
void xwcor(int* nerr);      // WRITECOR
void xwspe(int* nerr);      // WRITESPE
void xwhiten(int* nerr);    // WHITEN

// The frequency step of the spectrum held, which WRITESPE writes and
// PLOTSPE draws: the sampling rate over the points it was computed with,
// bin k of the transform sitting at k rate / points.
float spestep();

// The float array of one of the sub-process's own blocks (correlation,
// prediction error, spectrum, work), to be written; null with error 901
// when the slot holds none of them (see ownblock).
[[nodiscard]] float* speblock(int slot, int* nerr);

// The correlation the last COR computed, in double (nspefft values laid
// out as in the correlation block, which holds them rounded); what PDS,
// MEM, MLM and PLOTPE compute from. Valid while lspecor is set.
[[nodiscard]] const double* specorrelation();

// Error 5005 with the library's error text `kspeerr` as its second line.
void speerror(int* nerr);

// True when the sub-process's samples are all finite numbers; otherwise
// error 5005, its second line naming `routine` and the file. A NaN or an
// infinity would make every value the routine computes from them NaN.
bool spefinite(const char* routine, int* nerr);

}  // namespace keb
