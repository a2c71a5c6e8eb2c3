/* A second command library holding a symbol of the first. */
#include <stdio.h>

#include "kebext.h"

int ext_which(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)f;
    (void)update;
    printf("library two\n");
    fflush(stdout);
    return 0;
}
