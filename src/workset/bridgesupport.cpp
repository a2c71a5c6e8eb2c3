/*
 * Empties trace memory, names an undefined station or channel, and examines lists of waveform ids.
 * The emptying clears the shared memory tables file by file and then forgets the current file. The
 * naming changes the current header, station before channel, because the channel name is made for
 * the station just settled. The list helpers depend on their arguments alone.
 */
#include "workset/bridgesupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/heldsettings.h"
#include "runtime/messages.h"
#include "workset/ids.h"
#include "workset/worksets.h"

namespace keb {

int kviDeleteAllKebFiles(int* nerr, int deleteNames) {
    *nerr = 0;
    reconciling("the emptying of memory");
    const int former = cmdfm.ndfl;
    auto release = [&](int& slot, int file) {
        if (slot <= 0) return;
        int err = 0;
        relamb(&cmmem, slot, &err);
        if (err != 0) {
            setmsg("ERROR", err);
            apimsg(file);
            outmsg();
            clrmsg();
            if (*nerr == 0) *nerr = err;
        }
        // Cleared even when the release failed, so that a later emptying skips this slot instead
        // of releasing the block again.
        slot = 0;
    };
    for (int n = 1; n <= former; ++n) {
        release(Ndxhdr[n], n);
        release(Ndxdta(n, 1), n);
        release(Ndxdta(n, 2), n);
        if (deleteNames != 0) fndelcl(kmdfm.kdfl, MDFLNAMES + 1, 1);
        Nlndta[n] = 0;
        Ncomp[n] = 0;
        Ndsndx[n] = 0;
        const int i = n - 1;
        cmdfr.nstart[i] = cmdfr.nstop[i] = cmdfr.nfillb[i] = cmdfr.nfille[i] = cmdfr.ntotal[i] = 0;
        cmdfr.nxvdf[i] = 0;
    }
    cmdfm.ndfl = 0;
    forgetcurfile();
    return former;
}

namespace {

void set_padded(char* field, const char* text) {
    char padded[9];
    std::snprintf(padded, sizeof padded, "%-8.8s", text);
    std::memcpy(field, padded, 9);
}

}  // namespace

int uniqueStaAndChan() {
    int changed = 0;
    DBlist tree = tvGetDefaultTree();
    if (std::strcmp(kstnm, "-12345  ") == 0) {
        set_padded(kstnm, MakeUniqueSiteName(tree, "sta"));
        changed = 1;
    }
    if (std::strcmp(kcmpnm, "-12345  ") == 0) {
        char sta[9];
        std::snprintf(sta, sizeof sta, "%s", kstnm);
        // "AB" padded to eight becomes "AB" again; index 0 is never cut.
        for (int k = 7; k > 0 && sta[k] == ' '; --k) sta[k] = '\0';  // the name as the rows hold it
        set_padded(kcmpnm, MakeUniqueChanName(tree, sta, "Q"));
        changed = 1;
    }
    return changed;
}

int Unique(const int* list, int n, int key) {
    for (int k = 0; k <= n; ++k)
        if (list[k] == key) return 0;
    return 1;
}

int next_wfid(const int* list, int n) {
    // n is the last index, not a count: {0, 4, 2} with n = 2 gives 5, and n = -1 reads nothing and
    // gives 0.
    int top = -1;
    for (int k = 0; k <= n; ++k) top = std::max(top, list[k]);
    return top < 0 ? 0 : top + 1;
}

}  // namespace keb
