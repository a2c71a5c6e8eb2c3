/* CPU seconds for the C anchors' warm figures: the process's CPU clock, and
   the median of a run of timings printed as the anchor's one figure. */
#ifndef KEB_BENCH_ANCHOR_CLOCK_H
#define KEB_BENCH_ANCHOR_CLOCK_H

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double cpu(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

static int cmpseconds(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* Sorts the N timings T and prints their median. */
static void printmedian(double* t, int n) {
    qsort(t, n, sizeof(double), cmpseconds);
    printf("%.9f\n", t[n / 2]);
}

#endif
