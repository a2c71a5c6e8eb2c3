// PREWHITEN (module 14, index 2): each data file in memory runs through a
// prediction-error filter designed from its own autocorrelation, in place.
// The order is the one TRANSFER's PREWHITEN ON uses.
#include <algorithm>
#include <cstring>
#include <string>
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "response/icm.h"

namespace keb {

namespace {

void prewhitenFiles(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int n = 0;
        if (lcint(&n)) {
            cmicm.nprew = std::min(n, 12);
        } else if (lckey("FILTERDESIGN#$", 14) || lckey("FD#$", 4)) {
            cmicm.lprewfd = 1;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    vflist(nerr);
    if (*nerr != 0) return;
    vfeven(nerr);
    if (*nerr != 0) return;
    vffinite(1, nerr);
    if (*nerr != 0) return;
    if (icmhooks.prewit == nullptr) {
        *nerr = 5005;
        setmsg("ERROR", 5005);
        return;
    }

    // Every response file name is checked before any file is prewhitened.
    for (int n = 1; cmicm.lprewfd && icmhooks.fdnamefits != nullptr && n <= cmdfm.ndfl; ++n)
        if (!icmhooks.fdnamefits(dflname(n), nerr)) return;

    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const std::string name = cmicm.lprewfd ? dflname(n) : std::string();
        float coeffs[13] = {};
        char msg[131];
        std::memset(msg, ' ', sizeof msg - 1);
        msg[sizeof msg - 1] = '\0';
        float* y = writablesamples(ndx1, nerr);
        if (*nerr != 0) return;
        clrmsg();
        icmhooks.prewit(y, nlen, cmicm.nprew, coeffs, name.c_str(), msg, sizeof msg);
        // A response file that could not be written fails the command, once
        // the file's prewhitened samples are kept with their extrema.
        if (cmmsg.msgnum != 0) {
            const int failed = cmmsg.msgnum;
            const SavedMessage why;
            extrma(y, 1, nlen, depmin, depmax, depmen);
            int perr = 0;
            putfil(n, &perr);
            why.restore();
            *nerr = failed;
            return;
        }
        bool blank = true;
        for (int i = 0; i < 8 && msg[i] != '\0'; ++i)
            if (msg[i] != ' ') blank = false;
        if (!blank) {
            *nerr = 5005;
            setmsg("ERROR", 5005);
            const std::string text = fieldtext(msg, sizeof msg);
            aplmsg(text.c_str(), static_cast<int>(text.size()) + 1);
            return;
        }
        extrma(y, 1, nlen, depmin, depmax, depmen);
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
}

}  // namespace

void xprewit(int* nerr) {
    prewhitenFiles(nerr);
    // The FILTERDESIGN flag never outlives the command.
    cmicm.lprewfd = 0;
}

}  // namespace keb
