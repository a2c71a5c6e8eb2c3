/*
 * Projects longitude and latitude onto a flat map of a unit sphere and measures how large a region
 * comes out. The forward projection is the base: the region box pushes a sampled outline through
 * it, while the azimuthal spans run a map rectangle back through the inverse and use the forward
 * direction only to place the poles. Angles come in as degrees and are turned to radians inside.
 * Nothing is kept between calls, so they may be made in any order.
 */
#include "analysis/gmtshape.h"

#include <algorithm>
#include <cmath>

namespace keb {

namespace {

constexpr double RAD = M_PI / 180.0;

// Robinson's table: the length of the parallel and its distance from the
// equator, every 5 degrees of latitude from 0 to 90.
constexpr double ROBX[] = {1.0000, 0.9986, 0.9954, 0.9900, 0.9822, 0.9730, 0.9600, 0.9427, 0.9216, 0.8962,
                           0.8679, 0.8350, 0.7986, 0.7597, 0.7186, 0.6732, 0.6213, 0.5722, 0.5322};
constexpr double ROBY[] = {0.0000, 0.0620, 0.1240, 0.1860, 0.2480, 0.3100, 0.3720, 0.4340, 0.4958, 0.5571,
                           0.6176, 0.6769, 0.7346, 0.7903, 0.8435, 0.8936, 0.9394, 0.9761, 1.0000};

// Longitude east of lon0, in -180 to 180.
double offset(double lon, double lon0) {
    // The remainder takes the shorter way round: 350 seen from 10 gives 340, which becomes -20.
    // The antimeridian could come out with either sign, so it is folded onto +180.
    double d = std::remainder(lon - lon0, 360.0);
    if (d == -180.0) d = 180.0;
    return d;
}

// Takes degrees and gives the Mercator ordinate of a latitude: 0 at the equator, about 0.881 at
// 45, growing without bound towards a pole.
double isometric(double lat) { return std::log(std::tan(M_PI / 4.0 + lat * RAD / 2.0)); }

// Points along each side of a rectangle traced for the extent of its map.
constexpr int STEPS = 200;

}  // namespace

// A false return may leave x and y untouched or holding values that are not finite, so the result
// has to be tested before they are used.
bool gmtforward(const GmtShapeProjection& p, GeoPoint g, double* x, double* y) {
    const double phi = g.lat * RAD;
    const double dl = offset(g.lon, p.lon0) * RAD;
    switch (p.kind) {
        case GmtProjection::mercator:
            // The tangent of a rounded right angle is huge but finite, so the check at the end
            // would let a pole through.
            if (std::fabs(g.lat) >= 90.0) return false;
            // The Mercator map is cut at the region's west edge, not at the
            // antimeridian of a centre: x runs with the longitude as given.
            *x = g.lon * RAD;
            *y = std::asinh(std::tan(phi));
            break;
        case GmtProjection::equidistant:
            *x = dl;
            *y = phi;
            break;
        case GmtProjection::robinson: {
            const double a = std::min(std::fabs(g.lat), 90.0) / 5.0;
            // Latitude 42 gives a = 8.4, so row 8 and f = 0.4, and X = 0.9216 - 0.4 * 0.0254 =
            // 0.9114. At 90 the cap keeps row 17 with f = 1, so i + 1 stays inside the table.
            const int i = std::min(static_cast<int>(a), 17);
            const double f = a - i;
            const double X = ROBX[i] + f * (ROBX[i + 1] - ROBX[i]);
            const double Y = ROBY[i] + f * (ROBY[i + 1] - ROBY[i]);
            *x = 0.8487 * X * dl;
            *y = std::copysign(1.3523 * Y, g.lat);
            break;
        }
        case GmtProjection::lambert: {
            const double p1 = p.parallel1 * RAD, p2 = p.parallel2 * RAD;
            // The cone constant. With equal parallels the quotient below would be 0/0, and the
            // sine is its limit; parallels 30 and 60 give 0.5493 / 0.7677 = 0.716.
            double n = std::sin(p1);
            if (std::fabs(p1 - p2) > 1e-10)
                n = std::log(std::cos(p1) / std::cos(p2)) / (isometric(p.parallel2) - isometric(p.parallel1));
            // Parallels mirrored about the equator, such as -30 and 30, give n = 0: the cone has
            // become a cylinder and F would divide by zero.
            if (!std::isfinite(n) || std::fabs(n) < 1e-12) return false;
            const double F = std::cos(p1) * std::exp(n * isometric(p.parallel1)) / n;
            // The cone's apex is the pole on the side of the standard
            // parallels; that pole has no finite image on the far side.
            if (n > 0 ? g.lat <= -90.0 : g.lat >= 90.0) return false;
            const double rho = F * std::exp(-n * isometric(std::clamp(g.lat, -89.999999, 89.999999)));
            // The radius of the origin latitude, which puts y = 0 at lat0 on the central meridian.
            const double rho0 = F * std::exp(-n * isometric(p.lat0));
            *x = rho * std::sin(n * dl);
            *y = rho0 - rho * std::cos(n * dl);
            break;
        }
        case GmtProjection::utm: {
            const double b = std::cos(phi) * std::sin(dl);
            // b reaches 1 in size on the equator 90 degrees from the central meridian, where atanh
            // is infinite.
            if (std::fabs(b) >= 1.0) return false;
            *x = std::atanh(b);
            *y = std::atan2(std::tan(phi), std::cos(dl));
            break;
        }
        case GmtProjection::azimequidist: {
            const double phi0 = p.lat0 * RAD;
            // Rounding can carry the sum just past 1, and acos would then return NaN.
            const double cosc = std::clamp(
                std::sin(phi0) * std::sin(phi) + std::cos(phi0) * std::cos(phi) * std::cos(dl), -1.0, 1.0);
            const double c = std::acos(cosc);
            // The antipode of the centre is a whole circle on the map, not one point.
            if (c > M_PI - 1e-9) return false;
            // At the centre itself c / sin(c) is 0/0, with limit 1.
            const double k = c < 1e-12 ? 1.0 : c / std::sin(c);
            *x = k * std::cos(phi) * std::sin(dl);
            *y = k * (std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(dl));
            break;
        }
    }
    return std::isfinite(*x) && std::isfinite(*y);
}

bool gmtregionbox(const GmtShapeProjection& p, double W, double E, double S, double N, MapBox* box) {
    // The box starts inside out, so the first point added sets all four sides.
    box->xmin = box->ymin = HUGE_VAL;
    box->xmax = box->ymax = -HUGE_VAL;
    auto add = [&](double lon, double lat) {
        double x = 0.0, y = 0.0;
        if (!gmtforward(p, {lon, lat}, &x, &y)) return false;
        box->xmin = std::min(box->xmin, x);
        box->xmax = std::max(box->xmax, x);
        box->ymin = std::min(box->ymin, y);
        box->ymax = std::max(box->ymax, y);
        return true;
    };
    // The outline, and the middle meridian and parallel: a conic or
    // transverse map can bulge beyond its corners.
    for (int i = 0; i <= STEPS; ++i) {
        const double f = static_cast<double>(i) / STEPS;
        const double lon = W + f * (E - W), lat = S + f * (N - S);
        // One point without an image refuses the whole region, as a Mercator map reaching latitude
        // 90 does; the box then holds only a partial extent.
        if (!add(lon, S) || !add(lon, N) || !add(W, lat) || !add(E, lat)) return false;
    }
    return box->width() > 0.0 && box->height() > 0.0 && std::isfinite(box->width()) &&
           std::isfinite(box->height());
}

// x and y are radians of arc from the centre, as gmtforward gives them, so their hypotenuse is the
// angular distance. With the centre at 0, 0, the point x = pi/2, y = 0 comes back as longitude 90,
// latitude 0.
GeoPoint gmtazimuthalinverse(const GmtShapeProjection& p, double x, double y) {
    const double phi0 = p.lat0 * RAD;
    const double c = std::hypot(x, y);
    if (c < 1e-12) return {p.lon0, p.lat0};
    const double sinc = std::sin(c), cosc = std::cos(c);
    const double phi = std::asin(std::clamp(cosc * std::sin(phi0) + y * sinc * std::cos(phi0) / c, -1.0, 1.0));
    const double lam = std::atan2(x * sinc, c * std::cos(phi0) * cosc - y * std::sin(phi0) * sinc);
    double lon = p.lon0 + lam / RAD;
    lon = std::remainder(lon, 360.0);
    return {lon, phi / RAD};
}

// p must be of the azimuthal kind: the inverse assumes it, but the pole test goes through
// gmtforward, which follows p.kind.
void gmtazimuthalspans(const GmtShapeProjection& p, const MapBox& box, double* dlon, double* dlat) {
    double lonmin = HUGE_VAL, lonmax = -HUGE_VAL, latmin = HUGE_VAL, latmax = -HUGE_VAL;
    auto add = [&](double x, double y) {
        const GeoPoint g = gmtazimuthalinverse(p, x, y);
        // Measured from the centre, longitudes do not break at the antimeridian: with lon0 = 170,
        // points at 160 and -170 give -10 and 20, a span of 30.
        const double d = offset(g.lon, p.lon0);
        lonmin = std::min(lonmin, d);
        lonmax = std::max(lonmax, d);
        latmin = std::min(latmin, g.lat);
        latmax = std::max(latmax, g.lat);
    };
    for (int i = 0; i <= STEPS; ++i) {
        const double f = static_cast<double>(i) / STEPS;
        const double x = box.xmin + f * box.width(), y = box.ymin + f * box.height();
        add(x, box.ymin);
        add(x, box.ymax);
        add(box.xmin, y);
        add(box.xmax, y);
    }
    // A pole inside the rectangle: every meridian crosses the map.
    for (double pole : {90.0, -90.0}) {
        double x = 0.0, y = 0.0;
        // The traced outline cannot show a pole lying inside it, so its latitude is added here. A
        // pole opposite the centre has no image and is passed over.
        if (gmtforward(p, {p.lon0, pole}, &x, &y) && x > box.xmin && x < box.xmax && y > box.ymin &&
            y < box.ymax) {
            lonmin = -180.0, lonmax = 180.0;
            latmax = std::max(latmax, pole);
            latmin = std::min(latmin, pole);
        }
    }
    *dlon = lonmax - lonmin;
    *dlat = latmax - latmin;
}

}  // namespace keb
