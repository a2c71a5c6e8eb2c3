/* A command library in plain C that changes the rows of the current
 * workset through the routines the shipped header declares
 * (kebaux/include/keblib.h), as a user's library may: it writes into the
 * rows' sample arrays, deletes rows, loads a file of memory as a new row
 * and makes a row of its own. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "keblib.h"

/* ROWSMUL [code]: multiplies the samples of every waveform row of the
 * current workset by 3 and returns with that update code (0 when none is
 * given), the record left as it came. */
int ext_rowsmul(int argc, char **argv, ext_files *files, int *update) {
    (void)files;
    DBlist tree = tvGetDefaultTree();
    int rows = 0;
    for (DBelement e = dblNextTableInstance(NULL, tree, dbl_LIST_WFDISC); e != NULL;
         e = dblNextTableInstance(e, tree, dbl_LIST_WFDISC)) {
        wfdiscList *w = (wfdiscList *)e;
        for (int k = 0; k < w->element->nsamp; ++k) {
            if (w->seis->i != NULL) w->seis->i[k] *= 3.0f;
            if (w->seis->r != NULL) w->seis->r[k] *= 3.0f;
        }
        ++rows;
    }
    *update = argc > 1 ? atoi(argv[1]) : 0;
    printf("%s: %d rows tripled, update %d\n", argv[0], rows, *update);
    fflush(stdout);
    return 0;
}

/* ROWDEL [position ...]: deletes the wfdisc rows at the 0-based positions
 * (0 when none is given), each counted as the deletions before it left the
 * list, with one call of dblDeleteWfdiscs. */
int ext_rowdel(int argc, char **argv, ext_files *files, int *update) {
    (void)files;
    *update = 0;
    int at[8] = {0};
    int n = 0;
    for (int k = 1; k < argc && n < 8; ++k) at[n++] = atoi(argv[k]);
    if (n == 0) n = 1;
    const int done = dblDeleteWfdiscs(tvGetDefaultTree(), at, n);
    printf(n == 1 ? "row" : "rows");
    for (int k = 0; k < n; ++k) printf(" %d", at[k]);
    printf(" deleted: %d\n", done);
    fflush(stdout);
    return 0;
}

/* ROWLOAD [position]: loads the first file in memory (its copy in the
 * record), header, ids and samples as they are, into the current workset:
 * as a new row, or into the row at the 0-based position given. */
int ext_rowload(int argc, char **argv, ext_files *files, int *update) {
    *update = 0;
    if (files->nfiles < 1) return 1;
    const int at = argc > 1 ? atoi(argv[1]) : -1;
    kebKEBdata data = {files->hdrs[0]->iftype, files->xdata[0], files->ydata[0], 0};
    char name[64];
    snprintf(name, sizeof name, "%s", tvGetDefaultWorksetName());
    const int done = kebLoadFromHeaderAndData(files->hdrs[0], &data, name, 0, at, 1, 1);
    DBlist tree = tvGetDefaultTree();
    printf("loaded %d into %s:", done, name);
    for (DBelement e = dblNextTableInstance(NULL, tree, dbl_LIST_WFDISC); e != NULL;
         e = dblNextTableInstance(e, tree, dbl_LIST_WFDISC))
        printf(" wfid %d", ((wfdiscList *)e)->element->wfid);
    printf("\n");
    fflush(stdout);
    return 0;
}

/* A waveform row of its own in tree: station sta, channel HHZ, the n
 * samples given at 10 per second from the epoch time given. */
static wfdiscList *newrow(DBlist tree, const char *sta, int wfid, double time, int jdate, int n,
                          const float *samples) {
    wfdiscList *w = (wfdiscList *)dblCreateTableInstance(tree, dbl_LIST_WFDISC);
    if (w == NULL) return NULL;
    CSSstrcpy(w->element->sta, sizeof w->element->sta, sta);
    CSSstrcpy(w->element->chan, sizeof w->element->chan, "HHZ");
    w->element->wfid = wfid;
    w->element->time = time;
    w->element->jdate = jdate;
    w->element->nsamp = n;
    w->element->samprate = 10.0f;
    w->element->endtime = time + (n - 1) / 10.0;
    w->seis->i = tvMalloc(n * sizeof(float));
    if (w->seis->i == NULL) return NULL;
    for (int k = 0; k < n; ++k) w->seis->i[k] = samples[k];
    w->seis->Cmplx = 0;
    return w;
}

/* ROWMAKE: makes a wfdisc row of its own in the current workset: station
 * MADE, channel HHZ, four samples 1 2 3 4 at 10 per second. */
int ext_rowmake(int argc, char **argv, ext_files *files, int *update) {
    (void)argc;
    (void)argv;
    (void)files;
    *update = 0;
    DBlist tree = tvGetDefaultTree();
    const float samples[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    wfdiscList *w = newrow(tree, "MADE", dblNextAvailableWfid(tree), tmMakeEpochTime(2001, 2, 3, 4, 5, 6.0f),
                           2001034, 4, samples);
    if (w == NULL) return 1;
    printf("made wfid %d\n", w->element->wfid);
    fflush(stdout);
    return 0;
}

/* ROWSFAIL: triples the samples of every waveform row of the current
 * workset, deletes its first row, asks for update code 1 and fails: the
 * rows are to come back as they were. */
int ext_rowsfail(int argc, char **argv, ext_files *files, int *update) {
    (void)argc;
    (void)argv;
    (void)files;
    DBlist tree = tvGetDefaultTree();
    for (DBelement e = dblNextTableInstance(NULL, tree, dbl_LIST_WFDISC); e != NULL;
         e = dblNextTableInstance(e, tree, dbl_LIST_WFDISC)) {
        wfdiscList *w = (wfdiscList *)e;
        for (int k = 0; k < w->element->nsamp; ++k) {
            if (w->seis->i != NULL) w->seis->i[k] *= 3.0f;
            if (w->seis->r != NULL) w->seis->r[k] *= 3.0f;
        }
    }
    const int first = 0;
    dblDeleteWfdiscs(tree, &first, 1);
    *update = 1;
    return 1335;
}

/* ROWCLEAR: deletes the current workset's tree with dblDeleteTree: the
 * workset is left without rows. */
int ext_rowclear(int argc, char **argv, ext_files *files, int *update) {
    (void)argc;
    (void)argv;
    (void)files;
    *update = 0;
    dblDeleteTree(tvGetDefaultTree());
    printf("tree deleted\n");
    fflush(stdout);
    return 0;
}

/* ROWMERGE: merges a tree of its own with one waveform row (station MRG,
 * channel HHZ, the samples 5 and 6 at 10 per second) into the current
 * workset's. */
int ext_rowmerge(int argc, char **argv, ext_files *files, int *update) {
    (void)argc;
    (void)argv;
    (void)files;
    *update = 0;
    DBlist own = dblNewTree();
    const float samples[2] = {5.0f, 6.0f};
    if (newrow(own, "MRG", 1, tmMakeEpochTime(2002, 3, 4, 5, 6, 7.0f), 2002063, 2, samples) == NULL) return 1;
    dblMergeTrees(tvGetDefaultTree(), own, 0);
    dblDeleteTree(own);
    return 0;
}

/* DEMEAN: removes the mean from every file in memory and returns them in
 * place of memory's (update 2). Prints what the command word came as and
 * each station name as getahdr gives it, blank-padded. */
int ext_demean(int argc, char **argv, ext_files *files, int *update) {
    (void)argc;
    printf("argv[0] %s\n", argv[0]);
    for (int i = 0; i < files->nfiles; ++i) {
        int flag = 0;
        const int n = getnhdr(files->hdrs[i], "npts", &flag);
        double sum = 0.0;
        for (int k = 0; k < n; ++k) sum += files->ydata[i][k];
        const float mean = n > 0 ? (float)(sum / n) : 0.0f;
        for (int k = 0; k < n; ++k) files->ydata[i][k] -= mean;
        setfhdr(files->hdrs[i], "depmen", 0.0, &flag);
        printf("[%s] mean %g\n", getahdr(files->hdrs[i], "kstnm", &flag), mean);
    }
    fflush(stdout);
    *update = 2;
    return 0;
}

/* MEMSUM: prints the files in memory (their copies in the record): per
 * file a digest of its header record and its samples, without changing
 * anything. */
int ext_memsum(int argc, char **argv, ext_files *files, int *update) {
    (void)argc;
    (void)argv;
    *update = 0;
    printf("memory %d\n", files->nfiles);
    for (int i = 0; i < files->nfiles; ++i) {
        /* KDATRD is the day the rows were written: a CSS set that a
           session writes takes it from the clock, so it is left out. */
        KEBheader copy = *files->hdrs[i];
        memcpy(copy.kdatrd, "-12345  ", sizeof copy.kdatrd);
        const unsigned char *bytes = (const unsigned char *)&copy;
        unsigned long hash = 5381;
        for (size_t k = 0; k < sizeof(KEBheader); ++k) hash = hash * 33 + bytes[k];
        int flag = 0;
        const int n = getnhdr(files->hdrs[i], "npts", &flag);
        printf("file %d header %lx:", i, hash);
        for (int k = 0; k < n; ++k) printf(" %.9g", files->ydata[i][k]);
        if (files->xdata[i] != NULL)
            for (int k = 0; k < n; ++k) printf(" x%.9g", files->xdata[i][k]);
        printf("\n");
    }
    fflush(stdout);
    return 0;
}
