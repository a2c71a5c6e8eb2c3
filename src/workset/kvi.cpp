#include "workset/kvi.h"

namespace keb {

void inikvi() {}

// Stand-in: the workset bridge arrives later; until then no line is taken.
int TrevakCode(const char*, int, int* nerr) {
    *nerr = 0;
    return 0;
}

}  // namespace keb
