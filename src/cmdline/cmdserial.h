// The serial number of the commands run: the executor raises it once for
// each command it dispatches and for each whole-line workset command it
// runs. A module that leaves memory and the workset in a known state reads
// it then, and a later reading tells whether any other command ran since.
#pragma once

namespace keb {

inline long commandserial = 0;

}  // namespace keb
