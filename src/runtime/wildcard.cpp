#include "runtime/wildcard.h"

namespace keb {

void wildch(char, char, const char*) {}

}  // namespace keb
