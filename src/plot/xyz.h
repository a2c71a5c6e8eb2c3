// 3-D data displays (module 17): settings, the dispatcher, the check that
// every file in memory is a 3-D data file, and the clean-up at exit.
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

// Start values of the module's settings (SPECTROGRAM, SCALLOP, GRAYSCALE
// too). `lgrayscale` is cleared only at the first call: INITIALIZE keeps it,
// so that the clean-up after a GRAYSCALE still runs at exit.
void inixyz();
void initcontattr();

// The module-17 commands by index; another index is error 901.
void xxyzc(int index, int* nerr);

// 0 when every file in memory is a 3-D data file (IFTYPE IXYZ); else 1366
// with the first other file's name, or the error of making a file current.
// The last file examined is left current.
void vfxyz(int* nerr);

void xyzcleanup();

}  // namespace keb
