#include "runtime/blockmem.h"

namespace keb {

CmMem cmmem;

void iniam(CmMem*) {}

}  // namespace keb
