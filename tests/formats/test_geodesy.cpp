// Geodesy of the file formats: distance and azimuths against GeographicLib's
// GeodSolve on a sphere, the local frame, and the box around a circle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "formats/geodesy.h"

namespace keb {
namespace {

// Azimuth is taken at the event toward the station and back-azimuth at the station toward the
// event: with the station at 0,0 and the event at 0,90 they are 270 and 90. The second case gives
// 9.967 rather than 10 degrees because dbDelaz remaps latitude before measuring.
TEST(Delaz, FixedCases) {
    struct Case {
        float slat, slon, elat, elon, delta, az, baz;
    } cases[] = {{0, 0, 0, 90, 90.0f, 270.0f, 90.0f}, {0, 0, 10, 0, 9.967f, 180.0f, 0.0f}};
    for (const Case& c : cases) {
        float d, km, az, baz;
        dbDelaz(&c.slat, &c.slon, &c.elat, &c.elon, &d, &km, &az, &baz);
        EXPECT_NEAR(d, c.delta, 5e-4);
        EXPECT_FLOAT_EQ(km, d * 0.017453292f * 6371.0f);
        EXPECT_NEAR(az, c.az, 1e-3);
        // Folding into 0 to 360 lets a due-north back-azimuth pass whether it is returned as 0 or
        // as 360.
        EXPECT_NEAR(std::fmod(baz + 360.0f, 360.0f), c.baz, 1e-3);
    }
}

// GeodSolve on a sphere of 6371 km, with the latitudes mapped as dbDelaz
// maps them: distance, azimuth at the event and back-azimuth at the station.
TEST(Delaz, AgreesWithGeodSolveForRandomPairs) {
    std::mt19937 rng(9117);
    std::uniform_real_distribution<float> la(-89.0f, 89.0f), lo(-180.0f, 180.0f);
    struct Pair {
        float slat, slon, elat, elon;
    };
    std::vector<Pair> pairs;
    char tmp[] = "/tmp/keb_geod_XXXXXX";
    int fd = mkstemp(tmp);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    // Latitude 10 becomes about 9.967, the distance expected in FixedCases.
    auto mapped = [](float lat) { return std::atan(0.996647 * std::tan(lat * M_PI / 180.0)) * 180.0 / M_PI; };
    while (pairs.size() < 1000) {
        Pair p{la(rng), lo(rng), la(rng), lo(rng)};
        // Keep away from coincident and antipodal points, where azimuths are undefined.
        float d, km, az, baz;
        dbDelaz(&p.slat, &p.slon, &p.elat, &p.elon, &d, &km, &az, &baz);
        // Rejected pairs are neither stored nor written, so line n of the file stays matched to
        // pairs[n].
        if (d < 0.5f || d > 179.5f) continue;
        pairs.push_back(p);
        // The event goes first, so azi1 is the azimuth at the event, as in dbDelaz, although
        // dbDelaz takes the station first.
        std::fprintf(f, "%.9f %.9f %.9f %.9f\n", mapped(p.elat), static_cast<double>(p.elon), mapped(p.slat),
                     static_cast<double>(p.slon));
    }
    // Closing flushes the buffered lines, which must be on disk before GeodSolve reads them.
    std::fclose(f);
    FILE* g = popen(("GeodSolve -i -e 6371000 0 -p 9 < " + std::string(tmp)).c_str(), "r");
    ASSERT_NE(g, nullptr);
    int failures = 0;
    for (const Pair& p : pairs) {
        double azi1, azi2, s12;
        ASSERT_EQ(std::fscanf(g, "%lf %lf %lf", &azi1, &azi2, &s12), 3);
        float d, km, az, baz;
        dbDelaz(&p.slat, &p.slon, &p.elat, &p.elon, &d, &km, &az, &baz);
        double ref_delta = s12 / 6371000.0 * 180.0 / M_PI;
        double ref_az = std::fmod(azi1 + 360.0, 360.0);
        // azi2 is the direction of travel on arriving at the station, so half a turn points it
        // back to the event: -90 becomes 450, then 90.
        double ref_baz = std::fmod(azi2 + 180.0 + 360.0, 360.0);
        auto angle_gap = [](double a, double b) {
            // Measures the gap across north: 359.999 against 0.001 gives 899.998, then 179.998,
            // then 0.002.
            double g = std::fabs(std::fmod(a - b + 540.0, 360.0) - 180.0);
            return g;
        };
        // The two distance limits agree roughly, since 0.002 degrees is about 0.22 km on this
        // sphere.
        bool ok = std::fabs(d - ref_delta) < 2e-3 && std::fabs(km - s12 / 1000.0) < 0.25 &&
                  angle_gap(az, ref_az) < 5e-3 && angle_gap(baz, ref_baz) < 5e-3;
        // Every mismatch is counted, but only the first five are printed.
        if (!ok && ++failures <= 5)
            ADD_FAILURE() << p.slat << " " << p.slon << " " << p.elat << " " << p.elon << ": " << d << " " << km << " "
                          << az << " " << baz << " vs " << ref_delta << " " << s12 / 1000 << " " << ref_az << " "
                          << ref_baz;
    }
    pclose(g);
    unlink(tmp);
    EXPECT_EQ(failures, 0);
}

TEST(CoordConvert, LocalFrame) {
    float clat = 40.0f, clon = -105.0f, cdep = 2.0f;
    float lat = clat, lon = clon, dep = cdep, x, y, z;
    CoordConvert(&clat, &clon, &cdep, &lat, &lon, &dep, &x, &y, &z, 0);
    EXPECT_NEAR(x, 0.0f, 1e-4);
    EXPECT_NEAR(y, 0.0f, 1e-4);
    EXPECT_NEAR(z, 0.0f, 1e-4);
    dep = cdep + 1.0f;
    CoordConvert(&clat, &clon, &cdep, &lat, &lon, &dep, &x, &y, &z, 0);
    EXPECT_NEAR(z, 1.0f, 1e-4);
    // Half a degree north at unchanged depth: x grows northward, and z turns slightly positive
    // because the curved surface drops below the plane tangent at the centre, by about 0.24 km
    // over 55.6 km.
    lat = 40.5f;
    dep = cdep;
    CoordConvert(&clat, &clon, &cdep, &lat, &lon, &dep, &x, &y, &z, 0);
    EXPECT_NEAR(y, 0.0f, 1e-3);
    EXPECT_GT(x, 50.0f);
    EXPECT_GT(z, 0.0f);
    EXPECT_LT(z, 1.0f);
    // There and back again.
    float lat2, lon2, dep2;
    // With the last argument 1 the roles reverse: x, y and z from the previous call are the input,
    // and the geographic values are written.
    CoordConvert(&clat, &clon, &cdep, &lat2, &lon2, &dep2, &x, &y, &z, 1);
    EXPECT_NEAR(lat2, 40.5f, 1e-4);
    EXPECT_NEAR(lon2, -105.0f, 1e-4);
    EXPECT_NEAR(dep2, cdep, 1e-2);
}

TEST(EnclosingBox, EnclosesTheCircle) {
    float a, b, c, d;
    dbGetEnclosingBox(10.0f, 20.0f, 0.0f, &a, &b, &c, &d);
    EXPECT_NEAR(a, 10.0f, 1e-4);
    EXPECT_NEAR(b, 10.0f, 1e-4);
    EXPECT_NEAR(c, 20.0f, 1e-4);
    EXPECT_NEAR(d, 20.0f, 1e-4);
    // Points on each circle, found by walking 0.999 radius from the centre
    // in 72 directions (on the sphere), lie inside the box.
    struct Case {
        float lat, lon, radius;
        // True where the circle holds a pole or crosses the 180 degree meridian: 1000 km is about
        // 9 degrees, and latitude 85 is only 5 from the pole.
        bool all_longitudes;
    } cases[] = {{10, 20, 500, false}, {85, 0, 1000, true}, {-88, 30, 500, true}, {0, 179, 300, true}, {45, -179.5f, 100, true}};
    for (const Case& k : cases) {
        dbGetEnclosingBox(k.lat, k.lon, k.radius, &a, &b, &c, &d);
        EXPECT_EQ(c == -180.0f && d == 180.0f, k.all_longitudes) << k.lat << " " << k.lon;
        double alpha = 0.999 * k.radius / 6371.0, p = k.lat * M_PI / 180.0, l = k.lon * M_PI / 180.0;
        for (int j = 0; j < 72; ++j) {
            double t = j * 5.0 * M_PI / 180.0;
            double p2 = std::asin(std::sin(p) * std::cos(alpha) + std::cos(p) * std::sin(alpha) * std::cos(t));
            // atan2 keeps the quadrant when a path passes over the pole: from latitude 85, heading
            // north, the point lands near latitude 86 on the opposite meridian.
            double l2 = l + std::atan2(std::sin(t) * std::sin(alpha) * std::cos(p), std::cos(alpha) - std::sin(p) * std::sin(p2));
            // Wraps longitude to the box's range, so 181 becomes -179.
            double lat2 = p2 * 180.0 / M_PI, lon2 = std::remainder(l2 * 180.0 / M_PI, 360.0);
            EXPECT_TRUE(lat2 >= a - 1e-3 && lat2 <= b + 1e-3 && lon2 >= c - 1e-3 && lon2 <= d + 1e-3)
                << k.lat << " " << k.lon << " direction " << j * 5 << ": " << lat2 << " " << lon2 << " outside " << a
                << " " << b << " " << c << " " << d;
        }
    }
}

}  // namespace
}  // namespace keb
