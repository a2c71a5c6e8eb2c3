// GSE 2.0 messages: the reader of a message into a workset and the writer
// of a workset's tree as one message.
#pragma once

namespace keb {

// Reads the GSE 2.0 message of fileName into the named workset (changed
// to, or created; replaced when replace is set), within the trace limit
// and the memory fraction. Returns the number of traces read.
int gseRead20(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
              double maxPhysMemToUse);

// Writes the tree (a workset's table tree) as one GSE 2.0 message with the
// given source text, samples CM6-compressed when cm6 is set. Returns the
// number of waveforms written; 0 or less when nothing was written.
int WriteGSEFile(const char* fileName, void* tree, const char* source, int cm6);

}  // namespace keb
