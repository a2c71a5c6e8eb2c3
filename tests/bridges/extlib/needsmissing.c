/* A command library that calls a routine no one defines: LOAD refuses it. */
#include "kebext.h"

void keb_routine_nobody_defines(void);

int ext_needsmissing(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)f;
    *update = 0;
    keb_routine_nobody_defines();
    return 0;
}
