// Records that pass between the bridge and the trace conversion.
#pragma once

namespace keb {

// Which origin magnitude a header built from rows takes.
enum MagType { Any = 0, MsMag = 1, MlMag = 2, MbMag = 3 };

// The samples handed with a header: IFTYPE, the second component (or
// null) and the first.
struct kebKEBdata {
    int dataType;
    float* xarray;
    float* yarray;
};

}  // namespace keb
