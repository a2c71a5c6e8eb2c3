/*
 * Reports an empty file list through nerr and message text.
 */
#include "signal/module_init.h"

#include "runtime/messages.h"

namespace keb {

void vblist(int* nerr) {
    *nerr = 0;
    if (cmbom.nbfl == 0) {
        *nerr = 1803;
        // No outmsg call follows, unlike the warnings elsewhere.
        setmsg("ERROR", *nerr);
    }
}

}  // namespace keb
