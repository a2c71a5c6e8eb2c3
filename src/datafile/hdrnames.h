// Header field names and enumerations.
#pragma once

namespace keb {

void inilhf();

}  // namespace keb
