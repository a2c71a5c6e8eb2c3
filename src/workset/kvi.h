// The bridge between trace memory and the current workset.
#pragma once

namespace keb {

void inikvi();

// Offers a processed line to the whole-line workset commands; returns 1
// when it took the line, else 0.
int TrevakCode(const char* line, int len, int* nerr);

}  // namespace keb
