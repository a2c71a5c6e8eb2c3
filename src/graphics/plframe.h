// The frame of a plot after its curve: border, axes, axis labels, title and
// the 25 free plot labels (plgrid); one title or label centred on a side of
// the frame beyond what is already there (centxt); the plot labels alone
// (plplab); and the plot library's text primitive (pltext).
#pragma once

namespace keb {

void plgrid(int* nerr);
// text: size bytes, nchar characters in use; side: the side code; height:
// the text height, reduced when the text would be longer than the side.
void centxt(const char* ktext, int size, int nchar, int side, float height);
void plplab();
// Writes the text up to its last non-blank character at (x, y) with the
// justification, angle and size in force, in solid thin lines; then the
// line style is what it was and the width the data width.
void pltext(const char* ktext, int size, float x, float y);

}  // namespace keb
