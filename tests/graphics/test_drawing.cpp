// Drawing and clipping to the view space, the view space itself, the line
// and colour attributes, and the world-to-viewport transform.
#include <cmath>

#include "graphics_fixture.h"

namespace keb::test {
namespace {

using Log = std::vector<std::string>;

// Starts each test with only the window device on and an empty log, so that the logs compared
// below hold nothing but the test's own calls.
class Drawing : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the setup would carry on with a fixture that is not ready.
        if (HasFatalFailure()) return;
        on("xwindows");
        // A view space of 0..1 by 0..0.6 (the window device's ratio).
        calvspace();
        calllog().clear();
    }
};

TEST_F(Drawing, SegmentsAreClippedToTheViewSpace) {
    // A segment that leaves the view space is sent as its own move and draw, hence the second move
    // in "inside to right". The segment "past a corner" reaches x = 0 at y = 0.77, above the limit
    // of 0.6, so nothing is sent. Points on the edge count as inside.
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        Log want;
    } cases[] = {
        {"inside", 0.1, 0.1, 0.2, 0.2, {"3:move 0.1000 0.1000", "3:draw 0.2000 0.2000"}},
        {"inside to right", 0.5, 0.3, 1.5, 0.3, {"3:move 0.5000 0.3000", "3:move 0.5000 0.3000", "3:draw 1.0000 0.3000"}},
        {"beyond one edge", -0.5, 0.1, -0.2, 0.5, {}},
        {"past a corner", -0.2, 0.5, 0.1, 0.9, {}},
        {"outside across", -0.5, 0.3, 1.5, 0.3, {"3:move 0.0000 0.3000", "3:draw 1.0000 0.3000"}},
        {"on the edge", 0.0, 0.6, 1.0, 0.6, {"3:move 0.0000 0.6000", "3:draw 1.0000 0.6000"}},
    };
    for (const Case& c : cases) {
        calllog().clear();
        move(c.x0, c.y0);
        draw(c.x1, c.y1);
        EXPECT_EQ(calllog(), c.want) << c.what;
        // The current point is the unclipped end.
        EXPECT_FLOAT_EQ(cmgdm.xold, static_cast<float>(c.x1)) << c.what;
    }
}

TEST_F(Drawing, ALineBackInsideStartsAtTheEdgeCrossing) {
    move(0.5, 0.3);
    draw(0.5, 0.9);
    calllog().clear();
    draw(0.7, 0.9);  // both above: nothing
    EXPECT_TRUE(calllog().empty());
    // The current point followed the two unseen ends to (0.7, 0.9), so this segment enters at y =
    // 0.6, where the device is moved first.
    draw(0.7, 0.3);
    EXPECT_EQ(calllog(), (Log{"3:move 0.7000 0.6000", "3:draw 0.7000 0.3000"}));
}

TEST_F(Drawing, WithClippingOffEverythingReachesTheDevices) {
    setvspaceclip(0);
    move(-1.0, 2.0);
    draw(3.0, -2.0);
    EXPECT_EQ(calllog(), (Log{"3:move -1.0000 2.0000", "3:draw 3.0000 -2.0000"}));
}

TEST_F(Drawing, NonFinitePointsNeverReachADeviceAndBreakTheLine) {
    move(0.1, 0.1);
    draw(NAN, 0.2);
    draw(0.3, INFINITY);
    EXPECT_EQ(calllog(), (Log{"3:move 0.1000 0.1000"}));
    // The last finite point is not joined to this one: the draw arrives as a move, and only the
    // next one draws.
    draw(0.4, 0.4);  // starts a new line
    draw(0.5, 0.5);
    EXPECT_EQ(calllog(), (Log{"3:move 0.1000 0.1000", "3:move 0.4000 0.4000", "3:draw 0.5000 0.5000"}));
    calllog().clear();
    setworld(0, 1, 0, 1);
    setvport(0, 1, 0, 0.6);
    worldmove(0.1, 0.1);
    worlddraw(NAN, 0.5);
    worlddraw(0.2, 0.2);
    // The same rule must hold after the world transform, where a NaN could otherwise be carried
    // into the viewport coordinates.
    for (const auto& e : calllog()) EXPECT_EQ(e.find("nan"), std::string::npos) << e;
}

TEST_F(Drawing, ViewSpaceFromTheRatio) {
    kgf.ratio = 0.75f;
    on("kgf");
    // With 0 the given ratio is used. On a page 0.75 high, a ratio of 1.0 makes a square of side
    // 0.75, centred by a margin of (1 - 0.75) / 2 = 0.125. With 1, further down, the full page is
    // used and the ratio has no effect.
    setvspacetype(0, 1.0);
    calvspace();
    float x0, x1, y0, y1;
    getvspace(&x0, &x1, &y0, &y1);
    EXPECT_FLOAT_EQ(x0, 0.125f);
    EXPECT_FLOAT_EQ(x1, 0.875f);
    EXPECT_FLOAT_EQ(y0, 0.0f);
    EXPECT_FLOAT_EQ(y1, 0.75f);
    setvspacetype(1, 1.0);
    calvspace();
    getvspace(&x0, &x1, &y0, &y1);
    EXPECT_FLOAT_EQ(x0, 0.0f);
    EXPECT_FLOAT_EQ(x1, 1.0f);
    EXPECT_FLOAT_EQ(y1, 0.75f);
}

TEST_F(Drawing, ColourIsClampedAndStyleSentOnlyWhenItChanges) {
    setcolor(-5);
    EXPECT_EQ(cmgdm.icolor, 0);
    // The largest int checks that the upper limit holds for extreme values too.
    setcolor(2147483647);
    EXPECT_EQ(cmgdm.icolor, cmgdm.nctmax);
    calllog().clear();
    // Neither call sends anything, as the style in force stays 1.
    setlinestyle(0);
    setlinestyle(1);
    EXPECT_TRUE(calllog().empty());
    setlinestyle(3);
    EXPECT_EQ(calllog(), (Log{"3:setlinestyle 3"}));
    // Widths reach the devices only while the environment applies them.
    calllog().clear();
    setlinewidth(4);
    EXPECT_TRUE(calllog().empty());
    cmgem.widthon = 1;
    // The same width as before is sent now, so the call made while widths were off does not count
    // as having reached the device.
    setlinewidth(4);
    EXPECT_EQ(calllog(), (Log{"3:setwidth 4"}));
}

TEST_F(Drawing, WorldToViewportMap) {
    float vx, vy, x, y;
    worldtovport(0.3, 0.7, &vx, &vy);  // the initial map is the identity
    EXPECT_FLOAT_EQ(vx, 0.3f);
    EXPECT_FLOAT_EQ(vy, 0.7f);
    // World x = 5 is halfway, giving 0.1 + 0.5 * 0.8 = 0.5; y = 0 is halfway too, giving 0.15 +
    // 0.5 * 0.75 = 0.525.
    setworld(0, 10, -1, 1);
    setvport(0.1, 0.9, 0.15, 0.9);
    worldtovport(5, 0, &vx, &vy);
    EXPECT_FLOAT_EQ(vx, 0.5f);
    EXPECT_FLOAT_EQ(vy, 0.525f);
    vporttoworld(0.5, 0.525, &x, &y);
    EXPECT_NEAR(x, 5.0f, 1e-5);
    EXPECT_NEAR(y, 0.0f, 1e-5);
    // A reversed world maps its maximum to the viewport minimum.
    setworld(10, 0, -1, 1);
    worldtovport(10, 1, &vx, &vy);
    EXPECT_FLOAT_EQ(vx, 0.1f);
}

TEST_F(Drawing, ViewportRatioKeepsTheLowerLeftCorner) {
    // The ratio is height over width, and the viewport only shrinks. From 0.8 by 0.75, a ratio of
    // 0.5 cuts the height to 0.4, so ymax is 0.55; a ratio of 2 cuts the width to 0.375, so xmax
    // is 0.475.
    for (auto [ratio, xmax, ymax] : {std::tuple{0.5, 0.9f, 0.55f}, {2.0, 0.475f, 0.9f}}) {
        // Set again on each pass, because setvportratio changes the viewport.
        setvport(0.1, 0.9, 0.15, 0.9);
        setvportratio(ratio);
        float x0, x1, y0, y1;
        getvport(&x0, &x1, &y0, &y1);
        EXPECT_FLOAT_EQ(x0, 0.1f);
        EXPECT_FLOAT_EQ(y0, 0.15f);
        EXPECT_FLOAT_EQ(x1, xmax) << ratio;
        EXPECT_FLOAT_EQ(y1, ymax) << ratio;
    }
}

TEST_F(Drawing, WorldDrawsAreClippedToTheViewport) {
    setworld(0, 1, 0, 1);
    setvport(0.1, 0.5, 0.1, 0.5);
    worldmove(0.5, 0.5);
    worlddraw(0.5, 2.0);  // up to the top edge
    worlddraw(0.8, 2.0);  // above: nothing
    worlddraw(0.8, 0.5);  // back from the crossing of the top edge
    // World 0.5 maps to 0.1 + 0.5 * 0.4 = 0.3 and 0.8 to 0.42; the top edge is at 0.5, well inside
    // the view space, so it is the viewport that clips here.
    EXPECT_EQ(calllog(), (Log{"3:move 0.3000 0.3000", "3:move 0.3000 0.3000", "3:draw 0.3000 0.5000",
                              "3:move 0.4200 0.5000", "3:draw 0.4200 0.3000"}));
    calllog().clear();
    worldmove(-0.5, 0.5);  // outside: nothing reaches the devices
    // The line reaches world x = 0 at y = 1.125, already above the top edge at 1.
    worlddraw(0.3, 1.5);   // passes outside the corner
    EXPECT_TRUE(calllog().empty());
}

TEST_F(Drawing, ArcVisitsEachStepAndEndsAtTheLastAngle) {
    setworld(-2, 2, -2, 2);
    setvport(0, 0.6, 0, 0.6);
    worldsector(0, 0, 1, 0, 90, 30);
    // Angles run clockwise from the top: 0 is (0, 1) and 90 is (1, 0). The steps visit 0, 30, 60
    // and 90, then the last angle is drawn once more, hence the repeated point. One world unit is
    // 0.15 and the centre lies at 0.3.
    const double pts[][2] = {{0, 1}, {0.5, 0.866025}, {0.866025, 0.5}, {1, 0}, {1, 0}};
    Log want;
    for (int i = 0; i < 5; ++i)
        want.push_back(std::string(i == 0 ? "3:move " : "3:draw ") + fmt(0.3 + pts[i][0] * 0.15) + " " +
                       fmt(0.3 + pts[i][1] * 0.15));
    EXPECT_EQ(calllog(), want);
    // A step that is not positive draws the one segment from the first
    // point to the last.
    for (double step : {0.0, -10.0, static_cast<double>(NAN)}) {
        calllog().clear();
        worldsector(0, 0, 1, 0, 90, step);
        EXPECT_EQ(calllog(), (Log{want[0], want[4]})) << step;
    }
}

TEST_F(Drawing, PolylineClippedOrSentWhole) {
    // The third point is beyond the right edge, so its segment gets a move of its own and ends at
    // x = 1.
    const float x[3] = {0.1f, 0.2f, 2.0f}, y[3] = {0.1f, 0.2f, 0.2f};
    const int n = 3;
    polyline(x, y, &n);
    EXPECT_EQ(calllog(), (Log{"3:move 0.1000 0.1000", "3:draw 0.2000 0.2000", "3:move 0.2000 0.2000",
                              "3:draw 1.0000 0.2000"}));
    calllog().clear();
    setvspaceclip(0);
    polyline(x, y, &n);
    // With clipping off the device gets one call with all three points instead of separate moves
    // and draws.
    EXPECT_EQ(calllog(), (Log{"3:drawpoly 3"}));
}

}  // namespace
}  // namespace keb::test
