// Trace memory: the data-file tables.
#pragma once

namespace keb {

struct CmDfm {
    int ndfl;      // number of data files in memory
    int ndsflcnt;
};
extern CmDfm cmdfm;

void inidfm();
void inisnf();

}  // namespace keb
