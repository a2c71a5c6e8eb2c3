#include "command/exm_commands.h"

#include "runtime/messages.h"
#include "runtime/shell.h"

namespace keb {

void xexmc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 1:
            // QUIT: returns only when a clean-up step failed; that step's
            // message is the current one and the failure is reported.
            *nerr = zquit();
            break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XEXMC");
            break;
    }
}

}  // namespace keb
