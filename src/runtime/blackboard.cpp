#include "runtime/blackboard.h"

namespace keb {

void inibbs() {}
void createbbs(int* nerr) { *nerr = 0; }

}  // namespace keb
