// LOWPASS, HIGHPASS, BANDPASS and BANDREJECT (module 6, indexes 6 to 9):
// recursive filtering of every data file in memory.
#pragma once

namespace keb {

void xlp(int* nerr);
void xhp(int* nerr);
void xbp(int* nerr);
void xbr(int* nerr);

}  // namespace keb
