// Axes of the plot library and of the transform layer: tick spacing, the
// label texts and the power label, logarithmic decades, and the depth each
// side leaves for titles.
#include "graphics/axes.h"
#include "graphics/pl2d.h"
#include "graphics/plaxes.h"
#include "graphics_fixture.h"

namespace keb::test {
namespace {

class Axes : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        on("kgf");  // a device that records its texts as items
        // Texts and lines reach the device whole, wherever they lie.
        setvspaceclip(0);
        settexttype("HARDWARE");
        // A frame 0.8 wide, text 0.02 high.
        cmgem.xvsp[0] = 0.0f;
        cmgem.xvsp[1] = 1.0f;
        cmgem.yvsp[0] = 0.0f;
        cmgem.yvsp[1] = 0.75f;
        cmgem.xvplo = 0.1f;
        cmgem.xvphi = 0.9f;
        cmgem.yvplo = 0.15f;
        cmgem.yvphi = 0.65f;
        cmgem.txhcur = 0.02f;
        cmgem.txwcur = 0.02f * cmgem.txratio;
        settextsize(cmgem.txwcur, cmgem.txhcur);
        calllog().clear();
    }
    static void world(float xlo, float xhi, float ylo, float yhi) {
        cmgem.xwldlo = xlo;
        cmgem.xwldhi = xhi;
        cmgem.ywldlo = ylo;
        cmgem.ywldhi = yhi;
        plcalwvtrans();
    }
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& s : slotlog(2))
            if (s.rfind("hardwaretext ", 0) == 0) out.push_back(s.substr(13));
        return out;
    }
    static std::vector<std::string> seq(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }
};

TEST_F(Axes, LinearLabelsAndPowerText) {
    struct Case {
        float lo, hi;
        std::vector<std::string> labels;  // the power text first when there is one
    } cases[] = {
        {0.0f, 10.0f, seq({"0", "2", "4", "6", "8", "10"})},
        {0.0f, 0.001f, seq({"X 10-4", "0", "2", "4", "6", "8", "10"})},
        {1000.0f, 5000.0f, seq({"X 10+2", "10", "15", "20", "25", "30", "35", "40", "45", "50"})},
        {-1.0f, 1.0f, seq({"-1.0", "-0.8", "-0.6", "-0.4", "-0.2", "0.0", "0.2", "0.4", "0.6", "0.8", "1.0"})},
        // The first tick above a low end that is not a multiple of the
        // step: no tick beyond the high end.
        {0.73f, 10.27f, seq({"2", "4", "6", "8", "10"})},
    };
    for (const Case& c : cases) {
        calllog().clear();
        world(c.lo, c.hi, 0.0f, 1.0f);
        xlinax();
        EXPECT_EQ(texts(), c.labels) << c.lo << ".." << c.hi;
    }
}

TEST_F(Axes, PowerNotationCanBeSwitchedOff) {
    cmgem.xexpon = 0;
    world(1000.0f, 5000.0f, 0.0f, 1.0f);
    xlinax();
    EXPECT_EQ(texts(), seq({"1000", "1500", "2000", "2500", "3000", "3500", "4000", "4500", "5000"}));
}

TEST_F(Axes, DepthsOfTheSides) {
    cmgem.annotop = 1;
    world(0.0f, 0.001f, -1.0f, 1.0f);
    xlinax();
    const float h = 0.02f;
    // The power label sits 2.2 h beyond the frame.
    EXPECT_NEAR(cmgem.usedbot, 2.2f * h, 1e-6);
    EXPECT_NEAR(cmgem.usedtop, 2.2f * h, 1e-6);
    // On top it is held 0.1 h inside the view space.
    cmgem.yvphi = 0.72f;
    xlinax();
    EXPECT_NEAR(cmgem.usedtop, 0.75f - 0.1f * h - 0.72f, 1e-6);
    cmgem.yvphi = 0.65f;
    cmgem.annotop = 0;
    world(0.0f, 10.0f, -1.0f, 1.0f);
    xlinax();
    EXPECT_NEAR(cmgem.usedbot, 1.1f * h, 1e-6);
    EXPECT_EQ(cmgem.usedtop, 0.0f);
    ylinax();
    // The widest label, "-1.0", is four hardware characters wide.
    EXPECT_NEAR(cmgem.usedleft, 4 * cmgem.txwcur + 0.1f * cmgem.txwcur, 1e-6);
    EXPECT_EQ(cmgem.usedright, 0.0f);
}

TEST_F(Axes, WideFrameLinesMeetAtTheCorners) {
    cmgem.iskelwid = 3;
    cmgem.widunit = 0.00095f;
    setvport(0.1, 0.9, 0.15, 0.65);
    world(0.0f, 10.0f, 0.0f, 1.0f);
    cmgem.ticktop = 0;
    xlinax();
    const double e = 3 * 0.00095 * 0.5 / 0.8;
    const auto log = slotlog(2);
    EXPECT_NE(std::find(log.begin(), log.end(), "move " + fmt(0.1 - e) + " " + fmt(0.15)), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "draw " + fmt(0.9 + e) + " " + fmt(0.15)), log.end());
}

TEST_F(Axes, RightLabelsLineUpTheirDigitsAfterANegativeOne) {
    cmgem.annoleft = 0;
    cmgem.annoright = 1;
    world(0.0f, 1.0f, -1.0f, 1.0f);
    ylinax();
    std::vector<std::string> moves;
    std::string lastmove;
    for (const auto& s : slotlog(2)) {
        if (s.rfind("move", 0) == 0) lastmove = s.substr(0, 11);
        if (s.rfind("hardwaretext ", 0) == 0) moves.push_back(lastmove);
    }
    const float w = cmgem.txwcur;
    // Five divisions of a frame 0.5 high: -1.0, -0.5, 0.0, 0.5, 1.0.
    EXPECT_EQ(texts(), seq({"-1.0", "-0.5", "0.0", "0.5", "1.0"}));
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[1], "move " + fmt(0.9 + 0.1 * w));
    EXPECT_EQ(moves[2], "move " + fmt(0.9 + 0.1 * w + w));
    EXPECT_EQ(moves[4], "move " + fmt(0.9 + 0.1 * w + w));
}

TEST_F(Axes, LogarithmicDecades) {
    // 12 decades: every third labelled, no intermediate ticks or digits.
    world(0.0f, 12.0f, 0.0f, 1.0f);
    xlogax();
    EXPECT_EQ(texts(), seq({"10", "0", "10", "3", "10", "6", "10", "9", "10", "12"}));
    // Bottom and top: the axis line and five major ticks each.
    int lines = 0;
    for (const auto& s : slotlog(2)) lines += s.rfind("draw", 0) == 0;
    EXPECT_EQ(lines, 2 * (1 + 5));
    // 0.3 .. 1.8: one labelled decade; the digits of the decade below that
    // lie inside the frame (log 2 .. log 9 below 1 lie above 0.3) and above.
    calllog().clear();
    world(0.3f, 1.8f, 0.0f, 1.0f);
    xlogax();
    EXPECT_EQ(texts(), seq({"2", "3", "4", "5", "6", "7", "8", "9", "10", "1", "2", "3", "4", "5", "6"}));
    EXPECT_NEAR(cmgem.usedbot, 2.2f * 0.02f, 1e-6);
}

class LayerAxes : public Axes {
protected:
    void SetUp() override {
        Axes::SetUp();
        setvport(0.1, 0.85, 0.15, 0.65);
    }
};

TEST_F(LayerAxes, LinearAndLogarithmic) {
    setworld(0.0, 0.00037, 0.0, 1.0);
    float below = 0.0f, above = 0.0f;
    xlinaxis(1, 0, 1, 0, &below, &above);
    EXPECT_EQ(texts(), seq({"X 10-5", "0", "5", "10", "15", "20", "25", "30", "35"}));
    EXPECT_NEAR(below, 2.2f * 0.02f, 1e-6);
    EXPECT_EQ(above, 0.0f);
    calllog().clear();
    setworld(0.0, 10.0, 0.0, 1.0);
    xlinaxis(1, 0, 1, 0, &below, &above);
    EXPECT_EQ(texts(), seq({"0", "2", "4", "6", "8", "10"}));
    // 8 decades: every second one labelled.
    calllog().clear();
    setworld(0.0, 8.0, 0.0, 1.0);
    xlogaxis(1, 0, 1, 0, &below, &above);
    EXPECT_EQ(texts(), seq({"10", "0", "10", "2", "10", "4", "10", "6", "10", "8"}));
}

TEST_F(LayerAxes, AReversedYWorldPutsItsMaximumAtTheBottom) {
    setworld(0.0, 1.0, 1.0, -1.0);
    float left = 0.0f, right = 0.0f;
    ylinaxis(1, 0, 1, 0, &left, &right);
    std::map<std::string, std::string> at;  // label -> the move before it
    std::string lastmove;
    for (const auto& s : slotlog(2)) {
        if (s.rfind("move", 0) == 0) lastmove = s;
        if (s.rfind("hardwaretext ", 0) == 0) at[s.substr(13)] = lastmove;
    }
    EXPECT_NE(at["-1.0"].find(fmt(0.65)), std::string::npos) << at["-1.0"];
    EXPECT_NE(at["1.0"].find(fmt(0.15)), std::string::npos) << at["1.0"];
}

TEST_F(LayerAxes, TitlesGoBeyondTheLabels) {
    setworld(0.0, 10.0, 0.0, 1.0);
    const char title[] = "Seconds   ";
    xaxis("LINEAR", "BELOW", "BOTH", title, 10);
    const auto log = slotlog(2);
    ASSERT_EQ(log.back(), "hardwaretext Seconds");
    // Centred on the frame, 0.75 h beyond the labels' depth of 1.1 h.
    EXPECT_NE(std::find(log.begin(), log.end(), "move " + fmt(0.475) + " " + fmt(0.15 - 1.1 * 0.02 - 0.75 * 0.02)),
              log.end());
}

// Logarithmic y labels of the plot library and of the transform layer over
// the same frame and decades: the same texts at the same places, left and
// right, and the same depth.
TEST_F(Axes, LogarithmicYLabelsAlikeInBothLayers) {
    auto placed = [] {
        std::vector<std::string> out;  // each text with the move before it
        std::string lastmove;
        for (const auto& s : slotlog(2)) {
            if (s.rfind("move", 0) == 0) lastmove = s;
            if (s.rfind("hardwaretext ", 0) == 0) out.push_back(s.substr(13) + " at " + lastmove);
        }
        return out;
    };
    const float w = cmgem.txwcur;
    // 0.3 .. 1.8 over a frame 0.5 high: the digits of the partial decade,
    // the one labelled decade ("10", then "1"), the digits above it.
    const auto labels = seq({"2", "3", "4", "5", "6", "7", "8", "9", "10", "1", "2", "3", "4", "5", "6"});
    const float depth = 0.2f * w + w + 2.0f * w;  // beyond the widest exponent and "10"
    for (int right = 0; right < 2; ++right) {
        SCOPED_TRACE(right ? "right" : "left");
        cmgem.annoleft = right ? 0 : 1;
        cmgem.annoright = right;
        calllog().clear();
        world(0.0f, 1.0f, 0.3f, 1.8f);
        ylogax();
        EXPECT_EQ(texts(), labels);
        EXPECT_NEAR(right ? cmgem.usedright : cmgem.usedleft, depth, 1e-6);
        const auto library = placed();
        ASSERT_EQ(library.size(), labels.size());
        const float edge = right ? 0.9f : 0.1f;
        // "10" beyond the widest exponent (or "10" itself on the right); a
        // digit of the partial decade 0.1 w out, one above it w out on the left.
        auto at = [&](int k, const std::string& x) {
            EXPECT_EQ(library[k].rfind(labels[k] + " at move " + x + " ", 0), 0u) << library[k];
        };
        at(8, fmt(right ? edge + 0.2 * w + 2 * w : edge - 0.2 * w - w));
        at(0, fmt(right ? edge + 0.1 * w : edge - 0.1 * w));
        at(10, fmt(right ? edge + 0.1 * w : edge - w));

        calllog().clear();
        setvport(0.1, 0.9, 0.15, 0.65);
        setworld(0.0, 1.0, 0.3, 1.8);
        float left = -1.0f, rightdepth = -1.0f;
        ylogaxis(!right, right, 1, 1, &left, &rightdepth);
        EXPECT_EQ(placed(), library);
        EXPECT_NEAR(right ? rightdepth : left, depth, 1e-6);
        EXPECT_EQ(right ? left : rightdepth, 0.0f);
    }
}

}  // namespace
}  // namespace keb::test
