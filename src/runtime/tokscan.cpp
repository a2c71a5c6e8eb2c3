#include "runtime/tokscan.h"

namespace keb {

void initok() {}

}  // namespace keb
