// Start-up settings of the analysis packages.
#pragma once

namespace keb {

void inifks();
void inisss();

}  // namespace keb
