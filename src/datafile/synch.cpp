#include "datafile/synch.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/dates.h"
#include "runtime/messages.h"
#include "runtime/wildcard.h"

namespace keb {

namespace {

// BEGIN of SYNCHRONIZE; persists from call to call.
int lbegin = 0;

int kw(const char* keyword, int (*recogniser)(const char*, int, int*), int* flag) {
    return recogniser(keyword, static_cast<int>(std::strlen(keyword)), flag);
}

}  // namespace

void synch(const int* refs, const float* beg, int n, int* newrefs, float* offsets, int lbegin_) {
    if (n < 1) return;
    // Absolute begin date-time of each file, to the nearest millisecond: a
    // begin time held as a float (-5.003 is -5.0029998) must not lose a
    // millisecond to truncation, or every new SYNCHRONIZE would move the
    // files by one.
    for (int i = 0; i < n; ++i) {
        long long ms = std::llround(static_cast<double>(beg[i]) * 1000.0);
        idttmf(refs + 6 * i, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000), newrefs + 6 * i);
    }
    // The latest begin (the first of equal ones), found by comparing
    // begins directly: offsets from file 1 held as floats would merge
    // begins a few milliseconds apart when file 1 lies a day away.
    int g = 0;
    if (!lbegin_) {
        for (int i = 1; i < n; ++i) {
            float d = 0.0f;
            ddttm(newrefs + 6 * i, newrefs + 6 * g, &d);
            if (d > 0.0f) g = i;
        }
    }
    // Each offset is taken from that begin itself, so that a file close
    // to it keeps its milliseconds whatever the span of the others.
    int common[6];
    std::memcpy(common, newrefs + 6 * g, sizeof common);
    for (int i = 0; i < n; ++i) {
        if (lbegin_) offsets[i] = 0.0f;
        else ddttm(newrefs + 6 * i, common, &offsets[i]);
    }
    for (int i = 0; i < n; ++i) std::memcpy(newrefs + 6 * i, common, sizeof common);
}

void xsynch(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (kw("R$", lklog, &cmdfm.lround)) continue;
        if (kw("B#EGIN$", lklog, &lbegin)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;

    vflist(nerr);
    if (*nerr != 0) return;
    vfeven(nerr);
    if (*nerr != 0) return;

    const int n = cmdfm.ndfl;
    std::vector<int> refs(6 * static_cast<size_t>(n)), newrefs(6 * static_cast<size_t>(n));
    std::vector<float> beg(static_cast<size_t>(n)), offsets(static_cast<size_t>(n));
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    for (int i = 1; i <= n; ++i) {
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        // A file without a reference time has no absolute time to keep.
        for (int k = 1; k <= 6; ++k) {
            if (Nzdttm[k] == cmhdr.nundef) {
                *nerr = 1393;
                setmsg("ERROR", *nerr);
                apcmsg(dflname(i));
                return;
            }
            refs[6 * static_cast<size_t>(i - 1) + static_cast<size_t>(k - 1)] = Nzdttm[k];
        }
        beg[static_cast<size_t>(i - 1)] = *b;
    }

    synch(refs.data(), beg.data(), n, newrefs.data(), offsets.data(), lbegin);

    for (int i = 1; i <= n; ++i) {
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const float off = offsets[static_cast<size_t>(i - 1)];
        const float shift = off - *b;
        if (cmdfm.lround) {
            // The nearest multiple of DELTA, halves away from zero.
            const double k = std::round(static_cast<double>(off) / *delta);
            *b = static_cast<float>(k * *delta);
        } else {
            *b = *b + shift;
        }
        *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));
        for (float* pick : {a, f, o, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9})
            if (*pick != cmhdr.fundef) *pick += shift;
        for (int k = 1; k <= 6; ++k) Nzdttm[k] = newrefs[6 * static_cast<size_t>(i - 1) + static_cast<size_t>(k - 1)];
        putfil(i, nerr);
        if (*nerr != 0) return;
    }
}

void xwild(int* nerr) {
    *nerr = 0;
    char value[9];
    int nchar = 0;
    while (lcmore(nerr)) {
        // %, &, ( and ) are read by substitution before any pattern is
        // matched: a wildcard among them would make every later file name
        // that holds it a substitution.
        const auto chosen = [&](int which) {
            if (nchar <= 0) return;
            if (std::strchr("%&()", value[0]) != nullptr) {
                --cmcom.itok;
                cfmt("CHARACTER CANNOT BE CHOSEN (NOT %, &, ( OR )):$", 47);
                cresp();
                return;
            }
            kmwild.kwild[which] = value[0];
        };
        if (lkchar("SINGLE$", 7, 8, value, sizeof value, &nchar)) {
            chosen(0);
            continue;
        }
        if (lkchar("MULTIPLE$", 9, 8, value, sizeof value, &nchar)) {
            chosen(1);
            continue;
        }
        if (lkchar("ITERATION$", 10, 2, value, sizeof value, &nchar)) {
            // Accepted and checked; nothing keeps the characters.
            if (nchar < 2) {
                cfmt("NEED TWO CHARACTERS:$", 21);
                cresp();
            }
            continue;
        }
        if (lkchar("CONCATENATION$", 14, 2, value, sizeof value, &nchar)) {
            if (nchar > 0) {
                kmwild.kwild[2] = value[0];
                kmwild.kwild[3] = nchar > 1 ? value[1] : ' ';
            }
            if (nchar < 2) {
                cfmt("NEED TWO CHARACTERS:$", 21);
                cresp();
            }
            continue;
        }
        if (kw("ECHO$", lklog, &cmdfm.lechof)) continue;
        illegaloption();
    }
}

}  // namespace keb
