// KEB binary files written from arrays in the caller's hands rather than
// from a file in memory: for commands that write results (the correlation
// and spectral-estimate files) and for user programs, as members of the
// user library `kebio`. Each has a twin whose name ends in "_" with the
// same arguments, every one by address and the name's length last (the
// hidden length of a Fortran caller, size_t).
#pragma once
#include <cstddef>
#include <string>

extern "C" {

// Writes a new KEB binary file `name` (namelen bytes) from the current
// header, unchanged, and the arrays: y always (NPTS values), x after it
// when the header calls for a second component (LEVEN false, or a
// spectrum: IFTYPE IRLIM or IAMPH), as READ takes the file back; such a
// header with x null is refused with 115, nothing written. The file is
// written beside any old file of that name and replaces it only when
// whole (runtime/beside.h). A header READ would refuse writes nothing:
// NPTS below 1 or undefined, or an evenly spaced file (not 3-D) whose
// DELTA breaks the rule for intervals (deltafits): 115 with the cause.
// Errors 101 (cannot create) and 115 (a write failed, with the system's
// reason), also printed to standard output.
void wkeb0(const char* name, const float* x, const float* y, int* nerr, int namelen);
void wkeb0_(const char* name, const float* x, const float* y, int* nerr, size_t namelen);

// Writes `*npts` evenly spaced values under a fresh default header with
// NPTS, B (`*begin`), DELTA (`*delta`), E = B + DELTA x (NPTS - 1) and
// LEVEN true. Sets up the header and message tables first when nothing in
// the process has. Leaves that header as the current header. Fewer than 1
// point, or a DELTA that breaks the rule for intervals (deltafits: 0,
// negative ...), writes nothing: 115, the current header and any file of
// that name left as they were.
void wkeb1(const char* name, const float* y, const int* npts, const float* begin, const float* delta,
           int* nerr, int namelen);
void wkeb1_(const char* name, const float* y, const int* npts, const float* begin, const float* delta,
            int* nerr, size_t namelen);

}

namespace keb {
class BesideFile;

// wkeb0 for the program's own commands: the current header and the arrays
// into a new file `path`, put in place when whole; the error (101, 115) is
// left as the current message, not printed.
void writecurrent(const std::string& path, const float* x, const float* y, int* nerr);

// wkeb1 for the program's own commands: the error is left as the current
// message, not printed.
void writeseries(const std::string& path, const float* y, int npts, float begin, float delta, int* nerr);

// The same file begun beside path in `file` and left for the caller to put
// in place with the other files of its set (commitset).
void writecurrent(BesideFile& file, const std::string& path, const float* x, const float* y, int* nerr);
}  // namespace keb
