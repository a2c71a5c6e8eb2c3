// CUTIM: cuts every file in memory to one or more time windows at once,
// taking the samples again from the current workset.
#pragma once

namespace keb {

void xcutim(int* nerr);

}  // namespace keb
