// The fixed-column line layouts of the CSS 3.0 flat files: one field list
// per table, giving each field's column, width, place in the row, kind and
// print format. The writer prints rows with these lists and the reader
// takes fields back from the same columns, so the two cannot drift apart.
#pragma once

#include <cstddef>
#include <string>

#include "workset/css_rows.h"

namespace keb {

enum class CssKind {
    Text,       // char array, "%-Ns"
    Int,        // int32_t, "%Nd"
    Double,     // double
    Float,      // float, printed widened to double
    UserValue,  // float of the kebdata user values, printed as a whole number
    Belief,     // assoc belief: "%4.2f" when positive, else "%4.1f"
};

struct CssField {
    int column;
    int width;
    std::size_t offset;  // of the field inside the row record
    CssKind kind;
    const char* format;
    const char* name;
};

struct CssLayout {
    int table;           // table code of the workset library
    const char* suffix;  // file suffix and table name
    const CssField* fields;
    int count;
    int length;  // characters of a line before the newline
};

// The layout of a table code, or null for codes without a flat file.
const CssLayout* cssLayout(int table);

// The columns of a wfdisc line's dir field: the longest directory a set
// can name.
inline constexpr std::size_t kDirWidth = 64;

// The tables in the order of a written file set.
inline constexpr int kCssWriteOrder[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17};

// Appends the field of the row, formatted, cut to the width, and one
// blank; prints the truncation warning when the value does not fit and
// the cut changes it, naming the table (when given) and the field.
void cssAppendField(std::string& line, const CssField& field, const void* row, const char* table = nullptr);

// Reads the field at its columns of the line (line length n, newline
// already removed) into the row. A field whose columns start past the end
// of the line keeps the value the row holds (its null when the row was
// null-filled); a number field without a number does the same.
void cssExtractField(const char* line, std::size_t n, const CssField& field, void* row);

// The text at [column, column+width) of the line, trimmed of blanks.
std::string cssTextAt(const char* line, std::size_t n, int column, int width);
// The number at the columns: true and the value when one is there.
bool cssIntAt(const char* line, std::size_t n, int column, int width, long long* value);
bool cssDoubleAt(const char* line, std::size_t n, int column, int width, double* value);

}  // namespace keb
