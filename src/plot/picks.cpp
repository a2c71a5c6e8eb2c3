#include "plot/picks.h"

namespace keb {

void inieam() {}

void capf(int*) {}

void chpf(int* nerr) { *nerr = 0; }

}  // namespace keb
