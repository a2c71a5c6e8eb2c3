#include "datafile/dfm.h"

namespace keb {

CmDfm cmdfm;

void inidfm() { cmdfm.ndfl = 0; }
void inisnf() {}

}  // namespace keb
