// Pick preferences: which analysts' arrivals fill the pick markers T0 .. T9
// when traces are taken from a workset, read from the pick-preference file
// and changed by PICKPREFS, PICKAUTHOR and PICKPHASE.
#pragma once

namespace keb {

// Reads the pick-preference file kprefsFileName: its author part when
// authors is set, its phase part when phases is set.
void getprefs(int authors, int phases);

void xpickprefs(int* nerr);
void xpickauthor(int* nerr);
void xpickphase(int* nerr);

}  // namespace keb
