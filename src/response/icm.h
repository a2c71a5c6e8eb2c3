// Instrument correction (module 14): the settings blocks `cmicm`/`kmicm`,
// TRANSFER and its parsing and checks, and the per-trace deconvolution.
#pragma once
#include <string>

namespace keb {

constexpr int MINSTYPES = 47;  // entries of the instrument-type table
constexpr int MINSNAME = 129;  // a name or sub-type field: 128 characters and a terminator

struct CmIcm {
    float fpfrom[10];  // FROM: FREEPERIOD, MAGNIFICATION, DAMPING, CORNER, GAIN, HIGHPASS, 4 spare
    int lfpfrom[10];   // 1 once the matching parameter was given
    int ipfrom;        // FROM NZEROS
    int lipfrom;
    int lkpfrom[2];    // [0] a type was named, [1] a sub-type was given
    float fpto[10];
    int lfpto[10];
    int ipto;
    int lipto;
    int lkpto[2];
    int lprew;         // prewhitening switch
    int nprew;         // prewhitening order
    float freq[4];     // frequency limits F1 < F2 < F3 < F4 (Hz)
    int ninstypes;     // 47
    int lprewfd;       // prewhitening FILTERDESIGN: write the prewhitening filter's response
};

// FROM name and sub-type, then TO name and sub-type, each field followed
// directly by the next (the dispatcher finds the sub-type fieldlen bytes
// after the name), then the type table.
struct KmIcm {
    char kfrom[2][MINSNAME];
    char kto[2][MINSNAME];
    char kinstypes[MINSTYPES][9];
};

extern CmIcm cmicm;
extern KmIcm kmicm;

// 1-based views of the parameter arrays, as the callers count them.
inline float& Fpfrom(int i) { return cmicm.fpfrom[i - 1]; }
inline float& Fpto(int i) { return cmicm.fpto[i - 1]; }
inline float& Freq(int i) { return cmicm.freq[i - 1]; }

void iniicm();
// Module 14: index 1 TRANSFER, index 2 PREWHITEN; any other index is error 901.
void xicmc(int index, int* nerr);
void xtransfer(int* nerr);
void xprewit(int* nerr);

// One instrument description for the direction last set with
// setTransferDirection; *done is 1 when the command has no more tokens.
void getins(int* done, float* params, int* lparams, int* nzeros, int* lnzeros, char* names, int* lnames,
            int* nerr);
// The check of one direction's description; 0 when usable.
void ckinst(const float* params, const int* lparams, int nzeros, int lnzeros, char* names, const int* lnames,
            int* nerr);

// The numerical library routines the deconvolution calls (the pair of
// real transforms and the prewhitening pair of signal processing, a sibling
// layer); start-up fills them. Without the transforms TRANSFER stops with
// an error; without the prewhitening pair it does not prewhiten. The real
// transforms hold n real values as n/2 even samples and n/2 odd samples,
// the half spectrum as X_k = (re[k], im[k]) for 0 < k < n/2 with the real
// X_0 in re[0] and the real X_(n/2) in im[0] (signal/fft.h).
struct IcmHooks {
    bool (*drfft)(double* re, double* im, int n, int sign) = nullptr;
    bool (*dirfft)(double* re, double* im, int n, int sign) = nullptr;
    void (*prewit)(float* x, int n, int order, float* a, const char* name, char* err, int errlen) = nullptr;
    void (*dewit)(float* x, int n, int order, const float* a, char* err, int errlen) = nullptr;
    // PREWHITEN FILTERDESIGN's check of a response files' base name (916
    // when too long) before any file changes; every name fits without it.
    bool (*fdnamefits)(const std::string& name, int* nerr) = nullptr;
};
extern IcmHooks icmhooks;

double taper(double f, double fqh, double fql);
// One trace's correction. sre and sim hold nfft/2 doubles each (at least
// one), xre and xim nfreq = nfft/2 + 1 doubles each.
void transfer(float* samples, int npts, double delta, float* fromparams, int* fromnz, char* fromname,
              float* toparams, int* tonz, char* toname, int fieldlen, const float* limits, int* order, double* sre,
              double* sim, int nfft, double* xre, double* xim, int nfreq, int* nerr);

}  // namespace keb
