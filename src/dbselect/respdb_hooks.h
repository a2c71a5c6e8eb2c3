// Fills the hooks through which TRANSFER's DBASE responses reach the
// database runtime and the selection settings.
#pragma once

namespace keb {

void inirespdb();

}  // namespace keb
