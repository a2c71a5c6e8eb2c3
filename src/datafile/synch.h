// SYNCHRONIZE and WILD, the two short data-file commands, and the common
// reference time computation SYNCHRONIZE runs on.
#pragma once

namespace keb {

// For n files with reference date-times refs (six integers each: year, day
// of year, hour, minute, second, millisecond) and begin times beg (taken to
// the nearest millisecond, the resolution of a date-time): the
// begin date-time of the file that starts last (of file 1 with lbegin) as
// every file's new reference date-time in newrefs (n x 6), and each file's
// new begin time relative to it in offsets (the latest file 0, the others
// 0 or less; all 0 with lbegin).
void synch(const int* refs, const float* beg, int n, int* newrefs, float* offsets, int lbegin);

// SYNCHRONIZE [R [ON|OFF]] [BEGIN [ON|OFF]].
void xsynch(int* nerr);

// WILD [SINGLE c] [MULTIPLE c] [ITERATION cc] [CONCATENATION cc] [ECHO [ON|OFF]].
void xwild(int* nerr);

}  // namespace keb
