#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "datafile/distaz.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {
namespace {

struct Result {
    float dist, az, baz, gcarc;
    int nerr;
};

Result one(double evla, double evlo, float stla, float stlo) {
    Result r{0, 0, 0, 0, -1};
    distaz(evla, evlo, &stla, &stlo, 1, &r.dist, &r.az, &r.baz, &r.gcarc, &r.nerr);
    return r;
}

// Angular difference of two azimuths in degrees, across the 0/360 seam.
double angdiff(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

TEST(Distaz, KnownGeometries) {
    struct Case {
        double evla, evlo;
        float stla, stlo;
        double dist, az, baz, gcarc, tol;
    } cases[] = {
        // On the equator, a quarter of the way round.
        {0, 0, 0, 90, 10018.79, 90, 270, 90, 0.01},
        // Due north and due south.
        {0, 0, 10, 0, 1105.8586, 0, 180, 9.93439, 0.001},
        {0, 0, -10, 0, 1105.8586, 180, 0, 9.93439, 0.001},
        // A short regional path.
        {35, -120, 36, -119, 143.322, 38.987, 219.565, 1.2889, 0.001},
        // The event at the pole: azimuth 180 minus the longitude difference.
        {90, 0, 10, 20, 8896.14, 160, 0, 80.0656, 0.01},
    };
    for (const Case& c : cases) {
        Result r = one(c.evla, c.evlo, c.stla, c.stlo);
        SCOPED_TRACE(testing::Message() << c.evla << "," << c.evlo << " -> " << c.stla << "," << c.stlo);
        EXPECT_EQ(r.nerr, 0);
        EXPECT_NEAR(r.dist, c.dist, c.tol * 10);
        EXPECT_LT(angdiff(r.az, c.az), c.tol);
        EXPECT_LT(angdiff(r.baz, c.baz), c.tol);
        EXPECT_NEAR(r.gcarc, c.gcarc, c.tol);
    }
}

TEST(Distaz, ZeroLatitudeActsAsTinyLatitude) {
    Result zero = one(0, 10, 0, 40);
    Result tiny = one(1e-8, 10, 0, 40);
    EXPECT_EQ(zero.dist, tiny.dist);
    EXPECT_EQ(zero.az, tiny.az);
    EXPECT_EQ(zero.gcarc, tiny.gcarc);
}

TEST(Distaz, SamePointGivesZeroArcAndDistance) {
    Result r = one(45.5, 7.25, 45.5f, 7.25f);
    EXPECT_EQ(r.nerr, 0);
    EXPECT_NEAR(r.gcarc, 0.0, 1e-5);
    EXPECT_NEAR(r.dist, 0.0, 1e-3);
}

TEST(Distaz, NegativeFirstElementSwitchesAnOutputOff) {
    float stla[2] = {10, -20}, stlo[2] = {20, 30};
    float dist[2] = {0, 0}, az[2] = {-1, 77}, baz[2] = {0, 0}, gcarc[2] = {0, 0};
    int nerr = -1;
    distaz(5, 5, stla, stlo, 2, dist, az, baz, gcarc, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(az[0], -1.0f);
    EXPECT_EQ(az[1], 77.0f);
    // The other outputs are those of one station per call.
    for (int i = 0; i < 2; ++i) {
        Result r = one(5, 5, stla[i], stlo[i]);
        EXPECT_EQ(dist[i], r.dist);
        EXPECT_EQ(baz[i], r.baz);
        EXPECT_EQ(gcarc[i], r.gcarc);
    }
}

TEST(Distaz, DistanceAtOddsWithArcIsError904NamingTheLastStation) {
    // A latitude beyond the pole makes the two measures disagree.
    inimsg();
    float stla[4] = {10, 120, 30, 150}, stlo[4] = {20, 0, 40, 45};
    float dist[4] = {0}, az[4] = {0}, baz[4] = {0}, gcarc[4] = {0};
    int nerr = -1;
    distaz(0, 0, stla, stlo, 4, dist, az, baz, gcarc, &nerr);
    EXPECT_EQ(nerr, 904);
    EXPECT_EQ(cmmsg.msgnum, 904);
    std::string text = fieldtext(kmmsg.kmsglines[0], MCMSG + 1);
    EXPECT_EQ(text.substr(text.size() - 2), " 4") << text;
    // Every station was still computed.
    for (int i = 0; i < 4; ++i) {
        Result r = one(0, 0, stla[i], stlo[i]);
        EXPECT_EQ(dist[i], r.dist);
        EXPECT_EQ(gcarc[i], r.gcarc);
    }
    // Without the arc there is nothing to check against.
    gcarc[0] = -1;
    distaz(0, 0, stla, stlo, 4, dist, az, baz, gcarc, &nerr);
    EXPECT_EQ(nerr, 0);
    clrmsg();
}

// The great-circle arc and the azimuths are geocentric; they are checked
// against the spherical formulas (haversine, azimuth by the four-part
// formula) on the same geocentric latitudes.
struct Spherical {
    double gcarc, az, baz;
};
Spherical spherical(double la1, double lo1, double la2, double lo2) {
    const double fl = 0.00335293f;
    const double e2 = 2 * fl - static_cast<double>(0.00335293f * 0.00335293f);
    auto geoc = [&](double lat) {
        if (lat == 0) lat = 1e-8;
        return std::fabs(lat) == 90 ? lat / 57.2957795 : std::atan((1 - e2) * std::tan(lat / 57.2957795));
    };
    double t1 = geoc(la1), t2 = geoc(la2), dl = (lo2 - lo1) / 57.2957795;
    double h = std::pow(std::sin((t2 - t1) / 2), 2) + std::cos(t1) * std::cos(t2) * std::pow(std::sin(dl / 2), 2);
    double arc = 2 * std::asin(std::sqrt(h)) * 57.2957795;
    auto azim = [](double a, double b, double d) {
        double z = std::atan2(std::sin(d) * std::cos(b), std::cos(a) * std::sin(b) - std::sin(a) * std::cos(b) * std::cos(d));
        z *= 57.2957795;
        return z < 0 ? z + 360 : z;
    };
    return {arc, azim(t1, t2, dl), azim(t2, t1, -dl)};
}

// Distances against GeographicLib's GeodSolve on the same ellipsoid (the
// radius and flattening as the routine stores them), for 1000 pairs drawn
// at random over the globe. The routine evaluates Rudoe's normal-section
// formula and stores a float: up to 5000 km it agrees with the geodesic to
// the float's precision; beyond, the normal section departs from the
// geodesic with a power of the distance, most near the antipode.
double tolerance_km(double s) {
    if (s <= 5000) return 0.001 + 2e-7 * s;
    if (s <= 18000) return 1e-4 * s;
    return 2e-3 * s;
}

TEST(Distaz, AgreesWithGeodSolveForRandomPairs) {
    std::mt19937 gen(20261214);
    // Uniform over the sphere: latitude from the arcsine of a uniform value.
    auto unit = [&] { return (gen() + 0.5) / 4294967296.0; };
    struct Pair {
        float la1, lo1, la2, lo2;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < 1000; ++i) {
        Pair p;
        p.la1 = static_cast<float>(std::asin(2 * unit() - 1) * 180 / M_PI);
        p.lo1 = static_cast<float>(360 * unit() - 180);
        p.la2 = static_cast<float>(std::asin(2 * unit() - 1) * 180 / M_PI);
        p.lo2 = static_cast<float>(360 * unit() - 180);
        pairs.push_back(p);
    }

    char path[] = "/tmp/kebgeodXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* in = fdopen(fd, "w");
    ASSERT_NE(in, nullptr);
    for (const Pair& p : pairs)
        std::fprintf(in, "%.9f %.9f %.9f %.9f\n", p.la1, p.lo1, p.la2, p.lo2);
    std::fclose(in);
    // The radius 6378.16 and the flattening 0.00335293 as 32-bit floats.
    char a[64], f[64];
    std::snprintf(a, sizeof a, "%.10f", 1000.0 * static_cast<double>(6378.16f));
    std::snprintf(f, sizeof f, "%.20f", static_cast<double>(0.00335293f));
    std::string cmd = std::string("GeodSolve -i -p 9 -e ") + a + " " + f + " < " + path;
    FILE* out = popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<double> s12;
    double az1, az2, s;
    while (std::fscanf(out, "%lf %lf %lf", &az1, &az2, &s) == 3) s12.push_back(s / 1000.0);
    int status = pclose(out);
    std::remove(path);
    ASSERT_EQ(status, 0) << "GeodSolve (Debian geographiclib-tools) must be installed";
    ASSERT_EQ(s12.size(), pairs.size());

    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        Result r = one(p.la1, p.lo1, p.la2, p.lo2);
        SCOPED_TRACE(testing::Message() << p.la1 << "," << p.lo1 << " -> " << p.la2 << "," << p.lo2);
        EXPECT_EQ(r.nerr, 0);
        EXPECT_NEAR(r.dist, s12[i], tolerance_km(s12[i]));
        Spherical sp = spherical(p.la1, p.lo1, p.la2, p.lo2);
        EXPECT_NEAR(r.gcarc, sp.gcarc, 1e-4);
        EXPECT_LT(angdiff(r.az, sp.az), 1e-4);
        EXPECT_LT(angdiff(r.baz, sp.baz), 1e-4);
    }
}

}  // namespace
}  // namespace keb
