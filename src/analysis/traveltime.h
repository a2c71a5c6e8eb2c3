// Travel-time curves (`cmtt`, `kmtt`) and the TRAVELTIME command: curves of
// time against distance from KEB's tau-p model (iaspmodel), from
// alphanumeric curve files or from TAUP curve files. The record section
// draws them; PICKS and BB write their times into headers and the
// blackboard.
#pragma once
#include <string>
#include <vector>

#include "datafile/onebased.h"

namespace keb {

constexpr int MTTCURVE = 60;  // curves and phase names held at most
constexpr float KMPERDEG = 111.11f;

struct CmTt {
    int lttime;               // the record section draws the curves
    int ltteven[MTTCURVE];    // curve j evenly spaced in distance
    int lttmodel;             // the last TRAVELTIME took its curves from a model
    int nttflist;             // characters in kttflist
    float xttfirst[MTTCURVE]; // first distance of an evenly spaced curve, km
    float xttdel[MTTCURVE];   // its distance step, km
    float ttdepth;            // source depth, km; 0: EVDP of file 1
    int ittunits;             // 1 KILOMETERS, 2 DEGREES, 3 KM
    int lttred;               // record section in reduced time
    int ittred;               // reduction: 1 velocity, 2 phase, 0 none
    int ntthdr;               // header lines of an alphanumeric curve file
    float ttredvel;           // reduction velocity, km/s
    int ittredph;             // curve of the phase reduction, 0 none
    int nttph;                // names in kttphase
    int nttcurve;             // curves held
    int ndxtty[MTTCURVE];     // slot of curve j's times
    int ndxttx[MTTCURVE];     // slot of curve j's distances (0: none)
    int nttpt[MTTCURVE];      // points of curve j
};

struct KmTt {
    char kttcurve[MTTCURVE][6];  // curve names
    char kttredlist[2][9];       // "VELOCITY", "PHASE"
    char kttredph[6];            // phase of the phase reduction
    char kttphase[MTTCURVE][6];  // phase list, blank-padded
    char kttmodel[9];            // model name
    std::string kttflist;        // file list of the last file TRAVELTIME ("" none)
    std::vector<std::string> phaseNames;  // names of the curves of the last TAUP files
};

extern CmTt cmtt;
extern KmTt kmtt;

inline const OneBased<int> Ltteven{cmtt.ltteven};
inline const OneBased<float> Xttfirst{cmtt.xttfirst};
inline const OneBased<float> Xttdel{cmtt.xttdel};
inline const OneBased<int> Ndxtty{cmtt.ndxtty};
inline const OneBased<int> Ndxttx{cmtt.ndxttx};
inline const OneBased<int> Nttpt{cmtt.nttpt};
inline char* Kttcurve(int j) { return kmtt.kttcurve[j - 1]; }
inline char* Kttphase(int j) { return kmtt.kttphase[j - 1]; }

// Start values of the curves block (holds no blocks afterwards).
void initt();

// Releases every curve held (the distance block shared by the curves of
// one file once) and sets the count to 0.
void releasecurves();

// TRAVELTIME.
void xtraveltime(int* nerr);

// Appends the model curves of the phase list (kttphase, nttph) for a
// source at depth km, at count distances from *first degrees in steps of
// step degrees; *first is advanced by count steps.
void iaspmodel(double depth, float* first, double step, int count, int* nerr);

// Reads one open TAUP curve file: appends its curves after those held and
// returns their names. Prints its own errors (5125, 301); nerr non-zero on
// failure.
void readtaup(FILE* fp, int* count, std::vector<std::string>* names, int* nerr);

// The time of a curve of n points (distances x, times y) at distance d;
// -12345 where it has none.
float timecrossing(const float* x, float d, const float* y, int n);

// The time of curve j at distance d (km), by timecrossing.
float curvetime(int j, float d);

// The name of curve j: its name from the last TAUP files when it is one
// of their curves, else its phase or column name; empty when it has none.
std::string curvename(int j);

}  // namespace keb
