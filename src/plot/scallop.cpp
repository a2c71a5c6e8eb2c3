#include "plot/scallop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "runtime/arrays.h"

namespace keb {

namespace {
// The running median of x over windows of w = 2h + 1 samples, into y[h] ..
// y[n-1-h]: the sample a stable sort of each window puts in its middle, as
// srtndx ranks it. The window is kept sorted by value and, among equal
// values (-0 and +0 among them), by place, which is the order a stable sort
// leaves them in; each step takes one sample out and puts one in, instead
// of sorting the window afresh. False, with nothing written, when x holds
// a NaN: a NaN has no place in that order, and the sort's own handling of
// it is kept.
bool runningmedian(const float* x, int n, int h, int w, float* y) {
    for (int i = 0; i < n; ++i)
        if (std::isnan(x[i])) return false;
    using Sample = std::pair<float, int>;
    auto before = [](const Sample& a, const Sample& b) {
        return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
    };
    std::vector<Sample> window;
    window.reserve(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i) window.emplace_back(x[i], i);
    std::sort(window.begin(), window.end(), before);
    y[h] = window[static_cast<size_t>(h)].first;
    for (int i = h + 1; i <= n - 1 - h; ++i) {
        const Sample out{x[i - h - 1], i - h - 1};
        window.erase(std::lower_bound(window.begin(), window.end(), out, before));
        const Sample in{x[i + h], i + h};
        window.insert(std::lower_bound(window.begin(), window.end(), in, before), in);
        y[i] = window[static_cast<size_t>(h)].first;
    }
    return true;
}
}  // namespace

void smooth(const float* x, int n, bool lmean, int* order, int h, int w, float weight, float* y, int* nerr) {
    *nerr = 0;
    if (w > n) {  // the window is longer than the data: nothing to smooth
        for (int i = 0; i < n; ++i) y[i] = x[i];
        return;
    }
    if (lmean) {
        // The running sum in double: carried in single precision up a
        // column, the roundings of its largest values (the peak at zero
        // frequency) stay in every mean after them.
        double sum = 0.0;
        for (int i = 0; i < w; ++i) sum += x[i];
        y[h] = static_cast<float>(weight * sum);
        for (int i = h + 1; i <= n - 1 - h; ++i) {
            sum = sum + (static_cast<double>(x[i + h]) - x[i - h - 1]);
            y[i] = static_cast<float>(weight * sum);
        }
    } else if (w > MSRTNDX || !runningmedian(x, n, h, w, y)) {
        for (int i = h; i <= n - 1 - h; ++i) {
            srtndx(x + i - h, w, order, nerr);
            if (*nerr != 0) {
                std::printf("Error returned from srtndx--smooth\n");
                return;
            }
            y[i] = x[i - h + order[h] - 1];
        }
    }
    for (int i = 0; i < h; ++i) y[i] = y[h];
    for (int i = n - h; i < n; ++i) y[i] = y[n - h - 1];
}

void subtract(const float* a, const float* b, float* out, int n, int* nerr) {
    for (int i = 0; i < n; ++i) out[i] = a[i] - b[i];
    *nerr = 0;
}

void scallop(const float* src, int nrows, int ncols, double fnyq, double fmin, double fmax, bool lmean,
             float* dst, int* nerr) {
    *nerr = 0;
    if (fmax > fnyq || fmin > fnyq) {
        std::printf("Error: smoothing window frequency range > data maximum frequency\n");
        *nerr = 1;
        return;
    }
    const float df = static_cast<float>(fnyq / nrows);
    // A width not above 0 (or not a number) spans no row; the others are
    // at most the Nyquist frequency here, so their row counts fit an int.
    auto rowsof = [df](double f) {
        if (!(f > 0.0)) return 0;
        int n = static_cast<int>(f / df);
        if (n % 2 == 0 && n != 0) --n;
        return n;
    };
    int nnarrow = rowsof(fmin);
    int hnarrow = nnarrow / 2;
    if (hnarrow < 3) {
        std::printf("Error: Fmin smoothing window less than three points, resetting to 0, no smoothing\n");
        nnarrow = hnarrow = 0;
        fmin = 0.0;
    }
    if (!(fmax > fmin)) {
        std::printf("Error: Fmax must be larger than Fmin\n");
        *nerr = 1;
        return;
    }
    const int nwide = rowsof(fmax);
    const int hwide = nwide / 2;
    const float wnarrow = nnarrow > 0 ? 1.0f / static_cast<float>(nnarrow) : 0.0f;
    const float wwide = nwide > 0 ? 1.0f / static_cast<float>(nwide) : 0.0f;

    std::vector<int> order(static_cast<size_t>(nwide > 0 ? nwide : 1));
    std::vector<float> column(static_cast<size_t>(nrows)), narrow(column.size()), wide(column.size()),
        diff(column.size());
    for (int j = 0; j < ncols; ++j) {
        for (int i = 0; i < nrows; ++i) column[i] = src[static_cast<long>(i) * ncols + j];
        const float* a = column.data();
        const float* b = column.data();
        if (nnarrow > 0) {
            smooth(column.data(), nrows, lmean, order.data(), hnarrow, nnarrow, wnarrow, narrow.data(), nerr);
            a = narrow.data();
        }
        if (*nerr == 0 && nwide > 0) {
            smooth(column.data(), nrows, lmean, order.data(), hwide, nwide, wwide, wide.data(), nerr);
            b = wide.data();
        }
        if (*nerr != 0) return;
        subtract(a, b, diff.data(), nrows, nerr);
        for (int i = 0; i < nrows; ++i) dst[static_cast<long>(i) * ncols + j] = diff[i];
    }
}

}  // namespace keb
