// Text files, the auxiliary directory and file-name pattern expansion.
// Names arrive as fixed-length fields; the name used is the text up to its
// first blank, leading blanks skipped.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace keb {

// Opens an existing text file to be read (modes TEXT, ROTEXT, READ) as
// fopenlines opens it. Errors: 108 (no such file), 101 with the reason.
void zopens(FILE** stream, const char* name, int namesize, const char* mode, int modesize, int* nerr);
// As zopens (mode ROTEXT) for a file of data, which a FIFO cannot be: the
// file opened as fopenwithoutwaiting opens it, a FIFO or a socket refused
// at once, 101 "(a pipe: Illegal seek)".
void zopensdata(FILE** stream, const char* name, int namesize, int* nerr);

// Opens an existing file by name to be read as a stream (mode "r" or "rb")
// without waiting, as openwithoutwaiting (runtime/binfile.h) opens it: a
// FIFO or a socket is refused at once (nullptr, errno ESPIPE), since the
// reader looks at the file's size or reads it more than once.
FILE* fopenwithoutwaiting(const char* path, const char* mode = "r");
// The same for a reader that takes a file's lines as they come (a macro):
// a FIFO, or a pipe named through /proc (/dev/stdin), is read when a
// program writes to it, and refused at once (nullptr, errno ENXIO) when
// none does; it never waits for a writer.
FILE* fopenlines(const char* path);
// The rest of the stream f into *text; f is closed. False on a read error.
bool readwhole(FILE* f, std::string* text);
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
