#include "analysis/module_init.h"

namespace keb {

void inifks() {}

}  // namespace keb
