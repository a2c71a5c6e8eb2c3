/* Anchor of bench/day_signal.sh: the work of KEB's CORRELATE (MASTER 1, one
   rectangular window) then WRITE, with FFTW 3 in single precision. It reads
   the KEB files (a 632-byte header, then big-endian samples), takes the r2c
   transform of the master (the first file) once and that of every other
   file, padded with zeros to the least power of two of at least 8 not below
   2 N - 1 (N the longest file, as KEB pads), multiplies each file's spectrum
   by the conjugate of the master's, goes back by the c2r transform scaled by
   1/nfft, lays the lags -(Nm - 1) .. N - 1 out in order, sets the header as
   CORRELATE does (NPTS, B, E, the extrema and mean, no reference date and
   hour) and writes each result big-endian. Plans are FFTW_ESTIMATE, made
   once per length; arrays of 4 MB and more are advised for huge pages, as
   KEB's blocks are.

     correlate_day whole IN OUT [IN OUT ...]   one whole run
     correlate_day warm REPS IN [IN ...]       the reading and the
                                               correlation REPS times: prints
                                               the CPU seconds of one
                                               (median) */
#include <fftw3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "anchor_clock.h"

enum { HEADER = 632, MAXFILES = 64, UNDEF = -12345 };
/* Header words: floats, then integers. */
enum { W_DELTA = 0, W_DEPMIN = 1, W_DEPMAX = 2, W_B = 5, W_E = 6, W_DEPMEN = 56, W_NZYEAR = 70,
       W_NZHOUR = 72, W_NPTS = 79 };

struct file {
    unsigned char header[HEADER];
    long n;
    float* x;
};

static void* room(size_t bytes) {
    void* p = fftwf_malloc(bytes);
    if (p == NULL) exit(1);
    if (bytes >= (4u << 20))
        madvise((void*)(((uintptr_t)p + (1u << 21) - 1) & ~(uintptr_t)((1u << 21) - 1)), bytes - (2u << 20),
                MADV_HUGEPAGE);
    return p;
}

static uint32_t word(const unsigned char* h, int at) {
    uint32_t w;
    memcpy(&w, h + 4 * at, 4);
    return __builtin_bswap32(w);
}

static void setword(unsigned char* h, int at, uint32_t w) {
    w = __builtin_bswap32(w);
    memcpy(h + 4 * at, &w, 4);
}

static float getfloat(const unsigned char* h, int at) {
    const uint32_t w = word(h, at);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

static void setfloat(unsigned char* h, int at, float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    setword(h, at, w);
}

static void load(const char* name, struct file* f) {
    FILE* in = fopen(name, "rb");
    if (in == NULL) exit(1);
    fseek(in, 0, SEEK_END);
    f->n = (ftell(in) - HEADER) / 4;
    fseek(in, 0, SEEK_SET);
    uint32_t* raw = room(4 * f->n);
    if (fread(f->header, 1, HEADER, in) != HEADER || fread(raw, 4, f->n, in) != (size_t)f->n) exit(1);
    fclose(in);
    f->x = (float*)raw;
    for (long k = 0; k < f->n; ++k) raw[k] = __builtin_bswap32(raw[k]);
}

/* Correlates every file with the first; each file's samples are replaced
   by its correlation (the file's array reallocated). */
static void correlate(struct file* files, int nfiles) {
    long nmax = 0;
    for (int i = 0; i < nfiles; ++i)
        if (files[i].n > nmax) nmax = files[i].n;
    long nfft = 8;
    while (nfft < 2 * nmax - 1) nfft *= 2;
    const long nbins = nfft / 2 + 1;
    /* The arrays and plans of a length are kept for the next correlation
       of the same length (a warm repetition), as KEB keeps its tables. */
    static long made;
    static float* t;
    static fftwf_complex *master, *c;
    static fftwf_plan fwd, inv;
    if (made != nfft) {
        if (made != 0) {
            fftwf_destroy_plan(fwd);
            fftwf_destroy_plan(inv);
            fftwf_free(t);
            fftwf_free(master);
            fftwf_free(c);
        }
        t = room(sizeof(float) * nfft);
        master = room(sizeof(fftwf_complex) * nbins);
        c = room(sizeof(fftwf_complex) * nbins);
        fwd = fftwf_plan_dft_r2c_1d(nfft, t, c, FFTW_ESTIMATE);
        inv = fftwf_plan_dft_c2r_1d(nfft, c, t, FFTW_ESTIMATE);
        made = nfft;
    }

    const long nm = files[0].n;
    memcpy(t, files[0].x, sizeof(float) * nm);
    memset(t + nm, 0, sizeof(float) * (nfft - nm));
    fftwf_execute_dft_r2c(fwd, t, master);
    const float bmaster = getfloat(files[0].header, W_B), scale = (float)(1.0 / nfft);

    for (int i = 0; i < nfiles; ++i) {
        struct file* f = &files[i];
        if (i == 0) {
            memcpy(c, master, sizeof(fftwf_complex) * nbins);
        } else {
            memcpy(t, f->x, sizeof(float) * f->n);
            memset(t + f->n, 0, sizeof(float) * (nfft - f->n));
            fftwf_execute(fwd);
        }
        for (long k = 0; k < nbins; ++k) {
            const float ar = master[k][0], ai = master[k][1], gr = c[k][0], gi = c[k][1];
            c[k][0] = ar * gr + ai * gi;
            c[k][1] = ar * gi - ai * gr;
        }
        fftwf_execute(inv);
        /* Lag L = j - (nm - 1) sits at t[L mod nfft]. */
        const long nout = f->n + nm - 1;
        fftwf_free(f->x);
        float* y = room(sizeof(float) * nout);
        for (long j = 0; j < nout; ++j) {
            const long lag = j - (nm - 1);
            y[j] = 2 * labs(lag) >= nfft ? 0.0f : t[lag >= 0 ? lag : nfft + lag] * scale;
        }
        f->x = y;
        f->n = nout;
        const float delta = getfloat(f->header, W_DELTA);
        const float b = getfloat(f->header, W_B) - bmaster - (float)(nm - 1) * delta;
        setfloat(f->header, W_B, b);
        setfloat(f->header, W_E, b + (float)(nout - 1) * delta);
        setword(f->header, W_NPTS, (uint32_t)nout);
        setword(f->header, W_NZYEAR, (uint32_t)UNDEF);
        setword(f->header, W_NZHOUR, (uint32_t)UNDEF);
    }
}

static void save(const char* name, struct file* f) {
    double lo = f->x[0], hi = f->x[0], sum = 0;
    for (long k = 0; k < f->n; ++k) {
        if (f->x[k] < lo) lo = f->x[k];
        if (f->x[k] > hi) hi = f->x[k];
        sum += f->x[k];
    }
    setfloat(f->header, W_DEPMIN, (float)lo);
    setfloat(f->header, W_DEPMAX, (float)hi);
    setfloat(f->header, W_DEPMEN, (float)(sum / f->n));
    uint32_t* raw = (uint32_t*)f->x;
    for (long k = 0; k < f->n; ++k) raw[k] = __builtin_bswap32(raw[k]);
    FILE* out = fopen(name, "wb");
    if (out == NULL || fwrite(f->header, 1, HEADER, out) != HEADER || fwrite(raw, 4, f->n, out) != (size_t)f->n)
        exit(1);
    fclose(out);
}

int main(int argc, char** argv) {
    static struct file files[MAXFILES];
    if (argc >= 4 && strcmp(argv[1], "warm") == 0) {
        const int reps = atoi(argv[2]) < 1 ? 1 : atoi(argv[2]), nfiles = argc - 3;
        if (nfiles > MAXFILES) return 2;
        double* t = malloc(sizeof(double) * reps);
        for (int r = 0; r < reps; ++r) {
            const double t0 = cpu();
            for (int i = 0; i < nfiles; ++i) load(argv[3 + i], &files[i]);
            correlate(files, nfiles);
            t[r] = cpu() - t0;
            for (int i = 0; i < nfiles; ++i) fftwf_free(files[i].x);
        }
        printmedian(t, reps);
        return 0;
    }
    if (argc < 4 || strcmp(argv[1], "whole") != 0 || argc % 2 != 0) return 2;
    const int nfiles = (argc - 2) / 2;
    if (nfiles > MAXFILES) return 2;
    for (int i = 0; i < nfiles; ++i) load(argv[2 + 2 * i], &files[i]);
    correlate(files, nfiles);
    for (int i = 0; i < nfiles; ++i) save(argv[3 + 2 * i], &files[i]);
    return 0;
}
