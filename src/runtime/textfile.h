// Text files, the auxiliary directory and file-name pattern expansion.
// Names arrive as fixed-length fields; the name used is the text up to its
// first blank, leading blanks skipped.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace keb {

void zopens(FILE** stream, const char* name, int namesize, const char* mode, int modesize, int* nerr);
void znfiles(FILE** stream, const char* name, int namesize, const char* mode, int modesize, int* nerr);
void zcloses(FILE* stream, int* status);
void zinquire(const char* name, int* exists);
void zdest(char* name, int namesize, int* nerr);
void zdestf(const char* base, int size, int* nerr);
int getline(FILE* stream, char* buf, int size);
int getfline(FILE* stream, char* buf, int size);
int backspace(FILE* stream, int nlines);
void zbasename(char* field, int size);
void zauxfile(const char* subdir, int subsize, const char* name, int namesize, int* nerr);
// The files matching dir + pattern as a blank-separated list (malloc'd, in
// byte order). A name holding a blank or a tab cannot be one item of such a
// list: it goes into `blanknames` (when given) instead.
int zfiles(const char* dir, const char* pattern, char** list, int* count, int* nerr,
           std::vector<std::string>* blanknames = nullptr);

// The first word of a name field (leading blanks skipped, up to the first
// blank or NUL), as the file layer uses it.
std::string filename_of(const char* name, int namesize);

// The auxiliary directory joined with a relative path, as a std::string.
std::string auxpath(const std::string& relative);

}  // namespace keb
