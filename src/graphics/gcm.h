// Device commands (module 3): BEGINDEVICES, ENDDEVICES, ERASE, VSPACE and
// KGF. They choose the graphics devices, clear them, shape the view space
// and set the KGF file options.
#pragma once

namespace keb {

// Dispatcher of module 3: index 1 BEGINDEVICES, 2 ENDDEVICES, 3 ERASE,
// 4 VSPACE, 5 KGF; any other index is error 901.
void xgcmc(int index, int* nerr);

void xbegindevices(int* nerr);
void xenddevices(int* nerr);
void xvspac(int* nerr);
void xkgf(int* nerr);

}  // namespace keb
