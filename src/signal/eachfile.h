// What the signal commands that change every file of the data-file list in
// place share: the check of a command without options, the check of the
// list and the per-file loop.
#pragma once

#include <type_traits>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/read_engine.h"
#include "runtime/blockmem.h"

namespace keb {

// The samples of memory block `slot`, to be read.
inline const float* block(int slot) { return cmmem.kebmem[slot]; }

// For a command that takes no options: every word left is reported as an
// illegal option. True when there was none.
inline bool nooptions(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) illegaloption();
    return *nerr == 0;
}

// Two new blocks of `length` samples each, for the two components a file
// is to get: when the second cannot be had the first is given back, and
// *nerr holds the failure. True when both were taken. They are zero-filled
// unless the caller, which then writes every word, asks otherwise.
inline bool takepair(int length, int* s1, int* s2, int* nerr, bool zeroed = true) {
    *s1 = *s2 = 0;
    allamb(&cmmem, length, s1, nerr, zeroed);
    if (*nerr == 0) allamb(&cmmem, length, s2, nerr, zeroed);
    if (*nerr != 0) {
        int rerr = 0;
        relamb(&cmmem, *s1, &rerr);
        return false;
    }
    return true;
}

// Gives back the blocks of takepair when the work on them failed; the file
// keeps its own.
inline void releasepair(int s1, int s2) {
    int rerr = 0;
    relamb(&cmmem, s1, &rerr);
    relamb(&cmmem, s2, &rerr);
}

// The blocks of takepair become file n's two components of `length`
// samples; the file's own blocks are given back.
inline void adoptpair(int n, int s1, int s2, int length) {
    int rerr = 0;
    relamb(&cmmem, Ndxdta(n, 1), &rerr);
    if (Ndxdta(n, 2) > 0) relamb(&cmmem, Ndxdta(n, 2), &rerr);
    Ndxdta(n, 1) = s1;
    Ndxdta(n, 2) = s2;
    Ncomp[n] = 2;
    Nlndta[n] = length;
}

// vflist, then the check the command asks of every file (vfeven, vftime,
// vfspec). True when both pass; else *nerr holds the failure.
inline bool filesready(void (*check)(int*), int* nerr) {
    vflist(nerr);
    if (*nerr == 0) check(nerr);
    return *nerr == 0;
}

// Before any file changes: the sampling interval `next()` gives the file in
// the current header (each file of the list brought in, header only) must
// keep to the one rule for intervals (deltafits); the first that does not
// is refused, error 1314 naming the file and the interval. True when all do.
template <class Next>
bool newdeltasok(Next&& next, int* nerr) {
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return false;
        if (!intervalok(dflname(n), next(), nerr)) return false;
    }
    return true;
}

// Before any file changes: `check(n)` for each file of the list, its
// header brought into the current header (header only). True when every
// file passes; else *nerr holds the first failure, which the check sets.
template <class Check>
bool eachheader(Check&& check, int* nerr) {
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return false;
        if (!check(n)) return false;
    }
    return true;
}

// What the work of eachfile does with the samples of the file's blocks:
// writes into them in place, or only reads them (it may still put new
// blocks in their place).
enum class InPlace { writes, reads };

// Brings each file of the list into memory (getfil with its data), lets
// `work(n, nlen, ndx1, ndx2)` change it and stores it back (putfil).
// A work that writes into the file's blocks gets them as memory's own
// (a block shared with the workset is copied first, see writablesamples).
// A work that returns bool may answer false to leave file n unstored. The
// work reports a failure in *nerr (which it shares with the caller); a
// nonzero *nerr from any step ends the loop at once.
template <class Work>
void eachfile(Work&& work, int* nerr, InPlace use = InPlace::writes) {
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (use == InPlace::writes) {
            writablesamples(ndx1, nerr);
            if (*nerr == 0 && ndx2 > 0) writablesamples(ndx2, nerr);
            if (*nerr != 0) return;
        }
        bool store = true;
        if constexpr (std::is_same_v<std::invoke_result_t<Work&, int, int, int, int>, bool>)
            store = work(n, nlen, ndx1, ndx2);
        else
            work(n, nlen, ndx1, ndx2);
        if (*nerr != 0) return;
        if (!store) continue;
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
}

}  // namespace keb
