#include "runtime/vars.h"

namespace keb {

void initvarsblock() {}
void inivars() {}

}  // namespace keb
