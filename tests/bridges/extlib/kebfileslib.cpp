// A command library over the program's KEB-file routines: the three are
// declared here by their C names, as a library written in C declares them;
// the workset it reads back is reached through the program's workset
// routines.
#include <cstdio>
#include <string>

#include "bridges/extcom.h"
#include "workset/css_rows.h"
#include "workset/dbltree.h"
#include "workset/kebtypes.h"
#include "workset/tvmemory.h"
#include "workset/worksets.h"

extern "C" {
int kebLoadDataFromFiles(const char* pattern, int headersOnly, const char* worksetName, int trust);
keb::kebKEBdata* kebInput(const char* fileName, keb::KEBheader* header, ...);
int kebWriteKebFile(keb::DBlist tree, keb::DBelement wfdisc, const char* directory, const char* fileName);

// KEBFILES pattern directory file: loads the files of the pattern into a
// workset of its own, writes each of its waveforms as a KEB file into the
// directory, reads `file` back with kebInput and prints what it found.
// The workset that was current stays current; memory is kept.
int ext_kebfiles(int argc, char** argv, keb::ext_files*, int* update) {
    *update = 0;
    if (argc < 4) return 1;
    const char* current = keb::tvGetDefaultWorksetName();
    const std::string before = current != nullptr ? current : "";
    const int loaded = kebLoadDataFromFiles(argv[1], 0, "kebfiles", 0);
    keb::DBlist tree = keb::tvGetDefaultTree();
    int written = 0;
    for (keb::DBelement w = keb::dblNextTableInstance(nullptr, tree, keb::dbl_LIST_WFDISC); w != nullptr;
         w = keb::dblNextTableInstance(w, tree, keb::dbl_LIST_WFDISC))
        written += kebWriteKebFile(tree, w, argv[2], nullptr);
    keb::tvDeleteWorksetByName("kebfiles");
    if (!before.empty()) keb::tvChangeDefaultWorksetByName(before.c_str());
    std::printf("loaded %d, written %d\n", loaded, written);
    keb::KEBheader h;
    keb::kebKEBdata* d = kebInput(argv[3], &h, 0);
    if (d == nullptr) return 1;
    std::printf("%.8s npts %d first %g last %g\n", h.kstnm, h.npts, d->yarray[0], d->yarray[h.npts - 1]);
    keb::tvFree(d->yarray);
    keb::tvFree(d->xarray);
    keb::tvFree(d);
    std::fflush(stdout);
    return 0;
}
}
