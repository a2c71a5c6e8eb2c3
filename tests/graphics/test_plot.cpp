// The framed 2-D plot: plot ranges from data and fixed limits, the curve in
// blocks with decimation, null gaps, clipping and symbols, the frame with
// its titles and plot labels, and a whole plot rendered by Ghostscript.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "graphics/curve.h"
#include "graphics/kgf.h"
#include "graphics/pl2d.h"
#include "graphics/plframe.h"
#include "graphics/symbols.h"
#include "graphics_fixture.h"
#include "kgf_reader.h"

namespace keb::test {
namespace {

namespace fs = std::filesystem;

class Plot : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        on("xwindows");
        calvspace();
        getvspace(&cmgem.xvsp[0], &cmgem.xvsp[1], &cmgem.yvsp[0], &cmgem.yvsp[1]);
        calllog().clear();
    }
    void TearDown() override {
        lrsoverlay = 0;
        Graphics::TearDown();
    }
    static void map(const std::vector<float>& x, const std::vector<float>& y) {
        int nerr = -1;
        plmap(x.data(), y.data(), static_cast<int>(y.size()), 1, 1, &nerr);
        ASSERT_EQ(nerr, 0);
    }
    static int curve(const std::vector<float>& x, const std::vector<float>& y) {
        int nerr = -1;
        plmap(x.data(), y.data(), static_cast<int>(y.size()), 1, 1, &nerr);
        pldta(x.data(), y.data(), static_cast<int>(y.size()), 1, 1, &nerr);
        return nerr;
    }
    // What slot n received of the given kind ("drawpoly", "hardwaretext" ...).
    static std::vector<std::string> entries(int slot, const std::string& kind) {
        std::vector<std::string> out;
        for (const auto& s : slotlog(slot))
            if (s.rfind(kind, 0) == 0) out.push_back(s.size() > kind.size() ? s.substr(kind.size() + 1) : "");
        return out;
    }
    static std::vector<std::string> polylines(int slot = 3) { return entries(slot, "drawpoly"); }
    static std::vector<std::string> repeat(std::vector<std::string> head, const std::string& s, int n) {
        head.insert(head.end(), static_cast<size_t>(n), s);
        return head;
    }
};

TEST_F(Plot, RangesFromDataAndLimits) {
    const std::vector<float> none;
    // Constant 0 on a linear axis: 0 .. 1e-6 with or without widening.
    map({0, 1, 2, 3}, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(cmgem.ywldlo, 0.0f);
    EXPECT_FLOAT_EQ(cmgem.ywldhi, 1e-6f);
    // Constant 5 widened by 1e-5 of the value; unwidened, opened to 1.1 x.
    map({0, 1}, {5, 5});
    EXPECT_FLOAT_EQ(cmgem.ywldlo, 5.0f - 5e-5f);
    EXPECT_FLOAT_EQ(cmgem.ywldhi, 5.0f + 5e-5f);
    cmgem.ywidenon = 0;
    map({0, 1}, {-2, -2});
    EXPECT_FLOAT_EQ(cmgem.ywldlo, -2.0f);
    EXPECT_FLOAT_EQ(cmgem.ywldhi, -2.2f);
    cmgem.ywidenon = 1;
    // Logarithmic y 3 .. 800, widened and rounded out to whole decades.
    cmgem.iyscal = cmgem.ilogarithm;
    map({0, 1, 2}, {3, 800, 50});
    EXPECT_FLOAT_EQ(cmgem.ywldlo, 0.0f);
    EXPECT_FLOAT_EQ(cmgem.ywldhi, 3.0f);
    // A maximum not above 0 becomes 1; the minimum the floor times it.
    map({0, 1}, {-4, 0});
    EXPECT_FLOAT_EQ(cmgem.ydathi, 1.0f);
    EXPECT_FLOAT_EQ(cmgem.ydatlo, 1e-10f);
    cmgem.iyscal = cmgem.ilinear;
    // Fixed x 5..7 on 10 evenly spaced samples from 0: samples 6..8.
    cmgem.xfixed = 1;
    cmgem.xfixlo = 5.0f;
    cmgem.xfixhi = 7.0f;
    cmgem.xeven = 1;
    map(none, {9, 1, 8, 2, 7, -3, 4, 6, -9, 10});
    EXPECT_FLOAT_EQ(cmgem.ydatlo, -3.0f);
    EXPECT_FLOAT_EQ(cmgem.ydathi, 6.0f);
    EXPECT_FLOAT_EQ(cmgem.xwldlo, 5.0f);  // fixed limits are not widened
    EXPECT_FLOAT_EQ(cmgem.xwldhi, 7.0f);
    // Stored x with no sample inside the fixed range: the extremes stay at
    // the largest floats, and the world stays finite.
    cmgem.xeven = 0;
    map({0, 1, 2}, {1, 2, 3});
    EXPECT_FLOAT_EQ(cmgem.ydatlo, 3.40282e38f);
    EXPECT_FLOAT_EQ(cmgem.ydathi, -3.40282e38f);
    EXPECT_TRUE(std::isfinite(cmgem.ywldlo) && std::isfinite(cmgem.ywldhi));
    cmgem.xfixed = 0;
    // A reversed x axis: the viewport ends exchanged, a negative scale.
    cmgem.xaxrev = 1;
    map({0, 10}, {0, 1});
    EXPECT_FLOAT_EQ(cmgem.xvplo, 0.9f);
    EXPECT_FLOAT_EQ(cmgem.xvphi, 0.1f);
    EXPECT_LT(cmgem.xwvmul, 0.0f);
    EXPECT_LT(cmgtm.xscl, 0.0f);
    // The viewport in view-space units: 0.1..0.9 by 0.15..0.9 of 0..0.6.
    EXPECT_FLOAT_EQ(cmgem.yvplo, 0.15f * 0.6f);
    EXPECT_FLOAT_EQ(cmgem.yvphi, 0.9f * 0.6f);
}

TEST_F(Plot, BlocksOverlapByTwoPoints) {
    cmgem.xeven = 1;
    struct Case {
        int n;
        std::vector<std::string> want;
    } cases[] = {
        {250, {"50", "102", "102"}},
        {2, {"2"}},
        {102, {"2", "102"}},
        {1, {}},  // one point draws nothing
    };
    for (const Case& c : cases) {
        calllog().clear();
        std::vector<float> y(static_cast<size_t>(c.n));
        std::iota(y.begin(), y.end(), 0.0f);
        ASSERT_EQ(curve({}, y), 0);
        EXPECT_EQ(polylines(), c.want) << c.n;
    }
    EXPECT_TRUE(entries(3, "draw").empty());
}

TEST_F(Plot, DecimationKeepsTheExtremesOfEachGroup) {
    cmgem.xeven = 1;
    // 10,000 samples to a window (target 500): groups of 40, 500 points.
    std::vector<float> y(10000);
    for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(0.01f * static_cast<float>(i));
    ASSERT_EQ(curve({}, y), 0);
    EXPECT_EQ(polylines(), repeat({"100"}, "102", 4));
    // 700 samples: a group of 2 is no decimation.
    calllog().clear();
    y.resize(700);
    ASSERT_EQ(curve({}, y), 0);
    EXPECT_EQ(polylines(), repeat({"100"}, "102", 6));
    // The points of each group: its minimum and maximum in sample order,
    // the first of equal values, once each; the curve's first and last
    // samples always.
    std::vector<float> xs;
    static std::vector<float>* out;
    out = &xs;
    x11.record.drawpoly = [](const float* x, const float*, int n) { out->insert(out->end(), x, x + n); };
    cmgem.nqdpterm = 10;
    y.assign(40, 0.0f);  // 80 / 10: groups of 8, 10 points
    y[3] = -1;  y[6] = 2;                  // group 1: minimum before maximum
    y[9] = 5;   y[12] = -5;                // group 2: maximum first
    y[17] = 1;  y[20] = 1; y[19] = -1;     // group 3: the first of two maxima
    // group 4: all 0, so its first sample (once)
    y[32] = 3;  y[39] = -3;                // group 5
    ASSERT_EQ(curve({}, y), 0);
    std::vector<int> index;
    for (float v : xs) index.push_back(static_cast<int>(std::lround((v - cmgem.xwvadd) / cmgem.xwvmul)));
    EXPECT_EQ(index, (std::vector<int>{0, 3, 6, 9, 12, 17, 19, 24, 32, 39}));
}

TEST_F(Plot, DecimationOfLongGroupsWithTiesAndNaN) {
    cmgem.xeven = 1;
    static std::vector<float> xs;
    xs.clear();
    x11.record.drawpoly = [](const float* x, const float*, int n) { xs.insert(xs.end(), x, x + n); };
    cmgem.nqdpterm = 20;  // 4000 / 20: groups of 200, 20 points
    // Small integers, so that every group has its extremes many times over.
    std::vector<float> y(2000);
    unsigned seed = 7;
    for (float& v : y) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<float>((seed >> 16) % 7);
    }
    y[450] = std::nanf("");  // group 3 holds a NaN
    y[1234] = 9.0f;
    y[1205] = -1.0f;
    ASSERT_EQ(curve({}, y), 0);
    std::vector<long> want;
    for (long g = 0; g < 10; ++g) {
        long lo = g * 200, hi = lo;
        for (long s = g * 200 + 1; s < (g + 1) * 200; ++s) {
            if (y[static_cast<size_t>(s)] < y[static_cast<size_t>(lo)]) lo = s;
            if (y[static_cast<size_t>(s)] > y[static_cast<size_t>(hi)]) hi = s;
        }
        want.push_back(std::min(lo, hi));
        want.push_back(std::max(lo, hi));
    }
    if (want.front() != 0) want.insert(want.begin(), 0);
    if (want.back() != 1999) want.push_back(1999);
    std::vector<long> index;
    for (float v : xs) index.push_back(std::lround((v - cmgem.xwvadd) / cmgem.xwvmul));
    EXPECT_EQ(index, want);
    EXPECT_NE(std::find(want.begin(), want.end(), 1205), want.end());
    EXPECT_NE(std::find(want.begin(), want.end(), 1234), want.end());
}

TEST_F(Plot, DecimationOnALogarithmicAxisKeepsEveryDecade) {
    // 8192 evenly spaced frequencies from 0.0122 to 100 Hz, target 1000:
    // groups of 16. Groups of equal sample counts would keep two of the
    // eight samples below 0.1 Hz; spans of equal log x keep all of them.
    const float df = 100.0f / 8192.0f;
    cmgem.xeven = 1;
    cmgem.xeven0 = cmgem.xevenstep = df;
    cmgem.ixscal = cmgem.ilogarithm;
    cmgem.nqdpterm = 1000;
    std::vector<float> y(8192);
    for (size_t i = 0; i < y.size(); ++i) y[i] = 1.0f + static_cast<float>(i % 7);
    ASSERT_EQ(curve({}, y), 0);
    // A logarithmic axis clips: the curve arrives as moves and draws.
    std::vector<double> f;
    for (const std::string& e : calllog()) {
        float vx = 0.0f, vy = 0.0f;
        if (std::sscanf(e.c_str(), "3:move %f %f", &vx, &vy) == 2 || std::sscanf(e.c_str(), "3:draw %f %f", &vx, &vy) == 2)
            f.push_back(std::pow(10.0, (vx - cmgem.xwvadd) / cmgem.xwvmul));
    }
    ASSERT_FALSE(f.empty());
    // Within the text precision of the log (1 %): the curve's lowest and
    // highest frequencies, and each of the eight below 0.1 Hz.
    auto drawn = [&](double want) {
        return std::any_of(f.begin(), f.end(), [&](double v) { return std::fabs(v / want - 1.0) < 0.01; });
    };
    EXPECT_NEAR(*std::min_element(f.begin(), f.end()) / df, 1.0, 0.01);
    EXPECT_TRUE(drawn(8192 * df));
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(drawn(i * df)) << i;
}

TEST_F(Plot, AOnePointCurveShowsOnlyItsSymbol) {
    // Without a symbol nothing shows (see BlocksOverlapByTwoPoints); with
    // one, its strokes at the point.
    cmgem.symon = 1;
    cmgem.isymcur = 14;
    setsymbolnum(14);
    ASSERT_EQ(curve({2.0f}, {3.5f}), 0);
    EXPECT_FALSE(entries(3, "draw").empty());
}

TEST_F(Plot, TheDecimationMarkOnAFile) {
    on("kgf");
    settexttype("HARDWARE");
    cmgem.nqdpkgf = 500;
    cmgem.qdpterm = 0;
    cmgem.xeven = 1;
    std::vector<float> y(10000, 1.0f);
    ASSERT_EQ(curve({}, y), 0);
    EXPECT_EQ(entries(2, "hardwaretext"), (std::vector<std::string>{"20"}));
    calllog().clear();
    y.resize(700);
    ASSERT_EQ(curve({}, y), 0);
    EXPECT_TRUE(entries(2, "hardwaretext").empty());
}

TEST_F(Plot, NullValuesBreakTheLine) {
    // x from 1: a generated x equal to the null value would break it too.
    cmgem.xeven = 1;
    cmgem.xeven0 = 1.0f;
    cmgem.nullon = 1;
    cmgem.nullval = 0.0f;
    struct Case {
        std::vector<float> y;
        std::vector<std::string> want;
    } cases[] = {
        {{1, 2, 0, 3, 4}, {"2", "2"}},
        {{1, 2, -12345, 3, 4}, {"5"}},  // the undefined value is a value
        {{0, 1, 2}, {"2"}},             // a null first point starts nothing
        {{1, 0, 2}, {}},
    };
    for (const Case& c : cases) {
        calllog().clear();
        ASSERT_EQ(curve({}, c.y), 0);
        EXPECT_EQ(polylines(), c.want);
    }
}

TEST_F(Plot, ClippedCurvesAndTheirSymbols) {
    cmgem.xeven = 1;
    cmgem.yfixed = 1;
    cmgem.yfixlo = 0.0f;
    cmgem.yfixhi = 1.0f;
    cmgem.symon = 1;
    cmgem.isymcur = 2;
    setsymbolnum(2);
    setsymbolsize(0.01);
    ASSERT_EQ(curve({}, {2.0f, 0.5f, 0.5f, 2.0f}), 0);
    // Clipped to the viewport: moves and draws through the view-space clip.
    const auto log = slotlog(3);
    ASSERT_FALSE(log.empty());
    // The outside point before an inside one is moved onto the top edge and
    // gets its symbol there; the outside point after the inside ones none.
    std::vector<std::string> symbols;
    for (size_t i = 0; i + 1 < log.size(); ++i)
        if (log[i].rfind("move", 0) == 0 && log[i + 1].rfind("draw", 0) == 0 &&
            log[i + 1].substr(5, 6) == log[i].substr(5, 6))
            symbols.push_back(log[i]);
    const float top = cmgem.yvphi;
    ASSERT_EQ(symbols.size(), 3u);
    // The segment from (0, 2) to (1, 0.5) leaves the frame's top (y 1) at x 2/3.
    EXPECT_EQ(symbols[0], "move " + fmt(cmgem.xwvmul * (2.0f / 3.0f) + cmgem.xwvadd - 0.005) + " " + fmt(top - 0.005));
    // A reversed axis with fixed limits still draws.
    calllog().clear();
    cmgem.symon = 0;
    cmgem.yaxrev = 1;
    ASSERT_EQ(curve({}, {0.2f, 0.5f, 0.8f}), 0);
    EXPECT_EQ(entries(3, "draw").size(), 2u);
}

TEST_F(Plot, LogarithmsOfValuesNotAboveZero) {
    cmgem.xeven = 1;
    cmgem.iyscal = cmgem.ilogarithm;
    cmgem.flooron = 0;
    EXPECT_EQ(curve({}, {1, 10, 0, 100}), 902);
    cmgem.flooron = 1;
    EXPECT_EQ(curve({}, {1, 10, 0, 100}), 0);
    float in[3] = {100, -1, 1000}, out[3];
    int nerr = -1;
    logdta(in, 3, 1, 0.01f, out, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_FLOAT_EQ(out[1], -2.0f);
}

TEST_F(Plot, AttributesStepAfterEachDataSet) {
    cmgem.xeven = 1;
    cmgem.lineincon = 1;
    cmgem.symon = 1;
    cmgem.symincon = 1;
    cmgem.isymcur = 3;
    cmgem.jsymlist = 0;
    ASSERT_EQ(curve({}, {1, 2, 3}), 0);
    EXPECT_EQ(cmgem.ilinesty, 2);
    EXPECT_EQ(cmgem.isymcur, 4);  // 3 found at position 2 of 2, 3, ... 16
    EXPECT_EQ(cmgtm.isymno, 4);
}

class Frame : public Plot {
protected:
    void SetUp() override {
        Plot::SetUp();
        on("kgf");
        settexttype("HARDWARE");
        setvspaceclip(0);
        map({0, 10}, {-1, 1});
        calllog().clear();
    }
    // The last move slot 2 received before the text.
    static std::string placed(const std::string& text) {
        std::string last;
        for (const auto& s : slotlog(2)) {
            if (s.rfind("move", 0) == 0) last = s.substr(5);
            if (s == "hardwaretext " + text) return last;
        }
        return "";
    }
};

TEST_F(Frame, AWideTitleIsShrunkToTheFrameWidth) {
    const std::string title(100, 'T');
    setfield(kmgem.ktitle, MTITLE, title);
    centxt(kmgem.ktitle, MTITLE, 100, cmgem.iloctop, 0.02f);
    // Hardware characters are txratio x height wide: 100 of them fill the
    // 0.8 of the frame exactly.
    const double h = 0.02 * 0.8 / (100 * cmgem.txratio * 0.02);
    const auto sizes = entries(2, "settextsize");
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], fmt(cmgem.txratio * h) + " " + fmt(h));
    EXPECT_NEAR(100 * cmgem.txratio * h, 0.8, 1e-6);
    // Afterwards the start-up text height.
    EXPECT_FLOAT_EQ(cmgem.txhcur, cmgem.txhstart);
}

TEST_F(Frame, ATitleOverAReversedAxisKeepsItsHeight) {
    std::swap(cmgem.xvplo, cmgem.xvphi);
    centxt("Title", 6, 5, cmgem.iloctop, 0.02f);
    EXPECT_EQ(placed("Title"), fmt(0.5) + " " + fmt(cmgem.yvphi + cmgem.usedtop - 0.5f * 0.02f));
    for (const auto& s : entries(2, "settextsize")) EXPECT_EQ(s.find('-'), std::string::npos) << s;
}

TEST_F(Frame, TitlesAndLabelsOnOneSideStackOutward) {
    cmgem.usedbot = 0.022f;  // what the axis labels left
    const float h = 0.02f;
    centxt("Time", 5, 4, cmgem.ilocbot, h);
    centxt("Title", 6, 5, cmgem.ilocbot, h);
    const float y1 = cmgem.yvplo - 0.022f - 0.75f * h;
    const float y2 = cmgem.yvplo - (cmgem.yvplo - y1 + 0.5f * h) - 0.75f * h;
    EXPECT_EQ(placed("Time"), fmt(0.5) + " " + fmt(y1));
    EXPECT_EQ(placed("Title"), fmt(0.5) + " " + fmt(y2));
    EXPECT_NEAR(cmgem.usedbot, cmgem.yvplo - y2 + 0.5f * h, 1e-6);
    // A title on top of a frame that reaches the top of the view space is
    // held 0.6 h inside it.
    cmgem.yvphi = cmgem.yvsp[1];
    cmgem.usedtop = 0.0f;
    centxt("Top", 4, 3, cmgem.iloctop, h);
    EXPECT_EQ(placed("Top"), fmt(0.5) + " " + fmt(cmgem.yvsp[1] - 0.6f * h));
}

TEST_F(Frame, PlotLabelsFollowTheirPredecessor) {
    cmgem.lplab[0] = 1;
    setfield(kmgem.kplab[0], MTITLE, "first");
    // Labels 2 and 3 at angle 90, placed below label 2 by its own position.
    cmgem.lplab[1] = cmgem.lplab[2] = 1;
    cmgem.lplabl[1] = 0;
    cmgem.xplabpos[2] = 0.5f;
    cmgem.yplabpos[2] = 0.5f;
    cmgem.plabangle[2] = 90.0f;
    setfield(kmgem.kplab[1], MTITLE, "second");
    setfield(kmgem.kplab[2], MTITLE, "third");
    plplab();
    const float top = cmgem.yvsp[1], h = cmgem.txdef;
    EXPECT_EQ(placed("first"), fmt(0.15) + " " + fmt(0.2f * top - h));
    EXPECT_EQ(placed("second"), fmt(0.5) + " " + fmt(0.5f * top));
    EXPECT_EQ(placed("third"), fmt(0.5f + h) + " " + fmt(0.5f * top));
}

TEST_F(Frame, AWholePlotAndARecordSectionTrace) {
    const std::vector<float> y = {0, 1, 0, -1, 0};
    cmgem.xeven = 1;
    setfield(kmgem.ktxtype, 9, "HARDWARE");
    int nerr = -1;
    pl2d(nullptr, y.data(), 5, 1, 1, &nerr);
    ASSERT_EQ(nerr, 0);
    auto log = slotlog(2);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "settextsize " + fmt(cmgem.txratio * cmgem.txdef) + " " + fmt(cmgem.txdef));
    EXPECT_NE(std::find(log.begin(), log.end(), "beginframe"), log.end());
    EXPECT_EQ(log.back(), "endframe");
    EXPECT_EQ(entries(2, "hardwaretext"),
              (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0",  //
                                        "-1.0", "-0.5", "0.0", "0.5", "1.0"}));
    // Home: one character in, two lines below the top.
    EXPECT_FLOAT_EQ(cmgdm.xold, cmgem.txratio * cmgem.txdef);
    // A record-section trace: the curve only.
    calllog().clear();
    lrsoverlay = 1;
    pl2d(nullptr, y.data(), 5, 1, 1, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_TRUE(entries(2, "hardwaretext").empty());
    EXPECT_EQ(polylines(2).size(), 1u);
}

}  // namespace
}  // namespace keb::test

namespace keb::test {
namespace {

// The real KGF device, its frames in a fresh temporary directory.
class KgfPlot : public Graphics {
protected:
    fs::path dir, oldcwd;
    void SetUp() override {
        Graphics::SetUp();
        setgddevice(2, nullptr);
        char t[] = "/tmp/kebplotXXXXXX";
        dir = ::mkdtemp(t);
        oldcwd = fs::current_path();
        fs::current_path(dir);
        int nerr = 0;
        begingraphics(&nerr);
        setkgfprefix("f");
        setkgfdir("", 1);
        setkgfsize("NORMAL", 0);
        on("kgf");
    }
    void TearDown() override {
        fs::current_path(oldcwd);
        Graphics::TearDown();
        fs::remove_all(dir);
    }
};

struct Page {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Dark anywhere within r pixels of (col, row).
    bool dark(double col, double row, int r = 1) const {
        for (int dr = -r; dr <= r; ++dr)
            for (int dc = -r; dc <= r; ++dc) {
                const long c = std::lround(col) + dc, w = std::lround(row) + dr;
                if (c < 0 || w < 0 || c >= width || w >= height) continue;
                const size_t p = static_cast<size_t>(w * width + c) * 3;
                if (rgb[p] < 128 && rgb[p + 1] < 128 && rgb[p + 2] < 128) return true;
            }
        return false;
    }
};

Page readppm(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string magic;
    Page page;
    // The header's numbers, after any comment lines.
    auto number = [&in]() {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int v = 0;
        in >> v;
        return v;
    };
    in >> magic;
    page.width = number();
    page.height = number();
    if (number() != 255) return {};
    in.get();
    page.rgb.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height) * 3);
    in.read(reinterpret_cast<char*>(page.rgb.data()), static_cast<std::streamsize>(page.rgb.size()));
    return page;
}

TEST_F(KgfPlot, ASineRenderedByGhostscript) {
    std::vector<float> y(1000);
    for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(2.0f * static_cast<float>(M_PI) * 2.0f * i / 1000.0f);
    setfield(kmgem.ktxtype, 9, "HARDWARE");
    cmgem.xeven = 1;
    int nerr = -1;
    pl2d(nullptr, y.data(), 1000, 1, 1, &nerr);
    ASSERT_EQ(nerr, 0);
    const std::string kgf = lastkgffile();
    // The tick labels are text items of the file.
    std::vector<std::string> texts;
    for (const auto& op : kgfops(kgf))
        if (op.code == -5) texts.push_back(op.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"X 10+2", "0", "2", "4", "6", "8", "10",  //
                                               "-1.0", "-0.5", "0.0", "0.5", "1.0"}));
    const std::string cmd = std::string(KGFTOPS_DIR) + "/kgftops " + kgf + " page.ps && " +
                            "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile=page.ppm page.ps"
                            " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Page page = readppm("page.ppm");
    // The landscape frame upright on a landscape page: view-space (x, y)
    // lies at column 36 + 720 x and row 576 - 720 y.
    ASSERT_EQ(page.width, 792);
    ASSERT_EQ(page.height, 612);
    auto dark = [&](double vx, double vy, int r = 1) { return page.dark(36.0 + 720.0 * vx, 576.0 - 720.0 * vy, r); };
    const CmGem& g = cmgem;
    // The frame: the four axis lines halfway along.
    const double xm = (g.xvplo + g.xvphi) / 2, ym = (g.yvplo + g.yvphi) / 2;
    EXPECT_TRUE(dark(xm, g.yvplo));
    EXPECT_TRUE(dark(xm, g.yvphi));
    EXPECT_TRUE(dark(g.xvplo, ym));
    EXPECT_TRUE(dark(g.xvphi, ym));
    // The curve where the transform puts it, and nothing half way between
    // the curve and the frame at its crests.
    for (int i : {0, 125, 250, 375, 500, 625, 875, 999}) {
        const double vx = g.xwvmul * i + g.xwvadd, vy = g.ywvmul * y[static_cast<size_t>(i)] + g.ywvadd;
        EXPECT_TRUE(dark(vx, vy)) << i;
    }
    const double crest = g.ywvmul * 1.0 + g.ywvadd;
    EXPECT_FALSE(dark(g.xwvmul * 125 + g.xwvadd, (crest + g.yvphi) / 2, 0));
    EXPECT_FALSE(dark(g.xwvmul * 125 + g.xwvadd, ym, 0));
}

}  // namespace
}  // namespace keb::test
