#include "plot/xyz.h"

#include "runtime/hooks.h"

namespace keb {

CmXyz cmxyz;

void inixyz() {
    cmxyz.lgrayscale = 0;
    cmxyz.laspect = 0;
    runtimehooks.xyzcleanup = xyzcleanup;
}
void initcontattr() {}
void xyzcleanup() {}

}  // namespace keb
