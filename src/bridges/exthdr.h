// The header-access interface of external commands: fields of a header
// record read and changed by lower-case field name, new records, and the
// routines that hand the files of a record to Fortran code and back.
//
// Every routine here is called by user libraries, which resolve them
// against the running program: they have C linkage and stay in the program
// even where it does not call them itself.
#pragma once
#include <cstddef>

#include "bridges/extcom.h"
#include "datafile/header.h"

namespace keb {

extern "C" {

// The record the Fortran forms work on; user code sets it to the record its
// entry point received. The program never sets it.
extern ext_files* indata;

// Get and set by name (compared exactly with the lower-case table of the
// field's kind). *flag is 0, or 1 for an unknown name: the getters then
// return -12345.0, -12345, -12345, 0 and null, and the setters store nothing.
float getfhdr(KEBheader* hdr, const char* name, int* flag);
int getnhdr(KEBheader* hdr, const char* name, int* flag);
int getehdr(KEBheader* hdr, const char* name, int* flag);
int getlhdr(KEBheader* hdr, const char* name, int* flag);
// The address of the text slot inside the record.
char* getahdr(KEBheader* hdr, const char* name, int* flag);
void setfhdr(KEBheader* hdr, const char* name, double value, int* flag);
void setnhdr(KEBheader* hdr, const char* name, int value, int* flag);
void setehdr(KEBheader* hdr, const char* name, int value, int* flag);
void setlhdr(KEBheader* hdr, const char* name, int value, int* flag);
// The text cut to 8 characters (17 for kevnm), blank-padded, NUL after.
void setahdr(KEBheader* hdr, const char* name, const char* text, int* flag);

// A new record (malloc) copied from src, or undefined fields with NVHDR 6,
// LEVEN, LOVROK and LCALDA true and IFTYPE ITIME when src is null; null
// without memory.
KEBheader* makehdr(const KEBheader* src);

// The first word of a blank-padded text of len characters into dst, which
// the caller fills with blanks up to its capacity and a NUL after them.
void getfield(const char* src, int len, char* dst);

// Fortran forms on the header at 1-based position *pos of indata; the
// field name is the first word of name (at most 8 characters). A position
// outside 1 .. nfiles gives flag 1.
void fgetfhdr_(const int* pos, const char* name, float* value, int* flag, size_t namelen);
void fgetnhdr_(const int* pos, const char* name, int* value, int* flag, size_t namelen);
void fgetehdr_(const int* pos, const char* name, int* value, int* flag, size_t namelen);
void fgetlhdr_(const int* pos, const char* name, int* value, int* flag, size_t namelen);
void fgetahdr_(const int* pos, const char* name, char* value, int* flag, size_t namelen, size_t valuelen);
void fsetfhdr_(const int* pos, const char* name, const float* value, int* flag, size_t namelen);
void fsetnhdr_(const int* pos, const char* name, const int* value, int* flag, size_t namelen);
void fsetehdr_(const int* pos, const char* name, const int* value, int* flag, size_t namelen);
void fsetlhdr_(const int* pos, const char* name, const int* value, int* flag, size_t namelen);
void fsetahdr_(const int* pos, const char* name, const char* value, int* flag, size_t namelen, size_t valuelen);

// Hand-over to Fortran code: 0 on success, 1 after printing why.
// The record's files into one Y and one X block of nfiles * maxlen floats
// (file i from value i * maxlen, zero-padded): the second component of a
// file whose type calls for one (a spectrum, an unevenly spaced file) in
// X; the record's sample arrays are released (but a block of KEB's own)
// and set to null.
int setup_data(ext_files** files, float** y, float** x, int* nfiles, int* maxlen);
// The words joined, each followed by a blank, into a new Fortran text of
// *length characters (one more blank follows, no terminator).
int setup_args(int argc, char** argv, char** text, int* length);
// Back from the blocks into new sample arrays of the record (NPTS of each
// header, an X array when its type calls for a second component, as
// setup_data decides); the blocks are released.
int retrieve_data(ext_files** files, float* y, float* x, int nfiles, int maxlen);

}  // extern "C"

}  // namespace keb
