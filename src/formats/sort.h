// SORT: reorders the data files in memory, their names and the current
// workset's waveform rows by up to five header fields.
#pragma once

namespace keb {

void xsort(int* nerr);

}  // namespace keb
