// The numerical parts of the spectrogram and image layer: the split-radix
// real FFT against a direct DFT, the window and block sizes, the resampling
// of images, the scallop smoothing, the transposition of spectra, and the
// module-17 dispatcher's bad indices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plot/image.h"
#include "plot/scallop.h"
#include "plot/spectrogram.h"
#include "plot/xyz.h"
#include "plot/zrvfft.h"
#include "runtime/arrays.h"
#include "runtime/messages.h"

namespace keb {
namespace {

TEST(Zrvfft, EqualsADirectDftInItsLayout) {
    for (int m = 1; m <= 12; ++m) {
        const int n = 1 << m;
        std::vector<double> x(static_cast<size_t>(n));
        unsigned seed = 12345u + static_cast<unsigned>(m);
        for (double& v : x) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<double>((seed >> 8) % 20001) / 10000.0 - 1.0;
        }
        std::vector<double> re(static_cast<size_t>(n / 2 + 1)), im(re.size());
        double scale = 0.0;
        for (int k = 0; k <= n / 2; ++k) {
            double a = 0.0, b = 0.0;
            for (int t = 0; t < n; ++t) {
                // The phase from k t mod n, exact in integers: the error of
                // a large k t / n would exceed the transform's own.
                const double ph = -2.0 * M_PI * static_cast<double>((k * t) % n) / n;
                a += x[t] * std::cos(ph);
                b += x[t] * std::sin(ph);
            }
            re[k] = a;
            im[k] = b;
            scale = std::max(scale, std::hypot(a, b));
        }
        std::vector<double> y = x;
        zrvfft(y.data(), m);
        // Within a few double roundings: the spectrogram's lags on a large
        // offset differ far below a single-precision rounding of lag 0.
        const double tol = 1e-14 * scale * m;
        EXPECT_NEAR(y[0], re[0], tol) << "m " << m;
        for (int k = 1; k <= n / 2; ++k) EXPECT_NEAR(y[k], re[k], tol) << "m " << m << " Re " << k;
        for (int k = 1; k <= n / 2 - 1; ++k) EXPECT_NEAR(y[n - k], im[k], tol) << "m " << m << " Im " << k;
    }
}

TEST(Spectrogram, WindowOverlapAndBlockSizes) {
    struct Case {
        double delta, slice, window;
        int ok, wlen, nfft, noverlap, nblock;
    };
    const Case cases[] = {
        {0.01, 1.0, 2.0, 0, 200, 512, 100, 50000},    // the command's defaults
        {1.0, 1.0, 2048.0, 0, 2048, 4096, 2047, 50000},  // the largest window
        {1.0, 1.0, 2049.0, 1, 2049, 8192, 2048, 0},   // one sample more: refused
        {0.01, 0.01, 2.0, 0, 200, 512, 199, 50000},   // a step of one sample
        {0.01, 0.3, 1.0, 0, 100, 256, 70, 49990},     // blocks of whole windows
    };
    for (const Case& c : cases) {
        int nexp = 0, nfft = 0, wlen = 0, nblock = 0, noverlap = 0;
        const int r = calcfftsize(c.delta, c.slice, c.window, &nexp, &nfft, &wlen, &nblock, &noverlap);
        EXPECT_EQ(r, c.ok) << c.window;
        EXPECT_EQ(wlen, c.wlen);
        EXPECT_EQ(nfft, c.nfft);
        EXPECT_EQ(1 << nexp, nfft);
        EXPECT_EQ(noverlap, c.noverlap);
        if (c.ok == 0) {
            EXPECT_EQ(nblock, c.nblock);
            EXPECT_EQ((nblock - wlen) % (wlen - noverlap), 0);
        }
    }
}

TEST(Spectrogram, FlipdataTurnsColumnsIntoRows) {
    const float src[6] = {1, 2, 3, 4, 5, 6};  // 3 values per column, 2 columns
    float dst[6] = {};
    flipdata(src, 3, 2, dst);
    const float want[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], want[i]);
}

TEST(Image, LinearInterpAndScaleimage) {
    int nerr = 0;
    const float in[5] = {1, -2, 3, 7, 0};
    float out[5] = {};
    linear_interp(in, 0.0, 4.0, 5, out, 5, &nerr);
    EXPECT_EQ(nerr, 0);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(out[i], in[i]);

    // Two values onto seven: the straight line between them.
    const float two[2] = {2, 8};
    float seven[7] = {};
    linear_interp(two, 10.0, 40.0, 2, seven, 7, &nerr);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(seven[i], 2.0 + i, 1e-5);

    // A minute late in a day (a single-precision time there is good to
    // 0.008 s): a ramp of 61 values over 60 s onto 1001 pixels, each pixel
    // 0.06 s further.
    std::vector<float> ramp(61), pixels(1001);
    for (int i = 0; i < 61; ++i) ramp[static_cast<size_t>(i)] = static_cast<float>(i);
    linear_interp(ramp.data(), 86000.0, 86060.0, 61, pixels.data(), 1001, &nerr);
    EXPECT_EQ(nerr, 0);
    for (int j = 0; j < 1001; ++j) EXPECT_NEAR(pixels[static_cast<size_t>(j)], 0.06 * j, 1e-5) << j;

    // 2 x 2 to 3 x 3: edge midpoints the means of their corners, the centre
    // the mean of all four.
    const float z[4] = {0, 4, 8, 20};
    float r[9] = {};
    scaleimage(z, 2, 2, r, 3, 3, 0.0, 1.0, 0.0, 1.0, &nerr);
    EXPECT_EQ(nerr, 0);
    const float want[9] = {0, 2, 4, 4, 8, 12, 8, 14, 20};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], want[i], 1e-5) << i;

    float part[4] = {};
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    window_data(m, 3, 3, part, 2, 3, 2, 3);
    const float wantpart[4] = {5, 6, 8, 9};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(part[i], wantpart[i]);
}

TEST(Scallop, ConstantSpectraVanishAndBadRangesAreRefused) {
    const int nrows = 512, ncols = 3;
    std::vector<float> src(static_cast<size_t>(nrows * ncols), 2.5f), dst(src.size(), 99.0f);
    for (bool mean : {true, false}) {
        int nerr = 0;
        scallop(src.data(), nrows, ncols, 50.0, 2.0, 6.0, mean, dst.data(), &nerr);
        EXPECT_EQ(nerr, 0);
        for (float v : dst) EXPECT_NEAR(v, 0.0f, 1e-5f);
    }
    struct Case {
        double fmin, fmax;
        int nerr;
    };
    const Case cases[] = {{2.0, 60.0, 1}, {60.0, 61.0, 1}, {3.0, 3.0, 1}, {0.1, 0.5, 0}};
    for (const Case& c : cases) {
        int nerr = 0;
        scallop(src.data(), nrows, ncols, 50.0, c.fmin, c.fmax, true, dst.data(), &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.fmin << " " << c.fmax;
    }
}

TEST(Scallop, RunningMedianHoldsItsEnds) {
    const float x[7] = {5, 1, 4, 2, 9, 3, 0};
    float y[7] = {};
    int order[3] = {};
    int nerr = 0;
    smooth(x, 7, false, order, 1, 3, 1.0f / 3.0f, y, &nerr);
    EXPECT_EQ(nerr, 0);
    const float want[7] = {4, 4, 2, 4, 3, 3, 3};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(y[i], want[i]) << i;
}

// The running median against each window sorted afresh by the stable
// index sort, bit for bit: random columns with many ties, zeros of both
// signs and infinities, windows from 7 samples to as long as the column.
TEST(Scallop, RunningMedianEqualsEachWindowSorted) {
    std::srand(7);
    for (int n : {7, 40, 257}) {
        std::vector<float> x(static_cast<size_t>(n));
        for (float& v : x) {
            const int r = std::rand() % 12;
            v = r == 0 ? -0.0f : r == 1 ? 0.0f : r == 2 ? INFINITY : r == 3 ? -INFINITY
                                                              : static_cast<float>(std::rand() % 5);
        }
        for (int w : {7, 9, 31, 101}) {
            if (w > n) continue;
            const int h = w / 2;
            std::vector<float> got(x.size()), want(x.size());
            std::vector<int> order(static_cast<size_t>(w));
            int nerr = 0;
            smooth(x.data(), n, false, order.data(), h, w, 1.0f / static_cast<float>(w), got.data(), &nerr);
            ASSERT_EQ(nerr, 0);
            for (int i = h; i <= n - 1 - h; ++i) {
                srtndx(x.data() + i - h, w, order.data(), &nerr);
                want[static_cast<size_t>(i)] = x[static_cast<size_t>(i - h + order[static_cast<size_t>(h)] - 1)];
            }
            for (int i = h; i <= n - 1 - h; ++i)
                EXPECT_EQ(std::signbit(got[static_cast<size_t>(i)]), std::signbit(want[static_cast<size_t>(i)]))
                    << n << " " << w << " " << i;
            for (int i = h; i <= n - 1 - h; ++i)
                EXPECT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)]) << n << " " << w << " " << i;
        }
    }
}

TEST(Xyz, DispatcherRefusesIndicesWithoutACommand) {
    for (int index : {0, 11}) {
        int nerr = 0;
        xxyzc(index, &nerr);
        EXPECT_EQ(nerr, 901);
        EXPECT_EQ(cmmsg.msgnum, 901);
        std::string lines;
        for (int i = 0; i < cmmsg.nmsglines; ++i) lines += kmmsg.kmsglines[i];
        EXPECT_NE(lines.find("in XXYZC"), std::string::npos) << lines;
        clrmsg();
    }
}

}  // namespace
}  // namespace keb
