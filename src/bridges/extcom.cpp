#include "bridges/extcom.h"

namespace keb {

CmExtcom cmextcom;

}  // namespace keb
