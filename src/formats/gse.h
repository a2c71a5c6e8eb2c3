// GSE 2.0 messages: the reader of a message into a workset and the writer
// of a workset's tree as one message.
#pragma once

#include <cstdio>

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

// The writer's parts: the message header (with the day counter of the
// message ids, kept in the user's state directory), the waveform blocks
// (the number of rows, 0 when memory ran out, -1 for a row without
// samples) and the table sections (-1 without writing when the tree has no
// rows of the table).
void PutIntro(FILE* f, const char* source);
int PutWaveformData(FILE* f, void* tree, int cm6);
int PutStationData(FILE* f, void* tree);
int PutChannelData(FILE* f, void* tree);
int PutArrivalData(FILE* f, void* tree);
int PutOriginData(FILE* f, void* tree);

}  // namespace keb
