/*
 * Checks the uniform generator, the normal deviates built on it and the conversion of real numbers
 * to seeds. The whole state is the seed the caller passes by address: each vlk_random call
 * advances it, and gauss advances it twice for a pair of deviates. The same starting seed
 * therefore repeats the same sequence.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "signal/random.h"

namespace keb {
namespace {

TEST(VlkRandom, ClassicSequenceFromSeedZero) {
    int seed = 0;
    // Each seed is 2045 times the one before plus 1, modulo 2^20: 2045 * 2046 + 1 = 4184071 leaves
    // 1038343.
    const int seeds[] = {1, 2046, 1038343};
    const float values[] = {1.9073468e-06f, 0.0019521695f, 0.99024106f};
    for (int i = 0; i < 3; ++i) {
        double u = vlk_random(&seed);
        EXPECT_EQ(seed, seeds[i]);
        EXPECT_FLOAT_EQ(static_cast<float>(u), values[i]);
        // The result is the float nearest (seed + 1) / (2^20 + 1).
        EXPECT_EQ(u, static_cast<double>(static_cast<float>((seeds[i] + 1) / 1048577.0)));
    }
}

TEST(VlkRandom, EndsOfTheRangeStayInsideZeroAndOne) {
    // The seed that wraps to 2^20 - 1 gives the largest value.
    int seed = 0;
    for (int s = 0; s < 1048576; ++s) {
        seed = s;
        double u = vlk_random(&seed);
        ASSERT_GT(u, 0.0) << s;
        ASSERT_LT(u, 1.0) << s;
    }
}

// Seeds outside 0 .. 2^20 - 1 are reduced into it: no negative "uniform"
// numbers, no overflow, and the sequence of the congruent seed in range.
TEST(VlkRandom, SeedsOutsideTheRangeAreReduced) {
    const int outside[] = {-1, -12357, -1048576, 1048576, 2000000, INT_MAX, INT_MIN};
    for (int s : outside) {
        int a = s;
        // The remainder of a negative number is negative in C++, so the modulus is added and the
        // remainder taken again: -1 becomes 1048575 and -1048576 becomes 0.
        int b = static_cast<int>(((static_cast<long long>(s) % 1048576) + 1048576) % 1048576);
        for (int k = 0; k < 5; ++k) {
            double ua = vlk_random(&a), ub = vlk_random(&b);
            EXPECT_GT(ua, 0.0) << s;
            EXPECT_LT(ua, 1.0) << s;
            EXPECT_EQ(ua, ub) << s;
            EXPECT_GE(a, 0);
            EXPECT_LT(a, 1048576);
        }
    }
}

TEST(Gauss, AdvancesTwiceAndGivesFiniteNormalDeviates) {
    int seed = 12357, twice = 12357;
    float g1, g2;
    gauss(&seed, &g1, &g2);
    vlk_random(&twice);
    vlk_random(&twice);
    EXPECT_EQ(seed, twice);

    // Mean near 0 and variance near 1 over many pairs, from any seed.
    for (int start : {12357, -5, INT_MAX}) {
        int s = start;
        double sum = 0, sumsq = 0;
        // With 40000 deviates the standard error is 0.005 for the mean and about 0.007 for the
        // variance, so the tolerances below leave some six to seven of them.
        const int pairs = 20000;
        for (int i = 0; i < pairs; ++i) {
            gauss(&s, &g1, &g2);
            ASSERT_TRUE(std::isfinite(g1) && std::isfinite(g2)) << start;
            sum += g1 + g2;
            sumsq += g1 * g1 + g2 * g2;
        }
        double n = 2.0 * pairs, mean = sum / n;
        EXPECT_NEAR(mean, 0.0, 0.03) << start;
        EXPECT_NEAR(sumsq / n - mean * mean, 1.0, 0.05) << start;
    }
}

// The expected seeds fit truncation after a small upward nudge: 12344.95 gives 12345, -1.0 gives
// 0, and -2.0 gives -1, which reduces to 1048575.
TEST(VlkSeed, RealSeedsTruncateAndReduce) {
    struct Case {
        double value;
        int seed;
    } cases[] = {
        {12345.0, 12345}, {12344.95, 12345}, {0.0, 0},   {1048575.0, 1048575},
        {1048576.0, 0},   {-1.0, 0},         {-2.0, 1048575}, {1e30, static_cast<int>(std::fmod(1e30, 1048576.0))},
        {NAN, 0},         {INFINITY, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vlk_seed(c.value), c.seed) << c.value;
        EXPECT_GE(vlk_seed(c.value), 0);
        EXPECT_LT(vlk_seed(c.value), 1048576);
    }
}

}  // namespace
}  // namespace keb
