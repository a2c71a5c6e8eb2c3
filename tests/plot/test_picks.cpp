// The automatic picker at its edges, the phase card's columns and the
// module-9 dispatcher's bad index.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "datafile/header.h"
#include "plot/picker.h"
#include "plot/pickfiles.h"
#include "plot/picks.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {
namespace {

// Seeded noise of deviation sigma, then from sample `onset` a 5 Hz wavelet
// of amplitude 50 sigma decaying over 3 s, at 100 Hz.
std::vector<float> event(int n, int onset, double sigma) {
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<float> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = (i - onset) * 0.01;
        const double s = i >= onset ? 50 * sigma * std::exp(-t / 3.0) * std::sin(2 * M_PI * 5 * t) : 0.0;
        y[static_cast<size_t>(i)] = static_cast<float>(noise(gen) + s);
    }
    return y;
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override { inieam(); }
    void TearDown() override { inieam(); }
};

TEST_F(Picker, DetectsOnlyWhereTheNoiseAllows) {
    int k = 0;
    std::vector<float> y = event(3000, 1000, 0.05);
    pkdet(y.data(), 3000, 0.01, 1, &k);
    EXPECT_GE(k, 1001);
    EXPECT_LE(k, 1004);
    // A trace shorter than the warm-up: warmed up over all of it, no pick.
    pkdet(y.data(), 90, 0.01, 1, &k);
    EXPECT_EQ(k, 0);
    // A running mean of the filtered trace above C7 (100): no pick,
    // however strong the onset.
    y = event(3000, 1000, 200.0);
    pkdet(y.data(), 3000, 0.01, 1, &k);
    EXPECT_EQ(k, 0);
    cmeam.c7 = 1e9f;
    pkdet(y.data(), 3000, 0.01, 1, &k);
    EXPECT_GE(k, 1001);
}

TEST_F(Picker, FirstMotionAndQuality) {
    struct Case {
        std::vector<float> y;
        char dir, qual, ie;
    };
    // Quiet before the onset at sample 4 (1-based): every scaled value is
    // large, so the quality is 0; a long rise is U and stays at 0.
    const Case cases[] = {
        {{0, 0, 0, 1, 0.5f, -1, -0.5f, 1, 0.5f, -1}, ' ', '0', 'I'},     // one sample of motion
        {{0, 0, 0, 1, 2, 3, 4, 5, 4, 3, -2, -5, 1, 5}, 'U', '0', 'I'},   // long rise
        {{0, 0, 0, -1, -2, -1, 1, -3, 2}, 'D', '0', 'I'},                // short fall, large
    };
    for (const Case& c : cases) {
        char ie = 0, dir = 0, qual = 0;
        pkchar(c.y.data(), static_cast<int>(c.y.size()), 0.01, 4, &ie, &dir, &qual);
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(qual, c.qual);
        EXPECT_EQ(ie, c.ie);
    }
    // A short fall of the size of the noise before it: '-'.
    std::vector<float> y;
    for (int i = 0; i < 400; ++i) y.push_back(i % 2 ? 1.0f : -1.0f);
    for (float v : {-1.5f, -2.0f, -1.0f, 1.0f, -1.0f}) y.push_back(v);
    char ie = 0, dir = 0, qual = 0;
    pkchar(y.data(), static_cast<int>(y.size()), 0.01, 401, &ie, &dir, &qual);
    EXPECT_EQ(dir, '-');
}

TEST_F(Picker, EndOfEvent) {
    const std::vector<float> y = event(3000, 1000, 0.05);
    int iend = 0;
    pkeval(y.data(), 3000, 0.01, 1001, &iend);
    EXPECT_GT(iend, cmeam.nmin);
    // An absolute end level the running mean never goes below: no end.
    cmeam.c8 = -0.001f;
    pkeval(y.data(), 3000, 0.01, 1001, &iend);
    EXPECT_EQ(iend, 0);
}

class Card : public ::testing::Test {
protected:
    void SetUp() override {
        inieam();
        setfield(kmeam.khcsta, 9, "STAT");
        setfield(kmeam.khcp, 9, "IPU0");
        cmeam.lhcp = 1;
        cmeam.nhcyear = 1998;
        cmeam.nhcmon = 3;
        cmeam.nhcday = 7;
        cmeam.nhchour = 4;
        cmeam.nhcmin = 5;
        cmeam.hcpsec = 6.25f;
    }
    void TearDown() override { inieam(); }
    static std::string card() {
        char text[MHPFCARD];
        whpf1(text, MHPFCARD);
        return text;
    }
};

TEST_F(Card, Columns) {
    EXPECT_EQ(card(), "STATIPU0 98 3 7 4 5 6.25" + std::string(51, ' '));
    cmeam.lhcs = 1;
    setfield(kmeam.khcs, 9, "ES");
    cmeam.lhcamp = 1;
    cmeam.hcamp = 1234.0f;
    cmeam.hcper = 0.5f;
    cmeam.lhcf = 1;
    cmeam.hcdur = 42.5f;
    struct Case {
        float ssec;
        const char* s;  // columns 32 to 40
    };
    const Case cases[] = {{12.5f, "12.50ES  "}, {123.44f, "123.4ES  "}, {1234.5f, "         "}};
    for (const Case& c : cases) {
        cmeam.lhcs = 1;
        cmeam.hcssec = c.ssec;
        const std::string s = card();
        ASSERT_EQ(s.size(), 75u);
        EXPECT_EQ(s.substr(31, 9), c.s);
        EXPECT_EQ(s.substr(43, 7), "12340.5");
        EXPECT_EQ(s.substr(70), "42.5 ");
    }
    cmeam.lhcp = 0;
    EXPECT_EQ(card(), std::string(MHPFCARD - 1, ' '));
}

// A waveform pick line of a file without reference date, named by its
// file name (layout E): four times and two amplitudes follow the main part.
TEST(EventAnalysis, WaveformPickLine) {
    inihdr();
    newhdr();
    inieam();
    cmeam.napfun = std::tmpfile();
    ASSERT_NE(cmeam.napfun, nullptr);
    cmeam.lapfop = 1;
    cmeam.lapfstd = 0;
    setfield(kmeam.kpkid, 9, "WF");
    setfield(kmeam.kpksrc, 9, "M");
    cmeam.apftime = 12.5f;
    cmeam.pkamp = -3.0f;
    const float dt[5] = {0, 0.1f, 0.25f, 0.5f, 0.75f}, amp[5] = {0, 4, 0, -2, 0};
    for (int i = 1; i <= 5; ++i) {
        Dtwf(i) = dt[i - 1];
        Awf(i) = amp[i - 1];
    }
    wapf();
    std::rewind(cmeam.napfun);
    char line[200] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, cmeam.napfun);
    const std::string want = std::string(32, ' ') + std::string(6, ' ') + "WF      " + std::string(10, ' ') +
                             "      12.5         -3 M                E" + " 0.100 0.250 0.500 0.750          4         -2\n\n";
    EXPECT_EQ(std::string(line, got), want);
    int nerr = 0;
    capf(&nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmeam.lapfop, 0);
}

TEST(EventAnalysis, DispatcherRefusesIndexSeven) {
    inimsg();
    int nerr = 0;
    xeamc(7, &nerr);
    EXPECT_EQ(nerr, 901);
    EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("in XEAMC"), std::string::npos);
    clrmsg();
}

}  // namespace
}  // namespace keb
