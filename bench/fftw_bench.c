/* Anchor of bench/fft.sh: FFTW 3 forward and inverse transforms on split
   arrays in place (guru interface; the inverse exchanges the real and
   imaginary arrays), plans made with FFTW_MEASURE untimed, float (fftwf)
   and double, n = 2^10 .. 2^20, best of RUNS, small sizes repeated as in
   fft_bench.cpp. Prints "n float_seconds double_seconds" per size. */
#include <fftw3.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

#define BENCH(NAME, T, PREFIX)                                                        \
    static double NAME(int n, int runs) {                                           \
        T* re = PREFIX##_malloc(sizeof(T) * n);                                     \
        T* im = PREFIX##_malloc(sizeof(T) * n);                                     \
        PREFIX##_iodim dim = {n, 1, 1};                                             \
        PREFIX##_plan fwd = PREFIX##_plan_guru_split_dft(1, &dim, 0, NULL, re, im, re, im, \
                                                         FFTW_MEASURE);             \
        PREFIX##_plan inv = PREFIX##_plan_guru_split_dft(1, &dim, 0, NULL, im, re, im, re, \
                                                         FFTW_MEASURE);             \
        srand(n);                                                                   \
        for (int i = 0; i < n; ++i) {                                               \
            re[i] = (T)rand() / RAND_MAX - 0.5;                                     \
            im[i] = (T)rand() / RAND_MAX - 0.5;                                     \
        }                                                                           \
        int reps = (1 << 22) / n;                                                   \
        if (reps < 1) reps = 1;                                                     \
        double best = 1e30;                                                         \
        for (int r = 0; r < runs; ++r) {                                            \
            double t0 = now();                                                      \
            for (int k = 0; k < reps; ++k) {                                        \
                PREFIX##_execute_split_dft(fwd, re, im, re, im);                    \
                PREFIX##_execute_split_dft(inv, im, re, im, re);                    \
                for (int i = 0; i < n; i += n / 4) re[i] *= (T)1 / n;               \
            }                                                                       \
            double t = (now() - t0) / reps;                                         \
            if (t < best) best = t;                                                 \
        }                                                                           \
        PREFIX##_destroy_plan(fwd);                                                 \
        PREFIX##_destroy_plan(inv);                                                 \
        PREFIX##_free(re);                                                          \
        PREFIX##_free(im);                                                          \
        return best;                                                                \
    }

BENCH(bench_float, float, fftwf)
BENCH(bench_double, double, fftw)

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    for (int l = 10; l <= 20; ++l) {
        int n = 1 << l;
        double f = bench_float(n, runs);
        double d = bench_double(n, runs);
        printf("%d %.9f %.9f\n", n, f, d);
    }
    return 0;
}
