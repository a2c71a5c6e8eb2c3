#include "signal/decimation.h"

#include <cmath>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "signal/eachfile.h"
#include "signal/firfile.h"

namespace keb {

namespace {

constexpr int kDecMin = 2;
constexpr int kDecMax = 7;

double tap(const float* x, int n, long i) { return i >= 0 && i < n ? x[i] : 0.0; }

// The centred sum in double: in single precision its roundings, carried by
// samples far from zero, come to counts on a digitiser's offset.
double centred(const float* x, int n, long i, const float* w, int count, int symmetry) {
    double y = static_cast<double>(w[0]) * tap(x, n, i);
    const double s = symmetry;
    for (int k = 1; k < count; ++k) y += static_cast<double>(w[k]) * (tap(x, n, i + k) + s * tap(x, n, i - k));
    return y;
}

}  // namespace

void decim(const float* x, int n, const float* w, int count, int symmetry, int factor, float* y,
           int* nout) {
    *nout = n >= 1 ? (n - 1) / factor + 1 : 0;
    // The filter's gain at zero frequency is made exactly one: the taps of
    // a coefficient file, rounded to a few digits, sum to one only within
    // their roundings, which moves a large offset by counts.
    double gain = w[0];
    for (int k = 1; k < count; ++k) gain += 2.0 * symmetry * static_cast<double>(w[k]);
    if (symmetry <= 0 || gain == 0.0) gain = 1.0;
    for (int j = 0; j < *nout; ++j)
        y[j] = static_cast<float>(centred(x, n, static_cast<long>(j) * factor, w, count, symmetry) / gain);
}

void edecim(const float* x, int n, int factor, float* y, int* nout, const float* w, int count,
            int symmetry) {
    *nout = n / factor;
    for (int j = 0; j < *nout; ++j)
        y[j] = static_cast<float>(centred(x, n, static_cast<long>(j) * factor, w, count, symmetry));
}

void xdecimate(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        // A refused factor leaves the setting as it was.
        int factor = cmscm.ndecim;
        char text[9];
        int isnum = 0;
        float value = 0.0f;
        if (lctok(text, sizeof text, &isnum, &value) && isnum) {
            // A factor is a whole number: 2.5 is not read as 2.
            if (value != std::trunc(value)) {
                cfmt("NEED A INTEGER VARIABLE:$", 25);
                cresp();
                continue;
            }
            if (lcirc(kDecMin, kDecMax, &factor)) cmscm.ndecim = factor;
            continue;
        }
        if (lklog("FILTER$", 7, &cmscm.ldecimfilt)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;

    const int factor = cmscm.ndecim;
    auto decimated = [factor] { return *delta * static_cast<float>(factor); };
    if (!newdeltasok(decimated, nerr)) return;
    // The anti-aliasing filter sums the samples around each one kept; without
    // it a sample is kept or dropped as it is.
    if (cmscm.ldecimfilt) {
        vffinite(1, nerr);
        if (*nerr != 0) return;
    }
    if (cmscm.ldecimfilt) {
        char name[129];
        const std::string path = auxpath("fir/dec" + std::to_string(factor));
        if (path.size() > 128) {
            *nerr = 916;
            setmsg("ERROR", *nerr);
            apcmsg(path);
            return;
        }
        fstrncpy(name, 128, path.c_str(), static_cast<int>(path.size()));
        rfir(name, sizeof name, MFIR, cmfir.cfir, &cmfir.nfir, &cmfir.desdt, kmfir.kidfir,
             sizeof kmfir.kidfir, nerr);
        if (*nerr != 0) return;
    }

    eachfile([&](int n, int, int ndx1, int) {
        const int npts0 = *npts;
        const int m = (npts0 - 1) / factor + 1;
        int slot = 0;
        float* y = allamb(&cmmem, m, &slot, nerr);
        if (*nerr != 0) return;
        const float* x = cmmem.kebmem[ndx1];
        if (cmscm.ldecimfilt) {
            int m2 = 0;
            decim(x, npts0, cmfir.cfir, cmfir.nfir, 1, factor, y, &m2);
        } else {
            for (int j = 0; j < m; ++j) y[j] = x[static_cast<long>(j) * factor];
        }
        int rerr = 0;
        relamb(&cmmem, Ndxdta(n, 1), &rerr);
        Ndxdta(n, 1) = slot;
        Nlndta[n] = m;
        *npts = m;
        *delta = decimated();
        *e = static_cast<float>(sampletime(*b, m - 1, *delta));
        extrma(y, 1, m, depmin, depmax, depmen);
    }, nerr, InPlace::reads);
    if (*nerr == 0) setrng();
}

}  // namespace keb
