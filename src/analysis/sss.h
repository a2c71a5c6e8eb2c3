// The signal-stacking sub-process (module 12): its state (`cmsss`,
// `kmsss`), the start-up initialiser, the module's dispatcher and the
// commands that enter and leave it.
//
// Entry i of the per-file arrays belongs to file i of trace memory; the
// arrays are used 1-based through their views (Wt, Lpol, Dst ...).
#pragma once

#include "datafile/dfm.h"
#include "datafile/onebased.h"

namespace keb {

struct CmSss {
    // Per-file values.
    float wt[MDFL];      // weight in the sum
    int lpol[MDFL];      // polarity: 1 NORMAL, 0 REVERSED
    float dst[MDFL];     // distance, km (-12345.0: none)
    float tbegin[MDFL];  // begin time for the stack, s
    float tend[MDFL];    // end time for the stack, s
    float dlyt[MDFL];    // static delay, s
    float dlyn[MDFL];    // static delay, points
    float dlyvm[MDFL];   // velocity-model delay, s
    float dlyti[MDFL];   // delay increment, s
    float dlyni[MDFL];   // delay increment, points
    // Global properties and settings.
    float dlytg;
    float dlyng;
    float wtg;
    int lpolg;
    float dstg;
    float dlytig;
    float dlynig;
    int ldeltachk;
    float deltarnd;
    int ndxsum;
    int nlnsum;
    int idistunit;
    int idistwin;
    float distwidth;
    float dwlim[2];
    int idistaxis;
    float distaxlen;
    float distaxscale;
    float stackdelta;
    double twlim[2];
    int ltimewin;
    int itimeaxis;
    float timeaxlen;
    float timeaxscale;
    int lnorm;
    int lnarrow;
    int lrslabels;
    int lrsweights;
    int lrspolarity;
    int lrsrefline;
    int lrsorigdef;
    int lrscursor;
    // The switch "a record-section curve is being drawn" belongs to the
    // graphics layer, which the 2-D plot reads it from.
    int lrsportrait;
    float rssize;
    float rsmargin;
    int lrsaspect;
    int lpsweights;
    int lpspolarity;
    int lpssum;
    int lpsperplot;
    int npsperplot;
    int lvrose;
    int ivroseloc;
    int nvmtyp;
    int lvm[2];
    int ivm[2];
    float vapp[2];
    float t0vm[2];
    float vappi[2];
    float t0vmi[2];
    int ntvm[2];
    float tvm[2][2];  // tvm[n-1][k-1]: point k of model n
    int ndvm[2];
    float dvm[2][2];
    int lcvapp[2];
    int lct0vm[2];
    int ivmnmo;
    int ivmrefr;
    int lrsxlabel;
    int lrsxldef;
    int lrsylabel;
    int lrsyldef;
};

struct KmSss {
    char kstackname[129];
    char kdwun[5][9];
    char krslabel[9];
    char kvmtyp[5][9];
    char krsxlabel[1002];
    char krsylabel[1002];
};

extern CmSss cmsss;
extern KmSss kmsss;

inline const OneBased<float> Wt{cmsss.wt};
inline const OneBased<int> Lpol{cmsss.lpol};
inline const OneBased<float> Dst{cmsss.dst};
inline const OneBased<float> Tbegin{cmsss.tbegin};
inline const OneBased<float> Tend{cmsss.tend};
inline const OneBased<float> Dlyt{cmsss.dlyt};
inline const OneBased<float> Dlyn{cmsss.dlyn};
inline const OneBased<float> Dlyvm{cmsss.dlyvm};
inline const OneBased<float> Dlyti{cmsss.dlyti};
inline const OneBased<float> Dlyni{cmsss.dlyni};
inline const OneBased<float> Dwlim{cmsss.dwlim};
inline const OneBased<double> Twlim{cmsss.twlim};
inline const OneBased<int> Lvm{cmsss.lvm};
inline const OneBased<int> Ivm{cmsss.ivm};
inline const OneBased<float> Vapp{cmsss.vapp};
inline const OneBased<float> T0vm{cmsss.t0vm};
inline const OneBased<float> Vappi{cmsss.vappi};
inline const OneBased<float> T0vmi{cmsss.t0vmi};
inline const OneBased<int> Ntvm{cmsss.ntvm};
inline const OneBased<int> Ndvm{cmsss.ndvm};
inline const OneBased<int> Lcvapp{cmsss.lcvapp};
inline const OneBased<int> Lct0vm{cmsss.lct0vm};
inline float& Tvm(int n, int k) { return cmsss.tvm[n - 1][k - 1]; }
inline float& Dvm(int n, int k) { return cmsss.dvm[n - 1][k - 1]; }

// The command layer's entries the sub-process needs: it sits above this
// module, so it fills them at start-up. An empty entry does nothing.
struct SssHooks {
    void (*setcomlist)(int n) = nullptr;  // makes command list n active
};
extern SssHooks ssshooks;

// True when two sampling intervals differ by more than the tolerance (the
// test of SSS and ADDSTACK).
bool stackdeltadiffers(float d1, float d2, float tolerance);

// Sets *nerr to the error number and begins its message.
void stackerror(int number, int* nerr);

// Whether file i (1-based) is in the stack: SSS that accepted every file,
// or ADDSTACK, made its entry. A file of memory that SSS refused has no
// entry to sum, plot, change or list. setstackmade marks it;
// shiftstackmade moves the marks of files k+1 .. last down by one.
bool stackmade(int i);
void setstackmade(int i, bool made);
void shiftstackmade(int k, int last);

// 0 when every file in memory is in the stack; else error 5116 naming the
// first file that is not.
void stackcomplete(int* nerr);

// Start values of the stacking block and of the travel-time curves block.
void inisss();

// The module-12 dispatcher.
void xsssc(int index, int* nerr);

// SSS: enters the sub-process and takes the files in memory into the stack
// file list. QUITSSS: leaves it and releases the summed stack.
void xsss(int* nerr);
void xquitsss(int* nerr);

}  // namespace keb
