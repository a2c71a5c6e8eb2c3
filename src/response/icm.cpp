#include "response/icm.h"

namespace keb {

void iniicm() {}

}  // namespace keb
