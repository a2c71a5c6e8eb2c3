#include "signal/iir_analog.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace keb {

namespace {

using cd = std::complex<double>;

constexpr double kPi = 3.141592653589793;

struct BesselEntry {
    int order;
    double re;
    double im;
};

constexpr BesselEntry kBessel[] = {
#include "signal/bessel_roots.inc"
};

bool is(const char* code, const char* two) { return std::strncmp(code, two, 2) == 0; }

// One entry of a prototype: a real pole, a conjugate pole pair, or a pair
// with its conjugate pair of zeros on the imaginary axis (one member of
// each pair kept).
enum class Kind { SP, CP, CPZ };
struct Root {
    Kind kind;
    cd pole;
    cd zero;
};

struct Prototype {
    std::vector<Root> roots;
    double dcvalue = 1.0;  // the gain the band is scaled to
};

// The angle of pair k (1-based) of the Chebyshev filters of order n.
double chebangle(int k, int n) { return (2 * k - 1) * kPi / (2 * n); }

Prototype prototype(int n, const char* aproto, double a, double tb) {
    Prototype pr;
    if (is(aproto, "BU")) {
        if (n % 2 == 1) pr.roots.push_back({Kind::SP, cd(-1.0, 0.0), {}});
        for (int k = 1; k <= n / 2; ++k) {
            const double angle = kPi * (0.5 + (2.0 * k - 1.0) / (2.0 * n));
            pr.roots.push_back({Kind::CP, cd(std::cos(angle), std::sin(angle)), {}});
        }
    } else if (is(aproto, "BE")) {
        for (const BesselEntry& e : kBessel)
            if (e.order == n) pr.roots.push_back({e.im == 0.0 ? Kind::SP : Kind::CP, cd(e.re, e.im), {}});
    } else if (is(aproto, "C1")) {
        // The ripple factor that gives the attenuation a at 1 + tb.
        const double ws = 1.0 + tb;
        const double alpha = std::pow(ws + std::sqrt(ws * ws - 1.0), n);
        const double eps = std::sqrt(a * a - 1.0) / ((alpha * alpha + 1.0) / (2.0 * alpha));
        const double gamma = std::pow((1.0 + std::sqrt(1.0 + eps * eps)) / eps, 1.0 / n);
        const double s = (gamma - 1.0 / gamma) * 0.5, c = (gamma + 1.0 / gamma) * 0.5;
        for (int k = 1; k <= n / 2; ++k)
            pr.roots.push_back({Kind::CP, cd(-s * std::sin(chebangle(k, n)), c * std::cos(chebangle(k, n))), {}});
        if (n % 2 == 1) pr.roots.push_back({Kind::SP, cd(-s, 0.0), {}});
        else pr.dcvalue = 1.0 / std::sqrt(1.0 + eps * eps);
    } else if (is(aproto, "C2")) {
        const double omegas = 1.0 + tb;
        const double gamma = std::pow(a + std::sqrt(a * a - 1.0), 1.0 / n);
        const double s = (gamma - 1.0 / gamma) * 0.5, c = (gamma + 1.0 / gamma) * 0.5;
        for (int k = 1; k <= n / 2; ++k) {
            const double angle = chebangle(k, n);
            const double alpha = -s * std::sin(angle), beta = c * std::cos(angle);
            const double denom = alpha * alpha + beta * beta;
            pr.roots.push_back({Kind::CPZ, cd(omegas * alpha / denom, -omegas * beta / denom),
                                cd(0.0, omegas / std::cos(angle))});
        }
        if (n % 2 == 1) pr.roots.push_back({Kind::SP, cd(-omegas / s, 0.0), {}});
    }
    return pr;
}

void set3(double* t, double c0, double c1, double c2) {
    t[0] = c0;
    t[1] = c1;
    t[2] = c2;
}

// (s - q)(s - conj q) = s^2 - 2 Re q s + |q|^2.
void pair(double* t, cd q) { set3(t, std::norm(q), -2.0 * q.real(), 1.0); }

// The two roots of x^2 - b r x + w0sq = 0, the one with + sqrt first: the
// band-pass images of the prototype root r.
void split(cd r, double b, double w0sq, cd* r1, cd* r2) {
    const cd br = b * r;
    const cd q = std::sqrt(br * br - 4.0 * w0sq);
    *r1 = 0.5 * (br + q);
    *r2 = 0.5 * (br - q);
}

// The prototype's sections at cutoff 1 rad/s as a low-pass (highpass
// false) or as the high-pass s -> 1/s, then moved to the corner w.
int lowhigh(const Prototype& pr, bool highpass, double w, double* sn, double* sd) {
    int j = 0;
    for (const Root& r : pr.roots) {
        double* b = sn + 3 * j;
        double* d = sd + 3 * j;
        const cd p = r.pole;
        switch (r.kind) {
            case Kind::CPZ: {
                const double scale = std::norm(p) / std::norm(r.zero);
                set3(b, std::norm(r.zero) * scale, -2.0 * r.zero.real() * scale, scale);
                pair(d, p);
                break;
            }
            case Kind::CP:
                set3(b, std::norm(p), 0.0, 0.0);
                pair(d, p);
                break;
            case Kind::SP:
                set3(b, -p.real(), 0.0, 0.0);
                set3(d, -p.real(), 1.0, 0.0);
                break;
        }
        if (highpass) {
            // s -> 1/s turns c0 + c1 s + c2 s^2 into c2 + c1 s + c0 s^2; a
            // first-order section stays first order.
            const bool first = r.kind == Kind::SP;
            if (first) {
                set3(b, b[1], b[0], 0.0);
                set3(d, d[1], d[0], 0.0);
            } else {
                std::swap(b[0], b[2]);
                std::swap(d[0], d[2]);
            }
        }
        for (double* t : {b, d}) {
            t[1] /= w;
            t[2] /= w * w;
        }
        ++j;
    }
    for (int k = 0; k < 3 && j > 0; ++k) sn[k] *= pr.dcvalue;
    return j;
}

// Band-pass (reject false) or band-reject sections on the band wl .. wh,
// scaled to the prototype's gain at the band's centre (band-pass) or at
// zero frequency (band-reject).
int band(const Prototype& pr, bool reject, double wl, double wh, double* sn, double* sd) {
    const double w0sq = wl * wh, b = wh - wl;
    int j = 0;
    for (const Root& r : pr.roots) {
        const cd p = reject ? 1.0 / r.pole : r.pole;
        double* nb = sn + 3 * j;
        double* db = sd + 3 * j;
        if (r.kind == Kind::SP) {
            if (reject) {
                set3(nb, w0sq, 0.0, 1.0);
                set3(db, -w0sq * r.pole.real(), b, -r.pole.real());
            } else {
                set3(nb, 0.0, b, 0.0);
                set3(db, w0sq, -b * r.pole.real(), 1.0);
            }
            ++j;
            continue;
        }
        cd r1, r2;
        split(p, b, w0sq, &r1, &r2);
        pair(db, r1);
        pair(db + 3, r2);
        if (r.kind == Kind::CPZ) {
            cd z1, z2;
            split(reject ? 1.0 / r.zero : r.zero, b, w0sq, &z1, &z2);
            pair(nb, z1);
            pair(nb + 3, z2);
        } else if (reject) {
            set3(nb, w0sq, 0.0, 1.0);
            set3(nb + 3, w0sq, 0.0, 1.0);
        } else {
            set3(nb, 0.0, b, 0.0);
            set3(nb + 3, 0.0, b, 0.0);
        }
        j += 2;
    }
    cd h = 1.0;
    if (reject) {
        for (int k = 0; k < j; ++k) h *= sn[3 * k] / sd[3 * k];
    } else {
        const cd s0(0.0, std::sqrt(w0sq));
        auto at = [&](const double* c) { return (c[2] * s0 + c[1]) * s0 + c[0]; };
        for (int k = 0; k < j; ++k) h *= at(sn + 3 * k) / at(sd + 3 * k);
    }
    const double g = pr.dcvalue / std::abs(h);
    for (int k = 0; k < 3 && j > 0; ++k) sn[k] *= g;
    return j;
}

}  // namespace

int analogsections(int iord, const char* type, const char* aproto, double a, double tb, double wl, double wh,
                   double* sn, double* sd) {
    const Prototype pr = prototype(iord, aproto, a, tb);
    if (pr.roots.empty()) return 0;
    if (is(type, "LP")) return lowhigh(pr, false, wh, sn, sd);
    if (is(type, "HP")) return lowhigh(pr, true, wl, sn, sd);
    if (is(type, "BP")) return band(pr, false, wl, wh, sn, sd);
    if (is(type, "BR")) return band(pr, true, wl, wh, sn, sd);
    return 0;
}

}  // namespace keb
