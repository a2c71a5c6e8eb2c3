#include "response/icm.h"

namespace keb {

CmIcm cmicm;

void iniicm() { cmicm.lprewfd = 0; }

}  // namespace keb
