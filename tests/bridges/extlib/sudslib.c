/* A command library that reads, changes and writes PC-SUDS files through
   the program's exported PC-SUDS routines (the header is valid C). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "formats/suds.h"
#include "kebext.h"

/* SUDSCOPY in out: reads in, reports its traces and picks, adds a comment
   and writes the container to out; memory is kept. */
int ext_sudscopy(int argc, char **argv, ext_files *f, int *update) {
    (void)f;
    *update = 0;
    if (argc < 3) return 1;
    SudsList *S = ReadSUDSfile(argv[1], 0);
    if (S == NULL) return 1;
    int traces = 0;
    for (DTnode *t = S->dtHead; t != NULL; t = t->next) {
        printf("trace %s %c %d samples of type %c\n", t->str->dt_name.st_name, t->str->dt_name.component,
               t->str->length, t->str->datatype);
        traces++;
    }
    for (FEnode *p = S->feHead; p != NULL; p = p->next)
        printf("pick %s %s\n", p->str->fe_name.st_name, Phasecode(p->str->obs_phase));
    SUDS_COMMENT *c = (SUDS_COMMENT *)AddSudsListElement(S, 20);
    c->length = 7;
    S->coTail->text = malloc(7);
    memcpy(S->coTail->text, "copied", 7);
    int ok = WriteSudsfile(S, argv[2]);
    FreeSuds(S);
    SudsList *H = ReadSUDSHeaders(argv[2], 0);
    printf("%d traces, written %d, comment \"%s\"\n", traces, ok, H != NULL && H->coHead ? H->coHead->text : "");
    FreeSuds(H);
    return ok ? 0 : 1;
}

/* SUDSPARTS in whole parts: reads in and writes it twice, to whole with
   WriteSudsfile and to parts list by list with the per-kind writers in the
   same order; then asks one struct writer for a length its struct does not
   have. */
int ext_sudsparts(int argc, char **argv, ext_files *f, int *update) {
    (void)f;
    *update = 0;
    if (argc < 4) return 1;
    SudsList *S = ReadSUDSfile(argv[1], 0);
    if (S == NULL) return 1;
    int whole = WriteSudsfile(S, argv[2]);
    FILE *out = fopen(argv[3], "wb");
    char tag[12];
    int parts = out != NULL && WriteADlist(S->adHead, tag, out) && WriteCAlist(S->caHead, tag, out) &&
                WriteCOlist(S->coHead, tag, out) && WriteCSlist(S->csHead, tag, out) &&
                WriteDTlist(S->dtHead, tag, out) && WriteDElist(S->deHead, tag, out) &&
                WriteEQlist(S->eqHead, tag, out) && WriteERlist(S->erHead, tag, out) &&
                WriteEVlist(S->evHead, tag, out) && WriteESlist(S->esHead, tag, out) &&
                WriteEDlist(S->edHead, tag, out) && WriteFElist(S->feHead, tag, out) &&
                WriteFOlist(S->foHead, tag, out) && WriteINlist(S->inHead, tag, out) &&
                WriteLAlist(S->laHead, tag, out) && WriteLOlist(S->loHead, tag, out) &&
                WriteMOlist(S->moHead, tag, out) && WriteORlist(S->orHead, tag, out) &&
                WritePRlist(S->prHead, tag, out) && WriteRElist(S->reHead, tag, out) &&
                WriteSHlist(S->shHead, tag, out) && WriteSClist(S->scHead, tag, out) &&
                WriteTElist(S->teHead, tag, out) && WriteTClist(S->tcHead, tag, out) &&
                WriteTRlist(S->trHead, tag, out) && WriteTSlist(S->tsHead, tag, out) &&
                WriteVMlist(S->vmHead, tag, out);
    if (out != NULL) fclose(out);
    FILE *sink = fopen("/dev/null", "wb");
    int asked18 = S->evHead != NULL ? WriteEVstruct(S->evHead->str, sink, 18) : -1;
    int asked17 = S->evHead != NULL ? WriteEVstruct(S->evHead->str, sink, 17) : -1;
    if (sink != NULL) fclose(sink);
    printf("whole %d, parts %d, event struct for 18 bytes %d, for 17 bytes %d\n", whole, parts, asked18, asked17);
    FreeSuds(S);
    return whole && parts ? 0 : 1;
}
