// The automatic phase picker: detection of an onset by a short-term /
// long-term energy test on a high-pass filtered trace with a validation of
// the signal that follows (`pkdet`), the description of an onset by its
// type, first motion and quality (`pkchar`) and the end of the event
// (`pkeval`). The constants come from `cmeam` (picks.h); the derived
// counts nmin, nquiet and nwarm are stored there as the routines set them.
//
// Samples are 1-based: y[0] is sample 1. None of the routines fails.
#pragma once

namespace keb {

// One step of the recursive high-pass filter and of the running mean of
// the absolute filtered value.
void pkfilt(double x, double yprev, float* yf, float* ymean);

// One step of the characteristic function and of the short- and long-term
// averages, from the previous and the new filtered value.
void pkfunc(double yprev, double y, float* sta, float* lta, float* cf);

// The first accepted onset at or after sample istart; 0 when none.
void pkdet(const float* y, int n, double delta, int istart, int* ipick, bool* c7blocked = nullptr);

// Onset type ('I' or 'E'), first motion (' ', '+', '-', 'U' or 'D') and
// quality ('0' to '3') of the onset at sample ipick.
void pkchar(const float* y, int n, double delta, int ipick, char* kie, char* kdir, char* kqual);

// Samples from the onset at ipick to the end of the event; 0 when no end
// is found.
void pkeval(const float* y, int n, double delta, int ipick, int* iend);

}  // namespace keb
