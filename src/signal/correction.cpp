// SMOOTH, TAPER, REVERSE, RMEAN and RQ.
#include "signal/correction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "signal/eachfile.h"
#include "signal/sam.h"
#include "signal/scm.h"
#include "signal/spectral.h"

namespace keb {

namespace {

constexpr float kPi = 3.14159265f;
constexpr double kRealMin = 1e-30;
constexpr double kRealMax = 3.40282e38;

bool finite(float v) { return std::fabs(v) <= 3.40282347e38f; }

// The sum of the finite samples y[a] .. y[b - 1] in double precision, with
// the part each addition loses carried beside it, so that a value far
// larger than the others does not swallow them.
double finitesum(const float* y, int a, int b) {
    double s = 0.0, lost = 0.0;
    for (int k = a; k < b; ++k) {
        if (!finite(y[k])) continue;
        const double v = y[k];
        const double t = s + v;
        lost += std::fabs(s) >= std::fabs(v) ? (s - t) + v : (v - t) + s;
        s = t;
    }
    return s + lost;
}

// Running mean (or median) of the window of 2 h + 1 samples around each
// sample; the first and last h outputs repeat their nearest full window.
//
// The running sum is carried in double precision over the finite samples
// only. A window that holds a sample that is not finite gives the plain sum
// of its samples (NaN or an infinity, as the samples make it). The sum is
// formed afresh from the window whenever the rounding the carried sum may
// have gathered since it was last formed could reach single precision:
// after a spike leaves the window, say, or over a long series far from 0.
void smooth(const float* y, int n, int h, bool mean, float* out) {
    const int w = 2 * h + 1;
    if (mean) {
        const double f = static_cast<float>(1.0 / w);
        constexpr double kEps = 0x1p-53;     // rounding of one double addition
        constexpr double kEnough = 0x1p-30;  // well below single precision
        double s = 0.0;
        double bound = 0.0;  // the largest sample met since s was formed
        long steps = 0;      // additions since s was formed
        int bad = 0;         // samples of the window that are not finite
        auto fresh = [&](int a) {
            bad = 0;
            bound = 0.0;
            for (int k = a; k < a + w; ++k) {
                if (finite(y[k])) bound = std::max(bound, static_cast<double>(std::fabs(y[k])));
                else ++bad;
            }
            s = finitesum(y, a, a + w);
            steps = 0;
        };
        auto put = [&](int k) {
            double v = s;
            if (bad != 0) {
                v = 0.0;
                for (int j = k - h; j <= k + h; ++j) v += y[j];
            }
            out[k] = static_cast<float>(f * v);
        };
        fresh(0);
        put(h);
        for (int k = h + 1; k <= n - h - 1; ++k) {
            const float in = y[k + h], gone = y[k - h - 1];
            if (finite(in)) {
                s += in;
                bound = std::max(bound, static_cast<double>(std::fabs(in)));
            } else {
                ++bad;
            }
            if (finite(gone)) s -= gone;
            else --bad;
            steps += 2;
            if (static_cast<double>(steps) * w * bound * kEps > std::fabs(s) * kEnough) fresh(k - h);
            put(k);
        }
    } else {
        std::vector<float> win(static_cast<size_t>(w));
        for (int k = h; k <= n - h - 1; ++k) {
            std::copy(y + k - h, y + k + h + 1, win.begin());
            // NaN sorts last, so the order stays strict.
            std::nth_element(win.begin(), win.begin() + h, win.end(), [](float a, float c) {
                return a < c || (std::isnan(c) && !std::isnan(a));
            });
            out[k] = win[static_cast<size_t>(h)];
        }
    }
    for (int k = 0; k < h; ++k) out[k] = out[h];
    for (int k = n - h; k < n; ++k) out[k] = out[n - h - 1];
}

}  // namespace

void xsmooth(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lclog2("MEAN$", 5, "MEDIAN$", 7, &cmscm.lsmean)) continue;
        if (lkirc("HALFWID$", 8, 1, 128, &cmscm.nhalfw)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;
    const int h = cmscm.nhalfw;
    eachfile([&](int n, int nlen, int ndx1, int) {
        // A file shorter than the window is left as it is.
        if (nlen < 2 * h + 1) return false;
        int slot = 0;
        float* out = allamb(&cmmem, nlen, &slot, nerr);
        if (*nerr != 0) return false;
        smooth(block(ndx1), nlen, h, cmscm.lsmean != 0, out);
        int rerr = 0;
        relamb(&cmmem, ndx1, &rerr);
        Ndxdta(n, 1) = slot;
        extrma(block(slot), 1, nlen, depmin, depmax, depmen);
        return true;
    }, nerr, InPlace::reads);
    if (*nerr == 0) setrng();
}

void xtaper(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lklist("TYPE$", 5, kmsam.ktaptyp[0], 9, cmsam.ntaptyp, &cmsam.itaptyp)) continue;
        if (lkrrc("WIDTH$", 6, 0.0, 1.0, &cmsam.tapwidth)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;
    eachfile([&](int, int nlen, int ndx1, int) {
        float* y = ownblock(ndx1, nerr);
        if (y == nullptr) return;
        const float width = cmsam.tapwidth * static_cast<float>(nlen + 1);
        // The taper never reaches beyond the file.
        const int nt = std::min(nlen, std::max(2, static_cast<int>(width)));
        std::vector<float> w(static_cast<size_t>(nt));
        for (int i = 0; i < nt; ++i) {
            if (cmsam.itaptyp == 1) {
                const float f = static_cast<float>(static_cast<double>(kPi) / (2.0 * nt));
                w[i] = static_cast<float>(std::sin(static_cast<double>(static_cast<float>(i) * f)));
            } else {
                const float f = kPi / static_cast<float>(nt);
                const double c = std::cos(static_cast<double>(static_cast<float>(i) * f));
                w[i] = cmsam.itaptyp == 2 ? static_cast<float>(0.5 - 0.5 * c)
                                           : static_cast<float>(0.54f - 0.46f * c);
            }
        }
        for (int i = 0; i < nt; ++i) {
            y[i] *= w[i];
            y[nlen - 1 - i] *= w[i];
        }
        extrma(y, 1, nlen, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

void xreverse(int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vfeven, nerr)) return;
    eachfile([&](int, int nlen, int ndx1, int) {
        float* y = ownblock(ndx1, nerr);
        if (y != nullptr) std::reverse(y, y + nlen);
    }, nerr);
}

void xrmean(int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vftime, nerr)) return;
    // The mean of samples one of which is not finite is not finite, and
    // would make every sample NaN. The mean is taken again in double:
    // DEPMEN, in single precision, is off by up to half a unit of its last
    // place, which on a large offset would stay in every sample. The sums
    // come with the check, in one pass over the samples.
    std::vector<double> sums;
    vffinitesums(&sums, nerr);
    if (*nerr != 0) return;
    eachfile([&](int n, int nlen, int ndx1, int) {
        float* y = ownblock(ndx1, nerr);
        if (y == nullptr) return;
        const double mean = nlen > 0 ? sums[static_cast<size_t>(n - 1)] / nlen : 0.0;
        for (int i = 0; i < nlen; ++i) y[i] = static_cast<float>(y[i] - mean);
        *depmin = static_cast<float>(*depmin - mean);
        *depmax = static_cast<float>(*depmax - mean);
        *depmen = 0.0f;
    }, nerr);
    if (*nerr == 0) setrng();
}

void xrq(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lkrrc("Q$", 2, kRealMin, kRealMax, &cmscm.rqq)) continue;
        if (lkreal("R$", 2, &cmscm.rqr)) continue;
        if (lkrrc("C$", 2, kRealMin, kRealMax, &cmscm.rqc)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfspec, nerr)) return;
    const double kappa = (3.141592653589793 * cmscm.rqr) / (static_cast<double>(cmscm.rqq) * cmscm.rqc);
    eachfile([&](int, int nlen, int ndx1, int ndx2) {
        float* amp = ownblock(ndx1, nerr);
        if (amp == nullptr) return;
        const int nn = std::min(*npts, nlen);
        if (*iftype == *irlim) {
            float* phase = ownblock(ndx2, nerr);
            if (phase == nullptr) return;
            toamph(amp, phase, nn, amp, phase);
            *iftype = *iamph;
        }
        // Each frequency worked out from its bin: stepped by addition in
        // single precision it drifts across a long spectrum.
        for (int j = 1; j <= nn / 2 - 1; ++j) {
            const double f = *b + static_cast<double>(j) * *delta;
            amp[j] = static_cast<float>(amp[j] * std::exp(kappa * f));
            amp[nn - j] = amp[j];
        }
        extrma(amp, 1, nn, depmin, depmax, depmen);
        *depmen = 0.0f;
    }, nerr);
    if (*nerr == 0) setrng();
}

}  // namespace keb
