// The windows and axes of the stack and the record section: TIMEWINDOW,
// DISTANCEWINDOW, TIMEAXIS and DISTANCEAXIS (module 12), and
// `definelimits`, which intersects the time window with one shifted file.
// The settings live in the stacking block (`cmsss`).
#pragma once

namespace keb {

// Kilometres per degree of the stacking sub-process.
constexpr double STACKKMPERDEG = 111.11;

// The samples of one file that fall in the time window t1 .. t2: `count`
// samples from sample `fileOffset` of the file (begin b, end e, interval
// delta, all after the file's shift, added in double) go to sample
// `windowOffset` of the window. No place lies beyond the window's
// `windowsamples`; a file outside the window, a delta not above 0 or
// values that are not finite give three zeros. Each count of samples
// between two times is cut toward zero, but one within the rounding of the
// single-precision times of a whole number is that number: a file whose
// shifted begin lies on the window's grid keeps its samples on it.
void definelimits(double t1, double t2, double b, double e, double delta, int* windowOffset, int* fileOffset,
                  int* count);

// The samples of the window t1 .. t2 at interval delta: the whole
// intervals between them (as `definelimits` counts them) plus one.
long long windowsamples(double t1, double t2, double delta);

void xtimewindow(int* nerr);
void xdistancewind(int* nerr);
void xtimeaxis(int* nerr);
void xdistanceaxis(int* nerr);

}  // namespace keb
