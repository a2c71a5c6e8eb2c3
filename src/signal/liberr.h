// Error texts of the numerical library. A routine reports an error by
// writing a text into a field supplied by the caller: `size` bytes, the last
// one a NUL, the text blank-padded before it. A field whose first 8
// characters are blank means success.
#pragma once

#include <string_view>

namespace keb {

// Writes the text into the field (a blank text clears it).
void seterrtext(char* err, int size, std::string_view text);

// Appends the suffix after the last non-blank character of the field.
void apperrtext(char* err, int size, std::string_view suffix);

// True when the field reports an error (its first 8 characters are not all
// blank; a shorter field is looked at up to its NUL).
bool liberror(const char* err, int size);

}  // namespace keb
