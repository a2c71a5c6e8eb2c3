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
