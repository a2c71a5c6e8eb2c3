// The workset file commands of the data-file module: reading and writing
// CSS files, CUTIM, SORT and the pick preferences.
#pragma once

namespace keb {

// Runs data-file command index when it is one of the workset file
// commands; returns 1 when it ran it, 0 when the index belongs elsewhere.
int xwsdfmc(int index, int* nerr);

}  // namespace keb
