// SPECTROGRAM and SCALLOP (module 17 indexes 1 and 10) and their settings,
// each command with its own set kept for the run.
#pragma once

namespace keb {

struct SpgSettings {
    double window;       // analysis window, seconds
    double slice;        // step between windows, seconds
    int lcbar;           // draw the colour bar
    int lsqrt, llog, llog10;  // SPECTROGRAM: sqrt, ln, log10 of every value
    char type[4];        // estimator: "MEM", "MLM" (either case), else the periodogram
    int order;           // MEM/MLM order or the lag-window length
    int lorder;          // ORDER given
    int morder;          // MEM/MLM order while ORDER was never given
    int sfft;            // values of a MEM or MLM estimate
    char imagetype[6];   // "color" or "grey"
    double cwinlength;   // correlation window, seconds (0: the window)
    int lcwinlength;     // CWLENGTH given
    int cnumber;         // number of correlation windows
    int lcnumber;        // the number was given
    char cwintype[9];    // correlation-window type
    char scale[11];      // "STOCHASTIC" or "TRANSIENT"
    double fmin, fmax;   // SCALLOP: narrow and wide smoothing widths, hertz
    int lmean;           // SCALLOP: running mean (else median)
    int lbinary;         // SCALLOP: draw only the sign of each value
};
extern SpgSettings spgsettings;   // SPECTROGRAM
extern SpgSettings sclsettings;   // SCALLOP

// Start values of both sets.
void inispg();

void xspectrogram(int* nerr);
void xscallop(int* nerr);

}  // namespace keb
