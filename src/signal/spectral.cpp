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
#include "runtime/cpupath.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "datafile/read_engine.h"
#include "signal/eachfile.h"
#include "signal/fft.h"
#include "signal/sam.h"

namespace keb {

namespace {

// pairsapart and pairstogether, built for the baseline and for AVX2.
[[gnu::always_inline]] inline void apartin(const float* __restrict x, double mean, int count,
                                           double* __restrict zr, double* __restrict zi) {
    for (int k = 0; k < count; ++k) {
        zr[k] = x[2 * k] - mean;
        zi[k] = x[2 * k + 1] - mean;
    }
}
[[gnu::always_inline]] inline void togetherin(const double* __restrict zr, const double* __restrict zi, int from,
                                         int to, float scale, float* __restrict y) {
    for (int k = from; k < to; ++k) {
        y[2 * k] = static_cast<float>(zr[k]) * scale;
        y[2 * k + 1] = static_cast<float>(zi[k]) * scale;
    }
}
[[gnu::target("avx2")]] void apartwide(const float* x, double mean, int count, double* zr, double* zi) {
    apartin(x, mean, count, zr, zi);
}
[[gnu::target("avx2")]] void togetherwide(const double* zr, const double* zi, int from, int to, float scale, float* y) {
    togetherin(zr, zi, from, to, scale, y);
}

}  // namespace

void pairsapart(const float* x, double mean, int count, double* zr, double* zi) {
    if (cpupath() == Cpu::avx2) apartwide(x, mean, count, zr, zi);
    else apartin(x, mean, count, zr, zi);
}

void pairstogether(const double* zr, const double* zi, int from, int to, float scale, float* y) {
    if (cpupath() == Cpu::avx2) togetherwide(zr, zi, from, to, scale, y);
    else togetherin(zr, zi, from, to, scale, y);
}

namespace {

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

// The words of a spectrum block, and the same block seen as doubles while
// the forward transform works in it: reads and writes of the two go through
// these types, which may alias each other.
typedef float __attribute__((may_alias)) Word;
// Blocks from this size on are pre-faulted before the transform writes them.
constexpr std::size_t kPrefaultBytes = std::size_t{256} << 10;
typedef double __attribute__((may_alias)) Wide;
// Four of each, at the alignment of one.
typedef float Four4 __attribute__((vector_size(16), aligned(4), may_alias));
typedef double Wide4 __attribute__((vector_size(32), aligned(8), may_alias));

// Work room of the real transforms, kept from command to command so that
// transforms of one length take no fresh pages; fresh room is advised and
// pre-faulted once. Room of more than 64 MB is given back after the command
// (trim).
Scratch<double> transformroom;
// The doubles of the room trim() keeps.
constexpr std::size_t kRoomKept = (std::size_t{64} << 20) / sizeof(double);
// The doubles left between the two halves of the room where it keeps them:
// halves of a power of two apart would put zr[k] and zi[k] in the same set
// of the nearest cache for every k, and evict each other in the passes.
constexpr std::size_t kRoomGap = 40;

// The two halves zr and zi of room for a transform of nfft values (nfft/2
// each), apart by kRoomGap when the room is kept with it; false when the
// room cannot be had.
bool roomfor(int nfft, double** zr, double** zi) {
    const std::size_t n = static_cast<std::size_t>(nfft);
    const std::size_t gap = n + kRoomGap <= kRoomKept ? kRoomGap : 0;
    double* room = transformroom.prepared(n + gap);
    if (room == nullptr) return false;
    *zr = room;
    *zi = room + n / 2 + gap;
    return true;
}

// The spectrum of nfft (a power of two) real samples: x less its mean
// (unless WMEAN) and zeros beyond npts, by the real transform, times dt.
// The blocks take X_0 .. X_(nfft-1) in single precision, X_(nfft-k) =
// conj X_k: written from the transform's work room as each value is made,
// or, for transforms longer than the room kept, rounded in place after a
// transform that works in the two blocks themselves (nfft/2 doubles fill a
// block of nfft words).
bool realspectrum(const float* x, int npts, double mean, float* re, float* im, int nfft, int sign,
                  float dt, int* nerr) {
    // Fresh pages of large blocks are taken in one go rather than faulted
    // in one by one; the blocks of short lengths, which block memory mostly
    // hands back with their pages in place, are not worth the calls.
    const std::size_t bytes = static_cast<std::size_t>(nfft) * sizeof(float);
    if (bytes >= kPrefaultBytes) {
        prefault(re, bytes);
        prefault(im, bytes);
    }
    const int half = nfft / 2;
    // Where the room is kept with its gap, the sequence goes into it and the
    // spectrum is written into the blocks as it is made; past it the
    // transform works in the blocks themselves and the spectrum is rounded
    // in place after.
    double *roomr = nullptr, *roomi = nullptr;
    const bool room = static_cast<std::size_t>(nfft) + kRoomGap <= kRoomKept && roomfor(nfft, &roomr, &roomi);
    Wide* zr = room ? roomr : reinterpret_cast<Wide*>(re);
    Wide* zi = room ? roomi : reinterpret_cast<Wide*>(im);
    // With WMEAN the mean is 0, which leaves every sample as it is.
    const int pairs = npts / 2 < half ? npts / 2 : half;
    pairsapart(x, mean, pairs, zr, zi);
    for (int k = pairs; k < half; ++k) {
        zr[k] = 2 * k < npts ? x[2 * k] - mean : 0.0;
        zi[k] = 0.0;
    }
    if (room) {
        if (!drfftfloat(roomr, roomi, nfft, sign, dt, re, im)) return fail301(nfft, nerr);
        return true;
    }
    if (!drfft(reinterpret_cast<double*>(zr), reinterpret_cast<double*>(zi), nfft, sign)) {
        return fail301(nfft, nerr);
    }
    // Word k lies in double k/2, already read when the words go up in k.
    Word* wr = reinterpret_cast<Word*>(re);
    Word* wi = reinterpret_cast<Word*>(im);
    const double top = zi[0];
    wr[0] = static_cast<float>(zr[0]) * dt;
    wi[0] = 0.0f;
    // Four at a time: words k .. k+3 lie in doubles up to (k+3)/2, which
    // are read before they are written and never read again.
    int k = 1;
    for (; k + 4 <= half; k += 4) {
        const Four4 r = __builtin_convertvector(*reinterpret_cast<const Wide4*>(zr + k), Four4) * dt;
        const Four4 i = __builtin_convertvector(*reinterpret_cast<const Wide4*>(zi + k), Four4) * dt;
        *reinterpret_cast<Four4*>(wr + k) = r;
        *reinterpret_cast<Four4*>(wi + k) = i;
    }
    for (; k < half; ++k) {
        const double r = zr[k], i = zi[k];
        wr[k] = static_cast<float>(r) * dt;
        wi[k] = static_cast<float>(i) * dt;
    }
    wr[half] = static_cast<float>(top) * dt;
    wi[half] = 0.0f;
    for (int k = 1; k < half; ++k) {
        wr[nfft - k] = wr[k];
        wi[nfft - k] = -wi[k];
    }
    return true;
}

// The real part of the inverse transform of the nfft (a power of two)
// values of (re, im), real and imaginary or (amph) amplitude and phase,
// times scale, into re: the real transform of the spectrum's Hermitian
// part, (X_k + conj X_(nfft-k)) / 2, whose sequence is that real part.
// The extrema of its first count (1 .. nfft) values are taken as they are
// written, a few thousand at a time while they are in the nearest cache.
bool realsequence(float* re, const float* im, int nfft, int sign, bool amph, float scale, int count,
                  ExtremaRun& run, int* nerr) {
    double *zr = nullptr, *zi = nullptr;
    if (!roomfor(nfft, &zr, &zi)) {
        std::printf("error allocating memory-xidft\n");
        return fail301(nfft, nerr);
    }
    const int half = nfft / 2;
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
    if (amph) {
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
        if (!dirfft(zr, zi, nfft, sign)) return fail301(nfft, nerr);
    } else if (!dirfftfloat(re, im, nfft, sign, zr, zi)) {
        return fail301(nfft, nerr);
    }
    re[0] = static_cast<float>(zr[0]) * scale;
    re[1] = static_cast<float>(zi[0]) * scale;
    int taken = 0;  // values of re taken into the extrema
    auto takeupto = [&](int upto) {
        upto = std::min(upto, count);
        if (upto <= taken) return;
        run.take(re + taken, static_cast<std::size_t>(upto - taken));
        taken = upto;
    };
    constexpr int kChunk = 2048;  // pairs of values between takes
    int k = 1;
    while (k < half) {
        const int end = std::min(half, k + kChunk);
        pairstogether(zr, zi, k, end, scale, re);
        k = end;
        takeupto(2 * end);
    }
    takeupto(count);
    return true;
}

}  // namespace

void toamph(const float* re, const float* im, int n, float* amp, float* phase) {
    if (n < 1) return;
    {
        const float r = re[0], i = im[0];
        amp[0] = static_cast<float>(std::sqrt(static_cast<double>(r) * r + static_cast<double>(i) * i));
        // A value that is not a number has no phase either.
        phase[0] = std::isnan(amp[0]) ? amp[0] : r < 0.0f ? PI_SINGLE : 0.0f;
    }
    for (int k = 1; k < n; ++k) {
        const float r = re[k], i = im[k];
        const float p = r * r + i * i;
        phase[k] = p > 0.0f ? static_cast<float>(std::atan2(static_cast<double>(i), static_cast<double>(r)))
                 : std::isnan(p) ? p
                                 : 0.0f;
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

float frequencystep(float dt, int n) {
    return static_cast<float>(1.0 / static_cast<double>(dt * static_cast<float>(n)));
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
    // Every frequency takes every sample: one that is not finite makes the
    // whole spectrum NaN.
    vffinite(1, nerr);
    if (*nerr != 0) return;
    auto step = [] { return frequencystep(*delta, pow2atleast(*npts)); };
    if (!newdeltasok(step, nerr)) return;

    eachfile([&](int n, int, int ndx1, int) {
        const int npts0 = *npts;
        const int nfft = pow2atleast(npts0);
        // The spectrum is made in new blocks; the file's own blocks go only
        // when it is complete, so a failure leaves the file as it was. The
        // real transform writes every word of them; the general one starts
        // from zeros past the samples.
        int s1 = 0, s2 = 0;
        if (!takepair(nfft, &s1, &s2, nerr, !powerof2(nfft))) return;
        float* re = ownblock(s1, nerr);
        float* im = *nerr == 0 ? ownblock(s2, nerr) : nullptr;
        if (*nerr != 0) {
            releasepair(s1, s2);
            return;
        }
        const float* x = block(ndx1);
        // The mean taken again in double: DEPMEN, in single precision, is
        // off by up to half a unit of its last place, which on a large
        // offset every sample would add to the zero frequency.
        const double mean = cmsam.lwmean || npts0 < 1 ? 0.0 : summed(x, npts0) / npts0;
        bool done;
        if (powerof2(nfft)) {
            done = realspectrum(x, npts0, mean, re, im, nfft, cmsam.ifwdsign, *delta, nerr);
        } else {
            for (int i = 0; i < npts0; ++i) re[i] = cmsam.lwmean ? x[i] : static_cast<float>(x[i] - mean);
            done = transform(re, im, nfft, cmsam.ifwdsign, "xdft", nerr);
            if (done) re[0] *= *delta;  // one sample: nfft is 1
        }
        if (!done) {
            releasepair(s1, s2);
            return;
        }
        adoptpair(n, s1, s2, nfft);

        const float dt = *delta;
        const float df = step();
        const int half = nfft / 2;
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
        *delta = df;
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
    vffinite(2, nerr);
    if (*nerr != 0) return;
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
        // The series takes back the interval SDELTA the spectrum kept.
        if (!intervalok(dflname(n), *sdelta, nerr)) return;
        // The inverse transform takes a power of two, as FFT makes.
        if (nlen != 1 && !powerof2(nlen)) {
            *nerr = 2026;
            setmsg("ERROR", *nerr);
            apimsg(nlen);
            apcmsg("in file");
            apcmsg(dflname(n));
            return;
        }
    }

    eachfile([&](int n, int, int ndx1, int ndx2) {
        float* re = ownblock(ndx1, nerr);
        if (re == nullptr) return;
        float* im = ownblock(ndx2, nerr);
        if (im == nullptr) return;
        const int nfft = *npts;
        const bool amph = *iftype == *iamph;
        const float s = static_cast<float>(1.0 / (static_cast<double>(nfft) * *sdelta));
        const int count = *nsnpts;
        ExtremaRun run;
        const bool folded = powerof2(nfft);
        if (folded) {
            if (!realsequence(re, im, nfft, cmsam.iinvsign, amph, s, count, run, nerr)) return;
        } else {
            if (!transform(re, im, nfft, cmsam.iinvsign, "xidft", nerr, amph)) return;
            for (int i = 0; i < nfft; ++i) re[i] *= s;
        }
        *iftype = *irlim;
        *delta = *sdelta;
        *scale = s;
        *iftype = *itime;
        *b = *sb;
        *npts = *nsnpts;
        Nlndta[n] = *npts;
        *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));
        // The time series has one component: the imaginary part goes.
        dropsecond(n);
        // The extrema taken as the values were written are extrma's, with
        // its warning for values beyond the single-precision range.
        if (folded) {
            run.finish(*npts, depmin, depmax, depmen);
        } else {
            extrma(re, 1, *npts, depmin, depmax, depmen);
        }
    }, nerr);
    transformroom.trim();
    if (*nerr == 0) setrng();
}

void xkeepam(int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vfspec, nerr)) return;

    eachfile([&](int n, int, int ndx1, int ndx2) {
        float* re = ownblock(ndx1, nerr);
        if (re == nullptr) return;
        float* im = ownblock(ndx2, nerr);
        if (im == nullptr) return;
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
