// Reading columns of numbers from text tables: the content description
// that gives each column its role, the count of values a parenthesised
// format describes, and the split of one free-format line into values.
// READTABLE reads through these routines, and so do other readers of
// numeric text tables.
#pragma once

namespace keb {

// Roles in a column map (one entry per column, 0-based array for columns
// 1 .. maximum): an X value, a Y channel number k >= 1, ignored, the label.
constexpr int COLX = 0;
constexpr int COLIGNORE = -1;
constexpr int COLLABEL = -2;

// Decodes a content description (the text up to its last non-blank of the
// field of size len): letters X or D (an X column), Y or T (a new channel),
// N (a new channel, no "."), L (the label, single), I (ignored), P (X then
// a new channel), R (a new channel then X), each followed by an optional
// repeat digit 1 .. 9 or by "." (fill the remaining columns and end).
// icol receives maxcols roles (columns not described are ignored); ncols
// the columns described, nxcols the X columns, nychan the channels, lrest
// whether a "." ended the description. Errors: 1359 (the maximum appended)
// for a description passing the maximum or an L with a count or ".", 1360
// (the letter appended) for N with "." and any other letter.
void decont(const char* kcont, int len, int maxcols, int* ncols, int* nxcols, int* nychan, int* icol,
            int* lrest, int* nerr);

// The number of values a format such as "(5G15.7)" or "(F10.3,2E12.4)"
// describes: each F, E or G edit descriptor counts its repeat count, or 1.
void detnum(const char* kfmt, int len, int* nvals);

// Splits one line (up to its last non-blank of len characters) into
// blank-separated words, one per column: a word in an X or Y column of icol
// is converted to a float into values[column - 1], a word in the label
// column is copied into label (labellen - 1 characters, blank-filled, NUL
// last), other words are skipped. ncolsread is the number of words taken.
// A word that does not convert ends the line with the converter's code as
// the error; a line reaching maxcols words is error 1358 with the maximum
// appended. lwarn is handed to the number conversion.
void cnvfre(const char* line, int len, int maxcols, int* ncolsread, float* values, const int* icol,
            char* label, int labellen, int lwarn, int* nerr);

// Formatted reads are not supported: prints a notice, converts nothing,
// reports no error.
void cnvfmt(const char* line, int len, const char* kfmt, int fmtlen, int nvals, float* values, int* nerr);

}  // namespace keb
