// Block memory: numbered float blocks.
#pragma once

namespace keb {

struct CmMem {
    int nallocated;
};
extern CmMem cmmem;

void iniam(CmMem* mem);

}  // namespace keb
