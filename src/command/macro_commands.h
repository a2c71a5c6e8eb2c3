// The macro commands of the executive module: MACRO (run a macro found
// along the macro search path), SETMACRO (the directories of that path)
// and INSTALLMACRO (copy macros into the auxiliary directory).
#pragma once

namespace keb {

void xmacro(int* nerr);
void xsetmacro(int* nerr);
void xinstallmacro(int* nerr);

}  // namespace keb
