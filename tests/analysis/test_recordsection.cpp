// The record section's time reduction along a curve and the label place of
// a curve, at the level of their routines: interpolation, the points at
// the ends and the gaps (-1) are the point. Where the record section draws
// is checked through the program by check_recordsection.py.
#include <gtest/gtest.h>

#include "analysis/recordsection.h"
#include "graphics/gem.h"

namespace keb {
namespace {

struct PhaseCase {
    int even;
    double d;
    float want;
    int err;
};

TEST(PhaseAdj, EvenAndUnevenCurves) {
    const float x[] = {0.0f, 10.0f, 30.0f};
    const float t[] = {1.0f, 3.0f, 7.0f};
    const PhaseCase cases[] = {
        {1, 0.0, 1.0f, 0},     // on the first point
        {1, 5.0, 2.0f, 0},     // between points 1 and 2 (step 10)
        {1, 20.0, 7.0f, 0},    // on the last point
        {1, 25.0, 0.0f, 1},    // needs a point past the last
        {1, -5.0, 0.0f, 1},    // before the first
        {0, 20.0, 5.0f, 0},    // uneven: between 10 and 30
        {0, 30.0, 7.0f, 0},    // on the last distance
        {0, 31.0, 0.0f, 1},    // past the curve
    };
    for (const auto& c : cases) {
        float r = -99.0f;
        int nerr = -1;
        phaseadj(c.even, 3, x, t, 0.0f, 10.0f, 0.0f, c.d, &r, &nerr);
        EXPECT_EQ(nerr, c.err) << "even " << c.even << " at " << c.d;
        EXPECT_FLOAT_EQ(r, c.want) << "even " << c.even << " at " << c.d;
    }
}

TEST(TtInt, LabelAtTheLastArrivalBeforeTheWindowEnd) {
    // An identity mapping: positions are the world values.
    cmgem.xwvmul = cmgem.ywvmul = 1.0f;
    cmgem.xwvadd = cmgem.ywvadd = 0.0f;
    RsFrame fr;
    fr.portrait = true;
    const float x[] = {0.0f, 10.0f, 20.0f, 30.0f};
    const float t[] = {1.0f, 2.0f, -1.0f, 4.0f};
    float dpos = 0.0f, tpos = 0.0f;
    // The window ends in the gap: the last arrival before it, at 10.
    fr.d2 = 25.0f;
    ASSERT_TRUE(ttint(x, t, 4, false, 0.0f, 0.0f, fr, &dpos, &tpos));
    EXPECT_FLOAT_EQ(dpos, 10.0f);
    EXPECT_FLOAT_EQ(tpos, 2.0f);
    // Between two arrivals: interpolated.
    fr.d2 = 5.0f;
    ASSERT_TRUE(ttint(x, t, 4, true, 0.0f, 10.0f, fr, &dpos, &tpos));
    EXPECT_FLOAT_EQ(dpos, 5.0f);
    EXPECT_FLOAT_EQ(tpos, 1.5f);
    // Beyond the curve: no label place.
    fr.d2 = 45.0f;
    EXPECT_FALSE(ttint(x, t, 4, false, 0.0f, 0.0f, fr, &dpos, &tpos));
    EXPECT_FALSE(ttint(x, t, 4, true, 0.0f, 10.0f, fr, &dpos, &tpos));
    // No arrival up to the window's end.
    const float none[] = {-1.0f, -1.0f, 3.0f, 4.0f};
    fr.d2 = 15.0f;
    EXPECT_FALSE(ttint(x, none, 4, false, 0.0f, 0.0f, fr, &dpos, &tpos));
    // A window ending before an evenly spaced curve begins.
    fr.d2 = -5.0f;
    EXPECT_FALSE(ttint(x, t, 4, true, 0.0f, 10.0f, fr, &dpos, &tpos));
}

}  // namespace
}  // namespace keb
