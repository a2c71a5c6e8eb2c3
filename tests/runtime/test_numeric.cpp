// Scalar routines: the edge cases where a careless version goes wrong
// (zero powers, zero signs, overflow at the integer limits, rotation counts).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "runtime/numeric.h"

namespace keb {
namespace {

TEST(Numeric, LesserGreaterAbsSign) {
    EXPECT_EQ(min(3, -4), -4);
    EXPECT_EQ(max(3, -4), 3);
    EXPECT_EQ(fmin(2.5, -1.0), -1.0);
    EXPECT_EQ(fmax(2.5, -1.0), 2.5);
    // Equal arguments: the second one (the zero's sign tells which).
    EXPECT_TRUE(std::signbit(fmin(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(fmax(0.0, -0.0)));
    EXPECT_EQ(labs(-7), 7);
    EXPECT_EQ(labs(INT_MIN), INT_MIN);  // wraps, no overflow trap

    struct { int a, b, want; } icases[] = {
        {-5, 0, 5}, {5, -1, -5}, {-5, -1, -5}, {5, 3, 5}, {0, -3, 0},
    };
    for (const auto& c : icases) EXPECT_EQ(isign(c.a, c.b), c.want) << c.a << "," << c.b;

    struct { double a, b, want; } dcases[] = {
        {3.0, -0.5, -3.0}, {-3.0, 0.0, 3.0}, {-3.0, 2.0, 3.0}, {0.25, -1e-300, -0.25},
    };
    for (const auto& c : dcases) EXPECT_EQ(sign(c.a, c.b), c.want) << c.a << "," << c.b;
}

TEST(Numeric, Powers) {
    struct { double x; int n; double want; } pcases[] = {
        {0.0, 0, 0.0}, {0.0, 3, 0.0}, {5.0, 0, 1.0}, {2.0, -2, 0.25},
        {2.0, 10, 1024.0}, {-3.0, 3, -27.0}, {-2.0, -3, -0.125}, {0.5, 1, 0.5},
    };
    for (const auto& c : pcases) EXPECT_DOUBLE_EQ(powi(c.x, c.n), c.want) << c.x << "^" << c.n;

    struct { int a, n, want; } icases[] = {
        {0, 0, 0}, {0, 5, 0}, {1, -3, 1}, {1, 0, 1}, {2, -1, 0}, {7, 0, 1},
        {2, 10, 1024}, {-3, 3, -27}, {10, 9, 1000000000},
        {2, 31, INT_MIN},  // beyond 32 bits: wraps rather than trapping
    };
    for (const auto& c : icases) EXPECT_EQ(ipow(c.a, c.n), c.want) << c.a << "^" << c.n;
}

TEST(Numeric, RangeAndPowersOfTwo) {
    EXPECT_EQ(linrng(1.0, 1.0, 2.0), 1);
    EXPECT_EQ(linrng(2.0, 1.0, 2.0), 1);
    EXPECT_EQ(linrng(2.0000001, 1.0, 2.0), 0);
    EXPECT_EQ(linrng(1.5, 2.0, 1.0), 0);  // empty range

    struct { int n, want; } cases[] = {
        {-4, 0}, {0, 0}, {1, 0}, {2, 2}, {3, 4}, {4, 4}, {5, 8},
        {8193, 16384}, {32769, 65536}, {1 << 30, 1 << 30},
        {(1 << 30) + 1, 0},  // no 32-bit power of two is large enough
    };
    for (const auto& c : cases) EXPECT_EQ(next2(c.n), c.want) << c.n;
}

TEST(Numeric, Rotation16) {
    struct { uint16_t value; int16_t shift; uint16_t want; } cases[] = {
        {0x8001, 1, 0x0003}, {0x8001, -1, 0xC000}, {0x8001, 0, 0x8001},
        {0x8001, 16, 0x8001}, {0x8001, 17, 0x0003}, {0x1234, 4, 0x2341},
        {0x1234, -20, 0x4123}, {0xFFFF, 5, 0xFFFF},
    };
    for (const auto& c : cases) {
        const int16_t v = static_cast<int16_t>(c.value);
        const int16_t s = c.shift;
        EXPECT_EQ(izshft(&v, &s), static_cast<int16_t>(c.want)) << std::hex << c.value << " by " << std::dec << c.shift;
    }
}

}  // namespace
}  // namespace keb
