/* Anchor of bench/readtable.sh: a text table of lines "x y1 y2" (blanks or
   tabs between the numbers) read into an X column and two Y columns, as
   READTABLE CONTENT XYY does: the whole file read, each number taken with
   strtof, the columns grown by doubling, then the extrema and mean of each
   Y column. Prints the number of lines, the last X and the extrema.

     table_read whole FILE        one whole run
     table_read warm FILE REPS    the reading REPS times: prints the CPU
                                  seconds of one (median) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "anchor_clock.h"

struct column {
    float* v;
    long n, cap;
};

static void push(struct column* c, float v) {
    if (c->n == c->cap) {
        c->cap = c->cap ? 2 * c->cap : 500;
        c->v = realloc(c->v, sizeof(float) * c->cap);
        if (c->v == NULL) exit(1);
    }
    c->v[c->n++] = v;
}

/* The least, greatest and mean value of each Y column of the last table. */
double ext[2][3];

/* Reads the table; returns the number of lines and the last X. */
static long read_table(const char* name, float* last) {
    FILE* f = fopen(name, "rb");
    if (f == NULL) exit(1);
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* text = malloc(size + 1);
    if (text == NULL || fread(text, 1, size, f) != (size_t)size) exit(1);
    fclose(f);
    text[size] = '\0';
    struct column col[3] = {{0}};
    char* p = text;
    while (*p != '\0') {
        char* end = p;
        float v[3];
        int k = 0;
        for (; k < 3; ++k) {
            v[k] = strtof(end, &end);
            if (*end != ' ' && *end != '\t' && *end != '\n' && *end != '\0') break;
        }
        if (k == 3)
            for (k = 0; k < 3; ++k) push(&col[k], v[k]);
        char* nl = strchr(p, '\n');
        p = nl ? nl + 1 : p + strlen(p);
    }
    for (int c = 1; c < 3; ++c) {
        double lo = col[c].v[0], hi = lo, sum = 0;
        for (long i = 0; i < col[c].n; ++i) {
            if (col[c].v[i] < lo) lo = col[c].v[i];
            if (col[c].v[i] > hi) hi = col[c].v[i];
            sum += col[c].v[i];
        }
        ext[c - 1][0] = lo, ext[c - 1][1] = hi, ext[c - 1][2] = sum / col[c].n;
    }
    const long n = col[0].n;
    *last = col[0].v[n - 1];
    for (int c = 0; c < 3; ++c) free(col[c].v);
    free(text);
    return n;
}

int main(int argc, char** argv) {
    float last = 0;
    if (argc == 3 && strcmp(argv[1], "whole") == 0) {
        const long n = read_table(argv[2], &last);
        printf("%ld %g %g %g %g %g\n", n, last, ext[0][0], ext[0][1], ext[1][0], ext[1][1]);
        return 0;
    }
    if (argc != 4 || strcmp(argv[1], "warm") != 0) return 2;
    const int reps = atoi(argv[3]) < 1 ? 1 : atoi(argv[3]);
    double* t = malloc(sizeof(double) * reps);
    for (int r = 0; r < reps; ++r) {
        const double t0 = cpu();
        read_table(argv[2], &last);
        t[r] = cpu() - t0;
    }
    printmedian(t, reps);
    return 0;
}
