/*
 * Neither call keeps any state, and delims reads neither of its arguments.
 */
#include "command/tokeniser.h"

namespace keb {

void inicom() {}
void delims(const char*, const char*) {}

}  // namespace keb
