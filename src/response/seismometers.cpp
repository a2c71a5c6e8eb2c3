// Computed seismometer responses (GENERAL, IW, PORTABLE, ELMAG, S750) and
// the NORESS responses, which evaluate their formulas themselves.
#include <cmath>
#include <cstring>
#include "response/responses.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// These short names let the formulas below be written as nested calls on complex values; c makes a
// real number complex.
complexf c(double re) { return flttocmplx(re, 0.0); }
complexf add(complexf a, complexf b) { return cmplxadd(a, b); }
complexf sub(complexf a, complexf b) { return cmplxsub(a, b); }
complexf mul(complexf a, complexf b) { return cmplxmul(a, b); }
complexf dvd(complexf a, complexf b) { return cmplxdiv(a, b); }
complexf neg(complexf a) { return cmplxneg(a); }
complexf pw(complexf s, double p) { return cmplxpow(s, p); }

// g / ((1 + a s) + b s^2)
complexf Q(double g, double a, double b, complexf s) {
    // The value at s = 0 is g, and the corner is at w = 1/sqrt(b): b = 0.6333 gives 1.257 rad/s,
    // or 0.2 Hz.
    return dvd(c(g), add(add(c(1), mul(c(a), s)), mul(c(b), pw(s, 2))));
}
// 1 / (1 + a s)
complexf R(double a, complexf s) { return dvd(c(1), add(c(1), mul(c(a), s))); }
// g s / ((1 + a s) (1 + b s))
complexf W(double g, double a, double b, complexf s) {
    // The factor s makes this 0 at frequency 0; far above both corners it falls as g / (a b s).
    return dvd(mul(c(g), s), mul(add(c(1), mul(c(a), s)), add(c(1), mul(c(b), s))));
}

// Positions at or beyond len, and NULs, count as blanks, so "LP" with len 2 and a blank-padded
// "LP" both match, while "LPX" does not. code may have at most eight characters.
bool is(const char* subtype, int len, const char* code) {
    char want[8];
    std::memset(want, ' ', 8);
    std::memcpy(want, code, std::strlen(code));
    for (int i = 0; i < 8; ++i)
        if ((i < len && subtype[i] != '\0' ? subtype[i] : ' ') != want[i]) return false;
    return true;
}

}  // namespace

// Gives mag * s^nzeros / (s^2 + 2 h w0 s + w0^2) with w0 = 2 pi / t0, so t0 must not be 0. With
// two zeros the response tends to mag at high frequency. A negative nzeros counts as 0, and PzList
// has room for 40 zeros.
void general(int nfreq, double delfrq, double* xre, double* xim, int nzeros, double t0, double h, double mag) {
    const complexf w0 = c(static_cast<float>(kTwoPi / t0));
    // The complex square root covers both cases of damping. For h = 0.6, q = 0.8 and the poles are
    // w0 (-0.6 +- 0.8i); for h > 1, q is imaginary, i q is real, and both poles fall on the real
    // axis.
    const complexf q = cmplxsqrt(c(1.0 - h * h));
    const complexf iq = mul(flttocmplx(0, 1), q);
    const complexf mh = c(-h);
    PzList l;
    l.constant = mag;
    l.origin(nzeros < 0 ? 0 : nzeros);
    l.p[l.np++] = mul(w0, add(mh, iq));
    l.p[l.np++] = mul(w0, sub(mh, iq));
    l.eval(nfreq, delfrq, xre, xim);
}

// With no poles and the default constant 1 this is (i w)^nzeros: two zeros give -w^2, none gives 1
// at each frequency.
void eyeomg(int nfreq, double delfrq, double* xre, double* xim, int nzeros) {
    PzList l;
    l.origin(nzeros < 0 ? 0 : nzeros);
    l.eval(nfreq, delfrq, xre, xim);
}

// Multiplies a seismometer of period t0 and damping h by a two-pole low-pass at fc, scales the
// result to a peak of 1, then multiplies by i w. The peak is searched on the grid itself, so the
// scale depends on nfreq and delfrq.
void portable(int nfreq, double delfrq, double* xre, double* xim, double t0, double h, double fc) {
    const float dw = static_cast<float>(kTwoPi * delfrq);
    const float w0 = static_cast<float>(kTwoPi / t0);
    const float wc = static_cast<float>(kTwoPi * fc);
    const float a = 0.707106781f * wc;
    const float hf = static_cast<float>(h);
    // The first two poles are the low-pass: with a = wc / sqrt(2) they lie at distance wc from the
    // origin, at 45 degrees. The other two are filled in from t0 and h below.
    complexf p[4] = {{-a, a}, {-a, -a}, {0, 0}, {0, 0}};
    const float d = hf * hf - 1.0f;
    // Overdamped (h > 1) gives two real poles. Otherwise they form a conjugate pair, which for h =
    // 1 becomes the double real pole -w0.
    if (d > 0.0f) {
        p[2] = complexf{w0 * (-hf + std::sqrt(d)), 0.0f};
        p[3] = complexf{w0 * (-hf - std::sqrt(d)), 0.0f};
    } else {
        const float r = std::sqrt(std::fabs(d));
        p[2] = complexf{-hf * w0, w0 * r};
        p[3] = complexf{-hf * w0, -(w0 * r)};
    }
    float peak = 0.0f;
    for (int k = 0; k < nfreq; ++k) {
        const float w = dw * static_cast<float>(k);
        // Two zeros at the origin.
        float nr = 1.0f, ni = 0.0f;
        // Each turn multiplies by 0 + i w, taking 1 to i w and then to -w^2.
        for (int j = 0; j < 2; ++j) {
            const float r = nr * 0.0f - ni * w;
            ni = nr * w + ni * 0.0f;
            nr = r;
        }
        float dr = 1.0f, di = 0.0f;
        // Builds the denominator as the product of (i w - pole) over the four poles.
        for (const complexf& pj : p) {
            const float tr = -pj.re, ti = w - pj.im;
            const float r = dr * tr - di * ti;
            di = dr * ti + di * tr;
            dr = r;
        }
        // Divides by multiplying with the conjugate of the denominator; g holds a^2 over its
        // squared magnitude.
        const float g = a * a / (dr * dr + di * di);
        const float gr = g * (nr * dr + ni * di), gi = g * (ni * dr - nr * di);
        xre[k] = gr;
        xim[k] = gi;
        // peak holds the squared magnitude, so a single square root after the loop is enough.
        peak = std::max(peak, gr * gr + gi * gi);
    }
    // A grid on which G is 0 everywhere (frequency 0 only, or CORNER 0)
    // gives a zero response rather than a division by zero.
    const float scale = peak > 0.0f ? 1.0f / std::sqrt(peak) : 0.0f;
    for (int k = 0; k < nfreq; ++k) {
        const float w = dw * static_cast<float>(k);
        // Both parts are read before either is stored, because (re + i im) * i w = -im w + i re w
        // needs the old values of both.
        const float re = static_cast<float>(xre[k]), im = static_cast<float>(xim[k]);
        xre[k] = -im * w * scale;
        xim[k] = re * w * scale;
    }
}

// Accepts only the periods 15 and 30 and the five tabulated magnifications. Anything else gives
// error 2112 and leaves the output arrays unwritten.
void elmag(int nfreq, double delfrq, double* xre, double* xim, double t0, double mag, int* nerr) {
    *nerr = 0;
    const float dw = static_cast<float>(kTwoPi * delfrq);
    // The 0.01 guards against a value just below a whole number: 749.995 becomes 750.005 and is
    // cut to 750. Fractions above are dropped too, so 750.5 also selects 750.
    const int m = static_cast<int>(mag + 0.01);
    static const int mags[5] = {375, 750, 1500, 3000, 6000};
    static const float k15[5] = {712.48076f, 1423.9605f, 2840.9091f, 2708.3153f, 10114.803f};
    static const float s15[5] = {0.003f, 0.013f, 0.047f, 0.204f, 0.805f};
    static const float k30[5] = {1202.5398f, 2402.1523f, 4781.9434f, 9272.1372f, 10703.391f};
    static const float s30[5] = {0.003f, 0.012f, 0.044f, 0.195f, 0.767f};
    int j = -1;
    // j indexes all the tables alike: magnification 1500 gives j = 2, and with period 30 that
    // selects k30[2] = 4781.9434 and s30[2] = 0.044. The entries of the five arrays must stay in
    // step.
    for (int i = 0; i < 5; ++i)
        if (mags[i] == m) j = i;
    if ((t0 != 15.0 && t0 != 30.0) || j < 0) {
        *nerr = 2112;
        setmsg("ERROR", 2112);
        return;
    }
    const bool p15 = t0 == 15.0;
    const double hs = p15 ? 0.93f : 1.5f, kk = p15 ? k15[j] : k30[j], sg = p15 ? s15[j] : s30[j];
    // The denominator is s^4 + c3 s^3 + c2 s^2 + c1 s + c0. With sg = 0 it would factor into two
    // second-order systems, one with w0 and hs, the other with r w0 = 2 pi / tg and hg. The factor
    // (1 - sg) weakens only the cross term in c2, which couples the two.
    const double tg = 100.0, hg = 1.0, r = t0 / tg, w0 = kTwoPi / t0;
    const complexf c3 = c(2 * w0 * (hs + r * hg));
    const complexf c2 = c(w0 * w0 * (1 + r * r + 4 * hs * hg * r * (1 - sg)));
    const complexf c1 = c(2 * r * (r * hs + hg) * w0 * w0 * w0);
    const complexf c0 = c(r * r * w0 * w0 * w0 * w0);
    const complexf kc = c(kk), w0c = c(w0);
    for (int k = 0; k < nfreq; ++k) {
        const complexf s = flttocmplx(0.0, dw * static_cast<float>(k));
        complexf d = add(pw(s, 4), mul(c3, pw(s, 3)));
        d = add(d, mul(c2, pw(s, 2)));
        d = add(d, mul(c1, s));
        d = add(d, c0);
        const complexf hh = mul(kc, dvd(mul(w0c, pw(s, 3)), d));
        xre[k] = hh.re;
        xim[k] = hh.im;
    }
}

void hs3(int nfreq, double delfrq, double* xre, double* xim) {
    const float dw = static_cast<float>(kTwoPi * delfrq);
    for (int k = 0; k < nfreq; ++k) {
        const complexf s = flttocmplx(0.0, dw * static_cast<float>(k));
        const complexf one = c(1);
        const complexf a1 = dvd(c(2600), add(add(c(111000), mul(c(33.3), s)), pw(s, 2)));
        const complexf a2 = dvd(mul(c(16), s), add(one, mul(c(0.0001), s)));
        const complexf a3 = dvd(add(c(21), mul(c(0.0001), s)), add(one, mul(c(0.0001), s)));
        const complexf a4 = neg(dvd(c(2), add(one, mul(c(0.00002), s))));
        const complexf e = dvd(add(one, mul(c(0.00017), s)),
                               add(add(add(one, mul(c(0.001038), s)), mul(c(1.47e-7), pw(s, 2))),
                                   mul(c(1.7e-12), pw(s, 3))));
        const complexf g = mul(mul(mul(a1, a2), a3), a4);
        // The return is subtracted from 1 because a4 already carries the minus sign of the loop.
        const complexf loop = dvd(g, sub(one, mul(g, mul(e, mul(c(0.003), s)))));
        // These factors stand outside the loop, so they scale the result without changing the
        // feedback.
        const complexf hh = mul(mul(mul(mul(c(100), s), loop), c(1e-9)), s);
        xre[k] = hh.re;
        xim[k] = hh.im;
    }
}

// --- NORESS ------------------------------------------------------------------

void noress(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len, int* nerr) {
    // kind 0 means no match: the sub-type is reported with error 2105 and the arrays stay
    // unwritten. On success nerr is not touched, so the caller must clear it first.
    const int kind = is(subtype, len, "LP") ? 1 : is(subtype, len, "IP") ? 2 : is(subtype, len, "SP") ? 3 : 0;
    if (kind == 0) {
        *nerr = 2105;
        setmsg("ERROR", 2105);
        apcmsg2("NORESS:", 7);
        apcmsg2(subtype, static_cast<int>(strnlen(subtype, static_cast<size_t>(len))));
        return;
    }
    const float dw = static_cast<float>(kTwoPi * delfrq);
    for (int k = 0; k < nfreq; ++k) {
        const complexf s = flttocmplx(0.0, static_cast<float>(k) * dw);
        complexf h;
        // SP is a plain chain of stages, while LP and IP share a feedback stage and then part
        // ways.
        if (kind == 3) {
            // Corner at 1/sqrt(0.02533) = 6.283 rad/s, or 1 Hz; well above it this stage levels
            // off at 55.73 / 0.02533 = 2200.
            const complexf e1 = dvd(mul(c(55.73), pw(s, 2)), add(add(c(1), mul(c(0.2387), s)), mul(c(0.02533), pw(s, 2))));
            const complexf e2 = Q(0.9174, 0.0008165, 7.339e-07, s);
            const complexf e3 = W(5.544, 0.001559, 0.1598, s);
            complexf p = mul(c(50), R(0.000795, s));
            p = mul(p, Q(1, 0.0221, 0.000125, s));
            p = mul(p, Q(1, 0.0195, 0.000119, s));
            p = mul(p, Q(1, 0.0143, 0.000104, s));
            p = mul(p, Q(1, 0.00739, 8.2e-05, s));
            p = mul(p, Q(1, 0.015, 0.000113, s));
            // This sign and the one in b cancel in h.
            p = neg(mul(p, W(0.03186, 0.1593, 0.001416, s)));
            const complexf b = neg(R(0.001592, s));
            h = mul(mul(mul(mul(mul(mul(e1, e2), e3), p), b), s), c(1e-9));
        } else {
            const complexf g1 = Q(12.66, 0.02256, 0.6333, s);
            const complexf g2 = neg(dvd(c(3360), add(c(1), mul(c(0.003789), s))));
            const complexf f = dvd(mul(c(0.00014215), add(c(1), mul(c(0.01393), s))), add(c(1), mul(c(0.0009936), s)));
            const complexf g12 = mul(g1, g2);
            // Closed loop of g1 and g2 with return path 1370 f. At s = 0, g12 = -42537.6 and the
            // divisor is about 8285, giving -5.134, close to -1 / (1370 * 0.00014215): the return
            // path, not the forward gain, sets the level.
            const complexf l = dvd(g12, sub(c(1), mul(mul(g12, f), c(1370))));
            const complexf a = mul(mul(c(100), l), s);
            if (kind == 1) {
                // A stage g s / (1 + a s + b s^2) peaks at g / a where b w^2 = 1. Here that is
                // 390.6 / 7.813 = 50 at 1.49 rad/s; for b2 it is 324 / 16.9 = 19.2 at 0.094 rad/s.
                const complexf b1 = neg(dvd(mul(c(390.6), s), add(add(c(1), mul(c(7.813), s)), mul(c(0.4505), pw(s, 2)))));
                const complexf b2 = dvd(mul(c(324), s), add(add(c(1), mul(c(16.9), s)), mul(c(113.3), pw(s, 2))));
                const complexf b3 = neg(R(0.001592, s));
                // Computed once but multiplied into d twice below, so its two poles count double.
                const complexf d2 = Q(1, 4.576, 11.66, s);
                complexf d = mul(c(6589.6), R(0.00159, s));
                d = mul(d, d2);
                d = mul(d, W(1, 1504, 32.02, s));
                d = mul(d, d2);
                d = mul(d, Q(1, 0.9477, 0.2428, s));
                d = mul(d, Q(1, 0.6927, 0.2399, s));
                d = mul(d, Q(1, 0.1913, 0.2403, s));
                d = neg(mul(d, W(1, 0.1913, 32.02, s)));
                // The four minus signs, in g2, b1, b3 and d, cancel in this product.
                h = mul(mul(mul(mul(mul(mul(a, b1), b2), b3), d), s), c(1e-9));
            } else {
                // The same form as b2 of the LP branch, with one more zero, at s = -127.8.
                const complexf b1 = neg(dvd(mul(mul(c(10.17), s), add(c(127.8), s)),
                                            add(add(c(1), mul(c(16.9), s)), mul(c(113.1), pw(s, 2)))));
                const complexf b2 = neg(R(0.001592, s));
                complexf d = mul(c(129.5), R(0.00159, s));
                d = mul(d, Q(1, 0.195, 0.0099, s));
                d = mul(d, W(1, 0.00153, 5.11, s));
                d = mul(d, Q(1, 0.154, 0.00888, s));
                d = mul(d, Q(1, 0.0817, 0.0069, s));
                d = neg(mul(d, W(1, 0.00419, 5.11, s)));
                h = mul(mul(mul(mul(mul(a, b1), b2), d), s), c(1e-9));
            }
        }
        xre[k] = h.re;
        xim[k] = h.im;
    }
}

// Uses the same e1, e2 and e3 as the SP branch of noress, with their constants written out again,
// so a change to one does not reach the other.
void noresshf(int nfreq, double delfrq, double* xre, double* xim) {
    const float dw = static_cast<float>(kTwoPi * delfrq);
    for (int k = 0; k < nfreq; ++k) {
        const float w = static_cast<float>(k) * dw;
        const complexf s = flttocmplx(0.0, w);
        const complexf e1 = dvd(mul(c(55.73), pw(s, 2)), add(add(c(1), mul(c(0.2387), s)), mul(c(0.02533), pw(s, 2))));
        const complexf e2 = Q(0.9174, 0.0008165, 7.339e-07, s);
        const complexf e3 = W(5.544, 0.001559, 0.1598, s);
        const complexf h4 = W(0.3186, 1.593, 0.002496, s);
        const complexf h5 = dvd(mul(c(0.0124), mul(s, s)), mul(add(c(1), mul(c(0.05), s)), add(c(1), mul(c(0.124), s))));
        // (0.002894 s)^36 = (0.002894 w)^36, real; formed in double so that
        // the factor falls to 0 instead of overflowing at high frequencies.
        const complexf h6 = c(1.0 / (1.0 + std::pow(0.002894 * static_cast<double>(w), 36)));
        const complexf h = mul(mul(mul(mul(mul(mul(mul(e1, e2), e3), h4), h5), h6), c(1e-9)), s);
        xre[k] = h.re;
        xim[k] = h.im;
    }
}

}  // namespace keb
