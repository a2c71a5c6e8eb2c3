// MERGE: each data file followed by its operand, across a gap (filled with
// zeros) or an overlap (whose samples must agree and appear once).
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/dates.h"
#include "runtime/messages.h"
#include "signal/bom.h"
#include "signal/bom_shared.h"
#include "signal/module_init.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// Adds 0.5 with the sign of x and truncates toward zero.
long long nearest(double x) { return static_cast<long long>(std::trunc(x + (x < 0.0 ? -0.5 : 0.5))); }

// A span of time in sampling intervals, to the nearest one; a span no
// count can hold (an interval of 0) is held at +-1e15, which no file
// reaches, and one of no time (0 / 0) is none.
long long intervals(double span, double dt) {
    const double x = span / dt;
    if (std::fabs(x) < 1e15) return nearest(x);
    return x > 0.0 ? 1000000000000000LL : x < 0.0 ? -1000000000000000LL : 0;
}

// A message about files j and operand op with the lines "END1:" (the time
// of the sample after the file's last one) and "BEG2:" (the operand's
// first sample), each as year, day, hour, minute, second, millisecond.
void timesmessage(const char* type, int number, int j, int op, const int* t1, const int* t2) {
    setmsg(type, number);
    apcmsg(dflname(j));
    apcmsg(bflname(op));
    aplmsg("END1:");
    for (int i = 0; i < 6; ++i) apimsg(t1[i]);
    aplmsg("BEG2:");
    for (int i = 0; i < 6; ++i) apimsg(t2[i]);
}

// Half the spacing of single-precision numbers at x: how far the number a
// header field holds may lie from the value it was given.
double halfspacing(float x) {
    const float a = std::fabs(x);
    if (!std::isfinite(a)) return 0.0;
    return 0.5 * (static_cast<double>(std::nextafter(a, FLT_MAX)) - a);
}

// How far apart two times may lie and still be one as far as the
// single-precision header numbers behind them can tell: the file's B, its
// DELTA taken `place` times (the sample the operand is placed at), and the
// operand's B.
double tellapart(float b1, float dt, long long place, float b2) {
    return halfspacing(b1) + static_cast<double>(std::llabs(place)) * halfspacing(dt) + halfspacing(b2);
}

// Warns when the operand op of file j, placed at the file's sample `place`,
// begins at a time of its own that differs from that sample's time by more
// than the header numbers behind the two times can tell apart. The piece
// moves, and the warning names it and the shift (the sample's time less its
// own). `own` is the operand's first time counted from the file's reference.
void placedwarning(int j, int op, float b1, float dt, long long place, double own, float b2) {
    const double at = b1 + static_cast<double>(place) * dt;
    const double shift = at - own;
    if (!(std::fabs(shift) > tellapart(b1, dt, place, b2))) return;
    char text[32];
    std::snprintf(text, sizeof text, "%g", shift);
    setmsg("WARNING", 1807);
    apcmsg(dflname(j) + ":");
    apcmsg(bflname(op));
    apcmsg("by");
    apcmsg(text);
    apcmsg("s");
    outmsg();
    clrmsg();
}

// The check pass for file j: compares the headers and finds the fill, the
// number of zeros between file and operand (negative: the number of
// overlapping samples). Nothing changes.
void checkfile(int j, long long* fill, int* nerr) {
    int n1 = 0, ndx1 = 0, ndx2 = 0;
    getfil(j, 1, &n1, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    const float delta1 = *delta;
    char kstnm1[9];
    std::memcpy(kstnm1, kstnm, 9);
    const int iftype1 = *iftype;
    const float b1 = *b;
    // The time the sample after the file's last one would have: every
    // sample's time is B + i DELTA, worked out in double precision.
    const double after1 = static_cast<double>(b1) + static_cast<double>(n1) * delta1;
    int ref1[6];
    bom_reftime(ref1);

    const int op = bom_operand(j);
    int n2 = 0, ndxo1 = 0, ndxo2 = 0;
    getbfl(op, 1, &n2, &ndxo1, &ndxo2, nerr);
    if (*nerr != 0) return;
    if (*iftype == *irlim || *iftype == *iamph) *nerr = 1307;
    else if (!*leven) *nerr = 1306;
    if (*nerr != 0) {
        setmsg("ERROR", *nerr);
        apcmsg(bflname(op));
        return;
    }

    const char* field = nullptr;
    if (*delta != delta1) field = "DELTA";
    else if (std::memcmp(kstnm, kstnm1, 8) != 0) field = "KSTNM";
    else if (*iftype != iftype1) field = "IFTYPE";
    if (field != nullptr) {
        *nerr = 1801;
        setmsg("ERROR", *nerr);
        apcmsg(field);
        apcmsg(dflname(j));
        apcmsg(bflname(op));
        return;
    }

    // The times are counted in whole seconds of an int from each file's
    // reference time.
    auto seconds = [](double t) { return std::isfinite(t) && std::fabs(t) < 2.0e9; };
    if (!seconds(after1) || !seconds(*b)) {
        *nerr = 1806;
        setmsg("ERROR", *nerr);
        apcmsg(seconds(after1) ? bflname(op) : dflname(j));
        return;
    }

    int ref2[6];
    bom_reftime(ref2);
    bom_commonbase(ref1, ref2);
    const double dt = delta1;
    // The time the sample after the file's last one would have, and the
    // operand's first sample, to the millisecond.
    const long long s1 = static_cast<long long>(std::trunc(after1));
    const double frac1 = after1 - static_cast<double>(s1);
    const long long m1 = s1 < 10000 ? nearest(frac1 * 1000.0) : 10 * nearest(frac1 * 100.0);
    const long long s2 = static_cast<long long>(std::trunc(static_cast<double>(*b)));
    const long long m2 = nearest((static_cast<double>(*b) - static_cast<double>(s2)) * 1000.0);
    int t1[6], t2[6];
    idttmf(ref1, static_cast<int>(s1), static_cast<int>(m1), t1);
    idttmf(ref2, static_cast<int>(s2), static_cast<int>(m2), t2);
    const double d = bom_secondsbetween(t2, t1);
    // The same gap from the header times themselves, not rounded to the
    // millisecond (or, past 10000 s, to ten): the samples missing between
    // the two are this gap in intervals, to the nearest one. A gap under
    // half an interval is the rounding of the times, not a missing sample.
    const double gap = bom_secondsbetween(ref2, ref1) + static_cast<double>(*b) - after1;
    const long long missing = intervals(gap, dt);
    // The operand's first time from the file's reference, and the file's
    // sample it is placed at.
    const double own = bom_secondsbetween(ref2, ref1) + static_cast<double>(*b);
    long long place = n1;

    *fill = 0;
    // A piece that begins within what the header numbers can tell apart
    // from the time after the file's last sample follows on: the rounding
    // of DELTA taken over days of samples is no gap and no overlap.
    if (cmbom.lchecktimes && std::fabs(gap) <= tellapart(b1, delta1, n1, *b)) return;
    if (cmbom.lchecktimes && missing > 0) {
        *fill = missing;
        place = n1 + missing;
        if (static_cast<double>(n1) + static_cast<double>(*fill) + n2 > INT_MAX) {
            *nerr = 301;
            setmsg("ERROR", *nerr);
            apcmsg(std::to_string(static_cast<long long>(n1) + *fill + n2));
            return;
        }
        timesmessage("WARNING", 1805, j, op, t1, t2);
        outmsg();
        clrmsg();
    } else if (cmbom.lchecktimes && (d < -1e-06 || missing < 0)) {
        // The file's sample at which the operand begins, from the absolute
        // begin times of the two, to the nearest sample.
        const double offset = bom_secondsbetween(ref2, ref1) + static_cast<double>(*b) - static_cast<double>(b1);
        long long k = intervals(offset, dt);
        place = k;
        const float* y1 = cmmem.kebmem[ndx1];
        const float* y2 = cmmem.kebmem[ndxo1];
        bool agree = k >= 0;  // an operand that begins before the file cannot follow it
        // Up to the file's last sample, counted by its index: (E - B) / DELTA
        // in single precision can fall just short of NPTS - 1 and leave the
        // last overlapping sample out of the overlap.
        for (long long m = 0; agree && k < n1 && m < n2; ++k, ++m) {
            if (y1[k] != y2[m]) agree = false;
            else --*fill;
        }
        if (!agree) {
            *nerr = 1802;
            timesmessage("ERROR", *nerr, j, op, t1, t2);
            return;
        }
    }
    if (cmbom.lchecktimes) placedwarning(j, op, b1, delta1, place, own, *b);
}

// The work pass for file j: a new block of the file, the zeros or the
// overlap skipped, the operand.
void mergefile(int j, long long fill, int* nerr) {
    int n2 = 0, ndxo1 = 0, ndxo2 = 0;
    getbfl(bom_operand(j), 1, &n2, &ndxo1, &ndxo2, nerr);
    if (*nerr != 0) return;
    int n1 = 0, ndx1 = 0, ndx2 = 0;
    getfil(j, 1, &n1, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;

    const int n = static_cast<int>(n1 + fill + n2);
    int slot = 0;
    // Every word of the block is written below: it need not start as zeros.
    float* out = allamb(&cmmem, n, &slot, nerr, false);
    if (*nerr != 0) return;
    const float* y1 = cmmem.kebmem[ndx1];
    const float* y2 = cmmem.kebmem[ndxo1];
    copy(y1, out, n1);
    if (fill >= 0) {
        std::memset(out + n1, 0, sizeof(float) * static_cast<size_t>(fill));  // the gap
        copy(y2, out + n1 + fill, n2);
    } else {
        copy(y2 - fill, out + n1, static_cast<int>(n2 + fill));
    }

    int e = 0;
    relamb(&cmmem, ndx1, &e);
    Ndxdta(j, 1) = slot;
    Nlndta[j] = n;
    *npts = n;
    *ennd = static_cast<float>(sampletime(*b, n - 1, *delta));  // the last sample's time, rounded once
    const ExtremaRun run = extremarun(out, n);
    run.finish(n, depmin, depmax, depmen);
    // The mirroring at the end of the command takes these extrema rather
    // than taking them again from the same samples. A file with a value
    // that is not finite or lies beyond the float range is not noted: the
    // mirroring takes its extrema anew and warns as it always has.
    if (run.odd == 0 && !run.beyond()) noteRun(out, n, run, *depmin, *depmax, *depmen);
    putfil(j, nerr);
}

}  // namespace

// MERGE reconciles memory with the workset: it holds both while it runs.
const HoldWork mergework{{{8, 1}}};

void xmerge(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("&CHECKTIMES$", 12)) {
            int flag = 1;
            if (!lclog(&flag)) flag = 1;
            cmbom.lchecktimes = flag;
        } else if (lcreconcile()) {
        } else {
            bom_takelist();
        }
    }
    if (*nerr != 0) return;

    vflist(nerr);
    if (*nerr == 0) vblist(nerr);
    if (*nerr == 0) vfeven(nerr);
    int e = 0;
    relbfl(&e);
    if (*nerr != 0) return;

    // The files are checked before memory is reconciled with the workset,
    // so that a MERGE refused leaves both as they were; memory taken back
    // from the workset (RECALL, ROLLBACK) is checked anew.
    std::vector<long long> fills;
    const auto check = [&fills, nerr] {
        int e = 0;
        fills.assign(static_cast<size_t>(cmdfm.ndfl) + 1, 0);
        for (int j = 1; j <= cmdfm.ndfl && *nerr == 0; ++j) checkfile(j, &fills[static_cast<size_t>(j)], nerr);
        relbfl(&e);
        return *nerr == 0;
    };
    if (!check()) return;
    alignFiles(nerr);
    if (*nerr != 0) return;
    if (cmdfm.icomORroll != 0 && !check()) return;
    // Each data file takes one piece: pieces past the last data file have
    // none to follow and are named.
    if (cmbom.nbfl > cmdfm.ndfl) {
        setmsg("WARNING", 1808);
        for (int k = cmdfm.ndfl + 1; k <= cmbom.nbfl; ++k) apcmsg(bflname(k));
        outmsg();
        clrmsg();
    }

    // The merged files' extrema, known to the mirroring (nothing between
    // changes their samples).
    ExtremaNotes notes;
    for (int j = 1; j <= cmdfm.ndfl && *nerr == 0; ++j) mergefile(j, fills[static_cast<size_t>(j)], nerr);
    relbfl(&e);
    if (*nerr != 0) return;
    setrng();
    kebToTrevak(0, 0, 1, nerr);
}

}  // namespace keb
