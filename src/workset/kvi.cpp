#include "workset/kvi.h"

namespace keb {

void inikvi() {}

}  // namespace keb
