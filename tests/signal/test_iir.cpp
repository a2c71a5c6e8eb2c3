/*
 * Follows the recursive filter design from the analog prototype roots, through the band
 * transforms, to the finished second-order sections and their application to data. The early tests
 * pass one set of roots from a prototype routine into a transform; the later ones call the whole
 * design and compare its coefficients. Sections are stored as three numerators and three
 * denominators each, in separate arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/complex.h"
#include "signal/iir.h"
#include "signal/iir_bands.h"
#include "signal/iir_prototypes.h"

namespace keb {
namespace {

// Output of a prototype routine. An entry is either one real pole or one pole standing for a
// conjugate pair, so count is smaller than the order from order 2 up. Codes are four characters
// apart, of which code() takes the first three.
struct Roots {
    complexf p[MAXIIRORDER]{};
    complexf z[MAXIIRORDER]{};
    char codes[MAXIIRORDER * 4]{};
    float gain = 0.0f;
    int count = 0;
    std::string code(int k) const { return std::string(codes + 4 * k, 3); }
};

TEST(Prototypes, ButterworthOrderAndFirstEntries) {
    Roots r;
    buroots(r.p, r.codes, 4, &r.gain, &r.count, 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.code(0), "SP ");
    EXPECT_EQ(r.p[0].re, -1.0f);
    buroots(r.p, r.codes, 4, &r.gain, &r.count, 2);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.code(0), "CP ");
    EXPECT_NEAR(r.p[0].re, -std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(r.p[0].im, std::sqrt(0.5), 1e-6);
    buroots(r.p, r.codes, 4, &r.gain, &r.count, 5);
    // Order 5 is one real pole and two conjugate pairs, hence three entries.
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.code(0), "SP ");  // the real pole first
    EXPECT_EQ(r.gain, 1.0f);
}

TEST(Prototypes, BesselHasEveryOrderUpToTen) {
    Roots r;
    beroots(r.p, r.codes, 4, &r.gain, &r.count, 5);
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ(r.code(2), "SP ");  // the real pole last
    EXPECT_EQ(r.p[2].re, -1.502316f);
    for (int n = 1; n <= 10; ++n) {
        beroots(r.p, r.codes, 4, &r.gain, &r.count, n);
        // One entry for each pair and one for the odd real pole: order 4 gives 2, order 5 gives 3.
        EXPECT_EQ(r.count, n - n / 2) << n;
        for (int k = 0; k < r.count; ++k) EXPECT_LT(r.p[k].re, 0.0f) << n;
    }
}

TEST(Prototypes, ChebyshevGainsAndParameters) {
    float eps2, ripple2, eps6, ripple6;
    chebparm(30.0, 0.3, 2, &eps2, &ripple2);
    chebparm(30.0, 0.3, 6, &eps6, &ripple6);
    EXPECT_GT(eps2, eps6);  // a lower order needs more ripple
    EXPECT_NEAR(ripple6, 1.0 / std::sqrt(1.0 + eps6 * eps6), 1e-7);
    Roots r;
    c1roots(r.p, r.codes, 4, &r.gain, &r.count, 4, eps6);
    // For an even order the gain is the ripple value; the odd order below has gain 1.
    EXPECT_NEAR(r.gain, ripple6, 1e-7);
    c1roots(r.p, r.codes, 4, &r.gain, &r.count, 5, eps6);
    EXPECT_EQ(r.gain, 1.0f);
    c2roots(r.p, r.z, r.codes, 4, &r.gain, &r.count, 5, 30.0, 1.3);
    EXPECT_EQ(r.count, 3);
    // Just the two pair entries are checked for zeros, which lie on the imaginary axis; the third
    // entry is the real pole.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(r.code(k), "CPZ");
        EXPECT_EQ(r.z[k].re, 0.0f);
        EXPECT_GE(r.z[k].im, 1.3f);  // the stop band begins at omega_s
    }
}

TEST(BandTransforms, FirstOrderBandPassAndBandRejectGains) {
    Roots r;
    buroots(r.p, r.codes, 4, &r.gain, &r.count, 1);
    float sn[30], sd[30];
    // The transforms take the number of root entries in count and return the number of sections in
    // it, so a copy is passed and r.count stays intact.
    int count = r.count;
    lptbp(r.p, r.z, r.codes, 4, 1.0, &count, 1.0, 4.0, sn, sd);
    ASSERT_EQ(count, 1);
    const double twopi = 2.0 * 3.14159265;
    // The pole at -1 becomes b s / (s^2 + b s + w0^2), with b = 2 pi (4 - 1) and w0^2 = (2 pi)^2 *
    // 1 * 4. Coefficients are stored from the constant term upwards, so sd[0] is w0^2 and sd[1] is
    // b.
    const double b = twopi * 3.0;
    EXPECT_NEAR(sn[1], b, 1e-4);
    EXPECT_NEAR(sd[0], twopi * twopi * 4.0, 1e-3);
    EXPECT_NEAR(sd[1], b, 1e-4);
    // Band-reject of order 4: four sections, unit gain at DC.
    buroots(r.p, r.codes, 4, &r.gain, &r.count, 4);
    count = r.count;
    lptbr(r.p, r.z, r.codes, 4, 1.0, &count, 1.0, 4.0, sn, sd);
    ASSERT_EQ(count, 4);
    double dc = 1.0;
    // At s = 0 only the constant terms remain, so the gain there is the product of their ratios.
    for (int j = 0; j < 4; ++j) dc *= sn[3 * j] / sd[3 * j];
    EXPECT_NEAR(std::fabs(dc), 1.0, 1e-6);
}

TEST(Design, LowPassIgnoresLowCornerAndHighPassTheHighOne) {
    float a[30], b[30], c[30], d[30];
    int na, nc;
    design(4, "LP", "BU", 0, 0, 3.0, 10.0, 0.01, a, b, &na);
    design(4, "LP", "BU", 0, 0, 7.0, 10.0, 0.01, c, d, &nc);
    ASSERT_EQ(na, nc);
    for (int i = 0; i < 3 * na; ++i) EXPECT_EQ(a[i], c[i]);
    design(4, "HP", "BU", 0, 0, 3.0, 10.0, 0.01, a, b, &na);
    design(4, "HP", "BU", 0, 0, 3.0, 20.0, 0.01, c, d, &nc);
    for (int i = 0; i < 3 * na; ++i) EXPECT_EQ(b[i], d[i]);
}

TEST(Design, FaultsNameWhatCannotBeDesigned) {
    EXPECT_EQ(designfault("LP", "BU", 30, 0, 5), "");
    // The last two arguments are the low and high corners: a low-pass needs the high one above
    // zero, and the high-pass and band-pass cases fail on a low corner of zero. The C1 and C2
    // cases have usable corners and fail on the attenuation of 1.
    EXPECT_NE(designfault("LP", "BU", 30, 5, 0), "");
    EXPECT_NE(designfault("HP", "BU", 30, 0, 5), "");
    EXPECT_NE(designfault("BP", "BE", 30, 0, 5), "");
    EXPECT_NE(designfault("BR", "C1", 1, 1, 5), "");
    EXPECT_NE(designfault("LP", "C2", 1, 0, 5), "");
    EXPECT_EQ(designfault("LP", "BE", 1, 0, 5), "");  // attenuation unused
}

// The pipelined sweep gives what the sections give one after another, in
// double from section to section, each pass's output rounded once.
TEST(Apply, OnePassMatchesSectionAfterSection) {
    double sn[30], sd[30];
    int ns;
    design(6, "BP", "C1", 30, 0.3, 2, 8, 0.01, sn, sd, &ns);
    float x[300];
    double y[300];
    // The value is rounded to float in x first and y takes that rounded value, so both
    // computations start from identical samples.
    for (int i = 0; i < 300; ++i) y[i] = x[i] = 1.0e6f + std::sin(0.37f * i) + (i % 7 == 0 ? 1.0f : 0.0f);
    apply(x, 300, 1, sn, sd, ns);
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < ns; ++j) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (int k = 0; k < 300; ++k) {
                // The second pass runs from the last sample to the first, as the zero-phase form
                // does, with the section memories cleared again.
                double* p = pass == 0 ? &y[k] : &y[299 - k];
                const double v = *p;
                // The final comparison is exact, so the order and grouping of these terms matter:
                // another grouping could round differently in the last bit.
                const double o = sn[3 * j] * v + sn[3 * j + 1] * x1 + sn[3 * j + 2] * x2 -
                                 (sd[3 * j + 1] * y1 + sd[3 * j + 2] * y2);
                x2 = x1;
                x1 = v;
                y2 = y1;
                y1 = o;
                *p = o;
            }
        }
        for (double& v : y) v = static_cast<float>(v);
    }
    for (int i = 0; i < 300; ++i) ASSERT_EQ(x[i], static_cast<float>(y[i])) << i;
}

// A float design is the double one rounded, and the float form of apply
// runs the same double recursion on those coefficients.
TEST(Apply, FloatFormsRoundTheDoubleDesign) {
    double dn[30], dd[30];
    float fn[30], fd[30];
    int nd = 0, nf = 0;
    design(4, "LP", "BU", 0, 0, 0, 2, 0.01, dn, dd, &nd);
    design(4, "LP", "BU", 0, 0, 0, 2, 0.01, fn, fd, &nf);
    ASSERT_EQ(nd, nf);
    for (int i = 0; i < 3 * nd; ++i) {
        EXPECT_EQ(fn[i], static_cast<float>(dn[i])) << i;
        EXPECT_EQ(fd[i], static_cast<float>(dd[i])) << i;
    }
}

}  // namespace
}  // namespace keb
