// 3-D data displays: settings and clean-up.
#pragma once

namespace keb {

// Settings of the 3-D data displays (module 17).
struct CmXyz {
    // GRAYSCALE has run to its end at least once during this run.
    int lgrayscale;
    // Keep the data aspect ratio: one unit of x as long as one unit of y.
    // Set by the ASPECT option of PLOTXY, PLOTDY, IMAGE and CONTOUR and
    // read by all four.
    int laspect;
};
extern CmXyz cmxyz;

void inixyz();
void initcontattr();
void xyzcleanup();

}  // namespace keb
