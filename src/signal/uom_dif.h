// Finite-difference differentiators of an evenly spaced trace. Each writes
// its results from output[0] on and may work in place (output == input):
// every input value is read before the output at its position is written.
// The factors are formed in double precision and rounded to float; the
// differences and products are float. They report no errors: the caller
// makes sure n is large enough (2 for dif2, 3 for dif3 and dif5).
#pragma once

namespace keb {

// out[i] = (x[i+1] - x[i]) / dt, i = 0 .. n-2 (n - 1 values): the slope
// between samples i and i+1.
void dif2(const float* input, int n, double dt, float* output);

// out[i] = (x[i+2] - x[i]) / (2 dt), i = 0 .. n-3 (n - 2 values): the
// centred derivative at sample i+1.
void dif3(const float* input, int n, double dt, float* output);

// n - 2 values, out[i] the derivative at sample i+1: the five-point rule
// (2 / (3 dt)) (x[i+2] - x[i]) - (1 / (12 dt)) (x[i+3] - x[i-1]) inside,
// the centred three-point rule at both ends (samples 1 and n-2).
void dif5(const float* input, int n, double dt, float* output);

}  // namespace keb
