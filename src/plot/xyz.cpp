#include "plot/xyz.h"

namespace keb {

void inixyz() {}
void initcontattr() {}
void xyzcleanup() {}

}  // namespace keb
