// The layout of a built statement and the box around a circle of degrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The distance of the schema's deg_distance: the sphere after the
// geocentric latitude correction.
double schema_degrees(double lat1, double lon1, double lat2, double lon2) {
    const double r = M_PI / 180.0;
    auto colat = [&](double lat) { return M_PI / 2 - std::atan(0.996647 * std::tan(lat * r)); };
    const double c1 = colat(lat1), c2 = colat(lat2);
    const double x = std::sin(c1) * std::sin(c2) * std::cos(lon1 * r - lon2 * r) + std::cos(c1) * std::cos(c2);
    return std::acos(std::max(-1.0, std::min(1.0, x))) / r;
}

TEST(DeltaBox, CoversTheCircle) {
    float a, b, c, d;
    // Every point of a fine grid within the distance lies in the box, and
    // the box is not much wider than the circle.
    struct Case {
        float lat, lon, delta;
    };
    for (const Case& k : {Case{70.0f, 30.0f, 10.0f}, Case{-44.0f, -120.0f, 3.0f}, Case{1.0f, 10.0f, 25.0f}}) {
        dbDeltaBox(k.lat, k.lon, k.delta, &a, &b, &c, &d);
        double south = 90, north = -90, west = 360, east = -360;
        for (double lat = k.lat - k.delta - 1; lat <= k.lat + k.delta + 1; lat += 0.02)
            for (double lon = k.lon - 3 * k.delta - 1; lon <= k.lon + 3 * k.delta + 1; lon += 0.02) {
                if (schema_degrees(k.lat, k.lon, lat, lon) > k.delta) continue;
                south = std::min(south, lat), north = std::max(north, lat);
                west = std::min(west, lon), east = std::max(east, lon);
            }
        EXPECT_LE(a, south) << k.lat;
        EXPECT_GE(b, north) << k.lat;
        EXPECT_LE(c, west) << k.lat;
        EXPECT_GE(d, east) << k.lat;
        EXPECT_LT(south - a + b - north + west - c + d - east, 0.1) << k.lat;
    }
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
