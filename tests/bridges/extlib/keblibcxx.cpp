// The shipped header as a command library written in C++ includes it:
// built with every warning an error against the header alone; nothing
// loads it.
#include "keblib.h"

extern "C" int ext_cxx_npts(int argc, char** argv, ext_files* files, int* update) {
    (void)argc;
    (void)argv;
    *update = 0;
    int flag = 0;
    return files->nfiles > 0 ? getnhdr(files->hdrs[0], "npts", &flag) : 0;
}
