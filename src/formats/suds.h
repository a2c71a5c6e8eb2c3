// PC-SUDS files: the reader of a file into a workset.
#pragma once

namespace keb {

// Reads the PC-SUDS file fileName into the named workset (changed to, or
// created; replaced when replace is set), within the trace limit and the
// memory fraction. Returns the number of traces read.
int sudsToCSSlist(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
                  double maxPhysMemToUse);

}  // namespace keb
