#include "signal/fir_transformers.h"

#include <algorithm>
#include <cfloat>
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
    overlp(x, n, y, taps, kTaps, kBlock, work + kTaps, work + kTaps + 2 * kBlock);
    zshft(y, n, -centre);
}

void overlp(const float* x, int n, float* y, const float* taps, int ntaps, int l, float* buffer,
            float* spectrum) {
    const int h = ntaps - 1;
    const int k = l - h;
    float* sr = spectrum;
    float* si = spectrum + l;
    for (int i = 0; i < 2 * l; ++i) spectrum[i] = 0.0f;
    for (int i = 0; i < ntaps; ++i) sr[i] = taps[i];
    // The engine's tables for l come with the first call; a failure leaves
    // the spectrum zero and so the output.
    if (!fft(sr, si, l, -1)) {
        for (int i = 0; i < 2 * l; ++i) spectrum[i] = 0.0f;
    }
    float* br = buffer;
    float* bi = buffer + l;
    for (int i = k; i < l; ++i) br[i] = 0.0f;
    int pos = 0;  // next input sample
    int left = n;
    while (left > 0) {
        int nb = 0;
        const int na = left < k ? left : k;
        for (int i = 0; i < na; ++i) br[i] = x[pos + i];
        left -= na;
        if (left > 0) {
            nb = left < k ? left : k;
            for (int i = 0; i < nb; ++i) bi[i] = x[pos + k + i];
            for (int i = nb; i < k; ++i) bi[i] = 0.0f;
            for (int i = 0; i < h; ++i) bi[k + i] = x[pos + k - h + i];
            left -= nb;
        } else {
            for (int i = 0; i < l; ++i) bi[i] = 0.0f;
        }
        // The two blocks go through one complex transform, the first as its
        // real part and the second as its imaginary part. Scale the first
        // to the size of the second so that neither drowns in the other's
        // rounding; when the ratio of their sizes is beyond a float, each
        // block goes through a transform of its own.
        auto convolve = [&]() {
            if (!fft(br, bi, l, -1)) return false;
            for (int i = 0; i < l; ++i) {
                const float xr = br[i], xi = bi[i];
                br[i] = xr * sr[i] - xi * si[i];
                bi[i] = xr * si[i] + xi * sr[i];
            }
            return fft(br, bi, l, 1);
        };
        float g = 1.0f;
        if (nb != 0) {
            float s1 = 0.0f, s2 = 0.0f;
            for (int i = 0; i < l; ++i) {
                s1 += std::fabs(br[i]);
                s2 += std::fabs(bi[i]);
            }
            const bool apart = s1 != 0.0f && s2 != 0.0f && !(s2 / s1 >= FLT_MIN && s2 / s1 <= FLT_MAX);
            if (s1 == 0.0f) s1 = 1.0f;
            g = s2 / s1;
            if (g == 0.0f) g = 1.0f;
            if (apart) {
                g = 1.0f;
                std::vector<float> second(bi, bi + l);
                std::fill(bi, bi + l, 0.0f);
                if (!convolve()) return;
                std::vector<float> first(br, br + l);
                std::fill(br, br + l, 0.0f);
                std::copy(second.begin(), second.end(), bi);
                if (!convolve()) return;
                std::copy(first.begin(), first.end(), br);
            } else {
                for (int i = 0; i < l; ++i) br[i] *= g;
                if (!convolve()) return;
            }
        } else if (!convolve()) {
            return;
        }
        // The history of the next first half: the h samples before it.
        if (left > 0)
            for (int i = 0; i < h; ++i) br[k + i] = x[pos + 2 * k - h + i];
        if (nb != 0)
            for (int i = 0; i < na; ++i) br[i] /= g;
        for (int i = 0; i < na; ++i) y[pos + i] = br[i];
        pos += na;
        for (int i = 0; i < nb; ++i) y[pos + i] = bi[i];
        pos += nb;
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
