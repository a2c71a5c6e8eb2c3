#include "plot/xyz.h"

#include "runtime/hooks.h"

namespace keb {

void inixyz() { runtimehooks.xyzcleanup = xyzcleanup; }
void initcontattr() {}
void xyzcleanup() {}

}  // namespace keb
