// The layout of a built statement and the box around a circle of degrees.
#include <gtest/gtest.h>

#include <string>

#include "dbselect/dbbuild.h"

namespace keb {
namespace {

// Keywords go to lines of their own; the same words inside a quoted
// literal stay as they are, so that the value still matches.
TEST(QueryLayout, KeywordsOutsideLiteralsOnly) {
    std::string s = "SELECT DISTINCT W.STA, W.CHAN FROM WFDISC W WHERE W.STA IN ('A AND B',' FROM X') AND  rownum <= 2000";
    EXPECT_STREQ(FormatQueryString(s.data()),
                 "SELECT DISTINCT W.STA, W.CHAN\nFROM WFDISC W\nWHERE W.STA IN ('A AND B',' FROM X')\nAND  rownum <= 2000");
}

TEST(DeltaBox, CoversTheCircle) {
    float a, b, c, d;
    dbDeltaBox(70.0f, 30.0f, 10.0f, &a, &b, &c, &d);
    EXPECT_GE(b, 80.0f);
    EXPECT_LE(a, 60.0f);
    EXPECT_LE(c, 30.0f - 30.51f);
    EXPECT_GE(d, 30.0f + 30.51f);
    dbDeltaBox(85.0f, 0.0f, 10.0f, &a, &b, &c, &d);  // reaches the pole
    EXPECT_EQ(b, 90.0f);
    EXPECT_EQ(c, -180.0f);
    EXPECT_EQ(d, 180.0f);
    dbDeltaBox(0.0f, 175.0f, 10.0f, &a, &b, &c, &d);  // across 180
    EXPECT_EQ(c, -180.0f);
    EXPECT_EQ(d, 180.0f);
}

}  // namespace
}  // namespace keb
