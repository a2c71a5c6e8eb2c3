#include "signal/timefilters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "signal/decimation.h"
#include "signal/eachfile.h"
#include "signal/fft.h"
#include "signal/fir_transformers.h"
#include "signal/firfile.h"
#include "signal/instrument_filters.h"
#include "signal/sam.h"

namespace keb {

namespace {

constexpr int kMaxFft = 16777216;
constexpr int kHilbertMin = 201;

// Error 1613 when a file in memory has fewer samples than the transformer.
bool longenough(int* nerr) {
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return false;
        if (*npts < kHilbertMin) {
            *nerr = 1613;
            setmsg("ERROR", *nerr);
            apimsg(kHilbertMin);
            return false;
        }
    }
    return true;
}

// Error 2016 when a file in memory holds a sample that is not a finite
// number. HILBERT's and ENVELOPE's transformer has 201 taps, and the
// transform it runs in spreads one such sample further; BENIOFF and
// KHRONHITE are recursive and carry it to every later sample.
bool finitesamples(int* nerr) {
    vffinite(1, nerr);
    return *nerr == 0;
}

int pow2atleast(long n) {
    long p = 1;
    while (p < n) p *= 2;
    return static_cast<int>(p);
}

}  // namespace

void xfir(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        // The method words only when typed whole: a coefficient file whose
        // name begins with R or F (r1.coef, f2.fir) is a file name.
        if (lckeyExact("R$", 2)) {
            cmsam.lfirdirect = 1;
            continue;
        }
        if (lckeyExact("F$", 2)) {
            cmsam.lfirdirect = 0;
            continue;
        }
        int nchar = 0;
        lcname(128, kmsam.kfirfile, sizeof kmsam.kfirfile, &nchar);
    }
    if (*nerr != 0) return;

    rfir(kmsam.kfirfile, sizeof kmsam.kfirfile, MFIR, cmfir.cfir, &cmfir.nfir, &cmfir.desdt,
         kmfir.kidfir, sizeof kmfir.kidfir, nerr);
    if (*nerr != 0) return;
    const int count = cmfir.nfir;
    const int pad = 4 * (count / 2) + 1;
    const float sym = std::strncmp(kmfir.kidfir, "FIR-FILT", 8) == 0 ? 1.0f : -1.0f;

    if (cmdfm.ndfl == 0) return;  // nothing to filter
    vfeven(nerr);
    if (*nerr != 0) return;
    // Every output sample sums as many input samples as the filter has
    // taps (the transform path takes them all).
    vffinite(1, nerr);
    if (*nerr != 0) return;
    int nmax = 0;
    vfmax(&nmax, nerr);
    if (*nerr != 0) return;

    bool direct = cmsam.lfirdirect != 0;
    int work = 0;
    const long nfftmax = pow2atleast(static_cast<long>(nmax) + pad);
    // The transform path works in double: the half spectra of the data and
    // of the filter, nfftmax / 2 complex values each.
    // One room, advised for huge pages and faulted in at once.
    Scratch<double> room;
    double *dr = nullptr, *di = nullptr, *fr = nullptr, *fi = nullptr;
    if (!direct) {
        const auto half = static_cast<size_t>(nfftmax / 2);
        double* all = nfftmax <= kMaxFft ? room.prepared(4 * half) : nullptr;
        if (all != nullptr) {
            dr = all;
            di = all + half;
            fr = all + 2 * half;
            fi = all + 3 * half;
        } else {
            clrmsg();
            setmsg("WARNING", 1602);
            outmsg();
            clrmsg();
            direct = true;
        }
    }
    if (direct) {
        int aerr = 0;
        allamb(&cmmem, nmax, &work, &aerr);
        if (aerr != 0) {
            *nerr = 1603;
            setmsg("ERROR", *nerr);
            return;
        }
    }

    int lastnf = 0;
    eachfile([&](int, int, int ndx1, int) {
        float* x = ownblock(ndx1, nerr);
        if (x == nullptr) return;
        const int np = *npts;
        if (direct) {
            // The filter's taps at +k are cfir[k], at -k sym * cfir[k]: the
            // convolution sum of output i takes x[i-k] with the first and
            // x[i+k] with the second, as the transform path does.
            float* y = ownblock(work, nerr);
            if (y == nullptr) return;
            int m = 0;
            edecim(x, np, 1, y, &m, cmfir.cfir, count, static_cast<int>(sym));
            for (int i = 0; i < np; ++i) x[i] = sym * y[i];
        } else {
            // The filter's taps at +k are cfir[k], at -k sym * cfir[k] (at
            // nf - k): the product of the real transforms is the circular
            // convolution, which the padding keeps from wrapping onto the
            // samples.
            const int nf = pow2atleast(static_cast<long>(np) + pad);
            const int m = nf / 2;
            auto at = [](double* r, double* i, int j) -> double& { return j % 2 == 0 ? r[j / 2] : i[j / 2]; };
            bool ok = true;
            if (nf != lastnf) {
                std::fill(fr, fr + m, 0.0);
                std::fill(fi, fi + m, 0.0);
                at(fr, fi, 0) = cmfir.cfir[0];
                for (int j = 1; j < count; ++j) {
                    at(fr, fi, j) = cmfir.cfir[j];
                    at(fr, fi, nf - j) = static_cast<double>(sym) * cmfir.cfir[j];
                }
                ok = drfft(fr, fi, nf, cmsam.ifwdsign);
                lastnf = nf;
            }
            std::fill(dr, dr + m, 0.0);
            std::fill(di, di + m, 0.0);
            for (int i = 0; i < np; ++i) at(dr, di, i) = x[i];
            ok = ok && drfft(dr, di, nf, cmsam.ifwdsign);
            if (ok) {
                // X_0 and X_(nf/2) are real, held in the first real and
                // imaginary places.
                dr[0] *= fr[0];
                di[0] *= fi[0];
                for (int j = 1; j < m; ++j) {
                    const double a = dr[j], b = di[j], c = fr[j], d = fi[j];
                    dr[j] = a * c - b * d;
                    di[j] = a * d + b * c;
                }
            }
            ok = ok && dirfft(dr, di, nf, cmsam.iinvsign);
            if (!ok) {
                *nerr = 301;
                setmsg("ERROR", *nerr);
                apimsg(4 * nf);
                return;
            }
            const double scale = 1.0 / nf;
            for (int i = 0; i < np; ++i) x[i] = static_cast<float>(at(dr, di, i) * scale);
        }
        extrma(x, 1, *npts, depmin, depmax, depmen);
    }, nerr);
    int rerr = 0;
    relamb(&cmmem, work, &rerr);
    setrng();
}

void xhilbert(int* nerr) {
    if (!nooptions(nerr) || !filesready(vfeven, nerr) || !longenough(nerr) || !finitesamples(nerr)) return;
    int work = 0;
    float* workwords = allamb(&cmmem, FIRTRNWORK, &work, nerr);
    if (*nerr != 0) return;
    eachfile([&](int, int, int ndx1, int) {
        float* x = ownblock(ndx1, nerr);
        if (x == nullptr) return;
        firtrn("HILBERT", x, *npts, workwords, x);
        extrma(x, 1, *npts, depmin, depmax, depmen);
    }, nerr);
    int rerr = 0;
    relamb(&cmmem, work, &rerr);
    setrng();
}

void xenvelope(int* nerr) {
    if (!nooptions(nerr) || !filesready(vfeven, nerr) || !longenough(nerr) || !finitesamples(nerr)) return;
    int nmax = 0;
    vfmax(&nmax, nerr);
    if (*nerr != 0) return;
    int work = 0, hil = 0;
    float* workwords = allamb(&cmmem, FIRTRNWORK, &work, nerr);
    if (*nerr != 0) return;
    float* h = allamb(&cmmem, nmax, &hil, nerr);
    if (*nerr != 0) {
        int rerr = 0;
        relamb(&cmmem, work, &rerr);
        return;
    }
    eachfile([&](int, int, int ndx1, int) {
        float* x = ownblock(ndx1, nerr);
        if (x == nullptr) return;
        firtrn("HILBERT", x, *npts, workwords, h);
        for (int i = 0; i < *npts; ++i)
            x[i] = static_cast<float>(std::sqrt(static_cast<double>(x[i]) * x[i] + static_cast<double>(h[i]) * h[i]));
        extrma(x, 1, *npts, depmin, depmax, depmen);
    }, nerr);
    int rerr = 0;
    relamb(&cmmem, work, &rerr);
    relamb(&cmmem, hil, &rerr);
    setrng();
}

void xbenioff(int* nerr) {
    if (!nooptions(nerr) || !filesready(vfeven, nerr) || !finitesamples(nerr)) return;
    eachfile([&](int, int, int ndx1, int) {
        float* x = ownblock(ndx1, nerr);
        if (x == nullptr) return;
        float dt = *delta;
        filtb(0, &dt);
        for (int i = 0; i < *npts; ++i) x[i] = static_cast<float>(filtb(1, &x[i]));
        extrma(x, 1, *npts, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

void xkhronhite(int* nerr) {
    *nerr = 0;
    // The cutoff typed goes in place once it is accepted.
    float cutoff = cmsam.fckhron;
    while (lcmore(nerr)) {
        float value = 0.0f;
        if (lcreal(&value)) {
            cutoff = value;
            continue;
        }
        illegaloption();
    }
    if (*nerr != 0 || !filesready(vfeven, nerr) || !finitesamples(nerr)) return;
    // The cutoff, as LOWPASS's corner, above 0 and at most every file's
    // Nyquist frequency: checked for every file before any changes.
    if (!(cutoff > 0.0f)) {
        *nerr = 1612;
        setmsg("ERROR", *nerr);
        apcmsg("the corner frequency is not above 0");
        return;
    }
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const float nyquist = static_cast<float>(0.5 / *delta);
        if (cutoff > nyquist) {
            *nerr = 1611;
            setmsg("ERROR", *nerr);
            apfmsg(cutoff);
            apfmsg(nyquist);
            return;
        }
        // A cutoff so low against the sampling interval that its step per
        // sample vanishes beside 1 in double precision filters every
        // sample to nearly 0: refused as LOWPASS refuses such a corner.
        const double w = std::tan(3.141592653589793 * static_cast<double>(cutoff) * static_cast<double>(*delta));
        if (1.0 + w * w == 1.0) {
            char text[96];
            std::snprintf(text, sizeof text, "the corner frequency %g is too low for DELTA %g of",
                          static_cast<double>(cutoff), static_cast<double>(*delta));
            *nerr = 1612;
            setmsg("ERROR", *nerr);
            apcmsg(text);
            apcmsg(dflname(n));
            return;
        }
    }
    cmsam.fckhron = cutoff;
    eachfile([&](int, int, int ndx1, int) {
        float* x = ownblock(ndx1, nerr);
        if (x == nullptr) return;
        filtk(0, cmsam.fckhron, *delta);
        for (int i = 0; i < *npts; ++i) x[i] = static_cast<float>(filtk(1, cmsam.fckhron, x[i]));
        extrma(x, 1, *npts, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

}  // namespace keb
