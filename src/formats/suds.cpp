// The PC-SUDS structures are not built yet: no file is read.
#include "formats/suds.h"

namespace keb {

int sudsToCSSlist(const char*, const char*, int, int, int, double) { return 0; }

}  // namespace keb
