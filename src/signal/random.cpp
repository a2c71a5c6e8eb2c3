#include "signal/random.h"

#include <cmath>
#include <cstdint>

namespace keb {

namespace {
constexpr int64_t modulus = 1048576;  // 2^20
}

double vlk_random(int* seed) {
    // seed * 2045 + 1 modulo 2^20. In 64 bits and with a non-negative
    // remainder, so that a seed outside 0 .. 2^20 - 1 (negative, or large
    // enough to overflow 32 bits) lands in the range instead of giving a
    // negative number; seeds in the range give the classic sequence.
    int64_t s = (static_cast<int64_t>(*seed) % modulus + modulus) % modulus;
    s = (s * 2045 + 1) % modulus;
    *seed = static_cast<int>(s);
    return static_cast<float>((static_cast<double>(s) + 1.0) / 1048577.0);
}

void gauss(int* seed, float* g1, float* g2) {
    double u1 = vlk_random(seed);
    double u2 = vlk_random(seed);
    double r = std::sqrt(-2.0 * std::log(u1));
    *g1 = static_cast<float>(r * std::cos(6.2831853 * u2));
    *g2 = static_cast<float>(r * std::sin(6.2831853 * u2));
}

int vlk_seed(double value) {
    if (!std::isfinite(value)) return 0;
    double t = std::trunc(value + 0.1);
    double m = std::fmod(t, static_cast<double>(modulus));
    if (m < 0) m += static_cast<double>(modulus);
    return static_cast<int>(m);
}

}  // namespace keb
