// Spectral component files of module 6: WRITESP writes the two components
// of every spectral file in memory as KEB files of the frequencies 0 to
// Nyquist, READSP reads such files back into full two-sided spectra, and
// PLOTSP plots the components against frequency. A format word of
// `kspfmt` (signal/sam.h) chooses the representation and the components.
#pragma once

namespace keb {

void xwsp(int* nerr);  // WRITESP
void xrsp(int* nerr);  // READSP
void xpsp(int* nerr);  // PLOTSP

}  // namespace keb
