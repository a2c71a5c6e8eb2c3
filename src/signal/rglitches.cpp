#include "signal/rglitches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "signal/correction.h"
#include "signal/eachfile.h"
#include "signal/scm.h"

namespace keb {

namespace {

constexpr int kLinear = 1;
constexpr float kPowerWindow = 5.0f;  // seconds
constexpr int kMinRunWindow = 10;     // RUNAVG samples at least
constexpr float kMinFactor = 4.0f;    // RUNAVG factor at least

// The settings of RGLITCHES alone.
struct RunAvg {
    float swinlen = 0.5f;  // running-window length, s
    float thresh2 = 5.0f;  // factor on the standard deviation
    float minamp = 50.0f;  // smallest glitch
    int window = kMinRunWindow;
};
RunAvg runavg;

}  // namespace

float R4Mean(const float* v, int n) {
    if (n < 1) return 0.0f;
    float s = 0.0f;
    for (int i = 0; i < n; ++i) s += v[i];
    return s / static_cast<float>(n);
}

float VarianceR4(const float* v, int n) {
    if (n < 2) return 0.0f;
    const float mean = R4Mean(v, n);
    float s = 0.0f;
    for (int i = 0; i < n; ++i) s += (v[i] - mean) * (v[i] - mean);
    return s / static_cast<float>(n - 1);
}

void linear(const float* s, int n, float* d) {
    if (n < 1) return;
    const float first = s[0];
    const float step = n > 1 ? (s[n - 1] - first) / static_cast<float>(n - 1) : 0.0f;
    // Each value worked out from its index, not stepped by addition.
    d[0] = first;
    for (int i = 1; i < n; ++i) d[i] = static_cast<float>(first + static_cast<double>(i) * step);
}

void xabsgl(float* y, int n, double threshold, int type, int* nerr) {
    *nerr = 0;
    auto bad = [&](int i) { return std::fabs(static_cast<double>(y[i])) >= threshold; };
    int i = 0;
    while (i < n) {
        if (!bad(i)) {
            ++i;
            continue;
        }
        const int s = i;
        int e = i + 1;
        while (e < n && bad(e)) ++e;
        if (e < n) {
            // The glitch s .. e-1 ends at the good sample e.
            if (type != kLinear) std::fill(y + s, y + e, 0.0f);
            else if (s > 0) linear(y + s - 1, e - s + 2, y + s - 1);
            else std::fill(y, y + e, y[e]);
            i = e + 1;
        } else {
            // The glitch runs to the last sample.
            if (type != kLinear) std::fill(y + s, y + n, 0.0f);
            else if (s > 0) std::fill(y + s, y + n, y[s - 1]);
            break;
        }
    }
}

void xpowgl(float* y, int n, double dt, double threshold, int type, int* nerr) {
    *nerr = 0;
    long count = 0;
    if (n >= 2) {
        double windows = std::trunc(n * dt / kPowerWindow + 1.0);
        if (!(windows >= 1.0)) windows = 1.0;
        if (windows > n) windows = n;
        const int nw = static_cast<int>(windows);
        const int m = n / nw;
        y[0] = y[1];
        std::vector<float> jump(static_cast<size_t>(m) + 1);
        for (int k = 0; k < nw; ++k) {
            const long b = static_cast<long>(k) * m;
            // Jumps j = 1 .. mj into y[b+j], up to the last sample.
            const int mj = static_cast<int>(std::min<long>(m, n - 1 - b));
            double sum = 0.0;  // in double: a window holds thousands of jumps
            for (int j = 1; j <= mj; ++j) {
                jump[j] = std::fabs(y[b + j] - y[b + j - 1]);
                sum += jump[j];
            }
            const float mean = static_cast<float>(sum / m);
            const float level = threshold != 0.0 ? static_cast<float>(mean / threshold)
                                                 : std::numeric_limits<float>::infinity();
            for (int j = 1; j <= mj; ++j) {
                if (!(jump[j] > level)) continue;
                const long g = b + j;
                if (type != kLinear) y[g] = 0.0f;
                else if (g + 1 < n) y[g] = y[g - 1] + (y[g + 1] - y[g - 1]) / 2.0f;
                else y[g] = y[g - 1];
                if (j < mj) jump[j + 1] = 0.0f;
                ++count;
            }
        }
    }
    std::printf("nglitches= %ld \n", count);
    std::fflush(stdout);
}

// The mean and variance of the window run along the series in double
// precision, each update formed from the two samples that change and the
// deviations from the means, never from the squares of the samples, so
// that a series far from zero keeps its variance.
void RglitchR4(float* y, int n) {
    const int w = runavg.window;
    if (w < 2 || n / w < 2) return;
    double mu = 0.0, var = 0.0;
    for (int i = n - w; i < n; ++i) mu += y[i];
    mu /= w;
    for (int i = n - w; i < n; ++i) var += (y[i] - mu) * (y[i] - mu);
    var /= w - 1;
    int count = 0;
    for (int i = n - w - 1; i >= 0; --i) {
        const double d = std::fabs(y[i] - mu);
        if (d > runavg.thresh2 * std::sqrt(var) && d > runavg.minamp) {
            y[i] = static_cast<float>(mu);
            ++count;
        }
        const double in = y[i], out = y[i + w];
        const double mu2 = mu + (in - out) / w;
        var += (in - out) * ((in - mu2) + (out - mu)) / (w - 1);
        if (var < 0.0) var = 0.0;
        mu = mu2;
    }
    std::printf("%i glitches removed. \n", count);
    std::fflush(stdout);
}

void xrglitches(int* nerr) {
    *nerr = 0;
    bool threshold = false;
    while (lcmore(nerr)) {
        // A threshold of 0 or below takes every sample for a glitch.
        if (lkrrc("THRESHOLD$", 10, 1e-30, 3.40282e38, &cmscm.glitchthresh)) {
            threshold = true;
            continue;
        }
        if (lklist("TYPE$", 5, kmscm.kglitchtyp[0], 9, 2, &cmscm.iglitchtyp)) continue;
        if (lklist("METHOD$", 7, kmscm.kglitchmeth[0], 9, 3, &cmscm.iglitchmeth)) continue;
        if (lkrtw("WINDOW$", 7, &cmscm.lrglwin, kmscm.krglwin[0], 9, cmscm.orglwin)) continue;
        if (lkreal("SWINLEN$", 8, &runavg.swinlen)) continue;
        if (lkrrc("THRESH2$", 8, kMinFactor, 3.40282e38, &runavg.thresh2)) continue;
        if (lkreal("MINAMP$", 7, &runavg.minamp)) continue;
        illegaloption();
    }
    const int method = cmscm.iglitchmeth;
    if (method != 1 && !threshold) cmscm.glitchthresh = 0.05f;
    if (*nerr != 0) return;
    if (!filesready(vftime, nerr)) return;
    // POWER and RUNAVG measure each sample against the mean of a window: one
    // sample that is not a finite number makes the mean NaN in every window
    // that holds it (RUNAVG's running mean, carried from the end of the file
    // to its start, stays NaN from there on), and no glitch is found there.
    // ABSOLUTE looks at each sample alone.
    if (method != 1) {
        vffinite(1, nerr);
        if (*nerr != 0) return;
    }
    eachfile([&](int n, int nlen, int ndx1, int) {
        float* y = ownblock(ndx1, nerr);
        if (y == nullptr) return;
        if (method == 3) {
            const double len = *delta > 0.0f ? runavg.swinlen / static_cast<double>(*delta) : 0.0;
            double w = std::trunc(len);
            if (!(w >= kMinRunWindow)) w = kMinRunWindow;
            if (w > nlen) w = nlen;  // too long for the file: nothing is done
            runavg.window = std::max(static_cast<int>(w), kMinRunWindow);
            if (runavg.thresh2 < kMinFactor) runavg.thresh2 = kMinFactor;
            RglitchR4(y, nlen);
        } else {
            int first = 0, count = nlen;
            if (cmscm.lrglwin) {
                float tmin = 0.0f, tmax = 0.0f;
                int ofs = 0, len = 0;
                getatw(kmscm.krglwin[0], 9, cmscm.orglwin, &tmin, &tmax, &ofs, &len, nerr);
                if (*nerr != 0) return;
                // The window is kept inside the file.
                const long lo = std::max(0, ofs);
                const long hi = std::min<long>(nlen - 1, static_cast<long>(ofs) + len - 1);
                if (hi < lo) {
                    // No sample of the file lies in the window.
                    *nerr = 1615;
                    setmsg("ERROR", *nerr);
                    apcmsg(dflname(n));
                    return;
                }
                first = static_cast<int>(lo);
                count = static_cast<int>(hi - lo + 1);
            }
            if (method == 1) xabsgl(y + first, count, cmscm.glitchthresh, cmscm.iglitchtyp, nerr);
            else xpowgl(y + first, count, *delta, cmscm.glitchthresh, cmscm.iglitchtyp, nerr);
            if (*nerr != 0) return;
        }
        extrma(y, 1, nlen, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

}  // namespace keb
