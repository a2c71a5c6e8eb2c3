// The alphanumeric table plot: data file 1 as a framed 2-D plot with a text
// label written at each plotted point inside the frame.
#pragma once

namespace keb {

// What the table plot needs of the plot commands (a higher layer), which
// fill these entries when they start. Without them: no x window (the
// file's begin and end), no y range (the file's own extremes), no file
// identification and no pick marks.
struct PlotHooks {
    // Whether an x window applies to the current file, and its limits.
    void (*getxlm)(int* on, double* start, double* stop) = nullptr;
    // Whether a y range applies to the current file, and its limits.
    void (*getylm)(int* on, float* minimum, float* maximum) = nullptr;
    // The file identification of the current file, which is file n.
    void (*dispid)(int n) = nullptr;
    // The pick marks of the current file, times shifted by offset.
    void (*disppk)(double offset) = nullptr;
};
extern PlotHooks plothooks;

// labels: count texts of size bytes each; label i belongs to point i.
// print: print the frame when it ends.
void plalpha(const char* labels, int size, int count, int print, int* nerr);

}  // namespace keb
