// Integer and real scalar routines: lesser and greater, absolute value and
// sign transfer, integer powers, range test, powers of two and a 16-bit
// rotation. All are pure functions of their arguments. Also the real
// constants that several layers share.
#pragma once
#include <cstdint>

namespace keb {

// pi in single precision, as the single-precision routines take it.
constexpr float PI_SINGLE = 3.14159265f;
// pi to ten digits, as the double routines of unwrapping, geodesy and coda
// moments take it.
constexpr double PI_SHORT = 3.141592654;
// The largest single-precision value as the program writes it, 3.40282e38:
// the start of a search for the least value, and in double the bound of
// real options and of finite samples.
constexpr float FLOATMAX = 3.40282e38f;
constexpr double REALMAX = 3.40282e38;
// The least value of a real option that must be above zero.
constexpr double REALMIN = 1e-30;

int min(int a, int b);
int max(int a, int b);
// The lesser and the greater of two doubles; the second when they are equal.
double fmin(double a, double b);
double fmax(double a, double b);
int labs(int a);
// |a| carrying the sign of b (b == 0 counts as positive).
int isign(int a, int b);
double sign(double a, double b);
// x to the power n by repeated multiplication; 0 for x == 0, 1 for n == 0,
// and for n < 0 the product of |n| factors 1/x.
double powi(double x, int n);
// a to the power n for n >= 0; 0 for a == 0 or n < 0, 1 for a == 1 or n == 0.
// A result beyond 32 bits wraps.
int ipow(int a, int n);
// 1 when lo <= v <= hi, else 0.
int linrng(double v, double lo, double hi);
// The least power of two not less than n, for 2 <= n <= 2^30; 0 otherwise.
int next2(int n);
// The 16-bit value rotated left by the shift count (taken modulo 16, a
// negative count rotating right).
int16_t izshft(const int16_t* value, const int16_t* shift);

}  // namespace keb
