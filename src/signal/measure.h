// The measurement commands of module 13: MARKVALUE, MARKTIMES, MARKPTP and
// RMS. Each measures every file in memory inside the measurement window
// (MTW, clipped to the file's samples) and writes its results into the
// file's header in memory; a failure stops at that file, the files before
// it keep their results.
#pragma once

namespace keb {

void xmarkvalue(int* nerr);  // MARKVALUE: first sample reaching a level
void xmarktimes(int* nerr);  // MARKTIMES: travel times for a list of velocities
void xmarkptp(int* nerr);    // MARKPTP: largest peak-to-peak swing within a length
void xrms(int* nerr);        // RMS: root mean square, optionally noise-corrected

// The largest swing max - min over every run of L consecutive samples of
// x[0 .. n-1] (L above n becomes n, L below 1 half of n): its amplitude and
// the 1-based positions of that minimum and maximum. Extremes keep their
// first occurrence and the earliest run with the largest swing wins. Runs
// in one pass with sliding extremes.
void ptp(const float* x, int n, int* L, float* amp, int* imin, int* imax);

// Entries of the plot commands that MARKPTP calls, filled at start-up:
// the peak-to-peak line of the alphanumeric pick file (does nothing while
// it is closed).
struct MeasureHooks {
    void (*ptppick)(float time, float amp, float dt, float amp2) = nullptr;
};
extern MeasureHooks measurehooks;

}  // namespace keb
