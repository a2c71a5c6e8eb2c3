/*
 * Converts between latitude, longitude and depth and a local north, east, down frame in km, boxes
 * a circle around a point, and finds the distance and directions between a station and an event.
 * CoordConvert works on an ellipsoid through radius_at and dot_, and dbGetEnclosingBox runs the
 * corners of a square through it before widening the result by spherical formulas. dbDelaz stands
 * apart, with its own constants. Angles go in and out in degrees, and nothing is kept between
 * calls.
 */
#include "formats/geodesy.h"

#include <algorithm>
#include <cmath>

#include "runtime/numeric.h"

namespace keb {

namespace {

constexpr double kA = 6378.163;  // equatorial radius, km
constexpr double kB = 6356.778;  // polar radius, km
// kA times kB, written out: the three must change together.
constexpr double kAB = 40544566.238814;

// Distance from the centre to the ellipsoid at the angle theta from the
// equatorial plane.
double radius_at(double theta) {
    // At theta 0 only kB is left under the root, giving kA; at 90 degrees only kA is left, giving
    // kB.
    double s = kA * std::sin(theta), c = kB * std::cos(theta);
    return kAB / std::sqrt(s * s + c * c);
}

}  // namespace

double dot_(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Mode 0 reads lat, lon and depth and writes x, y and z; any other mode goes the opposite way. The
// centre must not lie at the Earth's middle, since d is divided by its distance from there.
void CoordConvert(const float* latC, const float* lonC, const float* depthC, float* lat, float* lon, float* depth,
                  float* x, float* y, float* z, int mode) {
    double tc = *latC * PI_SHORT / 180.0, lc = *lonC * PI_SHORT / 180.0;
    double r0 = radius_at(tc) - *depthC;
    double p0[3] = {r0 * std::cos(tc) * std::cos(lc), r0 * std::cos(tc) * std::sin(lc), r0 * std::sin(tc)};
    // Adding half a turn to the longitude flips the horizontal part, so n points north, at right
    // angles to p0.
    double n[3] = {std::sin(tc) * std::cos(lc + PI_SHORT), std::sin(tc) * std::sin(lc + PI_SHORT), std::cos(tc)};
    double len = std::sqrt(dot_(p0, p0));
    double d[3] = {-p0[0] / len, -p0[1] / len, -p0[2] / len};
    // Down cross north gives east, which completes the unit axes.
    double e[3] = {d[1] * n[2] - n[1] * d[2], n[0] * d[2] - d[0] * n[2], d[0] * n[1] - n[0] * d[1]};
    if (mode == 0) {
        double t = *lat * PI_SHORT / 180.0, l = *lon * PI_SHORT / 180.0;
        double r = radius_at(t) - *depth;
        double dp[3] = {r * std::cos(t) * std::cos(l) - p0[0], r * std::cos(t) * std::sin(l) - p0[1],
                        r * std::sin(t) - p0[2]};
        *x = static_cast<float>(dot_(dp, n));
        *y = static_cast<float>(dot_(dp, e));
        *z = static_cast<float>(dot_(dp, d));
        return;
    }
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = *x * n[k] + *y * e[k] + *z * d[k] + p0[k];
    double rho = std::sqrt(dot_(p, p));
    double l = std::atan2(p[1], p[0]);
    // Rounding can push the ratio just past 1, where asin gives NaN.
    double t = std::asin(std::clamp(p[2] / rho, -1.0, 1.0));
    *depth = static_cast<float>(radius_at(t) - rho);
    *lat = static_cast<float>(t * 180.0 / PI_SHORT);
    *lon = static_cast<float>(l * 180.0 / PI_SHORT);
}

void dbGetEnclosingBox(float lat, float lon, float radius, float* minLat, float* maxLat, float* minLon,
                       float* maxLon) {
    *minLat = *minLon = 1000.0f;
    *maxLat = *maxLon = -1000.0f;
    const float zero = 0.0f;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // An index of 0 gives -radius and 1 gives +radius, so the loops visit the square's
            // four corners.
            float x = 2.0f * static_cast<float>(i) * radius - radius;
            float y = 2.0f * static_cast<float>(j) * radius - radius;
            float z = 0.0f, clat, clon, cdepth;
            CoordConvert(&lat, &lon, &zero, &clat, &clon, &cdepth, &x, &y, &z, 1);
            *minLat = std::min(*minLat, clat);
            *maxLat = std::max(*maxLat, clat);
            *minLon = std::min(*minLon, clon);
            *maxLon = std::max(*maxLon, clon);
        }
    }
    // The corners' box misses part of a circle that holds a pole or crosses
    // the ±180° meridian: widen it so that it encloses the circle.
    double alpha = std::fabs(static_cast<double>(radius)) / 6371.0 * 180.0 / PI_SHORT;  // angular radius, degrees
    double phi = lat;
    bool pole = false;
    if (phi + alpha >= 90.0) {
        *maxLat = 90.0f;
        pole = true;
    }
    if (phi - alpha <= -90.0) {
        *minLat = -90.0f;
        pole = true;
    }
    *minLat = std::min(*minLat, static_cast<float>(phi - alpha));
    *maxLat = std::max(*maxLat, static_cast<float>(std::min(90.0, phi + alpha)));
    *minLat = std::max(*minLat, -90.0f);
    // A circle that holds a pole meets every longitude, and the division by cos(phi) below, near
    // zero at a pole, is skipped.
    bool wraps = pole;
    if (!wraps) {
        // With alpha 1 at latitude 60, s is 0.01745 / 0.5 = 0.0349 and half is 2 degrees, so a
        // centre at longitude 179 reaches 181 and wraps.
        double s = std::sin(alpha * PI_SHORT / 180.0) / std::cos(phi * PI_SHORT / 180.0);
        double half = s >= 1.0 ? 180.0 : std::asin(s) * 180.0 / PI_SHORT;  // half-width in longitude
        if (lon - half < -180.0 || lon + half > 180.0 || half >= 180.0) wraps = true;
    }
    if (wraps) {
        *minLon = -180.0f;
        *maxLon = 180.0f;
    }
}

void dbDelaz(const float* stationLat, const float* stationLon, const float* eventLat, const float* eventLon,
             float* delta, float* distKm, float* azimuth, float* backAzimuth) {
    const double q = 0.996647;
    const double half_pi = static_cast<double>(1.570796327f);
    const double two_pi = static_cast<double>(6.283185307f);
    const double to_deg = static_cast<double>(57.29577951f);
    const float to_rad = 0.01745329f;
    // q draws the latitude towards the equator first: 45 degrees becomes about 44.904, a
    // colatitude of 45.096.
    auto colat = [&](float deg) {
        double phi = static_cast<double>(deg * to_rad);
        return half_pi - std::atan(q * std::tan(phi));
    };
    auto longitude = [&](float deg) {
        double l = static_cast<double>(deg * to_rad);
        return l < 0.0 ? l + two_pi : l;
    };
    double cs = colat(*stationLat), ls = longitude(*stationLon);
    double ce = colat(*eventLat), le = longitude(*eventLon);
    // The dot product of the two points' unit vectors is the cosine of the angle between them.
    double cd = std::sin(ce) * std::cos(le) * std::sin(cs) * std::cos(ls) +
                std::sin(ce) * std::sin(le) * std::sin(cs) * std::sin(ls) + std::cos(ce) * std::cos(cs);
    cd = std::clamp(cd, -1.0, 1.0);
    *delta = static_cast<float>(std::acos(cd) * to_deg);
    *distKm = *delta * 0.01745329252f * 6371.0f;
    double s = std::sqrt(1.0 - cd * cd);
    // delta and distKm are already set here; going on would divide by zero.
    if (s == 0.0) {  // the same or antipodal points: no direction
        *azimuth = *backAzimuth = 0.0f;
        return;
    }
    // Cosine of the angle at the event between north and the way to the station; cbz below swaps
    // the two points.
    double cz = (std::sin(ce) * std::cos(cs) - std::cos(ce) * std::sin(cs) * (std::cos(le) * std::cos(ls) +
                                                                              std::sin(le) * std::sin(ls))) / s;
    double z = std::acos(std::clamp(cz, -1.0, 1.0));
    // acos gives only 0 to 180 degrees. The test is the sign of sin(ls - le), negative when the
    // station lies west of the event: due west along the equator, 90 becomes 270.
    if (std::sin(ls) * std::cos(le) - std::cos(ls) * std::sin(le) < 0.0) z = two_pi - z;
    *azimuth = static_cast<float>(z * to_deg);
    double cbz = (std::sin(cs) * std::cos(ce) - std::cos(cs) * std::sin(ce) * (std::cos(ls) * std::cos(le) +
                                                                               std::sin(ls) * std::sin(le))) / s;
    double b = std::acos(std::clamp(cbz, -1.0, 1.0));
    if (std::sin(le) * std::cos(ls) - std::cos(le) * std::sin(ls) < 0.0) b = two_pi - b;
    *backAzimuth = static_cast<float>(b * to_deg);
}

}  // namespace keb
