// Direct FIR filtering with decimation, and DECIMATE (module 10). The
// filter w[0 .. count-1] is the centre tap and the taps at offsets 1 ..
// count-1; for output j (0-based) at input i = j * factor:
//   y[j] = w[0] x[i] + sum_k w[k] (x[i+k] + symmetry * x[i-k]),
// samples outside x[0 .. n-1] counting as 0, the sum in double and each
// output rounded once.
#pragma once

#include "signal/scm.h"

namespace keb {

// (n - 1) / factor + 1 outputs: every factor-th sample from the first. A
// symmetric filter (symmetry +1) is scaled to a gain of exactly one at zero
// frequency: y[j] is the sum above divided by w[0] + 2 sum_k w[k].
void decim(const float* x, int n, const float* w, int count, int symmetry, int factor, float* y,
           int* nout);

// n / factor outputs (n when the factor is 1).
void edecim(const float* x, int n, int factor, float* y, int* nout, const float* w, int count,
            int symmetry);

// DECIMATE (module 10): settings in cmscm.
void xdecimate(int* nerr);

}  // namespace keb
