#include "graphics/gdm.h"

#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/shell.h"

namespace keb {

CmGdm cmgdm;

void endgraphics(int* nerr) {
    *nerr = 0;
    cmgdm.lgrbegun = 0;
}

namespace {
int frameopen() { return cmgdm.lframeopen; }
}  // namespace

void begingraphics(int* nerr) {
    *nerr = 0;
    runtimehooks.endgraphics = endgraphics;
    runtimehooks.getalphainfo = getalphainfo;
    runtimehooks.frameopen = frameopen;
}

void getalphainfo(int* nlines, char* kfill, int kfill_s) {
    int rows = 0, cols = 0, nerr = 0;
    zgwindowsize_(&rows, &cols, &nerr);
    *nlines = nerr == 0 ? rows : 20;
    if (kfill_s > 0) setfield(kfill, kfill_s, " ");
}

}  // namespace keb
