/*
 * Runs two sample-by-sample recursive filters whose coefficients and histories live in the
 * file-level objects benioff and khronhite. A call with channel 0 computes the coefficients and
 * clears the histories of all channels; later calls with channels 1 to 4 each push one sample
 * through the cascade. The channels share one set of coefficients, so initialising again for
 * another sampling interval restarts them all. The channel number is used as an index without a
 * range check.
 */
#include "signal/instrument_filters.h"

#include <cmath>

namespace keb {

namespace {

constexpr int kChannels = 4;

struct Second {  // second-order stage: coefficients (g0, g1, g2)
    double g0 = 0, g1 = 0, g2 = 0;
};

// A second-order low-pass at angular frequency w with damping term twozeta
// (2 zeta), discretised with the pre-warped bilinear transform, v = 2/dt.
Second lowpass2(double w, double twozeta, double v) {
    // Pre-warping: w / v is w * dt / 2, and om = v * tan(w / v) makes the digital response match
    // at w. With dt = 0.01 and w = 31.416, om is 31.68. The angle must stay below pi/2, which for
    // the 62.83 rad/s stage means dt under 0.05 s.
    const double om = v * std::sin(w / v) / std::cos(w / v);
    const double a0 = v * v + twozeta * om * v + om * om;
    const double a1 = -2.0 * v * v + 2.0 * om * om;
    const double a2 = v * v - twozeta * om * v + om * om;
    // The feedback terms are stored negated, so stage adds them. The gain at zero frequency is 4
    // g0 / (1 - g1 - g2) = 1.
    return Second{om * om / a0, -a1 / a0, -a2 / a0};
}

struct Benioff {
    double b = 0, a1 = 0, a2 = 0, a3 = 0;  // stage 1
    Second s2, s4, s5;
    double ha = 0, hb = 0;                 // stage 3
    struct Channel {
        int counter = 0;
        double x1[3] = {}, y1[3] = {};     // stage 1 inputs, outputs (most recent first)
        double x2[2] = {}, y2[2] = {};     // stage 2
        double u3 = 0, u2prev = 0;         // stage 3
        double x4[2] = {}, y4[2] = {};     // stage 4
        double x5[2] = {}, y5[2] = {};     // stage 5
    } ch[kChannels];
} benioff;

double stage(const Second& s, double u, double* xh, double* yh) {
    // The output is formed from the old histories, and each older value is moved before the newer
    // one overwrites it.
    const double out = s.g0 * (u + 2.0 * xh[0] + xh[1]) + s.g1 * yh[0] + s.g2 * yh[1];
    xh[1] = xh[0];
    xh[0] = u;
    yh[1] = yh[0];
    yh[0] = out;
    return out;
}

struct Khronhite {
    double w2 = 0;
    double d[4] = {}, e[4] = {};
    double y[kChannels][4][2] = {};
} khronhite;

}  // namespace

double filtb(int channel, float* sample) {
    Benioff& f = benioff;
    if (channel == 0) {
        const double att = 40.0, rd = 20.0, hs = 0.0096, ws = 6.283185308, l = 4.0, ks = 355.0,
                     m = 107.5, hg = 0.004, tg = 79.42, ert = 1.0, wg = 31.41592654,
                     wa = 0.6283185308, wb = 62.83185308, wf = 31.41592654, nf = 0.9;
        const double dt = *sample;
        const double x = std::pow(10.0, att / 20.0);
        const double y = x * x;
        const double d1 = 1471.5 * y - 3.5;
        const double d2 = 9.0 * y - 1.0;
        const double r = (rd + 163.3) - 500.0 * ((y - 1.0) + 1280.0 * y / d1) / d2;
        const double c3 = r + 2.0 * hs * ws * l;
        const double c1 = l * ws * ws + 2.0 * r * hs * ws + ks * ks / m;
        const double c0 = r * ws * ws;
        const double v = 2.0 / dt;
        const double v2 = v * v, v3 = v2 * v;
        const double den = l * v3 + c3 * v2 + c1 * v + c0;
        // Stage 1 is s^2 / (l s^3 + c3 s^2 + c1 s + c0) under the bilinear transform s = v (1 -
        // 1/z) / (1 + 1/z); a1 to a3 are the negated feedback coefficients divided by den.
        f.b = v2 / den;
        f.a1 = (3.0 * l * v3 + c3 * v2 - c1 * v - 3.0 * c0) / den;
        f.a2 = (-3.0 * l * v3 + c3 * v2 + c1 * v - 3.0 * c0) / den;
        f.a3 = (l * v3 - c3 * v2 + c1 * v - c0) / den;
        const double h = hg + (((tg * tg / ert) * (9.0 * x * x - 1.0) / 2.0) / wg) / (1471.5 * x * x - 3.5);
        f.s2 = lowpass2(wg, 2.0 * h, v);
        f.s4 = lowpass2(wb, 1.414213562, v);
        f.s5 = lowpass2(wf, 2.0 * nf, v);
        // Stage 3 is the first-order high-pass s / (s + wa), transformed without pre-warping; dt =
        // 0.01 gives ha = 0.9937 and hb = 0.9969.
        f.ha = (2.0 - wa * dt) / (2.0 + wa * dt);
        f.hb = 2.0 / (2.0 + wa * dt);
        for (auto& c : f.ch) c = Benioff::Channel{};
        return 0.0;
    }
    Benioff::Channel& c = f.ch[channel - 1];
    // The factor is 0 at the first sample, 0.632 at t = 21 and 1 - exp(-16) at t = 84, so the
    // taper ends without a visible step.
    if (c.counter <= 84) {
        const double t = static_cast<double>(c.counter);
        *sample = static_cast<float>(*sample * (1.0 - std::exp(-t * t / 441.0)));
        ++c.counter;
    }
    const double x = *sample;
    // The input weights 1, -1, -1, 1 sum to zero, so a constant offset is not passed on.
    const double u1 = f.b * (x - c.x1[0] - c.x1[1] + c.x1[2]) + f.a1 * c.y1[0] + f.a2 * c.y1[1] +
                      f.a3 * c.y1[2];
    c.x1[2] = c.x1[1];
    c.x1[1] = c.x1[0];
    c.x1[0] = x;
    c.y1[2] = c.y1[1];
    c.y1[1] = c.y1[0];
    c.y1[0] = u1;
    const double u2 = stage(f.s2, u1, c.x2, c.y2);
    const double u3 = f.ha * c.u3 + f.hb * (u2 - c.u2prev);
    c.u3 = u3;
    c.u2prev = u2;
    const double u4 = stage(f.s4, u3, c.x4, c.y4);
    const double u5 = stage(f.s5, u4, c.x5, c.y5);
    const double k0 = 30.61;
    return static_cast<float>(u5 * k0);
}

double filtk(int channel, double fc, double value) {
    Khronhite& f = khronhite;
    static constexpr double c[8] = {0.1950903, 0.9807853, 0.5555702, 0.8314696,
                                    0.8314696, 0.5555702, 0.9807853, 0.1950903};
    if (channel == 0) {
        for (auto& chan : f.y)
            for (auto& sec : chan) sec[0] = sec[1] = 0.0;
        const double pi = 3.14159;
        const double w = 2.0 * pi * fc * value;
        f.w2 = w * w;
        for (int k = 0; k < 4; ++k) {
            const double ci = c[2 * k], cj = c[2 * k + 1];
            // Each section is a two-pole low-pass with s replaced by the backward difference (1 -
            // 1/z) / dt, where w is the cutoff in radians per sample. This form needs only past
            // outputs, so no input history is kept.
            f.d[k] = 1.0 + 2.0 * ci * w + f.w2 * (ci * ci + cj * cj);
            f.e[k] = 2.0 * (1.0 + ci * w);
        }
        return 0.0;
    }
    double u = value;
    for (int k = 0; k < 4; ++k) {
        double* y = f.y[channel - 1][k];
        // d is zero until channel 0 has been called, so that call must come first. For a constant
        // input the output settles at the input, as d - e + 1 equals w2 when ci^2 + cj^2 = 1.
        const double out = (f.w2 * u + f.e[k] * y[0] - y[1]) / f.d[k];
        y[1] = y[0];
        y[0] = out;
        u = out;
    }
    return static_cast<float>(u);
}

}  // namespace keb
