// The unevenly spaced writer of the user library: a user program's X and
// Y arrays as a KEB binary file under a default header.
#include <cstdio>

#include "datafile/hdraccess.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "datafile/libwriters.h"
#include "kebio/kebio.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

using namespace keb;

extern "C" {

void wkeb2(const char* name, const float* y, const int* count, const float* x, int* nerr, int namelen) {
    *nerr = 0;
    if (cmhdr.fundef != -12345.0f) {
        inihdr();
        inilhf();
        inimsg();
    }
    // No point means no first or last time: nothing is written, and the
    // current header and any file of that name stay as they were.
    if (*count < 1) {
        *nerr = 115;
        setmsg("ERROR", *nerr);
        apcmsg(filename_of(name, namelen));
        wrtmsg(stdout);
        return;
    }
    newhdr();
    *npts = *count;
    *b = x[0];
    *e = x[*count - 1];
    *leven = 0;
    wkeb0(name, x, y, nerr, namelen);  // which prints a failure
}

void wkeb2_(const char* name, const float* y, const int* count, const float* x, int* nerr, size_t namelen) {
    wkeb2(name, y, count, x, nerr, textlength(namelen));
}

}  // extern "C"
