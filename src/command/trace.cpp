#include "command/trace.h"

namespace keb {

// Stand-in until the TRACE command exists: nothing can be traced yet.
void tracereport(int* nerr) { *nerr = 0; }

}  // namespace keb
