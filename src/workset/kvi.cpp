#include "workset/kvi.h"

namespace keb {

// The workset bridge registers its entries in trace memory's hooks
// (datafile/dfm.h) when it is built; until then every data command sees no
// workset: nothing is mirrored, found or deleted in one, and deleting every
// file in memory frees the files alone.
void inikvi() {}

// Stand-in: the workset bridge arrives later; until then no line is taken.
int TrevakCode(const char*, int, int* nerr) {
    *nerr = 0;
    return 0;
}

}  // namespace keb
