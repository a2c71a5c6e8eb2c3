// Option parsing: recognisers that read the current command's tokens.
#pragma once

namespace keb {

// The current token as text of at most mchar characters into a field of
// fieldlen bytes (blank-filled, NUL last): a plain token's characters up to
// its first blank, or the whole text of a quoted form. Advances past what
// was read; false only at the end of the command. *nchar is the length.
int lcchar(int mchar, char* text, int fieldlen, int* nchar);

}  // namespace keb
