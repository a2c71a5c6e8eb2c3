// The alphanumeric form of the KEB data file: a text file that a user can
// read and edit. Lines 1-14 hold the 70 float fields five to a line in the
// write's float format, lines 15-22 the integer, enumerated and logical
// fields five to a line as "%10d", line 23 KSTNM ("%8s") and KEVNM
// ("%17s"), lines 24-30 the other 21 text fields three to a line ("%8s"),
// then each component five values to a line, a last shorter line holding
// what is left over.
#pragma once
#include <string>

namespace keb {

// True when `format` is one printf conversion of a float (flags, width,
// precision, then one of e E f F g G), with nothing else but text free of
// "%". Formats that users give (CONVERT FMT) are checked with it before use.
bool floatformatok(const std::string& format);

// Writes file n in the alphanumeric form under `name` (a field of namelen
// bytes), the samples with the float format `format` (checked with
// floatformatok: 901 otherwise) and the header's floating fields with
// `hdrformat` (the same when null). A format a user chooses for the
// samples would move the header's times and intervals when it keeps
// fewer digits, and run fields together when it is narrow: callers that
// take one give the header their standard form. Any file of that name is
// deleted first. Makes file n current. Errors: those of the text-file
// layer (101) and of getfil.
void wrci(int n, const char* name, int namelen, const char* format, int* nerr,
          const char* hdrformat = nullptr);

// Reads the alphanumeric file `name` into file number n: into the current
// header (not reset first, so fields a short header line leaves out keep
// their values), upgraded when its version is older; then the header block,
// the name appended to the name list, the data blocks and the samples.
// Returns the length and the data slots (0 for a second component the file
// does not have). The file is closed on every path; blocks already taken
// stay recorded in the tables for the caller to release. Errors: 108 or
// 101 (open), 1319 (a line missing, NPTS or B undefined, or an NPTS the
// file cannot hold), 106 (upgrade), 301, 920.
void rdci(int n, const char* name, int namelen, int* nlen, int* ndx1, int* ndx2, int* nerr);

}  // namespace keb
