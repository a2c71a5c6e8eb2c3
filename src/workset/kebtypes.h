// Records that pass between the bridge and the trace conversion.
#pragma once

namespace keb {

// Which origin magnitude a header built from rows takes.
enum MagType { Any = 0, MsMag = 1, MlMag = 2, MbMag = 3 };

// The samples handed with a header: IFTYPE, the second component (or
// null) and the first. `blocks` says that the arrays are trace-memory
// blocks of the header's NPTS words, which a row may hold as one more
// holder (runtime/blockmem.h) rather than copy.
struct kebKEBdata {
    int dataType;
    float* xarray;
    float* yarray;
    bool blocks = false;
};

}  // namespace keb
