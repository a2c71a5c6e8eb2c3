#include "signal/correlation.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "signal/fft.h"
#include "signal/liberr.h"

namespace keb {

namespace {

constexpr float kPi = 3.14159265f;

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

// Sum of squares accumulated in double and rounded after every term.
float sumsq(const float* x, int n) {
    float s = 0.0f;
    for (int i = 0; i < n; ++i) s = static_cast<float>(s + static_cast<double>(x[i]) * x[i]);
    return s;
}

float sq(double v) { return static_cast<float>(v * v); }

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
            const float g = static_cast<float>(2.0 * kPi / (wlen - 1));
            for (int u = 0; u < wlen; ++u)
                put(u, f0 + f1 * std::cos(static_cast<double>(g) * u - kPi));
        } else {
            const float centre = static_cast<float>((wlen - 1) / 2.0);
            for (int u = 0; u < wlen; ++u) put(u, 1.0 - std::fabs(u - centre) / centre);
        }
    } else {  // cosine taper
        const int m = static_cast<int>(wlen / 10.0 + 0.5);
        for (int u = 0; u < wlen; ++u) {
            if (u < m) put(u, 0.5 * (1.0 - std::cos(static_cast<double>(kPi) * u / m)));
            else if (u >= wlen - m)
                put(u, 0.5 * (1.0 - std::cos(static_cast<double>(kPi) * (wlen - 1 - u) / m)));
            else y[s0 + u] = x[s0 + u];
        }
    }
    for (int j = 0; j < s0; ++j) y[j] = 0.0f;
    for (long j = last; j < n; ++j) y[j] = 0.0f;
}

void winmov(const float* x, int n, const float* w, float* y) {
    for (int i = 0; i < n; ++i) y[i] = w[i] * x[i];
}

float rms(const float* x, int n) { return static_cast<float>(std::sqrt(sumsq(x, n))); }

void dircor(const float* x, const float* y, int n, int lag0, int nlag, double* r) {
    for (int i = 0; i < nlag; ++i) {
        double s = 0.0;
        const int lag = lag0 + i;
        for (int j = lag; j < n; ++j) s += static_cast<double>(x[j]) * y[j - lag];
        r[i] = s;
    }
}

void autcor(const float* data, float delta, int n, int nwin, int wlen, const char* type,
            const char* stype, float* acf, int* nfft, int* nlags, char* err, int errsize,
            float* aux, int nfftmax, float ridge) {
    *nlags = 2 * wlen - 1;
    if (nwin < 1) {
        seterrtext(err, errsize, "AUTCOR  *** Too few windows ***");
        return;
    }
    if (wlen < 1 || wlen > n) {
        seterrtext(err, errsize, "AUTCOR *** Illegal window length ***");
        return;
    }
    seterrtext(err, errsize, " ");
    const int ov = overlap(n, nwin, wlen);
    *nfft = fftlength(wlen);
    const int nf = *nfft;

    float* win = aux;
    float* xr = aux + wlen;
    float* xi = aux + wlen + 2 * nfftmax;
    for (int i = 0; i < wlen; ++i) win[i] = 1.0f;
    window(win, wlen, type, 1, wlen, win, err, errsize);
    if (liberror(err, errsize)) {
        apperrtext(err, errsize, " (from AUTCOR)");
        return;
    }
    const float energy = sumsq(win, wlen);
    float scale = 1.0f;
    if (stype[0] == 'S') scale = static_cast<float>(std::sqrt(delta / (static_cast<double>(nwin) * energy)));
    else if (stype[0] == 'T') scale = static_cast<float>(std::sqrt(static_cast<double>(delta) * wlen / energy));
    if (stype[0] == 'S' || stype[0] == 'T')
        for (int i = 0; i < wlen; ++i) win[i] *= scale;

    for (int i = 0; i < nf; ++i) acf[i] = 0.0f;
    for (int k = 0; k < nwin; k += 2) {
        for (int i = 0; i < nf; ++i) xr[i] = 0.0f;
        winmov(data + static_cast<long>(k) * (wlen - ov), wlen, win, xr);
        for (int i = 0; i < nf; ++i) xi[i] = 0.0f;
        if (k + 1 < nwin) winmov(data + static_cast<long>(k + 1) * (wlen - ov), wlen, win, xi);
        if (!fft(xr, xi, nf, -1)) {
            seterrtext(err, errsize, " AUTCOR - memory allocation failed ");
            return;
        }
        acf[0] = static_cast<float>(acf[0] + (static_cast<double>(sq(xr[0])) + sq(xi[0])));
        for (int b = 1; b <= nf / 2; ++b) {
            const int c = nf - b;
            const float t1 = sq((static_cast<double>(xr[b]) + xr[c]) / 2.0);
            const float t2 = sq((static_cast<double>(xi[b]) - xi[c]) / 2.0);
            const float t3 = sq((static_cast<double>(xi[b]) + xi[c]) / 2.0);
            const float t4 = sq((static_cast<double>(xr[c]) - xr[b]) / 2.0);
            acf[b] = static_cast<float>(acf[b] + (static_cast<double>(t1) + t2 + t3 + t4));
            acf[c] = acf[b];
        }
    }
    for (int i = 0; i < nf; ++i) xi[i] = 0.0f;
    if (!fft(acf, xi, nf, 1)) {
        seterrtext(err, errsize, " AUTCOR - memory allocation failed ");
        return;
    }
    acf[0] *= 1.0f + ridge;
}

void crscor(const float* x, const float* y, int n, int nwin, int wlen, const char* type,
            float* ccf, int* nfft, char* err, int errsize) {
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

    std::vector<float> win, imag, xb, yb;
    try {
        win.assign(wlen, 1.0f);
        imag.assign(nf, 0.0f);
        xb.assign(nf, 0.0f);
        yb.assign(nf, 0.0f);
    } catch (const std::bad_alloc&) {
        std::printf("memory allocation failed in crscor\n");
        seterrtext(err, errsize, " CRSCOR - memory allocation failed ");
        return;
    }
    window(win.data(), wlen, type, 1, wlen, win.data(), err, errsize);
    if (liberror(err, errsize)) {
        apperrtext(err, errsize, " (from CROSS)");
        return;
    }
    for (int i = 0; i < nf; ++i) ccf[i] = 0.0f;

    for (int k = 0; k < nwin; ++k) {
        const long first = static_cast<long>(k) * (wlen - ov);
        std::fill(xb.begin(), xb.end(), 0.0f);
        std::fill(yb.begin(), yb.end(), 0.0f);
        std::copy(x + first, x + first + wlen, xb.begin());
        std::copy(y + first, y + first + wlen, yb.begin());
        const float rx = rms(xb.data(), wlen);
        const float ry = rms(yb.data(), wlen);
        if (rx == 0.0f || ry == 0.0f) continue;  // a silent stretch adds nothing
        for (int i = 0; i < wlen; ++i) {
            xb[i] = xb[i] * win[i] / rx;
            yb[i] = yb[i] * win[i] / ry;
        }
        if (!fft(xb.data(), yb.data(), nf, -1)) {
            seterrtext(err, errsize, " CRSCOR - memory allocation failed ");
            return;
        }
        const float f = rx * ry;
        ccf[0] += xb[0] * yb[0] * f;
        for (int b = 1; b <= nf / 2; ++b) {
            const int c = nf - b;
            const float are = (xb[b] + xb[c]) / 2.0f, aim = (yb[b] - yb[c]) / 2.0f;
            const float gre = (yb[b] + yb[c]) / 2.0f, gim = (xb[c] - xb[b]) / 2.0f;
            ccf[b] += (are * gre + aim * gim) * f;
            imag[b] += (are * gim - aim * gre) * f;
            ccf[c] = ccf[b];
            imag[c] = -imag[b];
        }
    }
    if (!fft(ccf, imag.data(), nf, 1)) {
        seterrtext(err, errsize, " CRSCOR - memory allocation failed ");
        return;
    }
}

}  // namespace keb
