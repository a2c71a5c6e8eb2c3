// The executive module (module 1): its dispatcher.
#pragma once

namespace keb {

// Runs executive command number index of the command tables.
void xexmc(int index, int* nerr);

}  // namespace keb
