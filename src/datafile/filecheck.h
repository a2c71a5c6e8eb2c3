// Checks that processing and plot commands make on the data files in
// memory before they work: each walks the files in number order, making
// each current (header only), and stops at the first that fails, naming it.
// With no files in memory every check succeeds.
#pragma once

#include <vector>

namespace keb {

// The largest NPTS of the files in memory (0 when there are none).
void vfmax(int* nlen, int* nerr);
// As vfmax; 1338 (the limit and the file's name appended) for a file whose
// NPTS exceeds the limit.
void vfmaxn(int limit, int* nlen, int* nerr);
// 1340 (the minimum, the maximum and the file's name appended) for a file
// whose DEPMIN is below the minimum or DEPMAX above the maximum.
void vfrng(double vmin, double vmax, int* nerr);
// 1305 (the file's name appended) for a file that is not a spectrum.
void vfspec(int* nerr);
// 1307 (the file's name appended) for a file that is neither a time
// series, an x-y file nor a 3-D file.
void vftime(int* nerr);
// Both also give 1320 (the file's name appended) for a file whose header
// calls for a second component (a spectrum, an unevenly spaced file) that
// it does not hold.

// 2016 (the file's name appended) for a file whose samples, in its first
// ncomp components (1 or 2) held, hold a value that is not a finite number
// (a NaN or an infinity). The commands whose every output sample depends on
// many input samples make this check before they change any file: one such
// value would turn the whole result into NaN. A file held without its
// samples passes.
void vffinite(int ncomp, int* nerr);
// vffinite(1) and the sum in double of each file's first component in the
// same pass: (*sums)[n - 1] for file n (0 for a file held without its
// samples), for the commands that need the mean of every file.
void vffinitesums(std::vector<double>* sums, int* nerr);

}  // namespace keb
