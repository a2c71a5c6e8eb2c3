#include "signal/correlation.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "runtime/blockmem.h"
#include "runtime/numeric.h"
#include "signal/fft.h"
#include "signal/liberr.h"

namespace keb {

namespace {

// Overlap of nwin windows of wlen samples spread over n samples.
int overlap(int n, int nwin, int wlen) {
    const long total = static_cast<long>(nwin) * wlen;
    if (total <= n) return 0;
    int ov = static_cast<int>((total - n) / (nwin - 1));
    if (total - static_cast<long>(ov) * (nwin - 1) > n) ++ov;
    return ov;
}

int fftlength(int wlen) {
    int nfft = 8;
    while (nfft < 2 * wlen - 1) nfft *= 2;
    return nfft;
}

// Sum of squares, kept in double: rounded after every term, a long window
// of large values runs away.
double sumsq(const float* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i];
    return s;
}


}  // namespace

void window(const float* x, int n, const char* type, int start, int wlen, float* y, char* err,
            int errsize) {
    seterrtext(err, errsize, " ");
    if (start < 1 || start > n) {
        seterrtext(err, errsize, " WINDOW - First index out of bounds ");
        return;
    }
    const long last = static_cast<long>(start) + wlen - 1;
    if (last < 1 || last > n) {
        seterrtext(err, errsize, " WINDOW - Window length out of bounds ");
        return;
    }
    if (wlen < 1) {
        seterrtext(err, errsize, " WINDOW - Illegal window length ");
        return;
    }
    const char c = type[0];
    if (c != 'R' && c != 'H' && c != 'C' && c != 'T') {
        seterrtext(err, errsize, " WINDOW -  Undefined window type ");
        return;
    }
    const int s0 = start - 1;  // 0-based first sample of the stretch
    auto put = [&](int u, double w) {
        const float wf = static_cast<float>(w);
        y[s0 + u] = static_cast<float>(static_cast<double>(x[s0 + u]) * wf);
    };
    if (c == 'R') {
        for (int u = 0; u < wlen; ++u) y[s0 + u] = x[s0 + u];
    } else if (c == 'H' || c == 'T') {
        if (wlen == 1) {
            y[s0] = x[s0];
        } else if (c == 'H') {
            const bool hamming = std::strncmp(type, "HAM", 3) == 0;
            const float f0 = hamming ? 0.54f : 0.5f;
            const float f1 = hamming ? 0.46f : 0.5f;
            const float g = static_cast<float>(2.0 * PI_SINGLE / (wlen - 1));
            for (int u = 0; u < wlen; ++u)
                put(u, f0 + f1 * std::cos(static_cast<double>(g) * u - PI_SINGLE));
        } else {
            const float centre = static_cast<float>((wlen - 1) / 2.0);
            for (int u = 0; u < wlen; ++u) put(u, 1.0 - std::fabs(u - centre) / centre);
        }
    } else {  // cosine taper
        const int m = static_cast<int>(wlen / 10.0 + 0.5);
        for (int u = 0; u < wlen; ++u) {
            if (u < m) put(u, 0.5 * (1.0 - std::cos(static_cast<double>(PI_SINGLE) * u / m)));
            else if (u >= wlen - m)
                put(u, 0.5 * (1.0 - std::cos(static_cast<double>(PI_SINGLE) * (wlen - 1 - u) / m)));
            else y[s0 + u] = x[s0 + u];
        }
    }
    for (int j = 0; j < s0; ++j) y[j] = 0.0f;
    for (long j = last; j < n; ++j) y[j] = 0.0f;
}

namespace {

// The shape of a window of wlen samples (window() of ones) into w; false
// with the window's error text. The last shape is kept: a spectrogram asks
// for the same one for every slice.
bool windowshape(const char* type, int wlen, float* w, char* err, int errsize) {
    static std::vector<float> shape;
    static char kind[3] = {};
    const char key[3] = {type[0], type[0] != '\0' ? type[1] : '\0',
                         type[0] != '\0' && type[1] != '\0' ? type[2] : '\0'};
    if (static_cast<int>(shape.size()) == wlen && std::memcmp(kind, key, 3) == 0) {
        std::copy(shape.begin(), shape.end(), w);
        seterrtext(err, errsize, " ");
        return true;
    }
    std::fill(w, w + wlen, 1.0f);
    window(w, wlen, type, 1, wlen, w, err, errsize);
    if (liberror(err, errsize)) return false;
    shape.assign(w, w + wlen);
    std::memcpy(kind, key, 3);
    return true;
}

// The lag count of an autocorrelation of windows of wlen samples, and the
// error text when the windows do not fit the n samples (false then).
bool autcorfits(int n, int nwin, int wlen, int* nlags, char* err, int errsize) {
    *nlags = 2 * wlen - 1;
    if (nwin < 1) {
        seterrtext(err, errsize, "AUTCOR  *** Too few windows ***");
        return false;
    }
    if (wlen < 1 || wlen > n) {
        seterrtext(err, errsize, "AUTCOR *** Illegal window length ***");
        return false;
    }
    seterrtext(err, errsize, " ");
    return true;
}

}  // namespace

float rms(const float* x, int n) { return static_cast<float>(std::sqrt(sumsq(x, n))); }

void dircor(const float* x, const float* y, int n, int lag0, int nlag, double* r) {
    for (int i = 0; i < nlag; ++i) {
        double s = 0.0;
        const int lag = lag0 + i;
        for (int j = lag; j < n; ++j) s += static_cast<double>(x[j]) * y[j - lag];
        r[i] = s;
    }
}

void autcorD(const float* data, double delta, int n, int nwin, int wlen, const char* type,
             const char* stype, std::vector<double>& acf, int* nfft, int* nlags, char* err, int errsize,
             double ridge) {
    if (!autcorfits(n, nwin, wlen, nlags, err, errsize)) return;
    const int ov = overlap(n, nwin, wlen);
    *nfft = fftlength(wlen);
    const int nf = *nfft;
    const auto unf = static_cast<std::size_t>(nf);
    try {
        // The window's single-precision weights, scaled in double.
        std::vector<float> shape(static_cast<std::size_t>(wlen));
        if (!windowshape(type, wlen, shape.data(), err, errsize)) {
            apperrtext(err, errsize, " (from AUTCOR)");
            return;
        }
        const double energy = sumsq(shape.data(), wlen);
        double scale = 1.0;
        if (stype[0] == 'S') scale = std::sqrt(delta / (nwin * energy));
        else if (stype[0] == 'T') scale = std::sqrt(delta * wlen / energy);
        std::vector<double> win(shape.begin(), shape.end());
        for (double& w : win) w *= scale;

        std::vector<double> wre(unf), wim(unf), sum(unf / 2 + 1, 0.0);
        auto take = [&](int k, std::vector<double>& buf) {
            std::fill(buf.begin(), buf.end(), 0.0);
            if (k >= nwin) return;
            const float* x = data + static_cast<long>(k) * (wlen - ov);
            for (std::size_t i = 0; i < win.size(); ++i) buf[i] = x[i] * win[i];
        };
        // Two windows at a time, one the real and one the imaginary part.
        for (int k = 0; k < nwin; k += 2) {
            take(k, wre);
            take(k + 1, wim);
            if (!dcpft(wre.data(), wim.data(), nf, 1, -1)) {
                seterrtext(err, errsize, " AUTCOR - memory allocation failed ");
                return;
            }
            sum[0] += wre[0] * wre[0] + wim[0] * wim[0];
            for (int b = 1; b <= nf / 2; ++b) {
                const auto ub = static_cast<std::size_t>(b), uc = static_cast<std::size_t>(nf - b);
                const double t1 = (wre[ub] + wre[uc]) / 2.0, t2 = (wim[ub] - wim[uc]) / 2.0;
                const double t3 = (wim[ub] + wim[uc]) / 2.0, t4 = (wre[uc] - wre[ub]) / 2.0;
                sum[ub] += t1 * t1 + t2 * t2 + t3 * t3 + t4 * t4;
            }
        }
        acf.assign(unf, 0.0);
        acf[0] = sum[0];
        for (std::size_t b = 1; b <= unf / 2; ++b) acf[b] = acf[unf - b] = sum[b];
        std::fill(wim.begin(), wim.end(), 0.0);
        if (!dcpft(acf.data(), wim.data(), nf, 1, 1)) {
            seterrtext(err, errsize, " AUTCOR - memory allocation failed ");
            return;
        }
        for (double& v : acf) v /= nf;
        acf[0] *= 1.0 + ridge;
    } catch (const std::bad_alloc&) {
        seterrtext(err, errsize, " AUTCOR - memory allocation failed ");
    }
}

void crscor(const float* x, const float* y, int n, int nwin, int wlen, const char* type,
            float* ccf, int* nfft, char* err, int errsize) {
    std::unique_ptr<float[]> work;
    if (nwin >= 1 && wlen >= 1 && wlen <= n) {
        const int nf = fftlength(wlen);
        try {
            work = std::make_unique_for_overwrite<float[]>(nf);
        } catch (const std::bad_alloc&) {
            std::printf("memory allocation failed in crscor\n");
            seterrtext(err, errsize, " CRSCOR - memory allocation failed ");
            return;
        }
        advisehuge(work.get(), static_cast<std::size_t>(nf) * sizeof(float));
    }
    crscor(x, y, n, nwin, wlen, type, ccf, nfft, err, errsize, work.get());
}

void crscor(const float* x, const float* y, int n, int nwin, int wlen, const char* type,
            float* ccf, int* nfft, char* err, int errsize, float* work) {
    seterrtext(err, errsize, " ");
    if (nwin < 1) {
        seterrtext(err, errsize, " CRSCOR - too few windows ");
        return;
    }
    if (wlen < 1 || wlen > n) {
        seterrtext(err, errsize, " CRSCOR - illegal window length ");
        return;
    }
    const int ov = overlap(n, nwin, wlen);
    *nfft = fftlength(wlen);
    const int nf = *nfft;
    const int m = nf / 2;  // wlen <= m: the second half of every window is zero

    // The window (none for a rectangle, with huge pages when it is long);
    // the work array holds one pair of m complex values. The half spectrum
    // (bins 0 .. m) of the sum is kept in ccf as m complex values: real parts
    // in ccf[0 .. m-1], imaginary parts in ccf[m .. nf-1], with the real bin m
    // in the place of the imaginary part of bin 0.
    const bool rectangle = type[0] == 'R';
    std::unique_ptr<float[]> win;
    try {
        if (!rectangle) win = std::make_unique_for_overwrite<float[]>(wlen);
    } catch (const std::bad_alloc&) {
        std::printf("memory allocation failed in crscor\n");
        seterrtext(err, errsize, " CRSCOR - memory allocation failed ");
        return;
    }
    if (!rectangle) {
        advisehuge(win.get(), static_cast<std::size_t>(wlen) * sizeof(float));
        std::fill(win.get(), win.get() + wlen, 1.0f);
        window(win.get(), wlen, type, 1, wlen, win.get(), err, errsize);
        if (liberror(err, errsize)) {
            apperrtext(err, errsize, " (from CROSS)");
            return;
        }
    }
    float* zr = work;
    float* zi = work + m;
    float* accr = ccf;
    float* acci = ccf + m;
    std::fill(ccf, ccf + nf, 0.0f);

    for (int k = 0; k < nwin; ++k) {
        const long first = static_cast<long>(k) * (wlen - ov);
        const float* xs = x + first;
        const float* ys = y + first;
        const float rx = rms(xs, wlen);
        const float ry = rms(ys, wlen);
        if (rx == 0.0f || ry == 0.0f) continue;  // a silent stretch adds nothing
        const float f = rx * ry;
        // The transform of length nf of the stretch (x as real, y as
        // imaginary part, zeros after it) in two halves of length m: the even
        // bins and the odd bins.
        for (int odd = 0; odd < 2; ++odd) {
            for (int i = 0; i < wlen; ++i) {
                const float w = rectangle ? 1.0f : win[i];
                zr[i] = xs[i] * w / rx;
                zi[i] = ys[i] * w / ry;
            }
            std::fill(zr + wlen, zr + m, 0.0f);
            std::fill(zi + wlen, zi + m, 0.0f);
            if (!(odd == 0 ? cpft(zr, zi, m, 1, -1) : oddbins(zr, zi, m, wlen, -1))) {
                seterrtext(err, errsize, " CRSCOR - memory allocation failed ");
                return;
            }
            // Bin b = 2q + odd and its mirror nf - b, at q and (m - q - odd)
            // mod m: a is the spectrum of x, g that of y; conj(a) g is added.
            const int last = odd == 0 ? m / 2 : m / 2 - 1;
            for (int q = 0; q <= last; ++q) {
                const int c = (m - q - odd) & (m - 1);
                const float are = (zr[q] + zr[c]) / 2.0f, aim = (zi[q] - zi[c]) / 2.0f;
                const float gre = (zi[q] + zi[c]) / 2.0f, gim = (zr[c] - zr[q]) / 2.0f;
                const float re = (are * gre + aim * gim) * f;
                const int b = 2 * q + odd;
                if (b == 0) {
                    accr[0] += re;
                } else if (b == m) {
                    acci[0] += re;
                } else {
                    accr[b] += re;
                    acci[b] += (are * gim - aim * gre) * f;
                }
            }
        }
    }

    // Back to the nf real values through one complex transform of length m:
    // the even lags come in the real parts, the odd lags in the imaginary.
    if (!irfft(accr, acci, nf, 1)) {
        seterrtext(err, errsize, " CRSCOR - memory allocation failed ");
        return;
    }
    const float scale = static_cast<float>(1.0 / nf);
    for (int j = 0; j < m; ++j) {
        work[2 * j] = accr[j] * scale;
        work[2 * j + 1] = acci[j] * scale;
    }
    std::copy(work, work + nf, ccf);
}

}  // namespace keb
