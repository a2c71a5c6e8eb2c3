/* A command library that needs a library of its own (libkebextdepfn.so),
 * which the session leaves out: the loader refuses it. */
#include "kebext.h"

void keb_depfn_routine(void);

int ext_needslib(int argc, char **argv, ext_files *f, int *update) {
    (void)argc;
    (void)argv;
    (void)f;
    *update = 0;
    keb_depfn_routine();
    return 0;
}
