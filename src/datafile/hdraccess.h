// Header access by field name on the current header, for commands that
// work on fields generically and for user programs (the user library) and
// loaded external commands. Names are case-blind, at most 8 characters
// (longer names are cut), with their lengths last; each routine has a twin
// whose name ends in an underscore for callers that link by that
// convention. Errors are reported at once on standard output with the name
// appended: 1337 no such field, 1336 field undefined, 1365 no such value.
#pragma once
#include <cstddef>

namespace keb {

extern "C" {

void getfhv(const char* name, float* value, int* nerr, int nlen);
void getnhv(const char* name, int* value, int* nerr, int nlen);
void setfhv(const char* name, const float* value, int* nerr, int nlen);
void setnhv(const char* name, const int* value, int* nerr, int nlen);
// Sets an enumerated field to the code of a value name such as "ITIME".
void setihv(const char* name, const char* vname, int* nerr, int nlen, int vlen);

// The twins take the hidden text lengths of a Fortran caller (size_t).
void getfhv_(const char* name, float* value, int* nerr, size_t nlen);
void getnhv_(const char* name, int* value, int* nerr, size_t nlen);
void setfhv_(const char* name, const float* value, int* nerr, size_t nlen);
void setnhv_(const char* name, const int* value, int* nerr, size_t nlen);
void setihv_(const char* name, const char* vname, int* nerr, size_t nlen, size_t vlen);
}  // extern "C"

// The name look-up and error report of these routines, shared with the
// user library's routines for text, enumerated and logical fields:
// hdrnameindex gives the 1-based position of the name in a table of 9-byte
// name slots (0 when absent); hdrnameerror sets *nerr to the number and
// writes that error, the name appended, to standard output at once.
int hdrnameindex(const char (*table)[9], int count, const char* name, int nlen);
void hdrnameerror(int number, const char* name, int nlen, int* nerr);
// A hidden Fortran length as the int length these routines take.
int textlength(size_t length);

}  // namespace keb
