// Reading macro files line by line with the start of every line read so
// far remembered, so that control flow can move back any number of lines
// at once instead of re-reading the file from its start.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace keb {

// Opens the file (as zopens does, with its errors) and starts remembering
// its lines. A regular file is read whole here, so that what runs is the
// text the file held when it was opened.
void mropen(const char* name, int namesize, FILE** file, int* nerr);

// The next line of a file opened by mropen, the newline removed and the
// line cut at capacity characters (the rest of a longer line is skipped).
// 1 with a line, 0 at the end of the file, -1 on a read error. A file not
// opened by mropen is read as it is.
int mrgetline(FILE* file, int capacity, std::string* line);

// The same, the line left where the reader keeps it: valid until the file
// is read again or closed.
int mrgetview(FILE* file, int capacity, std::string_view* line);

// Moves back nlines lines (at most to the start of the file). 0 done,
// 1 the file cannot move back (standard input, an unknown file).
int mrbackspace(FILE* file, int nlines);

// Where the reader of a file opened by mropen stands: which opening of a
// file it is (every mropen gives a new number) and the lines consumed
// before its read position. False for any other file. The lines a reader
// has read never change, so what was found by reading ahead from one
// place holds whenever the same reader stands there again.
bool mrplace(FILE* file, unsigned long* reader, std::size_t* line);

// Forgets the file's lines and closes it; standard input is never closed.
void mrclose(FILE* file);

}  // namespace keb

namespace keb {

// A line read ahead from the terminal by a block scan, handed back so that
// the next read of the terminal (the prompt of the main loop, or of a macro
// reading from the terminal) takes it instead of a new line.
void mrterminal_pushback(const std::string& line);
bool mrterminal_take(std::string* line);

}  // namespace keb
