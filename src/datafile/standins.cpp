#include "datafile/standins.h"

namespace keb {

void setrng() {}

}  // namespace keb
