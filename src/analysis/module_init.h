// Start-up settings of the analysis packages.
#pragma once

namespace keb {

void inifks();

}  // namespace keb
