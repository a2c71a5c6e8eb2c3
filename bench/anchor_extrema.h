/* The minimum, maximum and mean that the C anchors take of a trace, as KEB's
   readers do: one value after another in the array's order, the sum in
   double, so that both give the same mean (the anchors' traces are
   finite). */
#ifndef KEB_BENCH_ANCHOR_EXTREMA_H
#define KEB_BENCH_ANCHOR_EXTREMA_H

#include <stddef.h>

static void extrema(const float* x, size_t n, float* minimum, float* maximum, float* mean) {
    float lo = x[0], hi = x[0];
    double sum = x[0];
    for (size_t i = 1; i < n; ++i) {
        const float v = x[i];
        sum += v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    *minimum = lo;
    *maximum = hi;
    *mean = (float)(sum / (double)n);
}

#endif
