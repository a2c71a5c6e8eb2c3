#include "bridges/extcom.h"

#include <cstdio>
#include <cstring>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/messages.h"

namespace keb {

CmExtcom cmextcom;

void updatedfl(int mode, const ext_files* files, int* nerr) {
    *nerr = 0;
    if (mode == 2) {
        cleardfl(nerr);
        if (*nerr != 0) return;
    }
    int count = files ? files->nfiles : 0;
    if (count < 0) count = 0;
    if (cmdfm.ndfl + count > MDFL) {
        char line[120];
        std::snprintf(line, sizeof line, "Adding %3d files would exceed the maximum number of files KEB can handle.",
                      count);
        setmsg("OUTPUT", 99);
        apcmsg(line);
        aplmsg("No update being done.");
        outmsg();
        clrmsg();
        *nerr = 6010;
        setmsg("ERROR", *nerr);
        return;
    }
    int first = cmdfm.ndfl;
    for (int j = 0; j < count; ++j) {
        const KEBheader* h = files->hdrs ? files->hdrs[j] : nullptr;
        const float* y = files->ydata ? files->ydata[j] : nullptr;
        const float* x = files->xdata ? files->xdata[j] : nullptr;
        int ncomp = (h != nullptr && h->leven) ? 1 : 2;
        int nlen = h != nullptr ? h->npts : -1;
        // A record that does not hold what its header says is refused
        // rather than read past its arrays.
        if (h == nullptr || nlen < 0 || (nlen > 0 && y == nullptr) ||
            (ncomp == 2 && nlen > 0 && x == nullptr)) {
            *nerr = 1320;
            setmsg("ERROR", *nerr);
            apcmsg("(external command result)");
            return;
        }
        int n = first + j + 1;
        char name[16];
        std::snprintf(name, sizeof name, j <= 9 ? "EXTERN0%d" : "EXTERN%2d", j);
        putcl(kmdfm.kdfl, MDFLNAMES + 1, name, static_cast<int>(std::strlen(name)) + 1, nerr);
        if (*nerr != 0) return;
        cmdfm.ndfl = n;
        Ndsndx[n] = 1;
        int ndxh = 0, ndx1 = 0, ndx2 = 0;
        crkeb(n, ncomp, nlen, &ndxh, &ndx1, &ndx2, nerr);
        if (*nerr != 0) {
            cmdfm.ndfl = n - 1;
            return;
        }
        int dl = 0, d1 = 0, d2 = 0;
        getfil(n, 1, &dl, &d1, &d2, nerr);
        if (*nerr != 0) return;
        HdrRecord rec;
        std::memcpy(&rec, h, sizeof rec);
        std::memcpy(cmhdr.fhdr, rec.fhdr, sizeof cmhdr.fhdr);
        std::memcpy(cmhdr.nhdr, rec.nhdr, sizeof cmhdr.nhdr);
        std::memcpy(cmhdr.ihdr, rec.ihdr, sizeof cmhdr.ihdr);
        std::memcpy(cmhdr.lhdr, rec.lhdr, sizeof cmhdr.lhdr);
        std::memcpy(kmhdr.khdr, rec.khdr, sizeof kmhdr.khdr);
        if (nlen > 0) {
            std::memcpy(cmmem.kebmem[d1], y, static_cast<size_t>(nlen) * sizeof(float));
            if (ncomp == 2) std::memcpy(cmmem.kebmem[d2], x, static_cast<size_t>(nlen) * sizeof(float));
            extrma(cmmem.kebmem[d1], 1, nlen, depmin, depmax, depmen);
        }
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
}

}  // namespace keb
