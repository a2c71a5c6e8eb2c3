// VDF trace files: a station-oriented binary form of 179 big-endian words
// of header (dates, times and coordinates packed into decimal integers)
// followed by the samples as 32-bit integers in hundredths. The header
// words that have no KEB field (class, format, comment and the words from
// 29 on) are kept per file in an extra block of 163 words while the file
// is in memory, so that writing it back reproduces them.
#pragma once

namespace keb {

constexpr int VDFHDRWORDS = 179;
constexpr int VDFXWORDS = 163;  // words of the extra block

// The VDF header as it lies on disk (big-endian words, blank-padded text).
struct KmShdr {
    unsigned char bytes[4 * VDFHDRWORDS];
};
extern KmShdr kmshdr;

// Reads the VDF header of the open file `handle` into file n: a fresh
// current header filled from it and stored in the file's header block (its
// slot set by the caller), and the extra block (its slot in nxvdf). Checks
// that the file holds the samples its header announces. Errors: 114 (the
// header or the samples are shorter than announced), 1396 (no sampling
// rate), 909 (impossible date), 301.
void rdshdr(int n, int handle, int* nerr);

// Reads the samples of the open VDF file through file n's read window into
// its data block (each integer / 100), then completes the current header
// (NPTS, DEPMIN, DEPMAX, DEPMEN, E) and stores it. Error 114.
void rdsdta(int n, int handle, int* nerr);

// Writes file n from its header block as a VDF file; with ldata a new file
// with the samples (x 100, truncated, kept within the 32-bit range), else
// the header of the existing file. The first-sample time is B after the
// reference time, carried over any number of days. Errors: those of the
// file layer, 909 (impossible day), 115.
void wrvdf(int n, const char* name, int namelen, int ldata, int* nerr);

}  // namespace keb
