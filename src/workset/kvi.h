// The bridge between trace memory and the current workset.
#pragma once

namespace keb {

void inikvi();

}  // namespace keb
