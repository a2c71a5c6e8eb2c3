/* A command library in plain C over the program's library interface,
 * written against the shipped header alone (kebaux/include/keblib.h):
 * the KEB-file routines, the workset and row routines and the wftag
 * lookups, as a user's library calls them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "keblib.h"

/* KEBFILES pattern directory file: loads the files of the pattern into a
 * workset of its own, writes each of its waveforms as a KEB file into the
 * directory, reads `file` back with kebInput and prints what it found.
 * The workset that was current stays current; memory is kept. */
int ext_kebfiles(int argc, char **argv, ext_files *files, int *update) {
    (void)files;
    *update = 0;
    if (argc < 4) return 1;
    const char *current = tvGetDefaultWorksetName();
    char before[64] = "";
    if (current != NULL) snprintf(before, sizeof before, "%s", current);
    const int loaded = kebLoadDataFromFiles(argv[1], 0, "kebfiles", 0);
    DBlist tree = tvGetDefaultTree();
    int written = 0;
    for (DBelement w = dblNextTableInstance(NULL, tree, dbl_LIST_WFDISC); w != NULL;
         w = dblNextTableInstance(w, tree, dbl_LIST_WFDISC))
        written += kebWriteKebFile(tree, w, argv[2], NULL);
    tvDeleteWorksetByName("kebfiles");
    if (before[0] != '\0') tvChangeDefaultWorksetByName(before);
    printf("loaded %d, written %d\n", loaded, written);
    KEBheader h;
    kebKEBdata *d = kebInput(argv[3], &h, 0);
    if (d == NULL) return 1;
    printf("%.8s npts %d first %g last %g\n", h.kstnm, h.npts, d->yarray[0], d->yarray[h.npts - 1]);
    tvFree(d->yarray);
    tvFree(d->xarray);
    tvFree(d);
    fflush(stdout);
    return 0;
}

/* KEBINPUT file [PRE s] [POST s] [CUT name] [FREE]: reads the file with
 * kebInput and the options given, prints the window it got and releases
 * the record (with tvFree, or with free when FREE is given), saying
 * whether the library's tracked memory is as it was before the read. */
int ext_kebinput(int argc, char **argv, ext_files *files, int *update) {
    (void)files;
    *update = 0;
    if (argc < 2) return 1;
    double pre = 0.0, post = 0.0;
    const char *cut = NULL;
    int which = 0, release_with_free = 0;
    for (int k = 2; k < argc; ++k) {
        if (strcmp(argv[k], "PRE") == 0 && k + 1 < argc) {
            pre = atof(argv[++k]);
            which |= 1;
        } else if (strcmp(argv[k], "POST") == 0 && k + 1 < argc) {
            post = atof(argv[++k]);
            which |= 2;
        } else if (strcmp(argv[k], "CUT") == 0 && k + 1 < argc) {
            cut = argv[++k];
            which |= 4;
        } else if (strcmp(argv[k], "FREE") == 0) {
            release_with_free = 1;
        }
    }
    const double tracked = tvFracPhysMemUsed();
    KEBheader h;
    kebKEBdata *d = NULL;
    switch (which) {
        case 0: d = kebInput(argv[1], &h, 0); break;
        case 1: d = kebInput(argv[1], &h, PREPICK, pre, 0); break;
        case 2: d = kebInput(argv[1], &h, POSTPICK, post, 0); break;
        case 3: d = kebInput(argv[1], &h, PREPICK, pre, POSTPICK, post, 0); break;
        case 4: d = kebInput(argv[1], &h, CUTPOINT, cut, 0); break;
        case 5: d = kebInput(argv[1], &h, CUTPOINT, cut, PREPICK, pre, 0); break;
        case 6: d = kebInput(argv[1], &h, POSTPICK, post, CUTPOINT, cut, 0); break;
        default: d = kebInput(argv[1], &h, PREPICK, pre, CUTPOINT, cut, POSTPICK, post, 0); break;
    }
    if (d == NULL) {
        printf("no window\n");
    } else {
        printf("type %d npts %d b %g e %g first %g last %g", d->dataType, h.npts, h.b, h.e, d->yarray[0],
               d->yarray[h.npts - 1]);
        if (d->xarray != NULL) printf(" second %g .. %g", d->xarray[0], d->xarray[h.npts - 1]);
        printf("\n");
        if (release_with_free) {
            free(d->yarray);
            free(d->xarray);
            free(d);
        } else {
            tvFree(d->yarray);
            tvFree(d->xarray);
            tvFree(d);
        }
    }
    printf("tracked memory %s\n", tvFracPhysMemUsed() == tracked ? "as before" : "changed");
    fflush(stdout);
    return 0;
}

/* KEBSTEPS file: the reader's steps on one file: its header, a stretch of
 * its samples, the pick times, the header checks, and the text part
 * filled and copied back. */
int ext_kebsteps(int argc, char **argv, ext_files *files, int *update) {
    (void)files;
    *update = 0;
    if (argc < 2) return 1;
    KEBheader h;
    if (!ReadKEBheader(argv[1], &h)) {
        printf("refused: %s", dblGetErrorMessage());
        fflush(stdout);
        return 0;
    }
    printf("%s %s npts %d idep %d\n", h.kstnm, h.kcmpnm, h.npts, h.idep);
    kebKEBdata *d = ReadKEBdata(&h, 1, 2);
    if (d != NULL) {
        printf("samples 1..2: %g %g\n", d->yarray[0], d->yarray[1]);
        tvFree(d->yarray);
        tvFree(d->xarray);
        tvFree(d);
    }
    static const char *const picks[] = {"A", "T0", "T3", "O", "X"};
    for (size_t k = 0; k < sizeof picks / sizeof picks[0]; ++k) printf(" %s=%g", picks[k], getPickTime(&h, picks[k]));
    printf("\n");

    KEBFileCharHeader text;
    FillCharHeader(&h, &text);
    KEBheader back = h;
    memset(back.kstnm, 'x', sizeof back.kstnm);
    memset(back.kinst, 'x', sizeof back.kinst);
    CopyStrings(&back, &text);
    printf("text part [%.24s] round trip %s\n", (const char *)&text,
           memcmp(&back, &h, sizeof h) == 0 ? "same" : "differs");

    KEBheader bad = h;
    bad.nvhdr = 7;
    KEBheader unknown = h;
    unknown.idep = -12345;
    const int ok = HeaderOK(&unknown);
    printf("HeaderOK nvhdr 7: %d, idep undefined: %d (idep %d)\n", HeaderOK(&bad), ok, unknown.idep);
    fflush(stdout);
    return 0;
}

/* KEBROWS directory: walks the current workset: each waveform row with its
 * tags (FindWftag, FindWftagByWfidAndTagname) written as a KEB file into
 * the directory under the name the library makes, then each arrival with
 * the tag that joins it to its waveform (findArrivalWftag), and one data
 * comment found twice (MatchingDataComment). */
int ext_kebrows(int argc, char **argv, ext_files *files, int *update) {
    (void)files;
    *update = 0;
    if (argc < 2) return 1;
    DBlist tree = tvGetDefaultTree();
    printf("workset %s, %d waveforms\n", tvGetDefaultWorksetName(), dblGetNumWaveformsInMemory(tree));
    printf("directory %s searchable %d, /nonexistent %d\n", argv[1], dirOK(argv[1]), dirOK("/nonexistent"));
    for (DBelement e = dblNextTableInstance(NULL, tree, dbl_LIST_WFDISC); e != NULL;
         e = dblNextTableInstance(e, tree, dbl_LIST_WFDISC)) {
        const wfdisc *w = ((wfdiscList *)e)->element;
        const wftagList *any = (const wftagList *)FindWftag(tree, w->wfid);
        const wftagList *evid = (const wftagList *)FindWftagByWfidAndTagname(tree, w->wfid, "evid");
        printf("wfdisc %s %s wfid %d nsamp %d: first tag %s, evid tag %d\n", w->sta, w->chan, w->wfid, w->nsamp,
               any != NULL ? any->element->tagname : "none", evid != NULL ? evid->element->tagid : -1);
        char *name = kebMakeFileName(e, w->sta, w->chan);
        char *path = kebMakeCompleteName(e, argv[1], NULL, w->sta, w->chan);
        const int written = kebWriteKebFile(tree, e, argv[1], NULL);
        printf("  %s -> %s written %d\n", name != NULL ? name : "(none)", path != NULL ? path : "(none)", written);
        tvFree(name);
        tvFree(path);
    }
    for (DBelement e = dblNextTableInstance(NULL, tree, dbl_LIST_ARRIVAL); e != NULL;
         e = dblNextTableInstance(e, tree, dbl_LIST_ARRIVAL)) {
        const arrival *a = ((arrivalList *)e)->element;
        const wftagList *t = (const wftagList *)findArrivalWftag(tree, a->arid);
        printf("arrival %d %s %s: tag of wfid %d\n", a->arid, a->KEBfield, a->iphase,
               t != NULL ? t->element->wfid : -1);
    }
    printf("no tag for wfid 999: %s %s, arid 999: %s\n", FindWftag(tree, 999) == NULL ? "none" : "found",
           FindWftagByWfidAndTagname(tree, 1, "nosuch") == NULL ? "none" : "found",
           findArrivalWftag(tree, 999) == NULL ? "none" : "found");
    DBdataComm c = MatchingDataComment(tree, 3, 7);
    printf("data comment index %d, found again %s\n", dblGetDCIndex(c),
           MatchingDataComment(tree, 3, 7) == c ? "yes" : "no");
    fflush(stdout);
    return 0;
}
