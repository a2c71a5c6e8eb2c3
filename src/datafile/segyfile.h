// Single-trace SEG-Y files: a 240-byte trace header (big-endian shorts,
// ints and a float) followed by integer samples, without the reel headers.
// The writer scales the samples to the full 32-bit range and records the
// scale factor; the reader takes the reference time from the first-sample
// time or the trigger (origin) time.
#pragma once

namespace keb {

constexpr int SEGYHDRBYTES = 240;

// Writes file n, made current by the caller (its header is the current
// header), as a SEG-Y trace file. Errors: 102 (cannot create), 115.
void wrsegy(int n, const char* name, int namelen, int* nerr);

// Reads the SEG-Y file `name` into file number n: the name appended to the
// name list, the header and data blocks, header and samples. Errors: 101
// (open), 114 (the file is shorter than its header or its sample count
// says), 1340 (a negative sample count), 1387 (name list full), 907
// (neither time present: the file's blocks are released), 301.
void rdsegy(int n, const char* name, int namelen, int* nerr);

// Sets the reference time of the current header from `ref` (year, day of
// year, hour, minute, second, millisecond) when it is present (year and
// day not 0): IZTYPE from the READ option, the reference field 0 and the
// other field the other time's offset from it (0, with warning 907, when
// the other time is absent). False when the reference time is absent.
bool DoTime(const int ref[6], const int other[6], float* reffield, float* otherfield,
            const char* name);

// Converts a position in metres (y north, x east) in place into latitude
// and longitude in degrees on a sphere of 111194.6976 metres per degree.
void convlat(float* y, float* x);

}  // namespace keb
