/* Anchor of bench/fft_commands.sh: the work of KEB's FFT RLIM then IFFT
   then WRITE on one KEB file, with FFTW 3 in single precision (built with
   -DSINGLE) or double precision. It reads the file (a 632-byte header, then
   big-endian samples; DELTA is the header's first word), pads the samples
   with zeros to the next power of two, takes the r2c transform, scales it
   by DELTA, takes the c2r transform back, scales by 1/(nfft DELTA), takes
   the extrema and mean as KEB's header does, and writes the header and the
   samples big-endian to OUT. Plans are FFTW_ESTIMATE; arrays of 4 MB and
   more are advised for huge pages, as KEB's blocks are.

     fftw_whole whole IN OUT      one whole run
     fftw_whole warm IN REPS      the same file read once, then the transform
                                  pair with both scalings REPS times: prints
                                  the CPU seconds of one pair (median of five
                                  batches of REPS / 5) */
#include <fftw3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

#include "anchor_clock.h"

#ifdef SINGLE
typedef float real;
#define X(name) fftwf_##name
#else
typedef double real;
#define X(name) fftw_##name
#endif

enum { HEADER = 632 };

static uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

static void* room(size_t bytes) {
    void* p = X(malloc)(bytes);
    if (p == NULL) exit(1);
    if (bytes >= (4u << 20)) madvise((void*)(((uintptr_t)p + (1u << 21) - 1) & ~(uintptr_t)((1u << 21) - 1)),
                                     bytes - (2u << 20), MADV_HUGEPAGE);
    return p;
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const int warm = strcmp(argv[1], "warm") == 0;
    FILE* in = fopen(argv[2], "rb");
    if (in == NULL) return 1;
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    const long npts = (size - HEADER) / 4;
    unsigned char header[HEADER];
    uint32_t* raw = malloc(4 * npts);
    if (fread(header, 1, HEADER, in) != HEADER || fread(raw, 4, npts, in) != (size_t)npts) return 1;
    fclose(in);
    float delta;
    uint32_t w;
    memcpy(&w, header, 4);
    w = swap32(w);
    memcpy(&delta, &w, 4);

    long nfft = 1;
    while (nfft < npts) nfft *= 2;
    real* x = room(sizeof(real) * nfft);
    X(complex)* c = room(sizeof(X(complex)) * (nfft / 2 + 1));
    X(plan) fwd = X(plan_dft_r2c_1d)(nfft, x, c, FFTW_ESTIMATE);
    X(plan) inv = X(plan_dft_c2r_1d)(nfft, c, x, FFTW_ESTIMATE);
    const real dt = delta, back = (real)(1.0 / ((double)nfft * delta));

    // One pair: samples in x (zeros past npts) back into x.
    #define PAIR()                                                             \
        do {                                                                   \
            X(execute)(fwd);                                                   \
            for (long k = 0; k <= nfft / 2; ++k) {                             \
                c[k][0] *= dt;                                                 \
                c[k][1] *= dt;                                                 \
            }                                                                  \
            X(execute)(inv);                                                   \
            for (long k = 0; k < npts; ++k) x[k] *= back;                      \
        } while (0)

    for (long k = 0; k < npts; ++k) {
        uint32_t v = swap32(raw[k]);
        float f;
        memcpy(&f, &v, 4);
        x[k] = f;
    }
    for (long k = npts; k < nfft; ++k) x[k] = 0;

    if (warm) {
        const int reps = atoi(argv[3]) < 5 ? 5 : atoi(argv[3]);
        double t[5];
        PAIR();
        for (int b = 0; b < 5; ++b) {
            const double t0 = cpu();
            for (int r = 0; r < reps / 5; ++r) {
                for (long k = npts; k < nfft; ++k) x[k] = 0;
                PAIR();
            }
            t[b] = (cpu() - t0) / (reps / 5);
        }
        printmedian(t, 5);
        return 0;
    }

    PAIR();
    double lo = x[0], hi = x[0], sum = 0;
    for (long k = 0; k < npts; ++k) {
        if (x[k] < lo) lo = x[k];
        if (x[k] > hi) hi = x[k];
        sum += x[k];
    }
    const float ext[3] = {(float)lo, (float)hi, (float)(sum / npts)};
    const int at[3] = {1, 2, 56};  /* DEPMIN, DEPMAX, DEPMEN */
    for (int i = 0; i < 3; ++i) {
        memcpy(&w, &ext[i], 4);
        w = swap32(w);
        memcpy(header + 4 * at[i], &w, 4);
    }
    for (long k = 0; k < npts; ++k) {
        float f = (float)x[k];
        memcpy(&w, &f, 4);
        raw[k] = swap32(w);
    }
    FILE* out = fopen(argv[3], "wb");
    if (out == NULL || fwrite(header, 1, HEADER, out) != HEADER || fwrite(raw, 4, npts, out) != (size_t)npts)
        return 1;
    fclose(out);
    return 0;
}
