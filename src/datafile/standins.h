// Stand-in for a service that the READ engine calls and whose owner comes
// later. It does the least that keeps its callers correct; delete it here
// when the real routine lands.
#pragma once

namespace keb {

// Stand-in until the plot commands hold the overall data range (the range
// YLIM ALL uses): no effect.
void setrng();

}  // namespace keb
