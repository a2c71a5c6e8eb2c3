#include "workset/kvi.h"

#include "datafile/dfm.h"
#include "datafile/read_engine.h"

namespace keb {

namespace standin {

// Stand-ins for the workset library's routines that the data-file
// commands reach through trace memory's hooks. Until worksets exist there
// is never a current workset: nothing is found and nothing deleted, and
// deleting every file in memory frees the files alone.
void deleteAllKebFiles(int* nerr, int lnames) { freedfl(lnames, nerr); }
void* tvGetDefaultTree() { return nullptr; }
const char* tvGetDefaultWorksetName() { return nullptr; }
void tvDeleteWorksetByName(const char*) {}
void dblDeleteWfdiscs(void*, const int*, int) {}

}  // namespace standin

void inikvi() {
    dfmhooks.deleteAllKebFiles = standin::deleteAllKebFiles;
    dfmhooks.tvGetDefaultTree = standin::tvGetDefaultTree;
    dfmhooks.tvGetDefaultWorksetName = standin::tvGetDefaultWorksetName;
    dfmhooks.tvDeleteWorksetByName = standin::tvDeleteWorksetByName;
    dfmhooks.dblDeleteWfdiscs = standin::dblDeleteWfdiscs;
}

// Stand-in: the workset bridge arrives later; until then no line is taken.
int TrevakCode(const char*, int, int* nerr) {
    *nerr = 0;
    return 0;
}

}  // namespace keb
