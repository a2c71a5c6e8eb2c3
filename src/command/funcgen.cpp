#include "command/funcgen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/exm.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "signal/random.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

enum Function {
    IMPULSE = 1, STEP, BOXCAR, TRIANGLE, SINE, LINE, QUADRATIC, CUBIC, RANDOM, SEISMOGRAM, UNIT,
    IMPSTRING
};

constexpr int MIMPULSES = 1000;

// The IMPSTRING positions (1-based sample numbers) and their count. They
// belong to FUNCGEN and outlive INITIALIZE.
float impulses[MIMPULSES];
int nimpulses = 0;

// Reads up to `maximum` numbers after a function word into the first
// parameters, leaving the others as they were; the number read.
int parameters(float* params, int maximum) {
    float values[MIMPULSES];
    int count = 0;
    lcra(0, maximum, values, &count);
    for (int i = 0; i < count && i < maximum; ++i) params[i] = values[i];
    return count;
}

// A real truncated to an int after adding a small amount, held within
// [lo, hi] so that no value overflows the conversion.
int clampedint(double v, double add, int lo, int hi) {
    double t = std::trunc(v + add);
    if (!(t >= lo)) return lo;  // also for a value that is not a number
    if (t > hi) return hi;
    return static_cast<int>(t);
}

void addname(const std::string& name, int* nerr) {
    putcl(kmdfm.kdfl, MDFLNAMES + 1, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
}

// DEPMIN, DEPMAX and DEPMEN of the current file's samples, then the header
// stored in file n.
void finish(int n, const float* y, int npoints, int* nerr) {
    extrma(y, 1, npoints, depmin, depmax, depmen);
    putfil(n, nerr);
}

void fill(int func, float* y, int n) {
    const CmExm& c = cmexm;
    switch (func) {
        case IMPULSE: y[(n - 1) / 2] = 1.0f; break;
        case STEP:
            for (int i = n / 2 + 1; i < n; ++i) y[i] = 1.0f;
            break;
        case BOXCAR: {
            int t3 = n / 3;
            for (int i = t3 + 1; i <= 2 * t3; ++i) y[i] = 1.0f;
            break;
        }
        case TRIANGLE: {
            // Each sample is its distance in steps from the nearer foot
            // over q, computed from its index: steps of 1/q summed in
            // single precision miss the peak of 1 (by almost 1 % on four
            // million samples).
            const int q = n / 4;
            for (int i = q + 1; i <= 2 * q; ++i)
                y[i] = static_cast<float>(static_cast<double>(i - q) / q);
            for (int i = 2 * q + 1; i <= 3 * q; ++i)
                y[i] = static_cast<float>(static_cast<double>(3 * q - i) / q);
            break;
        }
        case SINE: {
            // The phase w (f t + phi / 360) of each sample is computed from
            // its index in double precision and reduced modulo w (whole
            // cycles dropped) before the sine: summed in single precision it
            // would drift by many degrees on a long trace.
            const double w = 2.0f * 3.141592654f;
            const double f = c.fgsico[0];
            const double start = f * static_cast<double>(*b) + static_cast<double>(c.fgsico[1]) / 360.0;
            const double step = f * static_cast<double>(*delta);
            for (int i = 0; i < n; ++i) {
                double cycles = start + step * static_cast<double>(i);
                cycles -= std::floor(cycles);
                y[i] = static_cast<float>(std::sin(w * cycles));
            }
            break;
        }
        case LINE:
        case QUADRATIC:
        case CUBIC: {
            // The time of each sample is B + i DELTA from its index, in
            // double precision: a time summed sample by sample in single
            // precision falls behind (by about 1.6 % after two million
            // samples of 0.001 s), and the last value would not belong to
            // the E of the header.
            const double begin = *b;
            const double step = *delta;
            for (int i = 0; i < n; ++i) {
                const double t = begin + step * static_cast<double>(i);
                double v;
                if (func == LINE) v = c.fglico[0] * t + c.fglico[1];
                else if (func == QUADRATIC) v = (c.fgquco[0] * t + c.fgquco[1]) * t + c.fgquco[2];
                else v = ((c.fgcuco[0] * t + c.fgcuco[1]) * t + c.fgcuco[2]) * t + c.fgcuco[3];
                y[i] = static_cast<float>(v);
            }
            break;
        }
        case UNIT: y[0] = 1.0f; break;
        case IMPSTRING:
            for (int i = 0; i < nimpulses; ++i) {
                double p = static_cast<double>(impulses[i]) + 0.000001;
                if (p >= 1.0 && p < static_cast<double>(n) + 1.0) y[static_cast<int>(p) - 1] = 1.0f;
            }
            break;
        default: break;
    }
}

}  // namespace

// FUNCGEN replaces memory: it holds memory and the workset while it runs.
const HoldWork funcgenwork{{{1, 8}}};

void xfg(int* nerr) {
    *nerr = 0;
    CmExm& c = cmexm;
    // What a refused command leaves: the settings it found, so that the next
    // FUNCGEN without options makes what the last good one made.
    const CmExm held = c;
    const int heldimpulses = nimpulses;
    float heldpositions[MIMPULSES];
    std::copy(impulses, impulses + MIMPULSES, heldpositions);
    const auto refuse = [&] {
        c = held;
        nimpulses = heldimpulses;
        std::copy(heldpositions, heldpositions + MIMPULSES, impulses);
    };
    while (lcmore(nerr)) {
        int index = 0;
        if (lclist(kmexm.kfgfuncs[0], sizeof kmexm.kfgfuncs[0], c.nfgfuncs, &index)) {
            c.ifgfunc = index;
            switch (index) {
                case SINE: parameters(c.fgsico, 2); break;
                case LINE: parameters(c.fglico, 2); break;
                case QUADRATIC: parameters(c.fgquco, 3); break;
                case CUBIC: parameters(c.fgcuco, 4); break;
                case RANDOM: parameters(c.fgraco, 2); break;
                case IMPSTRING: nimpulses = parameters(impulses, MIMPULSES); break;
                default: break;
            }
            continue;
        }
        if (lkreal("D$", 2, &c.fgdelta)) continue;
        if (lkreal("BE$", 3, &c.fgbegin)) continue;
        // At least one point: every function writes sample 1.
        if (lkirc("N$", 2, 1, INT_MAX, &c.nfgpoints)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;

    const int func = c.ifgfunc;
    const std::string word = fieldtext(kmexm.kfgfuncs[func - 1], sizeof kmexm.kfgfuncs[0]);
    // The interval the new file gets, checked before memory is cleared (the
    // seismogram keeps its own).
    if (func != SEISMOGRAM && !intervalok(word, c.fgdelta, nerr)) {
        refuse();
        return;
    }
    // So is the number of RANDOM files: from 1 to the files memory holds.
    if (func == RANDOM && !(c.fgraco[0] + 0.1 >= 1.0 && c.fgraco[0] + 0.1 < MDFL + 1.0)) {
        *nerr = 1041;
        setmsg("ERROR", *nerr);
        apfmsg(c.fgraco[0]);
        refuse();
        return;
    }
    // IMPSTRING's sample numbers outside 1 to N are left out; when every
    // one given is, the trace would be all zeros: refused.
    if (func == IMPSTRING && nimpulses > 0) {
        int inside = 0;
        for (int i = 0; i < nimpulses; ++i) {
            const double p = static_cast<double>(impulses[i]) + 0.000001;
            if (p >= 1.0 && p < static_cast<double>(c.nfgpoints) + 1.0) ++inside;
        }
        if (inside == 0) {
            *nerr = 1043;
            setmsg("ERROR", *nerr);
            apimsg(c.nfgpoints);
            refuse();
            return;
        }
    }

    cleardfl(nerr);
    if (*nerr != 0) return;
    int ndxh = 0, ndx1 = 0, ndx2 = 0, nlen = 0;
    int nfiles = 1;

    if (func == RANDOM) {
        if (c.nfgpoints < INT_MAX) c.nfgpoints = ((c.nfgpoints - 1) / 2 + 1) * 2;
        nfiles = clampedint(c.fgraco[0], 0.1, 0, MDFL);
        for (int i = 1; i <= nfiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, i < 10 ? "%s0%d" : "%s%2d", "RANDOM", i);
            Ndsndx[i] = 1;
            addname(name, nerr);
            if (*nerr != 0) return;
            crkeb(i, 1, c.nfgpoints, &ndxh, &ndx1, &ndx2, nerr);
            if (*nerr != 0) return;
            cmdfm.ndfl = i;
        }
    } else if (func == SEISMOGRAM) {
        cmdfm.ndfl = 1;
        std::string path = auxpath("seismogram");
        rdkeb(1, path.c_str(), static_cast<int>(path.size()), 0, 1, &nlen, &ndxh, &ndx1, &ndx2, nerr);
        if (*nerr == 0) addname(word, nerr);
        if (*nerr != 0) {
            // Whatever the reader took goes back; memory stays empty.
            int e = 0;
            cleardfl(&e);
            return;
        }
        Ndsndx[1] = 1;
    } else {
        addname(word, nerr);
        if (*nerr != 0) return;
        crkeb(1, 1, c.nfgpoints, &ndxh, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        cmdfm.ndfl = 1;
        Ndsndx[1] = 1;
    }

    if (func != SEISMOGRAM) {
        *iftype = *itime;
        *leven = 1;
        *b = c.fgbegin;
        *delta = c.fgdelta;
        *npts = c.nfgpoints;
        *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));
        putkevnm(kmhdr.khdr[0], "FUNCGEN: " + fieldtext(kmexm.kfgfuncs[func - 1], sizeof kmexm.kfgfuncs[0]));
    }

    if (func == RANDOM) {
        int seed = vlk_seed(c.fgraco[1]);
        for (int i = 1; i <= nfiles; ++i) {
            putfil(i, nerr);
            if (*nerr != 0) return;
            getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
            if (*nerr != 0) return;
            *user0 = static_cast<float>(seed);
            float* y = ownblock(ndx1, nerr);
            if (y == nullptr) return;
            for (int j = 0; j + 1 < nlen; j += 2) gauss(&seed, &y[j], &y[j + 1]);
            finish(i, y, nlen, nerr);
            if (*nerr != 0) return;
        }
    } else if (func != SEISMOGRAM) {
        float* y = ownblock(Ndxdta(1, 1), nerr);
        if (y == nullptr) return;
        fill(func, y, c.nfgpoints);
        finish(1, y, c.nfgpoints, nerr);
        if (*nerr != 0) return;
    }

    // The overall data range that YLIM ALL plots with and REPORT lists is
    // that of the new files, not of those the command replaced.
    setrng();

    // Mirror memory into the workset, built anew.
    cmdfm.nfilesFirst = 0;
    cmdfm.nreadflag = 2;  // LOW
    cmdfm.lread = 1;
    kebToTrevak(1, 0, 1, nerr);
    cmdfm.lread = 0;
}

}  // namespace keb
