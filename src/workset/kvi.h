// The bridge between trace memory and the current workset.
#pragma once

namespace keb {

void inikvi();

// Offers a processed line to the whole-line workset commands; returns 1
// when it took the line, else 0.
int TrevakCode(const char* line, int len, int* nerr);

// Until the workset bridge registers its mirroring and reconciliation in
// trace memory's hooks (datafile/dfm.h), kebToTrevak and alignFiles succeed
// and do nothing, so the data commands behave as if memory and the workset
// always agreed.

}  // namespace keb
