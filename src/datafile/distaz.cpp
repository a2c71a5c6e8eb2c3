#include "datafile/distaz.h"

#include <cmath>

#include "runtime/messages.h"

namespace keb {

namespace {

// The ellipsoid and the series coefficients, held as 32-bit floats and
// widened where used.
constexpr float rad = 6378.16f;       // equatorial radius, km
constexpr float fl = 0.00335293f;     // flattening
constexpr float degtokm = 111.3199f;  // km per degree of arc, for the check
constexpr float twopideg = 360.0f;
constexpr float c00 = 1.0f, c01 = 0.25f, c02 = -4.6875e-02f, c03 = 1.953125e-02f;
constexpr float c21 = -0.125f, c22 = 3.125e-02f, c23 = -1.46484375e-02f;
constexpr float c42 = -3.90625e-03f, c43 = 2.9296875e-03f;

constexpr double torad = 1.0 / 57.2957795;
constexpr double todeg = 57.2957795;
constexpr double bigtan = 3.4028234663852886e38;  // tangent at a pole
constexpr float maxmismatch = 100.0f;             // km

// Latitude in degrees to radians; exactly 0 is taken as 1e-8 degrees so
// that no tangent is exactly 0.
double latrad(double lat) { return (lat == 0.0 ? 1.0e-8 : lat) * torad; }

bool atpole(double lat) { return lat == 90.0 || lat == -90.0; }

// Cosine, sine and tangent of a latitude in degrees; at a pole the cosine is
// exactly 0 and the tangent the largest float, with the pole's sign.
void lattrig(double lat, double* c, double* s, double* t) {
    if (atpole(lat)) {
        *c = 0.0;
        *s = lat > 0 ? 1.0 : -1.0;
        *t = lat > 0 ? bigtan : -bigtan;
    } else {
        const double th = latrad(lat);
        *c = std::cos(th);
        *s = std::sin(th);
        *t = std::tan(th);
    }
}

// Unit vectors of a point: its position, and the east-like and north-like
// vectors whose distances from another point's position give the azimuth.
struct Frame {
    double px, py, pz;  // position
    double ex, ey;      // (sin lon, -cos lon, 0)
    double nx, ny, nz;  // (sin lat cos lon, sin lat sin lon, -cos lat)
};

Frame frame(double geocentric, double lon) {
    double c = std::cos(geocentric), s = std::sin(geocentric);
    double cl = std::cos(lon), sl = std::sin(lon);
    return {c * cl, c * sl, s, sl, -cl, s * cl, s * sl, -c};
}

double angle(double w, double k) {
    double deg = std::atan2(w, k) * todeg;
    return deg < 0.0 ? deg + twopideg : deg;
}

double sq(double x) { return x * x; }

}  // namespace

void distaz(double evla, double evlo, const float* stla, const float* stlo, int n, float* dist,
            float* az, float* baz, float* gcarc, int* nerr) {
    *nerr = 0;
    if (n < 1) return;
    // Which outputs are wanted is decided once, before any station.
    const bool wdist = !(dist[0] < 0.0f);
    const bool waz = !(az[0] < 0.0f);
    const bool wbaz = !(baz[0] < 0.0f);
    const bool wgcarc = !(gcarc[0] < 0.0f);

    const float flsq = fl * fl;  // formed in single precision
    const double ec2 = 2.0 * static_cast<double>(fl) - static_cast<double>(flsq);
    const double onemec2 = 1.0 - ec2;
    const double eps = ec2 / onemec2;

    auto geocentric = [&](double lat) {
        double r = latrad(lat);
        if (atpole(lat)) return lat * torad;
        return std::atan(onemec2 * std::tan(r));
    };

    const Frame ev = frame(geocentric(evla), evlo * torad);

    for (int i = 0; i < n; ++i) {
        const double slat = stla[i], slon = stlo[i];
        const Frame st = frame(geocentric(slat), slon * torad);

        double arc = 0.0;
        if (wgcarc) {
            double w = 0.5 * std::sqrt((sq(ev.px - st.px) + sq(ev.py - st.py) + sq(ev.pz - st.pz)) *
                                       (sq(ev.px + st.px) + sq(ev.py + st.py) + sq(ev.pz + st.pz)));
            double k = ev.px * st.px + ev.py * st.py + ev.pz * st.pz;
            arc = angle(w, k);
            gcarc[i] = static_cast<float>(arc);
        }
        if (waz) {
            double w = sq(st.px - ev.ex) + sq(st.py - ev.ey) + sq(st.pz) - 2.0;
            double k = sq(st.px - ev.nx) + sq(st.py - ev.ny) + sq(st.pz - ev.nz) - 2.0;
            az[i] = static_cast<float>(angle(w, k));
        }
        if (wbaz) {
            double w = sq(ev.px - st.ex) + sq(ev.py - st.ey) + sq(ev.pz) - 2.0;
            double k = sq(ev.px - st.nx) + sq(ev.py - st.ny) + sq(ev.pz - st.nz) - 2.0;
            baz[i] = static_cast<float>(angle(w, k));
        }
        if (wdist) {
            // Rudoe's formula; point 1 is the station when it lies north of
            // the equator, else the event.
            double lat1 = evla, lon1 = evlo, lat2 = slat, lon2 = slon;
            if (latrad(slat) > 0.0) {
                lat1 = slat;
                lon1 = slon;
                lat2 = evla;
                lon2 = evlo;
            }
            const double l1 = lon1 * torad, l2 = lon2 * torad;
            double c1, s1, t1, c2, s2, t2;
            lattrig(lat1, &c1, &s1, &t1);
            lattrig(lat2, &c2, &s2, &t2);
            const double k = 1.0 + eps;
            const double L = t1 / (k * t2) + ec2 * std::sqrt((k + t1 * t1) / (k + t2 * t2));
            const double dl = l1 - l2;
            const double al = std::atan2(std::sin(dl), (L - std::cos(dl)) * s2);
            const double ca = std::cos(al), sa = std::sin(al);
            const double ep = eps * (sq(c2 * ca) + s2 * s2);
            const double C0 = c00 + c01 * ep + c02 * ep * ep + c03 * ep * ep * ep;
            const double C2 = c21 * ep + c22 * ep * ep + c23 * ep * ep * ep;
            const double C4 = c42 * ep * ep + c43 * ep * ep * ep;
            const double R = rad;
            const double N1 = R / std::sqrt(1.0 - ec2 * s2 * s2);
            const double N2 = R / std::sqrt(1.0 - ec2 * s1 * s1);
            const double Z1 = N1 * onemec2 * s2;
            const double Z2 = N2 * onemec2 * s1;
            const double X2 = N2 * c1 * std::cos(dl);
            const double Y2 = N2 * c1 * std::sin(dl);
            const double root = std::sqrt(1.0 + ep);
            const double U1 = std::atan2(t2, root * ca);
            const double U2 = std::atan2(N1 * s2 + (1.0 + ep) * (Z2 - Z1), root * (X2 * ca - Y2 * s2 * sa));
            const double B0 = N1 * std::sqrt(1.0 + eps * sq(c2 * ca)) / (1.0 + ep);
            const double d = B0 * C0 * (U2 - U1) +
                             B0 * (C2 * (std::sin(2.0 * U2) - std::sin(2.0 * U1)) +
                                   C4 * (std::sin(4.0 * U2) - std::sin(4.0 * U1)));
            dist[i] = static_cast<float>(std::fabs(d));
        }
        if (wdist && wgcarc) {
            float mismatch = std::fabs(dist[i] - degtokm * gcarc[i]);
            if (mismatch > maxmismatch) {
                *nerr = 904;
                setmsg("ERROR", 904);
                apimsg(i + 1);
            }
        }
    }
}

}  // namespace keb
