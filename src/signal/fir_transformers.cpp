#include "signal/fir_transformers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "signal/fft.h"

namespace keb {

namespace {

constexpr int kTaps = 201;
constexpr int kBlock = 1024;

}  // namespace

void firtrn(const char* type, const float* x, int n, float* work, float* y) {
    float* taps = work;
    for (int i = 0; i < kTaps; ++i) taps[i] = 0.0f;
    const float pi = 3.14159265f;
    const float twopi = pi * 2.0f;
    const int centre = 100;  // 0-based position of the centre tap
    if (std::strncmp(type, "HILBERT", 7) == 0) {
        for (int k = 1; k <= 99; k += 2) {
            const float pik = pi * static_cast<float>(k);
            const float arg = twopi * static_cast<float>(k) / 201.0f;
            const float h = static_cast<float>((2.0 / pik) * (0.54 + 0.46 * std::cos(static_cast<double>(arg))));
            taps[centre + k] = h;
            taps[centre - k] = -h;
        }
    } else if (std::strncmp(type, "DERIVATIVE", 10) == 0) {
        for (int k = 1; k <= 100; ++k) {
            const float pik = pi * static_cast<float>(k);
            const float arg = pik / 100.0f;
            const float h = static_cast<float>((std::cos(static_cast<double>(pik)) / k) *
                                               (0.54 + 0.46 * std::cos(static_cast<double>(arg))));
            taps[centre + k] = h;
            taps[centre - k] = -h;
        }
    }
    overlp(x, n, y, taps, kTaps, kBlock);
    zshft(y, n, -centre);
}

void overlp(const float* x, int n, float* y, const float* taps, int ntaps, int l) {
    // Overlap-save with transforms of l real values, in double: each block
    // holds k new samples followed by the h before them, which the circular
    // convolution wraps onto the first outputs. Only the stored outputs are
    // rounded to single precision.
    const int h = ntaps - 1;
    const int k = l - h;
    const int m = l / 2;
    std::vector<double> tr(static_cast<size_t>(m), 0.0), ti(static_cast<size_t>(m), 0.0);
    for (int i = 0; i < ntaps; ++i) {
        if (i % 2 == 0) tr[static_cast<size_t>(i / 2)] = taps[i];
        else ti[static_cast<size_t>(i / 2)] = taps[i];
    }
    // The engine's tables for l come with the first call; a failure leaves
    // the output zero.
    if (!drfft(tr.data(), ti.data(), l, -1)) {
        for (int i = 0; i < n; ++i) y[i] = 0.0f;
        return;
    }
    std::vector<double> zr(static_cast<size_t>(m)), zi(static_cast<size_t>(m));
    std::vector<double> block(static_cast<size_t>(l)), history(static_cast<size_t>(h), 0.0);
    const double scale = 1.0 / l;
    for (int pos = 0; pos < n; pos += k) {
        const int na = std::min(k, n - pos);
        for (int i = 0; i < na; ++i) block[static_cast<size_t>(i)] = x[pos + i];
        for (int i = na; i < k; ++i) block[static_cast<size_t>(i)] = 0.0;
        for (int i = 0; i < h; ++i) block[static_cast<size_t>(k + i)] = history[static_cast<size_t>(i)];
        // y may be x: the next block's history is taken before this one's
        // outputs are stored.
        for (int i = 0; i < h; ++i) {
            const int j = pos + na - h + i;
            history[static_cast<size_t>(i)] = j >= 0 ? static_cast<double>(x[j]) : 0.0;
        }
        for (int j = 0; j < m; ++j) {
            zr[static_cast<size_t>(j)] = block[static_cast<size_t>(2 * j)];
            zi[static_cast<size_t>(j)] = block[static_cast<size_t>(2 * j + 1)];
        }
        if (!drfft(zr.data(), zi.data(), l, -1)) return;
        // X_0 and X_(l/2) are real, held in zr[0] and zi[0].
        zr[0] *= tr[0];
        zi[0] *= ti[0];
        for (int j = 1; j < m; ++j) {
            const double a = zr[static_cast<size_t>(j)], b = zi[static_cast<size_t>(j)];
            const double c = tr[static_cast<size_t>(j)], d = ti[static_cast<size_t>(j)];
            zr[static_cast<size_t>(j)] = a * c - b * d;
            zi[static_cast<size_t>(j)] = a * d + b * c;
        }
        if (!dirfft(zr.data(), zi.data(), l, 1)) return;
        for (int i = 0; i < na; ++i) {
            const double v = i % 2 == 0 ? zr[static_cast<size_t>(i / 2)] : zi[static_cast<size_t>(i / 2)];
            y[pos + i] = static_cast<float>(v * scale);
        }
    }
}

void zshft(float* x, int n, int shift) {
    if (std::abs(shift) > n) {
        std::printf("*** ZSHFT - SPECIFIED SHIFT TOO LARGE ***\n");
        return;
    }
    if (shift < 0) {
        const int s = -shift;
        for (int i = 0; i < n - s; ++i) x[i] = x[i + s];
        for (int i = n - s; i < n; ++i) x[i] = 0.0f;
    } else if (shift > 0) {
        for (int i = n - 1; i >= shift; --i) x[i] = x[i - shift];
        for (int i = 0; i < shift; ++i) x[i] = 0.0f;
    }
}

}  // namespace keb
