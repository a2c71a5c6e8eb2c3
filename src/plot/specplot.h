// The frame of SPECTROGRAM and SCALLOP: the first data file as a curve in
// the top fifth of the viewport and, under it on the same time axis, the
// time-frequency matrix as an image with its frequency axis and colour bar.
#pragma once

namespace keb {

// z: nx columns (times xmin .. xmax) by ny rows (frequencies ymin .. ymax),
// row order, lowest frequency first; the rows of ywmin .. ywmax are shown,
// on a frequency axis from the first of them to the last.
// imagetype "color" or "grey"; lprint prints the frame.
void specplot(const float* z, int nx, int ny, double xmin, double xmax, double ymin, double ymax, double ywmin,
              double ywmax, const char* imagetype, bool lbinary, bool lcbar, bool lprint, int* nerr);

}  // namespace keb
