// Glitch removal, and RGLITCHES (module 10; correction.h). Type 1 replaces
// a glitch by a straight line between its good neighbours, type 2 by zeros.
#pragma once

namespace keb {

// ABSOLUTE: runs of samples at or above the threshold in size. A run at
// the start takes the first good value after it (LINEAR); a run that
// reaches the last sample takes the last good value before it (LINEAR) or
// zeros, through the last sample.
void xabsgl(float* y, int n, double threshold, int type, int* nerr);

// POWER: samples whose jump from the one before exceeds the window's mean
// jump divided by the threshold, in windows of 5 seconds. Prints the count.
void xpowgl(float* y, int n, double dt, double threshold, int type, int* nerr);

// RUNAVG: samples far from the running mean of the window of samples
// after them (window length, factor and minimum amplitude from the
// command's settings); they take that mean. Prints the count.
void RglitchR4(float* y, int n);

// The mean (0 for n < 1) and the sample variance about it (0 for n < 2).
float R4Mean(const float* v, int n);
float VarianceR4(const float* v, int n);

// d[i] = s[0] + i (s[n-1] - s[0]) / (n - 1), the step added i times in
// single precision; d may be s.
void linear(const float* s, int n, float* d);

}  // namespace keb
