#include "command/cmdstack.h"

namespace keb {

KmCsf kmcsf;

void inicsf() {}

}  // namespace keb
