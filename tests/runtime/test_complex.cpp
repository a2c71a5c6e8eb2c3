// Single-precision complex routines, checked against std::complex<double>
// where a reference exists, plus the cases the reference does not decide:
// the zero divisor, the angle rules near the axes, and the square root's sign.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "runtime/complex.h"

namespace keb {
namespace {

using cd = std::complex<double>;

cd ref(complexf z) { return cd(z.re, z.im); }

// Agreement to single precision, relative to the size of the expected value.
void expect_near(complexf got, cd want, const char* what, complexf z) {
    const double tol = 4e-6 * std::max(1.0, std::abs(want));
    EXPECT_NEAR(got.re, want.real(), tol) << what << " of (" << z.re << "," << z.im << ")";
    EXPECT_NEAR(got.im, want.imag(), tol) << what << " of (" << z.re << "," << z.im << ")";
}

// Points in every quadrant, on the axes and close to them.
const complexf kPoints[] = {
    {3.0f, 4.0f},   {-3.0f, 4.0f},   {-3.0f, -4.0f}, {3.0f, -4.0f},  {2.0f, 0.0f},
    {-2.0f, 0.0f},  {0.0f, 1.5f},    {0.0f, -1.5f},  {0.0101f, 0.0f}, {-0.0101f, 0.0f},
    {0.1f, 0.0f},   {1.1f, 0.0f},    {0.0f, 0.0103f}, {-1.0f, 1e-3f}, {1e-3f, -7.0f},
    {0.25f, 0.75f},
};

TEST(Complex, Arithmetic) {
    const complexf a{1.5f, -2.0f}, b{-0.5f, 4.0f};
    const complexf s = cmplxadd(a, b), d = cmplxsub(a, b), m = cmplxmul(a, b), q = cmplxdiv(a, b);
    EXPECT_EQ(s.re, 1.0f);
    EXPECT_EQ(s.im, 2.0f);
    EXPECT_EQ(d.re, 2.0f);
    EXPECT_EQ(d.im, -6.0f);
    EXPECT_EQ(m.re, 7.25f);
    EXPECT_EQ(m.im, 7.0f);
    expect_near(q, ref(a) / ref(b), "quotient", b);
    expect_near(cmplxdiv(complexf{1.0f, 0.0f}, complexf{0.0f, 2.0f}), cd(0, -0.5), "quotient", b);
    EXPECT_EQ(cmplxcj(a).im, 2.0f);
    EXPECT_EQ(cmplxneg(a).re, -1.5f);
    EXPECT_EQ(cmplxneg(a).im, 2.0f);

    const complexf f = flttocmplx(0.1, 1e300);  // each part rounded to float
    EXPECT_EQ(f.re, 0.1f);
    EXPECT_TRUE(std::isinf(f.im));
    EXPECT_EQ(cmplxtof(a), 1.5);
    EXPECT_EQ(aimag(a), -2.0);
    EXPECT_DOUBLE_EQ(cmplxabs(complexf{3.0f, 4.0f}), 5.0);
}

// Dividing by zero used to print a line and end the program, losing every
// file in memory; now the quotient carries the IEEE infinity or NaN.
TEST(Complex, DivisionByZeroGivesIeeeResult) {
    struct {
        complexf a, b;
        int re, im;  // +1 / -1: infinity of that sign, 0: NaN
    } cases[] = {
        {{1.0f, 0.0f}, {0.0f, 0.0f}, +1, 0},
        {{-2.0f, 3.0f}, {0.0f, 0.0f}, -1, +1},
        {{-2.0f, 3.0f}, {-0.0f, 0.0f}, +1, -1},
        {{0.0f, 0.0f}, {0.0f, 0.0f}, 0, 0},
    };
    auto check = [](float v, int want) {
        if (want == 0) return std::isnan(v);
        return std::isinf(v) && (v > 0) == (want > 0);
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const complexf q = cmplxdiv(c.a, c.b);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(check(q.re, c.re)) << c.a.re << "," << c.a.im << " gives re " << q.re;
        EXPECT_TRUE(check(q.im, c.im)) << c.a.re << "," << c.a.im << " gives im " << q.im;
    }
    // The result flows on through further arithmetic instead of stopping it.
    const complexf q = cmplxdiv(complexf{1.0f, 1.0f}, complexf{0.0f, 0.0f});
    EXPECT_TRUE(std::isinf(cmplxabs(q)));
}

TEST(Complex, AngleRules) {
    for (const complexf& z : kPoints)
        EXPECT_NEAR(cmplxang(z), std::arg(ref(z)), 1e-6) << z.re << "," << z.im;

    // Near the negative real axis the arc tangent is shifted by the
    // ten-decimal constant, not by the double's pi.
    const float q = 1e-3f / -1.0f;  // the quotient in single precision
    EXPECT_EQ(cmplxang(complexf{-1.0f, 1e-3f}), std::atan(static_cast<double>(q)) + 3.1415926536);
    EXPECT_EQ(cmplxang(complexf{-1.0f, -1e-3f}), std::atan(static_cast<double>(-q)) - 3.1415926536);
    EXPECT_EQ(cmplxang(complexf{-1.0f, 0.0f}), std::acos(-1.0));
    EXPECT_TRUE(std::isnan(cmplxang(complexf{0.0f, 0.0f})));

    // On the axes the angle is exact for every magnitude, including the
    // many floats whose single-precision square rounds (0.0101 down, 0.0103
    // up), where an angle from the rounded magnitude came out NaN or 2e-4.
    const double pi = std::acos(-1.0);
    for (float x = 1e-6f; x < 1e6f; x *= 1.0123f) {
        ASSERT_EQ(cmplxang(complexf{x, 0.0f}), 0.0) << x;
        ASSERT_EQ(cmplxang(complexf{-x, 0.0f}), pi) << x;
        ASSERT_EQ(cmplxang(complexf{0.0f, x}), pi / 2) << x;
        ASSERT_EQ(cmplxang(complexf{0.0f, -x}), -pi / 2) << x;
        const complexf r = cmplxsqrt(complexf{-x * x, 0.0f});
        ASSERT_NEAR(r.im, x, 1e-6 * x) << x;
    }
}

TEST(Complex, Transcendental) {
    for (const complexf& z : kPoints) {
        expect_near(cmplxsqrt(z), std::sqrt(ref(z)), "sqrt", z);
        expect_near(cmplxlog(z), std::log(ref(z)), "log", z);
        expect_near(cmplxexp(z), std::exp(ref(z)), "exp", z);
        for (double p : {2.0, 0.5, -1.5})
            expect_near(cmplxpow(z, p), std::pow(ref(z), p), "pow", z);
    }
    const complexf r = cmplxsqrt(complexf{-4.0f, 0.0f});
    EXPECT_NEAR(r.re, 0.0f, 1e-7);
    EXPECT_EQ(r.im, 2.0f);
    // The root's real part is never negative; on the imaginary axis its
    // imaginary part is not negative either.
    const complexf n = cmplxsqrt(complexf{-4.0f, -1e-20f});
    EXPECT_GE(n.re, 0.0f);
    EXPECT_GT(n.im, 0.0f);

    const complexf zero{0.0f, 0.0f};
    for (const complexf& w : {cmplxsqrt(zero), cmplxpow(zero, 2.0), cmplxpow(zero, -1.0)}) {
        EXPECT_EQ(w.re, 0.0f);
        EXPECT_EQ(w.im, 0.0f);
    }
    const complexf e = cmplxexp(complexf{0.0f, 0.0f});
    EXPECT_EQ(e.re, 1.0f);
    EXPECT_EQ(e.im, 0.0f);
    EXPECT_EQ(cmplxexp(complexf{1.0f, 0.0f}).re, static_cast<float>(std::exp(1.0)));
}

}  // namespace
}  // namespace keb
