/*
 * Writes the stored message lines through pltext, the first prefixed by its severity, moving y
 * down before each further line.
 */
#include "graphics/pltmsg.h"

#include <string>

#include "graphics/gem.h"
#include "graphics/plframe.h"
#include "runtime/messages.h"

namespace keb {

namespace {
const char* msgline(int i) { return kmmsg.kmsglines[i]; }
}  // namespace

void pltmsg(float* x, float* y) {
    for (int i = 0; i < cmmsg.nmsglines; ++i) {
        std::string text;
        if (i == 0) {
            // Takes all MCMSG bytes; pltext stops at a NUL and leaves out trailing blanks.
            std::string whole(msgline(0), MCMSG);
            if (cmmsg.msgtype == MERRORS) text = "\aERROR: " + whole;
            else if (cmmsg.msgtype == MWARNINGS) text = "WARNING: " + whole;
            else text = whole;
        } else {
            *y -= gem_textheight();
            text = std::string(msgline(i), MCMSG);
        }
        pltext(text.c_str(), static_cast<int>(text.size()) + 1, *x, *y);
    }
}

}  // namespace keb
