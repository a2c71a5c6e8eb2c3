// Random numbers: a uniform linear congruential generator and normal
// deviates built on it. The caller owns the seed and passes it each time.
#pragma once

namespace keb {

// The next uniform number, strictly between 0 and 1, rounded to a float;
// the seed advances (it stays within 0 .. 2^20 - 1 afterwards).
double vlk_random(int* seed);

// Two independent standard normal deviates (Box-Muller); the seed
// advances twice.
void gauss(int* seed, float* g1, float* g2);

// A seed given as a real number (a command option), truncated after adding
// 0.1 and reduced into the generator's range 0 .. 2^20 - 1. Seeds in that
// range are kept as they are.
int vlk_seed(double value);

}  // namespace keb
