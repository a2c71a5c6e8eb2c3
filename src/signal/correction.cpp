// SMOOTH, TAPER, REVERSE, RMEAN and RQ.
#include "signal/correction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/cpupath.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "signal/eachfile.h"
#include "signal/sam.h"
#include "signal/scm.h"
#include "signal/spectral.h"

// The running means' sums (CarriedSum) take and give vectors of four
// doubles by value, which the compiler warns would pass differently without
// AVX; they are always inlined into the loop that uses them (at every
// optimisation level), so no call passes one between code built for AVX2
// and code built without. The compiler's note is silenced for this file in
// the build (-Wno-psabi).

namespace keb {

namespace {

bool finite(float v) { return std::fabs(v) <= 3.40282347e38f; }

// A sum in double precision that carries beside it the part each of its
// additions loses (each loss found exactly by the two-sum steps), so that
// the sum plus that part is the exact sum to within a rounding of the
// result, however long the run of additions and however large a value that
// came and went: a running window sum that never needs forming afresh. T
// is a double, or a vector of doubles whose lanes are sums of their own.
template <class T>
struct CarriedSum {
    T s{};
    T lost{};
    // The exact error of a + b, whose rounded value is t.
    [[gnu::always_inline]] static T error(T a, T b, T t) {
        const T bt = t - a;
        return (a - (t - bt)) + (b - bt);
    }
    [[gnu::always_inline]] void add(T v) {
        const T t = s + v;
        lost += error(s, v, t);
        s = t;
    }
    // The sum with in added and gone taken away: their difference, and its
    // own loss, formed first, so that the running sum takes one addition.
    [[gnu::always_inline]] void exchange(T in, T gone) {
        const T d = in - gone;
        const T t = s + d;
        lost += error(in, -gone, d) + error(s, d, t);
        s = t;
    }
    [[gnu::always_inline]] T value() const { return s + lost; }
};

// The running means of smooth (f the factor of 1/w) of a series of at
// least kLanes windows, when its samples are all finite: the outputs h ..
// n - h - 1 cut into kLanes runs, one to a lane, each lane's sum formed
// from its first window and carried along its run, the four lanes in step
// in one vector of doubles; the last run takes the outputs that do not
// divide among the lanes. The lanes take four steps at a time: each lane's
// next four samples in and out of its window are read as a row of four
// floats, the rows turned into columns (one step of every lane each), and
// the four steps' means turned back into rows and stored as such. Each
// lane does the same operations on the same numbers whatever the vector
// width, so the means are the same to the bit where the machine has AVX2
// and where it has not.
//
// False when a sample is not finite, and the outputs are then to be made
// again. Every sample enters some lane's sum (in its first window or as the
// window moves on), and a sum that has taken an infinity or a NaN never
// becomes finite again (an infinity leaving it makes a NaN), whereas finite
// samples keep every sum far inside the double range: the sums at the end
// tell whether all were finite, with no pass of its own over the samples.
using Quad = double __attribute__((vector_size(4 * sizeof(double))));
using Four = float __attribute__((vector_size(4 * sizeof(float))));
constexpr int kLanes = 4;

// Four rows of four floats into four columns: r[k][l] becomes r[l][k].
[[gnu::always_inline]] inline void transpose(Four r[4]) {
    using Pick = int __attribute__((vector_size(4 * sizeof(int))));
    const Four t0 = __builtin_shuffle(r[0], r[1], Pick{0, 4, 1, 5});
    const Four t1 = __builtin_shuffle(r[2], r[3], Pick{0, 4, 1, 5});
    const Four t2 = __builtin_shuffle(r[0], r[1], Pick{2, 6, 3, 7});
    const Four t3 = __builtin_shuffle(r[2], r[3], Pick{2, 6, 3, 7});
    r[0] = __builtin_shuffle(t0, t1, Pick{0, 1, 4, 5});
    r[1] = __builtin_shuffle(t0, t1, Pick{2, 3, 6, 7});
    r[2] = __builtin_shuffle(t2, t3, Pick{0, 1, 4, 5});
    r[3] = __builtin_shuffle(t2, t3, Pick{2, 3, 6, 7});
}

[[gnu::always_inline]] inline bool lanemeansin(const float* y, int n, int h, double f, float* out) {
    const int len = (n - 2 * h) / kLanes;
    int first[kLanes];
    CarriedSum<Quad> sum;
    for (int l = 0; l < kLanes; ++l) {
        first[l] = h + l * len;
        CarriedSum<double> one;
        for (int k = first[l] - h; k <= first[l] + h; ++k) one.add(y[k]);
        sum.s[l] = one.s;
        sum.lost[l] = one.lost;
        out[first[l]] = static_cast<float>(f * one.value());
    }
    int j = 1;
    for (; j + 4 <= len; j += 4) {
        Four in[kLanes], gone[kLanes], mean[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            std::memcpy(&in[l], y + first[l] + j + h, sizeof in[l]);
            std::memcpy(&gone[l], y + first[l] + j - h - 1, sizeof gone[l]);
        }
        transpose(in);
        transpose(gone);
        for (int k = 0; k < 4; ++k) {
            sum.exchange(__builtin_convertvector(in[k], Quad), __builtin_convertvector(gone[k], Quad));
            mean[k] = __builtin_convertvector(f * sum.value(), Four);
        }
        transpose(mean);
        for (int l = 0; l < kLanes; ++l) std::memcpy(out + first[l] + j, &mean[l], sizeof mean[l]);
    }
    for (; j < len; ++j) {
        Quad in, gone;
        for (int l = 0; l < kLanes; ++l) {
            in[l] = y[first[l] + j + h];
            gone[l] = y[first[l] + j - h - 1];
        }
        sum.exchange(in, gone);
        const Quad v = f * sum.value();
        for (int l = 0; l < kLanes; ++l) out[first[l] + j] = static_cast<float>(v[l]);
    }
    CarriedSum<double> last{sum.s[kLanes - 1], sum.lost[kLanes - 1]};
    for (int k = first[kLanes - 1] + len; k <= n - h - 1; ++k) {
        last.exchange(y[k + h], y[k - h - 1]);
        out[k] = static_cast<float>(f * last.value());
    }
    bool finite = std::isfinite(last.s);
    for (int l = 0; l < kLanes - 1; ++l) finite = finite && std::isfinite(sum.s[l]);
    return finite;
}

// The AVX2 build.
[[gnu::target("avx2")]] bool lanemeanswide(const float* y, int n, int h, double f, float* out) {
    return lanemeansin(y, n, h, f, out);
}

}  // namespace

bool lanemeans(const float* y, int n, int h, double f, float* out) {
    return cpupath() == Cpu::avx2 ? lanemeanswide(y, n, h, f, out) : lanemeansin(y, n, h, f, out);
}

namespace {

// Running mean (or median) of the window of 2 h + 1 samples around each
// sample; the first and last h outputs repeat their nearest full window.
//
// The running sum is carried in double precision over the finite samples
// only, with its losses carried beside it (CarriedSum): a spike that leaves
// the window, or a long series far from 0, leaves no trace of rounding in
// the windows after it. A window that holds a sample that is not finite
// gives the plain sum of its samples (NaN or an infinity, as the samples
// make it).
void smooth(const float* y, int n, int h, bool mean, float* out) {
    const int w = 2 * h + 1;
    if (mean) {
        const double f = static_cast<float>(1.0 / w);
        if (n - 2 * h >= kLanes && lanemeans(y, n, h, f, out)) {
            for (int k = 0; k < h; ++k) out[k] = out[h];
            for (int k = n - h; k < n; ++k) out[k] = out[n - h - 1];
            return;
        }
        CarriedSum<double> sum;
        int bad = 0;  // samples of the window that are not finite
        for (int k = 0; k < w; ++k) {
            if (finite(y[k])) sum.add(y[k]);
            else ++bad;
        }
        auto put = [&](int k) {
            double v = sum.value();
            if (bad != 0) {
                v = 0.0;
                for (int j = k - h; j <= k + h; ++j) v += y[j];
            }
            out[k] = static_cast<float>(f * v);
        };
        put(h);
        for (int k = h + 1; k <= n - h - 1; ++k) {
            float in = y[k + h], gone = y[k - h - 1];
            if (!finite(in)) {
                ++bad;
                in = 0.0f;
            }
            if (!finite(gone)) {
                --bad;
                gone = 0.0f;
            }
            sum.exchange(in, gone);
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
                const float f = static_cast<float>(static_cast<double>(PI_SINGLE) / (2.0 * nt));
                w[i] = static_cast<float>(std::sin(static_cast<double>(static_cast<float>(i) * f)));
            } else {
                const float f = PI_SINGLE / static_cast<float>(nt);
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
    // A sample less the mean must stay within the float range; a file of
    // which one would not is refused before any file changes. Only a mean
    // of at least half a unit of the largest float's last place (2^103) can
    // carry a finite float beyond it.
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        const int nlen = Nlndta[n];
        const double mean = nlen > 0 ? sums[static_cast<size_t>(n - 1)] / nlen : 0.0;
        if (!(std::fabs(mean) >= 0x1p103)) continue;
        const float* y = cmmem.kebmem[Ndxdta(n, 1)];
        for (int i = 0; i < nlen; ++i) {
            if (finite(static_cast<float>(y[i] - mean))) continue;
            *nerr = 2018;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            return;
        }
    }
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
        if (lkrrc("Q$", 2, REALMIN, REALMAX, &cmscm.rqq)) continue;
        if (lkrrc("R$", 2, 0.0, REALMAX, &cmscm.rqr)) continue;
        if (lkrrc("C$", 2, REALMIN, REALMAX, &cmscm.rqc)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfspec, nerr)) return;
    const double kappa = (3.141592653589793 * cmscm.rqr) / (static_cast<double>(cmscm.rqq) * cmscm.rqc);
    // The amplitude a finite one becomes must stay within the float range:
    // a file of which one would not is refused before any file changes.
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const float* first = cmmem.kebmem[ndx1];
        const float* second = *iftype == *irlim ? cmmem.kebmem[ndx2] : nullptr;
        const int nn = std::min(*npts, nlen);
        for (int j = 1; j <= nn / 2 - 1; ++j) {
            const double a = second ? std::hypot(static_cast<double>(first[j]), static_cast<double>(second[j]))
                                    : static_cast<double>(first[j]);
            const double f = *b + static_cast<double>(j) * *delta;
            if (!std::isfinite(a) || std::isfinite(static_cast<float>(a * std::exp(kappa * f)))) continue;
            *nerr = 2018;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            return;
        }
    }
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
