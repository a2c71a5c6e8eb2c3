// WRITETABLE: every data file in memory as a text table, one output file
// per data file and one line per sample, columns separated by a tab. It
// shares WRITE's write-name list and write directory; READTABLE reads its
// tables back.
#pragma once

namespace keb {

void xwtab(int* nerr);

}  // namespace keb
