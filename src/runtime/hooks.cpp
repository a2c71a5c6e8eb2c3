/*
 * Calls from the runtime up into higher modules go through one shared table of function pointers,
 * tested at each call, so an entry still empty falls back to a plain-terminal answer.
 */
#include "runtime/hooks.h"

#include <unistd.h>

#include "runtime/fixedtext.h"
#include "runtime/shell.h"
#include "runtime/heldsettings.h"

namespace keb {

RuntimeHooks runtimehooks;
namespace {
const NotSettings runtimehooksset{{settingsof(runtimehooks)}};  // set at start-up, by no command
}  // namespace

void alphainfo(int* nlines, char* kfill, int kfill_s) {
    if (runtimehooks.getalphainfo) {
        runtimehooks.getalphainfo(nlines, kfill, kfill_s);
        return;
    }
    int rows = 0, cols = 0, nerr = 0;
    zgwindowsize_(&rows, &cols, &nerr);
    *nlines = nerr == 0 ? rows : 20;
    // A caller with no room for the fill character (size 0) still gets its line count.
    if (kfill_s > 0) setfield(kfill, kfill_s, " ");
}

int graphicsframeopen() { return runtimehooks.frameopen ? runtimehooks.frameopen() : 0; }

bool pagepromptsallowed() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace keb
