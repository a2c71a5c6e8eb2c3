/* A command library for the tests of LOAD and the external commands. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kebext.h"

/* Frees every array and header of the record and leaves it empty. */
static void drop_all(ext_files *f) {
    for (int i = 0; i < f->nfiles; i++) {
        free(f->hdrs[i]);
        free(f->ydata[i]);
        if (f->xdata) free(f->xdata[i]);
    }
    free(f->hdrs);
    free(f->ydata);
    free(f->xdata);
    f->hdrs = NULL;
    f->ydata = NULL;
    f->xdata = NULL;
    f->nfiles = 0;
}

/* Three new files of 3, 4 and 5 samples (10*(i+1) + k) in place of the
   copies; they are appended. */
int ext_append(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    drop_all(f);
    f->hdrs = malloc(3 * sizeof *f->hdrs);
    f->ydata = malloc(3 * sizeof *f->ydata);
    f->xdata = malloc(3 * sizeof *f->xdata);
    for (int i = 0; i < 3; i++) {
        int flag;
        KEBheader *h = makehdr(NULL);
        setnhdr(h, "npts", 3 + i, &flag);
        setfhdr(h, "delta", 1.0, &flag);
        setfhdr(h, "b", 0.0, &flag);
        setahdr(h, "kstnm", "EXT", &flag);
        setahdr(h, "kcmpnm", "BHZ", &flag);
        f->hdrs[i] = h;
        f->ydata[i] = malloc((3 + i) * sizeof(float));
        for (int k = 0; k < 3 + i; k++) f->ydata[i][k] = (float)(10 * (i + 1) + k);
        f->xdata[i] = NULL;
    }
    f->nfiles = 3;
    *update = 1;
    return 0;
}

/* Changes every copy and leaves the update code at 0. */
int ext_nochange(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)update;
    for (int i = 0; i < f->nfiles; i++) {
        int flag;
        int n = getnhdr(f->hdrs[i], "npts", &flag);
        for (int k = 0; k < n; k++) f->ydata[i][k] *= 2.0f;
        setahdr(f->hdrs[i], "kstnm", "CHANGED", &flag);
    }
    return 0;
}

/* Hands the copies back as they are, appended. */
int ext_copy(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)f;
    *update = 1;
    return 0;
}

/* Replaces memory by nothing. */
int ext_replace(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    drop_all(f);
    *update = 2;
    return 0;
}

/* Writes its words to words.txt, one a line. */
int ext_words(int argc, char **argv, ext_files *f, int *update) {
    (void)f;
    (void)update;
    FILE *out = fopen("words.txt", "w");
    if (!out) return 101;
    fprintf(out, "%d\n", argc);
    for (int i = 0; i < argc; i++) fprintf(out, "[%s]\n", argv[i]);
    fclose(out);
    return 0;
}

/* Fails after changing its copies. */
int ext_fail(int argc, char **argv, ext_files *f, int *update) {
    ext_nochange(argc, argv, f, update);
    *update = 1;
    return 1335;
}

/* Which library was bound. */
int ext_which(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)f;
    (void)update;
    printf("library one\n");
    fflush(stdout);
    return 0;
}

/* Does nothing. */
int nop(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)f;
    (void)update;
    return 0;
}

/* Returns a bad record, appended: with the word N after the command a file
   whose NPTS is -1, otherwise the first copy made unevenly spaced without
   an X array. */
int ext_bad(int argc, char **argv, ext_files *f, int *update) {
    int flag;
    if (f->nfiles < 1) return 1301;
    if (argc > 1 && strcmp(argv[1], "N") == 0) {
        setnhdr(f->hdrs[f->nfiles - 1], "npts", -1, &flag);
    } else {
        setlhdr(f->hdrs[0], "leven", 0, &flag);
        free(f->xdata[0]);
        f->xdata[0] = NULL;
    }
    *update = 1;
    return 0;
}

/* Returns as many one-sample files as the word after the command says,
   with the update code of the word after that (1 when absent). */
int ext_many(int argc, char **argv, ext_files *f, int *update) {
    int n = argc > 1 ? atoi(argv[1]) : 0;
    drop_all(f);
    f->hdrs = malloc((n > 0 ? n : 1) * sizeof *f->hdrs);
    f->ydata = malloc((n > 0 ? n : 1) * sizeof *f->ydata);
    f->xdata = malloc((n > 0 ? n : 1) * sizeof *f->xdata);
    for (int i = 0; i < n; i++) {
        int flag;
        f->hdrs[i] = makehdr(NULL);
        setnhdr(f->hdrs[i], "npts", 1, &flag);
        setfhdr(f->hdrs[i], "delta", 1.0, &flag);
        setfhdr(f->hdrs[i], "b", 0.0, &flag);
        f->ydata[i] = malloc(sizeof(float));
        f->ydata[i][0] = (float)i;
        f->xdata[i] = NULL;
    }
    f->nfiles = n;
    *update = argc > 2 ? atoi(argv[2]) : 1;
    return 0;
}

/* The Fortran routine of kebdouble.f90. */
void kebdouble_(float *y, float *x, int *nfiles, int *maxlen, char *args, size_t argslen);

/* Doubles every sample through Fortran code; the files replace memory. */
int ext_fortran(int argc, char **argv, ext_files *f, int *update) {
    float *y, *x;
    int n, maxlen, length;
    char *text;
    indata = f;
    if (setup_data(&f, &y, &x, &n, &maxlen)) return 301;
    if (setup_args(argc, argv, &text, &length)) {
        retrieve_data(&f, y, x, n, maxlen);
        return 301;
    }
    kebdouble_(y, x, &n, &maxlen, text, (size_t)length);
    free(text);
    if (retrieve_data(&f, y, x, n, maxlen)) return 301;
    *update = 2;
    return 0;
}
