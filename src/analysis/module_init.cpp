#include "analysis/module_init.h"

namespace keb {

void inifks() {}
void inisss() {}

}  // namespace keb
