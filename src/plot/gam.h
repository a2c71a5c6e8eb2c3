// Plot-command settings (module 5) and the routines every trace plot
// shares: the plot windows of the current file, its identification and its
// pick marks, and the pick marks of stacked-trace frames.
//
// Settings the graphics layer reads itself stay there (graphics/gdm.h:
// kdefdev, icolmode, bellON; graphics/gemcmd.h: lwaitfr, lwaitlast,
// pktxsize, fidtxsize); inigam gives them their start values too.
#pragma once

#include "graphics/gdm.h"
#include "plot/plotc_state.h"

namespace keb {

constexpr int MYLIM = 100;   // YLIM entries 1..100; entry 101 the overall range
constexpr int MPICKS = 13;   // O, A, T0..T9, F
constexpr int MFIDFLD = 10;  // FILEID LIST names
constexpr int MFIDLINE = 41; // identification line field (40 characters)

struct CmGam {
    int labsp2;
    // PLOT1: frames of a fixed number of files (switch and count) and
    // relative time (each file's window starts at 0).
    int lp1perpl;
    int np1perpl;
    int lp1rel;
    int lpkshow;
    int ipktyp[MPICKS];  // use Ipktyp(i), 1-based
    float pkwidth, pkheight;
    int lfidshow;
    int lfilnum;
    int nfidtype, ifidtype;
    int nfidloc, ifidloc;
    float xfidpos, yfidpos;
    int nfidfld, nfidstd, nfidline;
    int ifidfmt, nfidfmt;
    int ifidlocs[4];
    int lxlimon;
    double ortwxl[2];
    int nylim;
    // YLIM minimum and maximum of entries 1..100; entry 101 (index 100)
    // holds the overall range of all files in memory (kept by setrng).
    float ylimrng[MYLIM + 1][2];
    float fidinset;
    // PLOTPK: frames of a fixed number of files (switch and count), date
    // and time (GMT) or seconds (ZERO) in listings and pick lines, the
    // reference lines of the Z key and their amplitude, picks into every
    // file of the frame, and L saving to blackboard variables.
    int lppkperpl;
    int nppkperpl;
    int lppkgmt;
    int lppkref;
    float ppkref;
    int lppkall;
    int lppksave;
    PcSettings pc;  // PLOTC (plotc_state.h)
};

struct KmGam {
    char kpkname[MPICKS][9];
    char kpktype[3][9];
    char kfidtype[5][9];
    char kfidloc[5][9];
    char kfidfld[MFIDFLD][9];
    char kfidstd[MFIDFLD][9];
    char kfidline[MFIDFLD][MFIDLINE];
    char kfidfmt[5][9];
    char kxlimref[2][9];
    char kylim[MYLIM][9];
    PcTexts kpc;  // PLOTC (plotc_state.h)
};

extern CmGam cmgam;
extern KmGam kmgam;

inline int& Ipktyp(int i) { return cmgam.ipktyp[i - 1]; }

void inigam();
// Module-5 dispatcher; an index with no command is error 901.
void xgamc(int index, int* nerr);

void xp(int* nerr);
// PLOTPK (plotpk.cpp) and the start values of its own settings.
void xppk(int* nerr);
void inippk();
void xfid(int* nerr);
void xpicks(int* nerr);
void xsetdevice(int* nerr);
void xylim(int* nerr);
void xfilenumber(int* nerr);

void getxlm(int* on, float* start, float* stop);
// The same window into the plot library's double-precision x fields.
void getxlmwide(int* on, double* start, double* stop);
void getylm(int* on, float* minimum, float* maximum);
// The extremes of the current file that its plots take: DEPMIN and DEPMAX,
// or, when a NaN or an infinity among the samples left them not finite,
// those of its finite samples (-1 and 1 when none is).
void plotextremes(float* lo, float* hi);
void dispid(int shownumber, int n);
void disppk(double offset);
void disppkLandscape(double offset);

void markvert(int first, int last, const float* x, double ytop, double dy, const char* label, int labellen,
              int offset);
void markwf(int first, int last, const float* x1, const float* x2, double ytop, double dy, const char* label,
            int labellen);
// y 1-based samples y[1..n] at y[0..n-1]; points receives count entries.
void wavfrm(const float* y, int start, int n, double level, int count, int* points, int* ok);

}  // namespace keb
