// FUNCGEN: replaces the data files in memory by a generated test signal.
// The function and its parameters persist in the executive state (ifgfunc,
// nfgpoints, fgdelta, fgbegin, fgsico, fglico, fgquco, fgcuco, fgraco).
#pragma once

namespace keb {

// FUNCGEN [IMPULSE|STEP|BOXCAR|TRIANGLE|SINE f phase|LINE slope intercept|
//          QUADRATIC c1 c2 c3|CUBIC c1 c2 c3 c4|RANDOM count seed|SEISMOGRAM|
//          UNIT|IMPSTRING positions] [D delta] [BE begin] [N points]
void xfg(int* nerr);

}  // namespace keb
