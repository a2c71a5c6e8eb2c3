// The header record and the current header.
#pragma once

namespace keb {

void inihdr();

}  // namespace keb
