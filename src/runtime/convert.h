// Number and text conversions between fixed-length fields and values.
#pragma once

namespace keb {

// Set to 4003 by cnvati when it drops digits with its warning on.
extern int cmicnv;

void cnvita(int value, char* text, int len);
void ljust(char* text, int len);

}  // namespace keb
