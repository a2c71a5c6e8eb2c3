// The float forms of the real transforms against the double transforms
// they shorten, bit for bit: drfftfloat must give what drfft gives rounded
// to float, scaled and mirrored, and dirfftfloat what dirfft gives on the
// Hermitian part formed in double. Lengths from the shortest through the
// chunked twiddles of long stages (past 2^16), both exponent signs, and
// sequences whose spectra hold exact zeros (whose mirrored imaginary parts
// must come out as -0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "signal/fft.h"

namespace keb {
namespace {

struct Case {
    int n;
    int itype;
    float scale;
    const char* input;  // "noise", "zeros" or "constant"
};

const Case kCases[] = {
    {2, -1, 0.01f, "noise"},     {4, -1, 1.0f, "noise"},      {8, 1, 0.01f, "noise"},
    {16, -1, 0.01f, "noise"},    {64, 1, 3.0f, "noise"},      {256, -1, 0.01f, "zeros"},
    {1024, -1, 0.5f, "constant"}, {4096, -1, 0.01f, "noise"}, {4096, 1, 0.01f, "noise"},
    {1 << 18, -1, 0.004f, "noise"},
};

std::vector<double> sequence(const Case& c, unsigned seed) {
    std::vector<double> v(static_cast<size_t>(c.n / 2));
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (double& x : v) x = std::string(c.input) == "zeros" ? 0.0 : std::string(c.input) == "constant" ? 2.5 : noise(rng);
    return v;
}

template <class T>
bool samebytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The largest distance between (ar, ai) and (br, bi) times scale, relative
// to the largest of the latter (absolute when they are all 0).
template <class T>
double apart(const std::vector<T>& ar, const std::vector<T>& ai, const std::vector<double>& br,
             const std::vector<double>& bi, double scale) {
    double top = 0.0, most = 0.0;
    for (size_t k = 0; k < br.size(); ++k) top = std::max({top, std::fabs(br[k] * scale), std::fabs(bi[k] * scale)});
    for (size_t k = 0; k < br.size(); ++k)
        most = std::max({most, std::fabs(ar[k] - br[k] * scale), std::fabs(ai[k] - bi[k] * scale)});
    return top > 0.0 ? most / top : most;
}

// drfftfloat against drfft, its values rounded, scaled and mirrored.
void checkforward(const Case& c) {
    const int n = c.n, half = n / 2;
    const std::vector<double> er = sequence(c, 1u + static_cast<unsigned>(n)), ei = sequence(c, 2u);
    // What drfft gives, then each part rounded and scaled, mirrored.
    std::vector<double> zr = er, zi = ei;
    ASSERT_TRUE(drfft(zr.data(), zi.data(), n, c.itype));
    std::vector<float> wantr(static_cast<size_t>(n)), wanti(static_cast<size_t>(n));
    wantr[0] = static_cast<float>(zr[0]) * c.scale;
    wanti[0] = 0.0f;
    wantr[half] = static_cast<float>(zi[0]) * c.scale;
    wanti[half] = 0.0f;
    for (int k = 1; k < half; ++k) {
        wantr[k] = static_cast<float>(zr[k]) * c.scale;
        wanti[k] = static_cast<float>(zi[k]) * c.scale;
        wantr[n - k] = wantr[k];
        wanti[n - k] = -wanti[k];
    }
    std::vector<double> wr = er, wi = ei;
    std::vector<float> re(static_cast<size_t>(n), 9.0f), im(static_cast<size_t>(n), 9.0f);
    ASSERT_TRUE(drfftfloat(wr.data(), wi.data(), n, c.itype, c.scale, re.data(), im.data()));
    EXPECT_TRUE(samebytes(re, wantr) && samebytes(im, wanti)) << "n=" << n << " itype=" << c.itype << " " << c.input;
    // And near the complex transform of the n samples, which reads none of
    // the real transforms' factors.
    std::vector<double> xr(static_cast<size_t>(n)), xi(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < half; ++k) {
        xr[static_cast<size_t>(2 * k)] = er[static_cast<size_t>(k)];
        xr[static_cast<size_t>(2 * k + 1)] = ei[static_cast<size_t>(k)];
    }
    ASSERT_TRUE(dcpft(xr.data(), xi.data(), n, 1, c.itype));
    EXPECT_LE(apart(re, im, xr, xi, c.scale), 1e-6) << "n=" << n << " itype=" << c.itype << " " << c.input;
}

// dirfftfloat against dirfft of the Hermitian part formed in double.
void checkinverse(const Case& c) {
    const int n = c.n, half = n / 2;
    // A spectrum that is not Hermitian, so that the halving matters.
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    const std::vector<double> a = sequence(c, 3u + static_cast<unsigned>(n)), b = sequence(c, 4u);
    const std::vector<double> d = sequence(c, 5u), e = sequence(c, 6u);
    for (int k = 0; k < half; ++k) {
        re[static_cast<size_t>(k)] = static_cast<float>(a[static_cast<size_t>(k)]);
        re[static_cast<size_t>(k + half)] = static_cast<float>(b[static_cast<size_t>(k)]);
        im[static_cast<size_t>(k)] = static_cast<float>(d[static_cast<size_t>(k)]);
        im[static_cast<size_t>(k + half)] = static_cast<float>(e[static_cast<size_t>(k)]);
    }
    // The Hermitian part's half spectrum in double, then dirfft.
    std::vector<double> wantr(static_cast<size_t>(half)), wanti(static_cast<size_t>(half));
    wantr[0] = re[0];
    wanti[0] = re[static_cast<size_t>(half)];
    for (int k = 1; k < half; ++k) {
        wantr[k] = 0.5 * (static_cast<double>(re[k]) + re[n - k]);
        wanti[k] = 0.5 * (static_cast<double>(im[k]) - im[n - k]);
    }
    ASSERT_TRUE(dirfft(wantr.data(), wanti.data(), n, c.itype));
    std::vector<double> zr(static_cast<size_t>(half), 9.0), zi(static_cast<size_t>(half), 9.0);
    ASSERT_TRUE(dirfftfloat(re.data(), im.data(), n, c.itype, zr.data(), zi.data()));
    EXPECT_TRUE(samebytes(zr, wantr) && samebytes(zi, wanti)) << "n=" << n << " itype=" << c.itype << " " << c.input;
    // And near the real part of the complex transform of the n values.
    std::vector<double> xr(re.begin(), re.end()), xi(im.begin(), im.end());
    ASSERT_TRUE(dcpft(xr.data(), xi.data(), n, 1, c.itype));
    std::vector<double> evens(static_cast<size_t>(half)), odds(static_cast<size_t>(half));
    for (int k = 0; k < half; ++k) {
        evens[static_cast<size_t>(k)] = xr[static_cast<size_t>(2 * k)];
        odds[static_cast<size_t>(k)] = xr[static_cast<size_t>(2 * k + 1)];
    }
    EXPECT_LE(apart(zr, zi, evens, odds, 1.0), 1e-12) << "n=" << n << " itype=" << c.itype << " " << c.input;
}

// First, while no length has its tables: the longest first, so that the
// shorter lengths read their factors from a longer one's tables.
TEST(RealTransforms, ShorterLengthsAfterLongerOnes) {
    for (auto c = std::rbegin(kCases); c != std::rend(kCases); ++c) {
        checkforward(*c);
        checkinverse(*c);
    }
}

TEST(RealTransforms, FloatSpectrumIsTheHalfSpectrumRoundedScaledAndMirrored) {
    for (const Case& c : kCases) checkforward(c);
}

TEST(RealTransforms, RealPartOfAFloatSpectrumIsTheTransformOfItsHermitianPart) {
    for (const Case& c : kCases) checkinverse(c);
}

TEST(RealTransforms, FloatFormsRefuseLengthsThatAreNotPowersOfTwo) {
    std::vector<double> zr(8, 1.0), zi(8, 1.0);
    std::vector<float> re(16, 1.0f), im(16, 1.0f);
    for (int n : {0, 1, 3, 12}) {
        EXPECT_FALSE(drfftfloat(zr.data(), zi.data(), n, -1, 1.0f, re.data(), im.data())) << n;
        EXPECT_FALSE(dirfftfloat(re.data(), im.data(), n, 1, zr.data(), zi.data())) << n;
    }
    EXPECT_EQ(re, std::vector<float>(16, 1.0f));
    EXPECT_EQ(zr, std::vector<double>(8, 1.0));
}

}  // namespace
}  // namespace keb
