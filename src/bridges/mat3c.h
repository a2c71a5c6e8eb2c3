// MAT3C: sends the three-component station sets in memory to the engine,
// runs the user's back-azimuth script "BAZ" (interactive) or "BAZauto"
// (automatic) from the script directory, and takes the horizontals'
// samples and a set of header fields back.
#pragma once
#include <string>

namespace keb {

// The command (module 19, index 1).
void xMAT3C(int* nerr);
// The exchange of the station sets built; 0 or an error number (started).
int engineCall();
// 1 when the directory is shorter than 2 characters or its "BAZ.m" cannot
// be opened for reading; 0 otherwise.
int InvalidMatlabPath(const std::string& dir);
// The script directory: KEBMAT, else KEBAUX's "mat".
std::string matScriptDirectory();
// The directory's "BAZ.m".
std::string matBazFile(const std::string& dir);

}  // namespace keb
