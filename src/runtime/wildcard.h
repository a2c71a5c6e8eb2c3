// File-name wildcard expansion.
//
// Four characters make a name a pattern: the single-character wildcard,
// the multiple-character wildcard and the two characters of the bracket
// pair ("?", "*", "[", "]" at start-up; the WILD command changes them). A
// pattern is expanded by the directory listing of the file layer (`zfiles`):
// "*" any run of characters, "?" one character, a bracket expression one
// character of a set, a leading "." only when the pattern has one; the
// matches come in ascending byte order.
#pragma once

#include <string>

namespace keb {

constexpr int MCWILDPART = 128;  // characters of a directory part, a file part, a full name

struct KmWild {
    char kwild[5];  // single, multiple, opening and closing character, NUL
};
extern KmWild kmwild;

// Sets the single and multiple wildcards, and the bracket pair from the
// first two characters of `pair` (the closing one becomes a blank when the
// text has one character; both stay as they were when it is empty or null).
void wildch(char single, char multiple, const char* pair);

// True when any of the four wildcard characters occurs among the first
// size - 1 characters of the name (a NUL ends it sooner).
int lwildc(const char* name, int size);

// Splits a path (its first size - 1 characters, a NUL ends it sooner) at
// its last "/": the directory part takes everything up to and including
// that slash, the file part the rest; without a slash the directory is
// blank and the file part the whole path. Both fields are blank-filled and
// end in a NUL (a part longer than its field is cut).
void getdir(const char* path, int size, char* dir, int dirsize, char* file, int filesize);

// Hook asked for each name without wildcard characters, before it is taken
// as a file name: always false.
int lfilec(const char* name, int count, char* list, int* nerr);

// Expands the character list `input` into the character list `output`:
// a name with wildcard characters becomes the matching files (a directory
// part that is blank takes the read directory, a relative one is put after
// the read directory's directory), a name without them is joined to the
// read directory. `count` is the number of names given out, `expanded`
// true when any input name was a pattern. A failed listing ends the
// expansion with the names gathered so far. A name whose directory part,
// file part or full name passes 128 characters, or that no longer fits in
// the output list, is refused with warning 920 naming it; the expansion
// goes on with the next name. A matching name that holds a blank, which a
// blank-separated list cannot hold, is refused the same way; when
// `blankname` is given it is not warned of but the first such name is
// put there for the caller to refuse.
void wildfl(const char* rddir, int rddirsize, const char* input, int inputsize, char* output,
            int outputsize, int* count, int* expanded, std::string* blankname = nullptr);

// The same expansion into a list of any length (a blank first and between
// the names) for a caller that must have every name or none: the first
// name or pattern wildfl would refuse or lose (a part or name over 128
// characters, a name holding a blank, a listing that failed) ends it, with
// that name or pattern in `refused` and `why` 916 (too long), 920 (a
// blank) or 1111 (the listing failed); `refused` stays empty when every
// name is in the list.
void wildlist(const char* rddir, int rddirsize, const char* input, int inputsize, std::string* list, int* count,
              int* expanded, std::string* refused, int* why);

}  // namespace keb
