#include "signal/spectral.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "signal/eachfile.h"
#include "signal/fft.h"
#include "signal/sam.h"

namespace keb {

namespace {

constexpr float kPi = 3.14159265f;

// Drops file n's second component.
void dropsecond(int n) {
    int e = 0;
    if (Ndxdta(n, 2) > 0) relamb(&cmmem, Ndxdta(n, 2), &e);
    Ndxdta(n, 2) = 0;
    Ncomp[n] = 1;
}

// Error 301 for the room of a transform of n complex values; false.
bool fail301(int n, int* nerr) {
    *nerr = 301;
    setmsg("ERROR", *nerr);
    apimsg(2 * n);
    return false;
}

// Transforms the two float components with the double-precision FFT; with
// amph the components are amplitude and phase, turned into real and
// imaginary parts first. On failure the components are as they were.
bool transform(float* re, float* im, int n, int sign, const char* what, int* nerr, bool amph = false) {
    std::vector<double> dr, di;
    try {
        dr.assign(re, re + n);
        di.assign(im, im + n);
        if (amph) {
            for (int i = 0; i < n; ++i) {
                float r = 0.0f, m = 0.0f;
                torlim(&re[i], &im[i], 1, &r, &m);
                dr[i] = r;
                di[i] = m;
            }
        }
    } catch (const std::bad_alloc&) {
        std::printf("error allocating memory-%s\n", what);
        return fail301(n, nerr);
    }
    if (!dcpft(dr.data(), di.data(), n, 1, sign)) {
        return fail301(n, nerr);
    }
    for (int i = 0; i < n; ++i) {
        re[i] = static_cast<float>(dr[i]);
        im[i] = static_cast<float>(di[i]);
    }
    return true;
}

int pow2atleast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

bool powerof2(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// Room of n doubles for the real transforms, left unset since every value
// is written before it is read; null, with error 301 set, when memory ran
// out.
double* realroom(std::unique_ptr<double[]>& z, int n, const char* what, int* nerr) {
    z.reset(new (std::nothrow) double[static_cast<std::size_t>(n)]);
    if (z == nullptr) {
        std::printf("error allocating memory-%s\n", what);
        fail301(n, nerr);
        return nullptr;
    }
    advisehuge(z.get(), static_cast<std::size_t>(n) * sizeof(double));
    return z.get();
}

// The spectrum of nfft (a power of two) real samples: x less its mean
// (unless WMEAN) and zeros beyond npts, by the real transform. Fills
// (re, im) with X_0 .. X_(nfft/2); the rest is left to the caller.
bool realspectrum(const float* x, int npts, float mean, float* re, float* im, int nfft, int sign,
                  int* nerr) {
    std::unique_ptr<double[]> z;
    double* zr = realroom(z, nfft, "xdft", nerr);
    if (zr == nullptr) return false;
    const int half = nfft / 2;
    double* zi = zr + half;
    auto sample = [&](int i) -> double {
        if (i >= npts) return 0.0;
        return cmsam.lwmean ? x[i] : x[i] - mean;
    };
    for (int k = 0; k < half; ++k) {
        zr[k] = sample(2 * k);
        zi[k] = sample(2 * k + 1);
    }
    if (!drfft(zr, zi, nfft, sign)) {
        return fail301(nfft, nerr);
    }
    re[0] = static_cast<float>(zr[0]);
    im[0] = 0.0f;
    re[half] = static_cast<float>(zi[0]);
    im[half] = 0.0f;
    for (int k = 1; k < half; ++k) {
        re[k] = static_cast<float>(zr[k]);
        im[k] = static_cast<float>(zi[k]);
    }
    return true;
}

// The real part of the inverse transform of the nfft (a power of two)
// values of (re, im), real and imaginary or (amph) amplitude and phase,
// into re: the real transform of the spectrum's Hermitian part,
// (X_k + conj X_(nfft-k)) / 2, whose sequence is that real part.
bool realsequence(float* re, const float* im, int nfft, int sign, bool amph, int* nerr) {
    std::unique_ptr<double[]> z;
    double* zr = realroom(z, nfft, "xidft", nerr);
    if (zr == nullptr) return false;
    const int half = nfft / 2;
    double* zi = zr + half;
    auto value = [&](int k, double& xr, double& xi) {
        if (amph) {
            float r = 0.0f, m = 0.0f;
            torlim(&re[k], &im[k], 1, &r, &m);
            xr = r;
            xi = m;
        } else {
            xr = re[k];
            xi = im[k];
        }
    };
    double xr, xi, yr, yi;
    value(0, xr, xi);
    zr[0] = xr;
    value(half, yr, yi);
    zi[0] = yr;
    for (int k = 1; k < half; ++k) {
        value(k, xr, xi);
        value(nfft - k, yr, yi);
        zr[k] = 0.5 * (xr + yr);
        zi[k] = 0.5 * (xi - yi);
    }
    if (!dirfft(zr, zi, nfft, sign)) {
        return fail301(nfft, nerr);
    }
    for (int k = 0; k < half; ++k) {
        re[2 * k] = static_cast<float>(zr[k]);
        re[2 * k + 1] = static_cast<float>(zi[k]);
    }
    return true;
}

}  // namespace

void toamph(const float* re, const float* im, int n, float* amp, float* phase) {
    if (n < 1) return;
    {
        const float r = re[0], i = im[0];
        amp[0] = static_cast<float>(std::sqrt(static_cast<double>(r) * r + static_cast<double>(i) * i));
        phase[0] = r < 0.0f ? kPi : 0.0f;
    }
    for (int k = 1; k < n; ++k) {
        const float r = re[k], i = im[k];
        const float p = r * r + i * i;
        phase[k] = p > 0.0f ? static_cast<float>(std::atan2(static_cast<double>(i), static_cast<double>(r))) : 0.0f;
        amp[k] = std::sqrt(p);
    }
}

void torlim(const float* amp, const float* phase, int n, float* re, float* im) {
    for (int k = 0; k < n; ++k) {
        const double a = amp[k], p = phase[k];
        re[k] = static_cast<float>(a * std::cos(p));
        im[k] = static_cast<float>(a * std::sin(p));
    }
}

void xdft(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("WMEAN$", 6)) {
            cmsam.lwmean = 1;
            continue;
        }
        if (lckey("WOMEAN$", 7)) {
            cmsam.lwmean = 0;
            continue;
        }
        if (lckey("RLIM$", 5)) {
            cmsam.lrlim = 1;
            continue;
        }
        if (lckey("AMPH$", 5)) {
            cmsam.lrlim = 0;
            continue;
        }
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;

    eachfile([&](int n, int, int ndx1, int) {
        const int npts0 = *npts;
        const int nfft = pow2atleast(npts0);
        // The spectrum is made in new blocks; the file's own blocks go only
        // when it is complete, so a failure leaves the file as it was.
        int s1 = 0, s2 = 0;
        allamb(&cmmem, nfft, &s1, nerr);
        if (*nerr == 0) allamb(&cmmem, nfft, &s2, nerr);
        if (*nerr != 0) {
            int rerr = 0;
            relamb(&cmmem, s1, &rerr);
            return;
        }
        float* re = block(s1);
        float* im = block(s2);
        const float* x = block(ndx1);
        bool done;
        if (powerof2(nfft)) {
            done = realspectrum(x, npts0, *depmen, re, im, nfft, cmsam.ifwdsign, nerr);
        } else {
            for (int i = 0; i < npts0; ++i) re[i] = cmsam.lwmean ? x[i] : x[i] - *depmen;
            done = transform(re, im, nfft, cmsam.ifwdsign, "xdft", nerr);
        }
        if (!done) {
            int rerr = 0;
            relamb(&cmmem, s1, &rerr);
            relamb(&cmmem, s2, &rerr);
            return;
        }
        int rerr = 0;
        relamb(&cmmem, Ndxdta(n, 1), &rerr);
        if (Ndxdta(n, 2) > 0) relamb(&cmmem, Ndxdta(n, 2), &rerr);
        Ndxdta(n, 1) = s1;
        Ndxdta(n, 2) = s2;
        Ncomp[n] = 2;
        Nlndta[n] = nfft;

        const float dt = *delta;
        const int half = nfft / 2;
        re[0] *= dt;
        if (half > 0) re[half] *= dt;
        for (int k = 1; k < half; ++k) {
            re[k] *= dt;
            im[k] *= dt;
            re[nfft - k] = re[k];
            im[nfft - k] = -im[k];
        }
        setmsg("OUTPUT", 1607);
        apfmsg(re[0]);
        outmsg();
        clrmsg();

        *nsnpts = npts0;
        *npts = nfft;
        *iftype = *irlim;
        *sb = *b;
        *sdelta = dt;
        *b = 0.0f;
        *delta = static_cast<float>(1.0 / static_cast<double>(dt * static_cast<float>(nfft)));
        *e = *b + static_cast<float>(half) * *delta;
        if (!cmsam.lrlim) {
            toamph(re, im, nfft, re, im);
            *iftype = *iamph;
        }
    }, nerr, InPlace::reads);
}

void xidft(int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vfspec, nerr)) return;
    // The time series takes NSNPTS of the spectrum's samples: a header that
    // asks for more than the file holds is refused before any file changes.
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (*npts != nlen || *nsnpts < 1 || *nsnpts > nlen) {
            *nerr = 1320;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            return;
        }
    }

    eachfile([&](int n, int, int ndx1, int ndx2) {
        float* re = block(ndx1);
        float* im = block(ndx2);
        const int nfft = *npts;
        const bool amph = *iftype == *iamph;
        if (powerof2(nfft) ? !realsequence(re, im, nfft, cmsam.iinvsign, amph, nerr)
                           : !transform(re, im, nfft, cmsam.iinvsign, "xidft", nerr, amph))
            return;
        *iftype = *irlim;
        *delta = *sdelta;
        *scale = static_cast<float>(1.0 / (static_cast<double>(nfft) * *delta));
        for (int i = 0; i < nfft; ++i) re[i] *= *scale;
        *iftype = *itime;
        *b = *sb;
        *npts = *nsnpts;
        Nlndta[n] = *npts;
        *e = *b + static_cast<float>(*npts - 1) * *delta;
        // The time series has one component: the imaginary part goes.
        dropsecond(n);
        extrma(re, 1, *npts, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

void xkeepam(int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vfspec, nerr)) return;

    eachfile([&](int n, int, int ndx1, int ndx2) {
        float* re = block(ndx1);
        float* im = block(ndx2);
        if (*iftype == *irlim) toamph(re, im, *npts, re, im);
        const int half = *npts / 2;
        dropsecond(n);
        *npts = half + 1;
        Nlndta[n] = *npts;
        *b = 0.0f;
        *e = static_cast<float>(half) * *delta;
        *iftype = *ixy;
        extrma(re, 1, *npts, depmin, depmax, depmen);
    }, nerr);
}

}  // namespace keb
