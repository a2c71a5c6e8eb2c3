#include "datafile/header.h"

namespace keb {

void inihdr() {}

}  // namespace keb
