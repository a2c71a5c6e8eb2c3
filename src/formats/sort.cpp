#include "formats/sort.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "datafile/dfm.h"
#include "datafile/read_engine.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "datafile/hdrnames.h"
#include "datafile/sortcmp.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "workset/gc.h"
#include "workset/ids.h"
#include "workset/kvi.h"
#include "workset/worksets.h"

namespace keb {

namespace {

constexpr int kMaxKeys = 5;

// The order of the files by one key: order[i] is the file that is i-th
// now; the result is the stable reordering by that key's values.
bool sortpass(const std::string& key, int direction, std::vector<int>* order, int* nerr) {
    int icat = 0, item = 0, found = 0;
    hdrfld(key.c_str(), static_cast<int>(key.size()), &icat, &item, &found);
    if (!found || icat == cmlhf.icata) {
        *nerr = 1381;
        setmsg("ERROR", *nerr);
        apcmsg(key);
        return false;
    }
    const int n = static_cast<int>(order->size());
    std::vector<float> floats(static_cast<size_t>(n));
    std::vector<int> ints(static_cast<size_t>(n));
    std::vector<std::string> texts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil((*order)[static_cast<size_t>(i)] + 1, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return false;
        if (icat == cmlhf.icatf) {
            floats[static_cast<size_t>(i)] = cmhdr.fhdr[item - 1];
        } else if (icat == cmlhf.icatn) {
            ints[static_cast<size_t>(i)] = cmhdr.nhdr[item - 1];
        } else if (icat == cmlhf.icatl) {
            ints[static_cast<size_t>(i)] = cmhdr.lhdr[item - 1];
        } else if (icat == cmlhf.icati) {
            // An enumerated value compares by its description; a value
            // without one (undefined among them) as "UNDEFINED".
            std::string d = ivdesc(cmhdr.ihdr[item - 1]);
            texts[static_cast<size_t>(i)] = d.empty() ? "UNDEFINED" : d;
        } else {
            std::string t(kmhdr.khdr[item - 1], strnlen(kmhdr.khdr[item - 1], 8));
            if (Nkhdr[item] > 1 && item < MKHDR) t += std::string(kmhdr.khdr[item], strnlen(kmhdr.khdr[item], 8));
            texts[static_cast<size_t>(i)] = t;
        }
    }
    std::vector<int> index(static_cast<size_t>(n));
    if (icat == cmlhf.icatf) {
        Index(floats.data(), n, sizeof(float), direction ? GreaterThanFloat : LessThanFloat, index.data());
    } else if (icat == cmlhf.icatn || icat == cmlhf.icatl) {
        Index(ints.data(), n, sizeof(int), direction ? GreaterThanLong : LessThanLong, index.data());
    } else {
        std::vector<const char*> ptrs;
        for (const std::string& t : texts) ptrs.push_back(t.c_str());
        Index(ptrs.data(), n, sizeof(const char*), direction ? GreaterThanStrg : LessThanStrg, index.data());
    }
    std::vector<int> next(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) next[static_cast<size_t>(i)] = (*order)[static_cast<size_t>(index[static_cast<size_t>(i)])];
    *order = next;
    return true;
}

}  // namespace

void xsort(int* nerr) {
    *nerr = 0;
    std::vector<std::string> keys;
    std::vector<int> directions;
    // A field past the last one kept is dropped, and so is the direction
    // given after it: it must not turn the last kept field round.
    bool dropped = false;
    while (lcmore(nerr)) {
        if (lcreconcile()) continue;
        const bool ascend = lckey("ASCEND#$", 8);
        const bool descend = !ascend && lckey("DESCEND#$", 9);
        if (ascend || descend) {
            if (keys.empty()) {
                setmsg("WARNING", 1384);
                outmsg();
                clrmsg();
            } else if (!dropped) {
                directions.back() = descend ? 1 : 0;
            }
            continue;
        }
        char word[9];
        int nchar = 0;
        if (!lcchar(8, word, sizeof word, &nchar)) break;
        dropped = static_cast<int>(keys.size()) >= kMaxKeys;
        if (dropped) continue;
        keys.push_back(uppertext(std::string(word, static_cast<size_t>(nchar))));
        directions.push_back(0);
    }
    if (*nerr != 0) return;
    if (!keys.empty()) {
        cmdfm.nSortOrder = static_cast<int>(keys.size());
        for (int k = 0; k < cmdfm.nSortOrder; ++k) {
            setfield(kmdfm.ksort[k], sizeof kmdfm.ksort[k], keys[static_cast<size_t>(k)]);
            cmdfm.idirection[k] = directions[static_cast<size_t>(k)];
        }
    }
    if (cmdfm.nSortOrder <= 0) {
        *nerr = 1379;
        setmsg("ERROR", *nerr);
        return;
    }
    // Memory is rebuilt from the workset's rows in the new order: a file
    // read without its samples (READHDR) has none there to come back from.
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        if (Nlndta[i] < 1) {
            *nerr = 1335;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(i));
            return;
        }
    }
    // Least significant key first: every pass is stable.
    std::vector<int> order;
    const auto sortorder = [&order, nerr] {
        order.resize(static_cast<size_t>(cmdfm.ndfl));
        for (int i = 0; i < cmdfm.ndfl; ++i) order[static_cast<size_t>(i)] = i;
        for (int k = cmdfm.nSortOrder - 1; k >= 0; --k) {
            const std::string key = fieldtext(kmdfm.ksort[k], sizeof kmdfm.ksort[k]);
            if (!sortpass(key, cmdfm.idirection[k], &order, nerr)) return false;
        }
        return true;
    };
    // The order is found before memory is reconciled with the workset, so
    // that a key refused leaves both as they were; memory taken back from
    // the workset (RECALL, ROLLBACK) is ordered anew.
    if (!sortorder()) return;
    alignFiles(nerr);
    if (*nerr != 0) return;
    if (cmdfm.icomORroll != 0 && !sortorder()) return;
    const int n = cmdfm.ndfl;

    DBlist tree = tvGetDefaultTree();
    gcCollect(tree);
    if (!dblSortWfdiscList(tree, order.data(), n)) {
        // Rebuilding memory from rows that do not match the files would
        // lose or mix up files: memory and names stay as they are.
        *nerr = 1383;
        setmsg("ERROR", *nerr);
        return;
    }
    const std::vector<std::string> names = listitems(kmdfm.kdfl, sizeof kmdfm.kdfl);
    std::vector<ReadOrigin> origins;
    for (int k = 1; k <= n; ++k) origins.push_back(readorigin(k));
    if (static_cast<int>(names.size()) == n) {
        setfield(kmdfm.kdfl, sizeof kmdfm.kdfl, "");
        for (int k = 0; k < n; ++k) {
            int e = 0;
            const std::string& name = names[static_cast<size_t>(order[static_cast<size_t>(k)])];
            putcl(kmdfm.kdfl, sizeof kmdfm.kdfl, name.c_str(), static_cast<int>(name.size()) + 1, &e);
        }
    }
    // The mirror's entries follow their rows.
    MirrorNames entries = kviMirrorNames();
    const MirrorNames before = entries;
    for (int k = 0; k < n; ++k) {
        const auto from = static_cast<size_t>(order[static_cast<size_t>(k)]);
        entries.state[static_cast<size_t>(k)] = before.state[from];
        entries.names[static_cast<size_t>(k)] = before.names[from];
        entries.raw[static_cast<size_t>(k)] = before.raw[from];
    }
    kviRestoreMirrorNames(entries);
    TrevakToKeb(tree, 0, nerr, 0, 0);
    // Each file sorted was still read from its own file.
    for (int k = 0; k < n && k < cmdfm.ndfl; ++k)
        keepreadorigin(k + 1, origins[static_cast<size_t>(order[static_cast<size_t>(k)])]);
}

}  // namespace keb
