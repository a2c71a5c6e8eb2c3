/* Anchor of bench/fft.sh: FFTW 3 forward and inverse transforms on split
   arrays in place (guru interface; the inverse exchanges the real and
   imaginary arrays), plans made with FFTW_MEASURE untimed, float (fftwf)
   and double, n = 2^10 .. 2^20, small sizes repeated as in fft_bench.cpp:
   once untimed, then REPS timings with getrusage around each. Prints the
   median timing's line per kind and size (usage_clock.h), "FFTW float N"
   and "FFTW double N", the seconds of one timing (2^22 / N forward +
   inverse pairs, one for the largest sizes).

     fftw_bench REPS */
#include <fftw3.h>
#include <stdio.h>
#include <stdlib.h>

#include "usage_clock.h"

#define BENCH(NAME, T, PREFIX, KIND)                                                        \
    static void NAME(int n, int reps) {                                                     \
        T* re = PREFIX##_malloc(sizeof(T) * n);                                             \
        T* im = PREFIX##_malloc(sizeof(T) * n);                                             \
        PREFIX##_iodim dim = {n, 1, 1};                                                     \
        PREFIX##_plan fwd = PREFIX##_plan_guru_split_dft(1, &dim, 0, NULL, re, im, re, im, \
                                                         FFTW_MEASURE);                     \
        PREFIX##_plan inv = PREFIX##_plan_guru_split_dft(1, &dim, 0, NULL, im, re, im, re, \
                                                         FFTW_MEASURE);                     \
        srand(n);                                                                           \
        for (int i = 0; i < n; ++i) {                                                       \
            re[i] = (T)rand() / RAND_MAX - 0.5;                                             \
            im[i] = (T)rand() / RAND_MAX - 0.5;                                             \
        }                                                                                   \
        int inner = (1 << 22) / n;                                                          \
        if (inner < 1) inner = 1;                                                           \
        struct usage* t = malloc(sizeof *t * reps);                                         \
        for (int r = 0; r <= reps; ++r) {                                                   \
            struct usage t0 = usage_now();                                                  \
            for (int k = 0; k < inner; ++k) {                                               \
                PREFIX##_execute_split_dft(fwd, re, im, re, im);                            \
                PREFIX##_execute_split_dft(inv, im, re, im, re);                            \
                for (int i = 0; i < n; i += n / 4) re[i] *= (T)1 / n;                       \
            }                                                                               \
            if (r > 0) t[r - 1] = usage_since(t0);                                          \
        }                                                                                   \
        char label[64];                                                                     \
        snprintf(label, sizeof label, "FFTW %s %d", KIND, n);                               \
        print_usage(label, t, reps, 1);                                                 \
        free(t);                                                                            \
        PREFIX##_destroy_plan(fwd);                                                         \
        PREFIX##_destroy_plan(inv);                                                         \
        PREFIX##_free(re);                                                                  \
        PREFIX##_free(im);                                                                  \
    }

BENCH(bench_float, float, fftwf, "float")
BENCH(bench_double, double, fftw, "double")

int main(int argc, char** argv) {
    int reps = argc > 1 ? atoi(argv[1]) : 3;
    if (reps < 1) reps = 1;
    for (int l = 10; l <= 20; ++l) {
        bench_float(1 << l, reps);
        bench_double(1 << l, reps);
    }
    return 0;
}
