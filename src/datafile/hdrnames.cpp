#include "datafile/hdrnames.h"

namespace keb {

void inilhf() {}

}  // namespace keb
