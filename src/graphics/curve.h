// Curve drawing of the plot library: pldta draws one data set after plmap
// set the world and viewport, in blocks of at most 102 points that overlap
// by two, with decimation to the extremes of groups of samples, logarithms,
// null-value gaps, clipping and data symbols; then it steps the line,
// colour, width and symbol for the next data set.
#pragma once

namespace keb {

// Points in one block of the curve.
constexpr int MBLOCK = 102;

void pldta(const float* x, const float* y, int n, int xstride, int ystride, int* nerr);
// One block of points in viewport units, drawn without clipping; first
// starts the symbol spacing afresh.
void plnocl(float* x, float* y, int* count, int first);
// One block clipped to the viewport; null values break the line. Points
// may be moved onto the viewport's edge.
void plclip(float* x, float* y, int count, int first);
// out(i) = log10(in(i)); a NaN stays NaN (a gap in the curve); any other
// value not above 0 becomes log10(floor) with flooron, else error 902 and
// the rest is left unconverted. in and out may be the same array.
void logdta(const float* in, int n, int flooron, float floor, float* out, int* nerr);
// The positions of the smallest and the largest of n contiguous values
// (the first of equal ones; a NaN is never picked after the first value),
// the decimation's groups: built for the baseline instruction set and for
// AVX2 (runtime/cpupath.h).
void extremes(const float* p, long n, long* lo, long* hi);

}  // namespace keb
