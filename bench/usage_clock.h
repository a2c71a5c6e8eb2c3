/* The warm timing of the C++ bench drivers and their C anchors: the
   process's user and system CPU seconds and minor page faults from
   getrusage, taken around each timed repetition, and the line a side
   prints for each kind of repetition it times:

     LABEL<TAB>USER<TAB>SYSTEM<TAB>FAULTS

   the repetition whose user + system seconds are the median of the ones
   timed (bench/drivers.sh collects these lines and prints the table). */
#ifndef KEB_BENCH_USAGE_CLOCK_H
#define KEB_BENCH_USAGE_CLOCK_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

struct usage {
    double user, sys;
    long minflt;
};

static inline struct usage usage_now(void) {
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    struct usage u = {r.ru_utime.tv_sec + 1e-6 * r.ru_utime.tv_usec, r.ru_stime.tv_sec + 1e-6 * r.ru_stime.tv_usec,
                      r.ru_minflt};
    return u;
}

/* What the process has used since START. */
static inline struct usage usage_since(struct usage start) {
    struct usage u = usage_now();
    u.user -= start.user;
    u.sys -= start.sys;
    u.minflt -= start.minflt;
    return u;
}

static inline int usage_cmp(const void* a, const void* b) {
    const struct usage* x = (const struct usage*)a;
    const struct usage* y = (const struct usage*)b;
    const double s = x->user + x->sys, t = y->user + y->sys;
    return s < t ? -1 : s > t;
}

/* Sorts the N usages T and prints LABEL's line for their median, every
   figure divided by PER (the repetitions inside one timing, 1 for one). */
static inline void print_usage(const char* label, struct usage* t, int n, double per) {
    qsort(t, (size_t)n, sizeof *t, usage_cmp);
    const struct usage m = t[(n - 1) / 2];
    printf("%s\t%.9f\t%.9f\t%ld\n", label, m.user / per, m.sys / per, (long)(m.minflt / per));
}

#endif
