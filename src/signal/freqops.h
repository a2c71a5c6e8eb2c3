// Module 6 commands that work through the spectrum or on the samples
// directly: DIVOMEGA and MULOMEGA (spectral files divided or multiplied by
// i omega), CORRELATE and CONVOLVE (against a master file, averaged over
// windows), and HANNING (three-point smoothing).
#pragma once

namespace keb {

void xdivomega(int* nerr);
void xmulomega(int* nerr);
void xcorrelate(int* nerr);
void xconvolve(int* nerr);
void xhan(int* nerr);

}  // namespace keb
