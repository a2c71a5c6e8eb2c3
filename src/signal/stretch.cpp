#include "signal/stretch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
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
#include "signal/correction.h"
#include "signal/eachfile.h"
#include "signal/scm.h"

namespace keb {

namespace {

constexpr int kFilterLength = 201;  // m of the STRETCH filter: 100 taps each side
constexpr int kStretchMin = 2;
constexpr int kStretchMax = 7;

}  // namespace

void lpdesign(int n, int m, float* g, int* nc) {
    *nc = m / 2;
    g[0] = 1.0f;
    const float p = 3.14159265f;
    for (int k = 1; k <= *nc; ++k) {
        const float x = (p / static_cast<float>(n)) * static_cast<float>(k);
        const float arg = (p * static_cast<float>(k)) / static_cast<float>(*nc);
        g[k] = static_cast<float>((std::sin(static_cast<double>(x)) / x) *
                                  (0.54 + 0.46 * std::cos(static_cast<double>(arg))));
    }
}

void inter(const float* x, int n, int k, const float* g, int m, float* y, int* ny) {
    const long total = static_cast<long>(n - 1) * k + 1;
    *ny = static_cast<int>(total);
    std::fill(y, y + total, 0.0f);
    for (int i = 0; i < n; ++i) y[static_cast<long>(i) * k] = x[i];
    if (k < 2) return;
    // The weights of each phase r (the outputs r after an input): the taps
    // at the inputs within m of such an output, divided by their sum, so that
    // every phase passes a constant unchanged. The windowed sinc's taps of
    // one phase sum to one only within a part in a thousand or so, which
    // on a large offset would set every new sample counts away from its
    // neighbours. Weight d + m of phase r is the tap at distance |d|.
    const int width = 2 * m + 1;
    std::vector<double> weights(static_cast<size_t>(k) * width, 0.0);
    for (int r = 1; r < k; ++r) {
        double* w = weights.data() + static_cast<long>(r) * width;
        double sum = 0.0;
        for (int d = -m; d <= m; ++d) {
            if (((r + d) % k + k) % k != 0) continue;
            w[d + m] = g[std::abs(d)];
            sum += w[d + m];
        }
        for (int d = 0; d < width; ++d) w[d] /= sum;
    }
    // 0-based: inputs sit at the positions divisible by k. The sums are
    // formed in double and each output rounded once.
    for (long j = 1; j < total; ++j) {
        if (j % k == 0) continue;
        const double* w = weights.data() + (j % k) * width + m;
        const long from = std::max(j - m, 0L);
        const long lo = (from + k - 1) / k * k;
        const long hi = std::min(j + m, total - 1);
        double s = 0.0;
        for (long q = lo; q <= hi; q += k) s += static_cast<double>(y[q]) * w[q - j];
        y[j] = static_cast<float>(s);
    }
}

void xstretch(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        char text[9];
        int isnum = 0;
        float value = 0.0f;
        if (lctok(text, sizeof text, &isnum, &value) && isnum) {
            // A refused factor leaves the setting as it was.
            int factor = cmscm.nstretch;
            if (lcirc(kStretchMin, kStretchMax, &factor)) cmscm.nstretch = factor;
            continue;
        }
        if (lklog("FILTER$", 7, &cmscm.lstretchfilt)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;

    const int k = cmscm.nstretch;
    auto stretched = [k] { return *delta / static_cast<float>(k); };
    if (!newdeltasok(stretched, nerr)) return;
    // The interpolating filter sums the samples around each new one;
    // without it every sample is kept as it is between the zeros put in.
    if (cmscm.lstretchfilt) {
        vffinite(1, nerr);
        if (*nerr != 0) return;
    }
    float g[kFilterLength / 2 + 1];
    int nc = 0;
    if (cmscm.lstretchfilt) lpdesign(k, kFilterLength, g, &nc);

    eachfile([&](int n, int nlen, int ndx1, int) {
        const long long total = static_cast<long long>(nlen - 1) * k + 1;
        if (total > INT_MAX) {
            *nerr = 301;
            setmsg("ERROR", *nerr);
            apcmsg(std::to_string(total));
            return;
        }
        const int nout = static_cast<int>(total);
        int slot = 0;
        float* y = allamb(&cmmem, nout, &slot, nerr);
        if (*nerr != 0) return;
        const float* x = cmmem.kebmem[ndx1];
        if (cmscm.lstretchfilt) {
            int ny = 0;
            inter(x, nlen, k, g, nc, y, &ny);
        } else {
            std::fill(y, y + nout, 0.0f);
            for (int i = 0; i < nlen; ++i) y[static_cast<long>(i) * k] = x[i];
        }
        int rerr = 0;
        relamb(&cmmem, ndx1, &rerr);
        Ndxdta(n, 1) = slot;
        Nlndta[n] = nout;
        *npts = nout;
        *delta = stretched();
        *e = static_cast<float>(sampletime(*b, nout - 1, *delta));
        extrma(y, 1, nout, depmin, depmax, depmen);
    }, nerr, InPlace::reads);
    if (*nerr == 0) setrng();
}

}  // namespace keb
