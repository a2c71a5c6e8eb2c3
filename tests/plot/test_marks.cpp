// Pick marks on stacked-trace frames (markvert, markwf), the waveform
// points of one cycle (wavfrm) and the module-5 dispatcher's bad indices,
// checked on the recording driver.
#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "datafile/header.h"
#include "plot/gam.h"

namespace keb::test {
namespace {

struct Seg {
    double x1, y1, x2, y2;
};

// The view space is 0.75 high (the KGF ratio): frames below stay in it.
// The move-draw pairs the KGF recorder received, and the moves that
// precede text.
std::vector<Seg> segments(std::vector<std::pair<double, double>>* textat = nullptr) {
    std::vector<Seg> out;
    double mx = 0, my = 0;
    for (std::string e : calllog()) {
        e = e.substr(e.find(':') + 1);
        double x = 0, y = 0;
        if (std::sscanf(e.c_str(), "move %lf %lf", &x, &y) == 2) {
            mx = x;
            my = y;
        } else if (std::sscanf(e.c_str(), "draw %lf %lf", &x, &y) == 2) {
            out.push_back({mx, my, x, y});
        } else if (e.rfind("hardwaretext", 0) == 0 && textat) {
            textat->push_back({mx, my});
        }
    }
    return out;
}

class Marks : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        inimsg();
        on("kgf");
        setfield(kmgem.ktxtype, 9, "HARDWARE");
        settexttype("HARDWARE");
        settextsize(0.01, 0.02);
        int nerr = 0;
        beginframe(0, &nerr);
        ASSERT_EQ(nerr, 0);
        calllog().clear();
    }
};

TEST_F(Marks, MarkvertDrawsOneLineOverTheMiddleOfEachSlot) {
    const float x = 0.4f;
    markvert(1, 3, &x, 0.7, 0.2, "P       ", 8, 0);
    const std::vector<Seg> s = segments();
    ASSERT_EQ(s.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const double top = 0.7 - k * 0.2;
        EXPECT_NEAR(s[k].x1, 0.4, 1e-4);
        EXPECT_NEAR(s[k].x2, 0.4, 1e-4);
        EXPECT_NEAR(s[k].y1, top - 0.01, 1e-4);
        EXPECT_NEAR(s[k].y2, top - 0.19, 1e-4);
    }
}

TEST_F(Marks, MarkvertOffsetLowersTheLabelByCharacterHeights) {
    const float x = 0.4f;
    std::vector<std::pair<double, double>> at0, at2;
    markvert(1, 1, &x, 0.7, 0.2, "IPU0    ", 8, 0);
    segments(&at0);
    calllog().clear();
    markvert(1, 1, &x, 0.7, 0.2, "IPU0    ", 8, 2);
    segments(&at2);
    ASSERT_EQ(at0.size(), 1u);
    ASSERT_EQ(at2.size(), 1u);
    EXPECT_NEAR(at0[0].first, 0.405, 1e-4);
    EXPECT_NEAR(at0[0].second - at2[0].second, 2 * 0.02, 1e-4);
    calllog().clear();
    markvert(1, 1, &x, 0.7, 0.2, "        ", 8, 0);
    std::vector<std::pair<double, double>> blank;
    segments(&blank);
    EXPECT_TRUE(blank.empty());
}

TEST_F(Marks, MarkwfDrawsItsBox) {
    const float x1 = 0.2f, x2 = 0.5f;
    markwf(2, 2, &x1, &x2, 0.7, 0.2, "WF      ", 8);
    const std::vector<Seg> s = segments();
    ASSERT_GE(s.size(), 4u);
    double xmin = 1, xmax = 0, ymin = 1, ymax = 0;
    for (const Seg& g : s) {
        xmin = std::min({xmin, g.x1, g.x2});
        xmax = std::max({xmax, g.x1, g.x2});
        ymin = std::min({ymin, g.y1, g.y2});
        ymax = std::max({ymax, g.y1, g.y2});
    }
    EXPECT_NEAR(xmin, 0.2, 1e-4);
    EXPECT_NEAR(xmax, 0.5, 1e-4);
    EXPECT_NEAR(ymax, 0.5 - 0.01, 1e-4);
    EXPECT_NEAR(ymin, 0.5 - 0.19, 1e-4);
}

// On a landscape frame time runs up the page: a vertical-type pick becomes
// a horizontal line across the viewport at the pick's time (shifted by the
// offset), labelled at its left end; a time outside the viewport draws
// nothing.
TEST_F(Marks, LandscapePickIsAHorizontalLineAtItsTime) {
    for (int i = 1; i <= MPICKS; ++i) Ipktyp(i) = 0;
    Ipktyp(2) = 1;
    cmgam.lpkshow = 1;
    setfield(ka, 9, "P");
    cmgem.xvplo = 0.1f;
    cmgem.xvphi = 0.9f;
    cmgem.yvplo = 0.1f;
    cmgem.yvphi = 0.7f;
    cmgem.ywvmul = 0.1f;
    cmgem.ywvadd = 0.1f;
    struct Case {
        float time;
        double offset, y;
    };
    for (const Case c : {Case{3.0f, 0.0, 0.4}, Case{3.0f, 1.0, 0.5}}) {
        calllog().clear();
        *a = c.time;
        std::vector<std::pair<double, double>> at;
        disppkLandscape(c.offset);
        const std::vector<Seg> s = segments(&at);
        ASSERT_EQ(s.size(), 1u) << c.offset;
        EXPECT_NEAR(s[0].x1, 0.86, 1e-4);
        EXPECT_NEAR(s[0].x2, 0.14, 1e-4);
        EXPECT_NEAR(s[0].y1, c.y, 1e-4);
        EXPECT_NEAR(s[0].y2, c.y, 1e-4);
        ASSERT_EQ(at.size(), 1u);
        EXPECT_NEAR(at[0].first, 0.145, 1e-4);
        EXPECT_NEAR(at[0].second, c.y + 0.005, 1e-4);
    }
    calllog().clear();
    *a = 7.0f;
    disppkLandscape(0.0);
    EXPECT_TRUE(segments().empty());
    *a = -12345.0f;
}

TEST(Wavfrm, FindsTheFivePointsOfASampledSine) {
    // sin(2 pi i / 40), i = 0..99: zero near 0, 20, 40; peaks at 10, 30.
    std::vector<float> y(100);
    for (int i = 0; i < 100; ++i) y[static_cast<size_t>(i)] = static_cast<float>(std::sin(2 * M_PI * (i - 0.5) / 40));
    // Sample k (1-based) is y[k-1]; the cursor sits just after the first
    // upward crossing, on the positive side of the level.
    int points[5], ok = 0;
    wavfrm(y.data(), 3, 100, 0.0, 5, points, &ok);
    EXPECT_EQ(ok, 1);
    const int expected[5] = {1, 11, 21, 31, 41};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(points[j], expected[j]) << j;
}

TEST(Wavfrm, FailsOutsideTheTraceOrBeforeTheThirdCrossing) {
    std::vector<float> y(100);
    for (int i = 0; i < 100; ++i) y[static_cast<size_t>(i)] = static_cast<float>(std::sin(2 * M_PI * (i - 0.5) / 40));
    int points[5], ok = 1;
    for (int start : {0, 101}) {
        wavfrm(y.data(), start, 100, 0.0, 5, points, &ok);
        EXPECT_EQ(ok, 0) << start;
        for (int p : points) EXPECT_EQ(p, 0);
    }
    // Cut before the third crossing.
    wavfrm(y.data(), 3, 35, 0.0, 5, points, &ok);
    EXPECT_EQ(ok, 0);
}

TEST_F(Marks, DispatcherRefusesIndicesWithoutACommand) {
    for (int index : {0, 18}) {
        int nerr = 0;
        xgamc(index, &nerr);
        EXPECT_EQ(nerr, 901);
        EXPECT_NE(message().find("in XGAMC"), std::string::npos) << message();
        clrmsg();
    }
}

}  // namespace
}  // namespace keb::test
