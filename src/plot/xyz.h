// 3-D data displays: settings and clean-up.
#pragma once

namespace keb {

void inixyz();
void initcontattr();
void xyzcleanup();

}  // namespace keb
