// Header fields as text: one field of the current header (`formhv`), the
// computed auxiliary fields (`lgahdr`), a field of any file in memory
// (`gethv`) and a time marker with its label (`formmarker`).
//
// Output fields are fixed-length text of `size` bytes: the text, blanks
// after it and a NUL in the last byte.
#pragma once

#include "datafile/header.h"

namespace keb {

// Formats the named field of the current header. Form 1: the name as
// given, " = ", the value; form 2: the name, ": ", the value; form 3: the
// value alone. Error 0 for a defined value; -1 (value "Undefined") when the
// name is no field or the field is undefined, unless LISTHDR shows all
// fields; -2 for another form (output unchanged).
void formhv(const char* name, int nlen, int iform, char* out, int size, int* nerr);

// Computes an auxiliary field (KZDATE, KZTIME, KSTCMP, FILENAME, the
// markers) of the current header; 1 when its value is defined, else 0.
int lgahdr(const char* name, int nlen, char* out, int size);

// The value of a field of any file in memory as text; the reference is a
// file part (a number, a name, or empty for the file of the previous
// lookup), a comma and a field name. An undefined field or an unknown name
// reads "UNDEFINED". Errors 1364 (no comma), 1363 (no such file name) and
// 1310 (file number out of range) give "ERROR". The current header and the
// current file are never changed: the file's header is read from its block.
void gethv(const char* ref, int rlen, char* out, int size, int* nerr);

// A time marker as text: "UNDEFINED" (defined 0) for -12345.0, else the
// time ("%16.5g", left-justified), then " (label)" when the label is
// defined, else one blank.
void formmarker(double time, const char* label, int llen, char* out, int size, int* defined);

}  // namespace keb
