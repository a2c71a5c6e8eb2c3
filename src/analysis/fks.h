// The array-analysis module (module 18): its settings block `cmfks`, the
// dispatcher `xfksc` and the commands BBFK (broadband f-k spectrum) and
// BEAM (delay-and-sum beam). The data files in memory are taken as the
// records of one array; their sensor positions come from fks_offsets.h.
#pragma once

namespace keb {

constexpr int MFKSTRACES = 200;   // traces BBFK takes at most
constexpr int MFKSGRID = 40000;   // values of a polar or square grid at most

// Settings of module 18; they last for the run, every command changing
// only what its options name. Text fields end with a NUL.
struct CmFks {
    char kmaptype[9];        // array map: "ARRAY   " or "COARRAY "
    int lfilter;             // BBFK: band-pass (FILTERDESIGN) before the covariance
    int lnormalize;          // BBFK: normalise the covariance matrix
    int leps;                // BBFK: diagonal loading on
    float eps;               // its fraction of the trace
    char kmethod[5];         // "PDS ", "MLM " or "MUS "
    int nmlm;                // eigen terms of MLM (0: all)
    int nmusic;              // eigenvectors of MUSIC (0: n/2 + 1)
    int lexp;                // raise the spectrum to a power
    int nexp;                // the power
    float wavemax;           // largest wavenumber, cycles/km
    int nsizex;              // azimuth rows of the polar grid
    int nsizey;              // radial samples per row
    int nlevels;             // contour levels
    float peakinit;          // start value of the peak search
    float peakazinit;        // start azimuth of the peak
    float peakradinit;       // start radius of the peak
    char kscale[9];          // "LINEAR  " or "DB      "
    char ktitle[81];         // plot title, ended by "$"
    char kbbfkfile[129];     // file written by BBFK WRITE
    int nssq;                // points per side of the written square grid
    int lwrite;              // BBFK WRITE on
    float bearing;           // BEAM back azimuth, degrees
    float velocity;          // BEAM apparent velocity, km/s
    float ecangle;           // elevation correction: angle of incidence, degrees
    float ecvelocity;        // elevation correction: velocity below the stations, km/s
    float center[3];         // beam centre: east, north (km), elevation
    int ncenter;             // centre values given (2 or 3)
    char kbeamfile[129];     // file written by BEAM
    int ioffset;             // offset mode, index into koffsetmodes
    char koffsetmodes[5][9]; // "CASCADE ", "REF     ", "USER    ", "STATION ", "EVENT   "
    int lreference;          // a reference point is in force
    int nreference;          // reference values given (2 or 3)
    float refpoint[3];       // reference latitude, longitude (degrees), elevation
};
extern CmFks cmfks;

// The module's dispatcher: index 1 MAP, 2 BBFK, 3 BEAM, 4 GMTMAP; any
// other index is error 901 "in XFKSC".
void xfksc(int index, int* nerr);

void xbbfk(int* nerr);
void xbeam(int* nerr);

// Adds trace[0 .. count-1], shifted by shift samples, into beam[0 ..
// count-1]: beam[i] += trace[i - shift] wherever 0 <= i - shift < count.
void beamadd(const float* trace, float* beam, int count, int shift);

// Writes a time series or grid as a KEB data file through a temporary
// entry ndfl + 1 of trace memory, which is removed again whatever the
// outcome: the name goes on the name list, a header block and one data
// block of nlen samples are taken, `fill` sets the header fields (after a
// fresh header) and the samples, and the file is written under `name`.
// The files in memory, their count and names are unchanged afterwards.
// Errors: 920 (name list), 301 (memory), the writer's error.
void writetempfile(const char* name, int nlen, void (*fill)(float* data, void* ctx), void* ctx, int* nerr);

}  // namespace keb
