/* Anchor of bench/interpolate_day.sh: an evenly spaced KEB file read whole,
   its samples put onto a grid of a new interval from its B by the
   weighted-slope Hermite interpolation (each interval's two end slopes the
   means of the gradients on either side of its ends, each gradient weighted
   by the inverse of its magnitude, at least EPSILON 0.0001; a grid time on
   an old sample, within the rounding of the two single-precision intervals
   over the file's span, gives that sample), the slopes worked out once per old
   interval and the grid times of an interval run through in a plain loop;
   the extrema and mean taken and the file written with the new NPTS,
   DELTA, E and extrema. The new interval is taken in single precision, as
   a header holds it; the grid holds the times j DELTA up to the last old
   sample and within a quarter of the shorter interval past it. The samples in and out lie in areas advised for huge
   pages, as KEB's blocks do.

     interpolate_day IN OUT NEW-DELTA */
#define _GNU_SOURCE
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "anchor_extrema.h"

enum { HEADER = 632, W_DELTA = 0, W_DEPMIN = 1, W_DEPMAX = 2, W_B = 5, W_E = 6, W_DEPMEN = 56, W_NPTS = 79 };

static uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
static float getf(const unsigned char* h, int word) {
    uint32_t v;
    memcpy(&v, h + 4 * word, 4);
    v = swap32(v);
    float f;
    memcpy(&f, &v, 4);
    return f;
}
static void putf(unsigned char* h, int word, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    v = swap32(v);
    memcpy(h + 4 * word, &v, 4);
}

/* An area of n floats advised for huge pages, taken as it is written. */
static float* area(size_t n) {
    const size_t huge = (size_t)2 << 20, bytes = n * sizeof(float);
    char* m = mmap(NULL, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return NULL;
    float* a = (float*)(((uintptr_t)m + huge - 1) & ~(uintptr_t)(huge - 1));
    madvise(a, bytes, MADV_HUGEPAGE);
    return a;
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) return 1;
    unsigned char h[HEADER];
    if (fread(h, 1, HEADER, in) != HEADER) return 1;
    uint32_t raw;
    memcpy(&raw, h + 4 * W_NPTS, 4);
    const long n = (int32_t)swap32(raw);
    const double dx = getf(h, W_DELTA), d = (float)atof(argv[3]);
    if (n < 2 || !(dx > 0) || !(d > 0)) return 1;
    float* y = area((size_t)n);
    if (y == NULL || fread(y, sizeof(float), (size_t)n, in) != (size_t)n) return 1;
    fclose(in);
    for (long i = 0; i < n; ++i) {
        uint32_t v;
        memcpy(&v, y + i, 4);
        v = swap32(v);
        memcpy(y + i, &v, 4);
    }

    const long m = (long)floor(((double)(n - 1) * dx + 0.25 * fmin(d, dx)) / d) + 1;
    float* out = area((size_t)m);
    if (out == NULL) return 1;
    const double floor_ = 0.0001, ih = 1.0 / dx, ih2 = ih * ih, ih3 = ih2 * ih;
    const double near = fmin(2.0 * FLT_EPSILON * (double)(n - 1) * dx, 0.25 * fmin(d, dx));
    long j = 0;
    for (long k = 0; k + 1 < n && j < m; ++k) {
        const double g = ((double)y[k + 1] - y[k]) * ih;
        const double gl = k == 0 ? g : ((double)y[k] - y[k - 1]) * ih;
        const double gr = k + 2 >= n ? g : ((double)y[k + 2] - y[k + 1]) * ih;
        const double al = 1.0 / fmax(fabs(gl), floor_), a = 1.0 / fmax(fabs(g), floor_),
                     ar = 1.0 / fmax(fabs(gr), floor_);
        const double s1 = (al * gl + a * g) / (al + a), s2 = (a * g + ar * gr) / (a + ar);
        const double y0 = y[k], y1 = y[k + 1], x0 = k * dx, x1 = (k + 1) * dx;
        for (; j < m; ++j) {
            const double t = j * d;
            if (t >= x1) break;
            const double s = t - x0, w = s - dx;
            if (s <= near || dx - s <= near) {
                out[j] = s <= near ? y[k] : y[k + 1];
                continue;
            }
            out[j] = (float)(y0 * (w * w * ih2 + 2.0 * s * w * w * ih3) + y1 * (s * s * ih2 - 2.0 * w * s * s * ih3) +
                             s1 * s * w * w * ih2 + s2 * s * s * w * ih2);
        }
    }
    for (; j < m; ++j) out[j] = y[n - 1];

    float lo, hi, mean;
    extrema(out, (size_t)m, &lo, &hi, &mean);
    const float b = getf(h, W_B);
    putf(h, W_DELTA, (float)d);
    putf(h, W_E, (float)(b + (double)(m - 1) * (float)d));
    putf(h, W_DEPMIN, lo);
    putf(h, W_DEPMAX, hi);
    putf(h, W_DEPMEN, mean);
    raw = swap32((uint32_t)m);
    memcpy(h + 4 * W_NPTS, &raw, 4);
    for (long i = 0; i < m; ++i) {
        uint32_t v;
        memcpy(&v, out + i, 4);
        v = swap32(v);
        memcpy(out + i, &v, 4);
    }
    FILE* o = fopen(argv[2], "wb");
    if (o == NULL || fwrite(h, 1, HEADER, o) != HEADER || fwrite(out, sizeof(float), (size_t)m, o) != (size_t)m ||
        fclose(o) != 0)
        return 1;
    return 0;
}
