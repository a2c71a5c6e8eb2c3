/*
 * Checks small sequence routines: shifting, folding, the inverse of a Toeplitz matrix, phase
 * unwrapping and the error texts they report with. Failures of shift come back as text in a
 * caller's buffer, where a blank text means success. The unwrapping routines take their settings
 * from the shared cmunwr, which a test has to fill before it calls them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "signal/liberr.h"
#include "signal/phase.h"
#include "signal/responses.h"

namespace keb {
namespace {

std::string text(const char* err) {
    std::string s(err);
    // For an all-blank text the search gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(Shift, CircularLinearAndErrors) {
    const double x[5] = {1, 2, 3, 4, 5};
    char err[81];
    struct Case {
        int k;
        const char* type;
        std::vector<double> want;
    } cases[] = {{2, "C", {4, 5, 1, 2, 3}}, {2, "L", {0, 0, 1, 2, 3}},
                 {-2, "CIRC", {3, 4, 5, 1, 2}}, {-1, "LIN", {2, 3, 4, 5, 0}}, {0, "L", {1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        // The nines differ from the expected values, so an element left unwritten would show.
        double y[5] = {9, 9, 9, 9, 9};
        shift(x, 5, c.k, c.type, y, err, sizeof err);
        EXPECT_FALSE(liberror(err, sizeof err));
        EXPECT_EQ(std::vector<double>(y, y + 5), c.want) << c.k << c.type;
    }
    double y[5] = {9, 9, 9, 9, 9};
    shift(x, 5, 5, "C", y, err, sizeof err);
    EXPECT_EQ(text(err), " SHIFT *** shift larger than data record ***");
    EXPECT_EQ(y[0], 9.0);
    shift(x, 5, 1, "X", y, err, sizeof err);
    EXPECT_EQ(text(err), " SHIFT *** illegal shift type ***");
    EXPECT_EQ(y[0], 9.0);
}

TEST(Alias, FoldsModuloTheLength) {
    const double x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double y[4];
    alias(x, 1, 8, 4, y);
    EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{6, 8, 10, 12}));
    // The six values take places 3 to 8, folded by 4: 1 and 5 meet in the third place, 2 and 6 in
    // the fourth, while 3 and 4 land alone in the first and second.
    alias(x, 3, 6, 4, y);  // x[3] (1-based) goes to y[1]
    EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{3, 4, 1 + 5, 2 + 6}));
}

TEST(Toeplitz, UnitAndStepGiveTheInverse) {
    EXPECT_DOUBLE_EQ(([] { double r[1] = {4}, c[1]; unit(r, c, 1); return c[0]; })(), 0.25);
    const double r2[2] = {3, 1};
    double c2[2];
    unit(r2, c2, 2);
    EXPECT_NEAR(c2[0], 3.0 / 8.0, 1e-15);
    EXPECT_NEAR(c2[1], -1.0 / 8.0, 1e-15);
    // Columns of the inverse of a 4x4 Toeplitz matrix: R * C = I.
    const int m = 4;
    const double r[m] = {4, 1.5, 0.5, 0.25};
    double cols[m][m];
    unit(r, cols[0], m);
    // Each column is made from the first column and the one before it, so they have to be built in
    // rising order.
    for (int j = 1; j < m; ++j) step(r, cols[0], cols[j - 1], cols[j], m);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            double s = 0;
            for (int k = 0; k < m; ++k) s += r[std::abs(i - k)] * cols[j][k];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
        }
}

TEST(Chkpha, SnapsToTheNearestBranch) {
    cmunwr.unwtol = 0.02f;
    int ok = -1;
    // Three whole turns and 0.01 above the principal value 0.3: within the tolerance of 0.02, so
    // the phase is replaced by exactly 0.3 + 6 pi. The value 1.0 further down is 0.7 from the
    // nearest branch and stays as it was.
    float phase = static_cast<float>(0.3 + 6 * M_PI + 0.01);
    chkpha(&phase, 0.3, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(phase, 0.3 + 6 * M_PI, 1e-5);
    phase = static_cast<float>(0.3 - 0.01);
    chkpha(&phase, 0.3, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(phase, 0.3, 1e-6);
    phase = 1.0f;
    chkpha(&phase, 0.3, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(phase, 1.0f);
}

TEST(Estpha, AStepOnTheTrendNeedsNoSpectrumValue) {
    // The phase of a delay of d samples falls by 2 pi d / nfft per bin with
    // a constant derivative -d. Zero samples would spoil any value spcval
    // computed, so a correct result shows that none was needed.
    const int nfft = 64, d = 5;
    cmunwr = CmUnwr{0.5f, 0.1f, nfft, static_cast<float>(3.141592654 / (4096.0 * nfft)),
                    static_cast<float>(-2.0 * d)};
    const std::vector<float> zeros(16, 0.0f);
    float phase = 0.0f, deriv = -d;
    int ok = 0;
    // From phase 0 with derivative -5, one bin of 2 pi / 64 predicts about -0.491, which is the
    // principal value itself.
    const double pv = -2 * M_PI * d / nfft;
    const float got = estpha(zeros.data(), 16, 2, &phase, &deriv, pv, -d, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(got, pv, 1e-6);
}

TEST(ErrorText, SuffixGoesAfterTheLastNonBlank) {
    char err[40];
    seterrtext(err, sizeof err, " WINDOW - Illegal window length ");
    EXPECT_TRUE(liberror(err, sizeof err));
    // The buffer holds 39 characters and the terminator. The text without its trailing blank takes
    // 31, which leaves room for just the first 8 of the suffix.
    apperrtext(err, sizeof err, " (from AUTCOR)");
    EXPECT_EQ(std::string(err), " WINDOW - Illegal window length (from A");
    seterrtext(err, sizeof err, " ");
    EXPECT_FALSE(liberror(err, sizeof err));
}

}  // namespace
}  // namespace keb
