// Delimited words taken from any text.
#pragma once

namespace keb {

void initok();

}  // namespace keb
