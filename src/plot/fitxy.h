// FITXY, module 5: least-squares lines of data files against another file,
// sample by sample; prints each fit's slope and intercept and draws
// nothing.
#pragma once

namespace keb {

void xfitxy(int* nerr);

}  // namespace keb
