// The numbers of the command tables: the standard one, then SPE's and
// SSS's. The command layer reads the tables at start-up in this order; a
// sub-process makes its own table active through its hook while it runs.
#pragma once

namespace keb {

constexpr int STDLIST = 1;
constexpr int SPELIST = 2;
constexpr int SSSLIST = 3;

}  // namespace keb
