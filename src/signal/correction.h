// The signal-correction commands of module 10 (DECIMATE apart, in
// decimation.h). Each takes its options from the current command, checks
// the data files, works on every file in memory in order and stores its
// header; an error stops the command at that file, earlier files keep
// their change.
#pragma once

namespace keb {

void xsmooth(int* nerr);       // SMOOTH: running mean or median
void xtaper(int* nerr);        // TAPER: a window at both ends
void xreverse(int* nerr);      // REVERSE: samples in reverse order, header untouched
void xrmean(int* nerr);        // RMEAN: subtracts DEPMEN
void xrq(int* nerr);           // RQ: Q correction of spectra
void xstretch(int* nerr);      // STRETCH: upsampling by an integer factor
void xrotate(int* nerr);       // ROTATE: pairs of components
void xinterpolate(int* nerr);  // INTERPOLATE: resampling onto a new grid
void xquantize(int* nerr);     // QUANTIZE: gain-ranged digitiser
void xrglitches(int* nerr);    // RGLITCHES: glitch removal

// The running means of SMOOTH MEAN over windows of 2 h + 1 samples, f the
// factor of 1/(2 h + 1), into out[h .. n - h - 1], for n - 2 h of at least
// four; false, the outputs to be made again one window at a time, when a
// sample is not finite. Built for the baseline instruction set and for AVX2
// (runtime/cpupath.h).
bool lanemeans(const float* y, int n, int h, double f, float* out);

}  // namespace keb
