// Module 10, signal correction: its settings (`cmscm` numbers, `kmscm`
// texts), their start-up values and the module's dispatcher. Every option a
// command takes is stored here at once and becomes the default of its next
// use; no command resets them.
#pragma once

namespace keb {

constexpr int MQGAIN = 8;  // QUANTIZE gains at most

struct CmScm {
    float rotang;        // ROTATE TO an azimuth
    float rotthrough;    // ROTATE THROUGH an angle
    int lrotnorm;        // ROTATE output polarity NORMAL (else REVERSED)
    float rqq, rqr, rqc; // RQ quality factor, distance, velocity
    float intdelta;      // INTERPOLATE new sampling interval
    float inteps;        // INTERPOLATE slope floor
    int lintbeg;         // INTERPOLATE BEGIN given
    float intbeg;
    int lintnpts;        // INTERPOLATE NPTS given
    int intnpts;
    int iqgain[MQGAIN + 1];  // QUANTIZE gains; the entry after the last in use holds 1
    int nqgain;          // QUANTIZE gains in use
    float qlevel;        // QUANTIZE step at the highest gain
    int nqmant;          // QUANTIZE mantissa bits
    int nstretch;        // STRETCH factor
    int lstretchfilt;    // STRETCH interpolation filter on
    int lsmean;          // SMOOTH running mean (else running median)
    int nhalfw;          // SMOOTH half-width
    int iglitchtyp;      // RGLITCHES replacement, index into kglitchtyp
    int iglitchmeth;     // RGLITCHES method, index into kglitchmeth
    float glitchthresh;  // RGLITCHES threshold
    int lrglwin;         // RGLITCHES window on
    double orglwin[2];   // its offsets
    int ndecim;          // DECIMATE factor, 2 .. 7
    int ldecimfilt;      // DECIMATE anti-alias filter on
};

struct KmScm {
    char krottyp[9];         // "HDRGCP", "USRAZ" or "USRANG"
    char kglitchtyp[2][9];   // "LINEAR", "ZERO"
    char kglitchmeth[3][9];  // "ABSOLUTE", "POWER", "RUNAVG"
    char krglwin[2][9];      // RGLITCHES window references
};

extern CmScm cmscm;
extern KmScm kmscm;

// 1-based view of the QUANTIZE gains.
inline int& Iqgain(int k) { return cmscm.iqgain[k - 1]; }

void iniscm();

// Runs command `index` of module 10; index 2 is error 1013 (the old form
// now served by TRANSFER); 901 with "in XSCMC" for an index that names no
// command of the program.
void xscmc(int index, int* nerr);

}  // namespace keb
