// The GSE 2.0 coding is not built yet: no message is read or written.
#include "formats/gse.h"

namespace keb {

int gseRead20(const char*, const char*, int, int, int, double) { return 0; }

int WriteGSEFile(const char*, void*, const char*, int) { return 0; }

}  // namespace keb
