// GRAYSCALE (module 17 index 2): hands each 3-D data file in memory to the
// outside grey-scale program "Utahgrayscale", which runs in a private
// scratch directory made once per run, and the clean-up at program exit.
#pragma once

#include <string>

namespace keb {

struct GraySettings {
    char videotype;      // 'n' normal or 'r' reverse
    float scale;         // SCALE handed on
    int zoom;            // 0: no zoom
    int xcrop, ycrop;    // crop in x, in y
    int xcropmin, xcropmax, ycropmin, ycropmax;
    int maximagesize;    // largest zoomed size, 2050
};
extern GraySettings graysettings;

void inigray();
void xgrayscale(int* nerr);

// Writes n floats to the binary file name as big-endian 4-byte words.
void writezdata(const char* name, int namelen, const float* values, int n, int* nerr);

// The scratch directory of the run (empty until GRAYSCALE made it).
const std::string& grayscaledir();
// At exit: after a completed GRAYSCALE, "Utahcleanup dudovu &" in the
// scratch directory; then the directory is removed.
void graycleanup();

}  // namespace keb
