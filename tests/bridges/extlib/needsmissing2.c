/* A second command library that calls a routine no one defines, holding
 * an entry point of its own and one that a library named after it in
 * KEBSOLIST holds too: LOAD refuses it, and binds the shared name from
 * the later library. */
#include <stdio.h>

#include "kebext.h"

void keb_other_routine_nobody_defines(void);

int ext_okcmd(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)f;
    *update = 0;
    keb_other_routine_nobody_defines();
    return 0;
}

int ext_which(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)f;
    *update = 0;
    keb_other_routine_nobody_defines();
    printf("refused library\n");
    return 0;
}
