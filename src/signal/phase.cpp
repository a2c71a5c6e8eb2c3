#include "signal/phase.h"

#include <cmath>

#include "runtime/numeric.h"

namespace keb {

CmUnwr cmunwr;

namespace {

constexpr int kSubsteps = 4096;
constexpr int kStack = 17;

}  // namespace

void spcval(int n, const float* x, double omega, float* xr, float* xi, float* yr, float* yi) {
    const double c = std::cos(omega);
    const double s = std::sin(omega);
    double s1 = 0.0, s2 = 0.0, t1 = 0.0, t2 = 0.0;  // s_(j-1), s_(j-2) and the same for t
    for (int j = 0; j < n; ++j) {
        const double sj = x[j] + 2.0 * c * s1 - s2;
        const double tj = static_cast<double>(j) * x[j] + 2.0 * c * t1 - t2;
        s2 = s1;
        s1 = sj;
        t2 = t1;
        t1 = tj;
    }
    const double theta = omega * (n - 1);
    const double ct = std::cos(theta), st = std::sin(theta);
    const double a = s1 - c * s2, b = s * s2;
    *xr = static_cast<float>(ct * a + st * b);
    *xi = static_cast<float>(-st * a + ct * b);
    const double ta = t1 - c * t2, tb = s * t2;
    *yr = static_cast<float>(ct * ta + st * tb);
    *yi = static_cast<float>(-st * ta + ct * tb);
}

void chkpha(float* phase, double pv, int* ok) {
    const float twopi = static_cast<float>(2.0 * PI_SHORT);
    const float h = static_cast<float>((*phase - pv) / twopi);
    const float m = std::trunc(h);
    const float c1 = static_cast<float>(m * twopi + pv);
    const float c2 = c1 + (h < 0.0f ? -twopi : twopi);
    const float d1 = std::fabs(c1 - *phase);
    const float d2 = std::fabs(c2 - *phase);
    if (d1 > cmunwr.unwtol && d2 > cmunwr.unwtol) {
        *ok = 0;
        return;
    }
    *ok = 1;
    *phase = d1 > d2 ? c2 : c1;
}

float estpha(const float* x, int n, int k, float* phase, float* deriv, double pv, double dk,
             int* ok) {
    struct Pending {
        int s;     // sub-step index of the end point
        double p;  // principal value there
        double d;  // phase derivative there
    };
    Pending stack[kStack];
    int top = 0;
    stack[0] = {kSubsteps + 1, pv, dk};
    int p = 1;
    float phi = *phase;
    float dp = *deriv;
    *ok = 1;
    for (;;) {
        const Pending& e = stack[top];
        const float h = cmunwr.unwstep * static_cast<float>(e.s - p);
        const float inc = static_cast<float>(h * (dp + e.d));
        bool accept = std::fabs(inc - h * cmunwr.unwtrend) <= cmunwr.unwthres;
        float phic = phi + inc;
        if (accept) {
            int snapped = 0;
            chkpha(&phic, e.p, &snapped);
            accept = snapped != 0 && std::fabs(phic - phi) <= PI_SHORT;
        }
        if (accept) {
            if (top == 0) return phic;
            p = e.s;
            phi = phic;
            *phase = phic;
            dp = static_cast<float>(e.d);
            *deriv = dp;
            --top;
            continue;
        }
        // Bisect the sub-interval from p to the pending end point.
        if (e.s - p <= 1 || top + 1 >= kStack) break;
        const int m = (e.s + p) / 2;
        const double omega = 2.0 * cmunwr.unwstep * ((k - 2) * static_cast<double>(kSubsteps) + (m - 1));
        float xr, xi, yr, yi;
        spcval(n, x, omega, &xr, &xi, &yr, &yi);
        const double mag2 = static_cast<double>(xr) * xr + static_cast<double>(xi) * xi;
        stack[++top] = {m, std::atan2(static_cast<double>(xi), static_cast<double>(xr)),
                        -(static_cast<double>(xr) * yr + static_cast<double>(xi) * yi) / mag2};
    }
    *ok = 0;
    return 0.0f;
}

}  // namespace keb
