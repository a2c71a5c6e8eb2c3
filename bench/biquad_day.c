/* Anchor of bench/day_signal.sh: a band-pass of a KEB file by cascaded
   biquad sections in single precision (direct form II transposed), the
   work of BANDPASS with one or two passes (the second over the reversed
   result, no padding), then the file written as KEB writes it. The
   sections come from a text file of lines "b0 b1 b2 a1 a2" (made by SciPy
   before the runs); each sample is taken through every section in turn
   (the fused cascade), one traversal of the array per pass. Arrays of 4 MB
   and more are advised for huge pages, as KEB's blocks are.

     biquad_day whole SOS PASSES IN OUT   one whole run
     biquad_day warm SOS PASSES IN REPS   the file read once, the filtering
                                          REPS times: prints the CPU seconds
                                          of one (median) */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

#include "anchor_clock.h"

enum { HEADER = 632, MAXSEC = 16 };

static float sos[MAXSEC][5];
static int nsec;

/* The cascade taken sample by sample: each sample goes through every
   section before the next one is read, the sections' states kept in
   registers, so that the array is traversed once per pass. */
static void filter(float* x, long n, int reverse) {
    float z1[MAXSEC] = {0}, z2[MAXSEC] = {0};
    for (long i = 0; i < n; ++i) {
        const long k = reverse ? n - 1 - i : i;
        float v = x[k];
        for (int s = 0; s < nsec; ++s) {
            const float in = v, out = sos[s][0] * in + z1[s];
            z1[s] = sos[s][1] * in - sos[s][3] * out + z2[s];
            z2[s] = sos[s][2] * in - sos[s][4] * out;
            v = out;
        }
        x[k] = v;
    }
}

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const int warm = strcmp(argv[1], "warm") == 0, passes = atoi(argv[3]);
    FILE* f = fopen(argv[2], "r");
    if (f == NULL) return 1;
    while (nsec < MAXSEC && fscanf(f, "%f %f %f %f %f", &sos[nsec][0], &sos[nsec][1], &sos[nsec][2],
                                   &sos[nsec][3], &sos[nsec][4]) == 5)
        ++nsec;
    fclose(f);
    FILE* in = fopen(argv[4], "rb");
    if (in == NULL) return 1;
    fseek(in, 0, SEEK_END);
    const long n = (ftell(in) - HEADER) / 4;
    fseek(in, 0, SEEK_SET);
    unsigned char header[HEADER];
    uint32_t* raw = malloc(4 * n);
    float* x = malloc(4 * n);
    if (4 * n >= (4 << 20)) {
        madvise((void*)(((uintptr_t)raw + (1u << 21) - 1) & ~(uintptr_t)((1u << 21) - 1)), 4 * n - (2 << 20), MADV_HUGEPAGE);
        madvise((void*)(((uintptr_t)x + (1u << 21) - 1) & ~(uintptr_t)((1u << 21) - 1)), 4 * n - (2 << 20), MADV_HUGEPAGE);
    }
    if (fread(header, 1, HEADER, in) != HEADER || fread(raw, 4, n, in) != (size_t)n) return 1;
    fclose(in);
    for (long k = 0; k < n; ++k) {
        const uint32_t v = __builtin_bswap32(raw[k]);
        memcpy(&x[k], &v, 4);
    }
    if (warm) {
        const int reps = atoi(argv[5]) < 1 ? 1 : atoi(argv[5]);
        double* t = malloc(sizeof(double) * reps);
        for (int r = 0; r < reps; ++r) {
            const double t0 = cpu();
            filter(x, n, 0);
            if (passes == 2) filter(x, n, 1);
            t[r] = cpu() - t0;
        }
        printmedian(t, reps);
        return 0;
    }
    filter(x, n, 0);
    if (passes == 2) filter(x, n, 1);
    double lo = x[0], hi = x[0], sum = 0;
    for (long k = 0; k < n; ++k) {
        if (x[k] < lo) lo = x[k];
        if (x[k] > hi) hi = x[k];
        sum += x[k];
    }
    const float ext[3] = {(float)lo, (float)hi, (float)(sum / n)};
    const int at[3] = {1, 2, 56}; /* DEPMIN, DEPMAX, DEPMEN */
    for (int i = 0; i < 3; ++i) {
        uint32_t w;
        memcpy(&w, &ext[i], 4);
        w = __builtin_bswap32(w);
        memcpy(header + 4 * at[i], &w, 4);
    }
    for (long k = 0; k < n; ++k) {
        uint32_t w;
        memcpy(&w, &x[k], 4);
        raw[k] = __builtin_bswap32(w);
    }
    FILE* out = fopen(argv[5], "wb");
    if (out == NULL || fwrite(header, 1, HEADER, out) != HEADER || fwrite(raw, 4, n, out) != (size_t)n) return 1;
    fclose(out);
    return 0;
}
