// Header access by field name on the current header, for commands that
// work on fields generically and for user programs (the user library) and
// loaded external commands. Names are case-blind, at most 8 characters
// (longer names are cut), with their lengths last; each routine has a twin
// whose name ends in an underscore for callers that link by that
// convention. Errors are reported at once on standard output with the name
// appended: 1337 no such field, 1336 field undefined, 1365 no such value.
#pragma once

namespace keb {

extern "C" {

void getfhv(const char* name, float* value, int* nerr, int nlen);
void getnhv(const char* name, int* value, int* nerr, int nlen);
void setfhv(const char* name, const float* value, int* nerr, int nlen);
void setnhv(const char* name, const int* value, int* nerr, int nlen);
// Sets an enumerated field to the code of a value name such as "ITIME".
void setihv(const char* name, const char* vname, int* nerr, int nlen, int vlen);

// Text fields: getkhv fills the value field of vsize bytes (terminator
// included); setkhv stores vlen characters (KEVNM takes 16, every other
// field 8).
void getkhv(const char* name, char* value, int* nerr, int nlen, int vsize);
void setkhv(const char* name, const char* value, int* nerr, int nlen, int vlen);
// The name of the value an enumerated field holds.
void getihv(const char* name, char* value, int* nerr, int nlen, int vsize);
void getlhv(const char* name, int* value, int* nerr, int nlen);
void setlhv(const char* name, const int* value, int* nerr, int nlen);

void getfhv_(const char* name, float* value, int* nerr, int nlen);
void getnhv_(const char* name, int* value, int* nerr, int nlen);
void setfhv_(const char* name, const float* value, int* nerr, int nlen);
void setnhv_(const char* name, const int* value, int* nerr, int nlen);
void setihv_(const char* name, const char* vname, int* nerr, int nlen, int vlen);
void getkhv_(const char* name, char* value, int* nerr, int nlen, int vsize);
void setkhv_(const char* name, const char* value, int* nerr, int nlen, int vlen);
void getihv_(const char* name, char* value, int* nerr, int nlen, int vsize);
void getlhv_(const char* name, int* value, int* nerr, int nlen);
void setlhv_(const char* name, const int* value, int* nerr, int nlen);

}  // extern "C"

}  // namespace keb
