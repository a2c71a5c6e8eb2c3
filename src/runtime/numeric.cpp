/*
 * Computes small integer and real results by comparison, repeated multiplication and bit shifts.
 * Negation and integer powers go through unsigned arithmetic, so an overflow wraps instead of
 * being undefined; labs and isign share one helper for the magnitude.
 */
#include "runtime/numeric.h"

namespace keb {

int min(int a, int b) { return a < b ? a : b; }

int max(int a, int b) { return a > b ? a : b; }

// A NaN in either argument makes the comparison false, so b is returned.
double fmin(double a, double b) { return a < b ? a : b; }

double fmax(double a, double b) { return a > b ? a : b; }

// The magnitude is formed in unsigned arithmetic so that the most negative
// integer wraps to itself, as two's complement negation does, instead of
// overflowing.
static int magnitude(int a) {
    unsigned u = static_cast<unsigned>(a);
    return static_cast<int>(a < 0 ? 0u - u : u);
}

int labs(int a) { return magnitude(a); }

int isign(int a, int b) {
    int m = magnitude(a);
    return b >= 0 ? m : static_cast<int>(0u - static_cast<unsigned>(m));
}

double sign(double a, double b) {
    double m = a < 0.0 ? -a : a;
    return b >= 0.0 ? m : -m;
}

double powi(double x, int n) {
    // Tested before n, so powi(0, 0) is 0 and a negative n never divides by zero.
    if (x == 0.0) return 0.0;
    if (n == 0) return 1.0;
    double factor = x;
    if (n < 0) factor = 1.0 / x;
    // Count in unsigned so that |INT_MIN| is representable.
    unsigned count = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    // Starts with one factor, so the loop multiplies count - 1 times: x = 2, n = -3 gives 0.5 *
    // 0.5 * 0.5 = 0.125.
    double result = factor;
    for (unsigned i = 1; i < count; ++i) result *= factor;
    return result;
}

int ipow(int a, int n) {
    if (a == 0) return 0;
    if (a == 1) return 1;
    if (n < 0) return 0;
    if (n == 0) return 1;
    unsigned result = static_cast<unsigned>(a);
    for (int i = 1; i < n; ++i) result *= static_cast<unsigned>(a);
    return static_cast<int>(result);
}

int linrng(double v, double lo, double hi) { return (v >= lo && v <= hi) ? 1 : 0; }

int next2(int n) {
    // The upper bound keeps the doubling of p within int.
    if (n <= 1 || n > (1 << 30)) return 0;
    int p = 2;
    while (p < n) p *= 2;
    return p;
}

int16_t izshft(const int16_t* value, const int16_t* shift) {
    int s = *shift;
    while (s < 0) s += 16;
    s %= 16;
    // Widened through uint16_t so that a negative value brings no sign bits into the right shift.
    unsigned v = static_cast<uint16_t>(*value);
    unsigned r = ((v << s) | (v >> ((16 - s) % 16))) & 0xFFFFu;
    return static_cast<int16_t>(static_cast<uint16_t>(r));
}

}  // namespace keb
