/* Anchor of bench/fft_commands.sh: what a one-shot program pays for the
   spectrum of n real samples and its way back with FFTW 3 in double
   precision: FFTW_ESTIMATE plans for r2c and c2r, the arrays, both
   transforms. Prints the CPU seconds (user + system, from getrusage) of
   the median of RUNS repetitions, each in a fresh child process so that no
   repetition finds the memory or plans of another. Usage: fftw_pair N RUNS */
#include <fftw3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static double cpu(int who) {
    struct rusage u;
    getrusage(who, &u);
    return u.ru_utime.tv_sec + 1e-6 * u.ru_utime.tv_usec + u.ru_stime.tv_sec + 1e-6 * u.ru_stime.tv_usec;
}

static int cmp(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int n = atoi(argv[1]), runs = atoi(argv[2]);
    double* t = malloc(sizeof(double) * runs);
    for (int r = 0; r < runs; ++r) {
        const double before = cpu(RUSAGE_CHILDREN);
        pid_t pid = fork();
        if (pid == 0) {
            double* x = fftw_malloc(sizeof(double) * n);
            fftw_complex* c = fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1));
            fftw_plan f = fftw_plan_dft_r2c_1d(n, x, c, FFTW_ESTIMATE);
            fftw_plan b = fftw_plan_dft_c2r_1d(n, c, x, FFTW_ESTIMATE);
            srand(n);
            for (int i = 0; i < n; ++i) x[i] = (double)rand() / RAND_MAX - 0.5;
            fftw_execute(f);
            fftw_execute(b);
            _exit(x[n / 3] == 12345.0);
        }
        int status;
        waitpid(pid, &status, 0);
        t[r] = cpu(RUSAGE_CHILDREN) - before;
    }
    qsort(t, runs, sizeof(double), cmp);
    printf("%.6f\n", t[runs / 2]);
    return 0;
}
