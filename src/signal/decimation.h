// Direct FIR filtering with decimation, and DECIMATE (module 10). The
// filter w[0 .. count-1] is the centre tap and the taps at offsets 1 ..
// count-1; for output j (0-based) at input i = j * factor:
//   y[j] = w[0] x[i] + sum_k w[k] (x[i+k] + symmetry * x[i-k]),
// samples outside x[0 .. n-1] counting as 0, single precision.
#pragma once

namespace keb {

// (n - 1) / factor + 1 outputs: every factor-th sample from the first.
void decim(const float* x, int n, const float* w, int count, int symmetry, int factor, float* y,
           int* nout);

// n / factor outputs (n when the factor is 1).
void edecim(const float* x, int n, int factor, float* y, int* nout, const float* w, int count,
            int symmetry);

// Signal-correction settings (module 10); DECIMATE's fields so far.
struct CmScm {
    int ndecim;       // DECIMATE factor, 2 .. 7
    int ldecimfilt;   // DECIMATE anti-alias filter on
};
extern CmScm cmscm;

void iniscm();

// Runs command `index` of module 10: 13 DECIMATE; 2 error 1013 (the old
// TRANSFER form); 901 with "in XSCMC" for an index that names no command.
void xscmc(int index, int* nerr);

void xdecimate(int* nerr);

}  // namespace keb
