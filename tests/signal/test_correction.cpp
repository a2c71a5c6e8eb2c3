// The signal-correction routines at the edges where they could read or
// write outside their arrays or divide by zero.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "signal/interpolate.h"
#include "signal/rglitches.h"
#include "signal/rotate.h"
#include "signal/stretch.h"

namespace keb {
namespace {

TEST(Glitches, AbsoluteRunsAtTheEnds) {
    struct Case {
        std::vector<float> in;
        int type;
        std::vector<float> out;
    };
    const Case cases[] = {
        {{500, 600, 3, 4}, 1, {3, 3, 3, 4}},       // from the start: first good value
        {{1, 2, 500, 600}, 1, {1, 2, 2, 2}},       // to the end: last good value
        {{1, 2, 500, 600}, 2, {1, 2, 0, 0}},
        {{500, 600}, 1, {500, 600}},               // nothing good to take
        {{500, 600}, 2, {0, 0}},
        {{1, 500, 2, 700, 3}, 1, {1, 1.5f, 2, 2.5f, 3}},
    };
    for (const Case& c : cases) {
        std::vector<float> y = c.in;
        int nerr = -1;
        xabsgl(y.data(), static_cast<int>(y.size()), 100.0, c.type, &nerr);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(y, c.out);
    }
}

TEST(Glitches, PowerOnShortOrCoarseFiles) {
    // One sample, and windows longer than the file (a coarse interval).
    std::vector<float> one{7};
    int nerr = -1;
    xpowgl(one.data(), 1, 0.01, 0.05, 1, &nerr);
    EXPECT_EQ(one[0], 7);
    std::vector<float> y{0, 1, 2, 3, 50, 5, 6, 7};
    xpowgl(y.data(), 8, 100.0, 0.05, 1, &nerr);
    EXPECT_EQ(nerr, 0);
    for (float v : y) EXPECT_TRUE(std::isfinite(v));
    // A spike at the last sample takes its left neighbour.
    std::vector<float> z(100);
    for (int i = 0; i < 100; ++i) z[i] = 0.01f * i;
    z[99] = 50;
    xpowgl(z.data(), 100, 0.01, 0.05, 1, &nerr);
    EXPECT_EQ(z[99], z[98]);
    // A 5-second window of 300000 samples (more jumps than a fixed buffer
    // of 100000 would hold); the spike near its end is found.
    std::vector<float> w(300000, 1.0f);
    w[299990] = 1000;
    xpowgl(w.data(), 300000, 1e-05, 0.05, 2, &nerr);
    EXPECT_EQ(w[299990], 0.0f);
}

TEST(Glitches, MeanVarianceAndLine) {
    const float v[] = {1, 2, 3, 4};
    EXPECT_EQ(R4Mean(v, 0), 0.0f);
    EXPECT_EQ(R4Mean(v, 4), 2.5f);
    EXPECT_EQ(VarianceR4(v, 1), 0.0f);
    EXPECT_FLOAT_EQ(VarianceR4(v, 4), 5.0f / 3.0f);
    float line[] = {2, 0, 0, 3};
    linear(line, 4, line);
    EXPECT_FLOAT_EQ(line[1], 2 + 1.0f / 3);
    EXPECT_FLOAT_EQ(line[3], 3);
    // RUNAVG on a file shorter than two windows leaves it.
    std::vector<float> y(15, 1.0f);
    y[2] = 1000;
    RglitchR4(y.data(), 15);
    EXPECT_EQ(y[2], 1000);
}

TEST(Wigint, EdgesStayInsideTheData) {
    const float x0 = 0.0f;
    const float y[] = {1, 3, 2};
    float v = 0;
    wigint(&x0, y, 3, 1.0, 0.0, 2.0000001, &v);  // just past the last sample
    EXPECT_EQ(v, 2);
    wigint(&x0, y, 3, 1.0, 0.0, 1.0, &v);  // on a sample
    EXPECT_EQ(v, 3);
    wigint(&x0, y, 1, 1.0, 0.0, 0.0, &v);  // one point
    EXPECT_EQ(v, 1);
    const float xs[] = {0, 1, 2};
    const float ys[] = {0, 0, 10};
    wigint(xs, ys, 3, 0.0, 0.0, 0.5, &v);
    EXPECT_NEAR(v, -1.25e-5, 1e-9);
    wigint(xs, ys, 3, 0.0, 0.0, 2.0, &v);
    EXPECT_EQ(v, 10);
    wigint(xs, ys, 3, 0.0, 0.0, 1.5, &v);
    EXPECT_GT(v, 0);
}

// Slopes kept from one time to the next give every value to the bit, for
// times in order, times that go back to an earlier interval and times off
// the ends, on evenly and unevenly spaced points.
TEST(Wigint, KeptSlopesGiveTheSameValues) {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> y(200), xs(200);
    float at = 0.0f;
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = i % 17 == 5 ? 0.0f : noise(rng);
        xs[i] = at;
        at += 0.25f + 0.5f * std::fabs(noise(rng));
    }
    const float x0 = 0.0f;
    std::vector<double> times;
    for (int j = -3; j < 620; ++j) times.push_back(0.33 * j);  // in order, past both ends
    for (int j = 0; j < 100; ++j) times.push_back(std::uniform_real_distribution<double>(-1.0, 70.0)(rng));
    for (double eps : {0.0, 0.5}) {
        for (bool even : {true, false}) {
            const float* x = even ? &x0 : xs.data();
            const double dx = even ? 0.35 : 0.0;
            WigintSlopes slopes;
            for (double t : times) {
                float kept = 0.0f, fresh = 0.0f;
                wigint(x, y.data(), 200, dx, eps, t, &kept, &slopes);
                wigint(x, y.data(), 200, dx, eps, t, &fresh);
                ASSERT_EQ(std::bit_cast<uint32_t>(kept), std::bit_cast<uint32_t>(fresh))
                    << "t " << t << " even " << even << " eps " << eps;
            }
        }
    }
}

TEST(Stretch, FilterAndInterpolation) {
    float g[101];
    int nc = 0;
    lpdesign(2, 201, g, &nc);
    EXPECT_EQ(nc, 100);
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_NEAR(g[2], 0.0f, 1e-6);  // zeros of the sinc at the input samples
    EXPECT_NEAR(g[1], (2 / M_PI) * (0.54 + 0.46 * std::cos(M_PI / 100)), 1e-6);
    const float x[] = {4};
    float y[1];
    int ny = 0;
    inter(x, 1, 3, g, 100, y, &ny);
    EXPECT_EQ(ny, 1);
    EXPECT_EQ(y[0], 4);
}

TEST(Rotate, PolarityFlags) {
    const float n[] = {1}, e[] = {0};
    float a[1], b[1];
    rotate(n, e, 1, 90.0, 1, 1, a, b);
    EXPECT_NEAR(a[0], 0, 1e-7);
    EXPECT_NEAR(b[0], -1, 1e-7);
    rotate(n, e, 1, 90.0, 1, 0, a, b);
    EXPECT_NEAR(b[0], 1, 1e-7);
    rotate(e, n, 1, 0.0, 0, 1, a, b);  // reversed input pair
    EXPECT_NEAR(b[0], -1, 1e-7);
}

}  // namespace
}  // namespace keb
