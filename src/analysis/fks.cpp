/*
 * Sends a command index to its array-analysis handler and writes computed series or grids to disk
 * as KEB files. The writer borrows the trace-memory slot just past the loaded files and has the
 * caller's callback fill it. It then stores and writes that slot and drops it again, so the loaded
 * files keep their places.
 */
#include "analysis/fks.h"

#include <cstring>
#include <string>

#include "analysis/arraymap.h"
#include "analysis/gmtmap.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

CmFks cmfks;

namespace {

const HoldSettings fksheld{18, 0, {settingsof(cmfks)}};
}  // namespace

void xfksc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 1: xmap(nerr); break;
        case 2: xbbfk(nerr); break;
        case 3: xbeam(nerr); break;
        case 4: xgmtmap(nerr); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XFKSC");
            break;
    }
}

void writetempfile(const char* name, int nlen, void (*fill)(float* data, void* ctx), void* ctx, int* nerr) {
    *nerr = 0;
    const int n = cmdfm.ndfl + 1;
    if (n > MDFL) {
        *nerr = 6010;
        setmsg("ERROR", *nerr);
        return;
    }
    putcl(kmdfm.kdfl, MDFLNAMES + 1, name, static_cast<int>(std::strlen(name)) + 1, nerr);
    if (*nerr != 0) return;
    // Counted before the block is taken, so that slot n is already an entry when dropfile removes
    // it, even if crkeb fails.
    cmdfm.ndfl = n;
    int ndxh = 0, ndx1 = 0, ndx2 = 0;
    crkeb(n, 1, nlen, &ndxh, &ndx1, &ndx2, nerr);
    float* samples = *nerr == 0 ? ownblock(ndx1, nerr) : nullptr;
    if (*nerr == 0) {
        Ndsndx[n] = 1;
        cmdfm.idflc = n;
        fill(samples, ctx);
        putfil(n, nerr);
    }
    if (*nerr == 0) wrkeb(n, name, static_cast<int>(std::strlen(name)) + 1, 1, nerr);
    // The entry goes whatever happened; the error (with its message) stays.
    SavedMessage saved;
    dropfile(n);
    saved.restore();
}

}  // namespace keb
