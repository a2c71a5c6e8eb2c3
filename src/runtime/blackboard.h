// The blackboard: the program's named text variables that outlive single
// commands, kept as one vars list (named by knmbbs, "blackboard" after
// start-up). Names are upper-cased and cut to 32 characters.
//
// Text arguments are fields given with their length in characters, not
// counting the field's terminating byte (the field size is length + 1).
#pragma once
#include <cstddef>
#include <string_view>

namespace keb {

struct t_cmbbs {
    int nlnbbs;          // initial length of the blackboard list in words: 128
};
struct t_kmbbs {
    char knmbbs[129];    // name of the blackboard list
    char kbbsinit[9];    // "INITDONE" once the block is set
};
extern t_cmbbs cmbbs;
extern t_kmbbs kmbbs;

void inibbs();
void createbbs(int* nerr);
void deletebbs(int* nerr);

// Stores the value (up to its last non-blank) under the name.
extern "C" void setbbv(const char* name, const char* value, int* nerr, int namelen, int valuelen);
// The value, blank-filled in a field of valuelen + 1; on any error the field
// holds "UNDEFINED" and the error (1201 for a missing variable) is returned.
extern "C" void getbbv(const char* name, char* value, int* nerr, int namelen, int valuelen);
// The text getbbv gives in a field of valuelen + 1, up to its last
// non-blank, read in place rather than copied: valid until the blackboard
// next changes. False, with getbbv's error, when the variable has none.
bool bbvalue(const char* name, int namelen, int valuelen, std::string_view* value, int* nerr);
// Deletes the variable; a missing variable is no error.
extern "C" void unsetbbv(const char* name, int* nerr, int namelen);

// The same routines for Fortran callers, which pass the lengths of their
// texts last (size_t): the length of a value is the size of its text, so
// getbbv_ fills a text of length L with L - 1 characters and a NUL, and
// never writes past it.
extern "C" void setbbv_(const char* name, const char* value, int* nerr, size_t namelen,
                        size_t valuelen);
extern "C" void getbbv_(const char* name, char* value, int* nerr, size_t namelen, size_t valuelen);
extern "C" void unsetbbv_(const char* name, int* nerr, size_t namelen);

}  // namespace keb
