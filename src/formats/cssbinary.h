// The CSS binary workset file: a whole workset (every row of every table,
// the samples of each waveform row and the user-data block) as one plain
// sequence of tagged records, every number big-endian. A record is a
// 12-byte tag ("S", "X", the record id as int16, the struct length and the
// data length as int32), a struct part and a data part; rows travel as
// fixed images built and read field by field.
#pragma once

#include <cstdint>

namespace keb {

// Writes the named workset (made current) to the file, replacing it; 1
// when every record was written, else 0 (with its message). Verbose prints
// one progress dot per waveform row.
int WriteCSSBfile(const char* worksetName, const char* fileName, int verbose);

// Reads the file into the named workset (made current, or created; with
// replace deleted and made anew) within the trace limit and the memory
// fraction; mergeFlag goes to the tree merge. Returns the number of
// waveform rows the file added, 0 when it was refused; a refused file
// leaves the workset as it was (with replace, no workset of that name).
int ReadCSSBfile(const char* fileName, const char* worksetName, int replace, int maxTraces, int verbose,
                 double maxMem, int mergeFlag);

// Record ids and sizes of the layout, for the tests.
inline constexpr int kCssbTagBytes = 12;
// The record id of a row table code (1 to 17 but 14), 0 for other codes.
int cssbRecordId(int table);
// The bytes of a row image of a table code, 0 for other codes.
int cssbImageBytes(int table);

}  // namespace keb
