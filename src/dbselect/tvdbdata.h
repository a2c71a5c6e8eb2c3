// One database selection run (READDB): parse, connect, build, choose the
// workset, run the query into a new tree, merge it, disconnect, report.
#pragma once

namespace keb {

// Load option codes of the library's loaders and the workset modes.
inline constexpr int kCreateMode = 1;
inline constexpr int kNoData = 2;
inline constexpr int kWorkSetName = 3;
inline constexpr int kNewWorkSet = 4;
inline constexpr int kOverWrite = 5;
inline constexpr int kAdd = 6;

// (merge flag, selection text, code-value pairs ended by 0): the number of
// waveform rows read into the chosen workset (at most MAXROWS and what
// memory can still take, rows left out told with a numbered warning); -1
// when the selection is refused: no connection, an option error, a table
// it needs missing, a reading that failed or a lost server. The refusal's
// numbered error is then the current message, and the worksets are as
// they were.
int tvLoadOracleData(int mergeFlag, const char* selectionText, ...);
int tvLoadOracleData(int mergeFlag, const char* selectionText, ...);

// Start-up of the database selection: sets the defaults and registers the
// selection run and the path settings with the workset bridge.
void inidbselect();

}  // namespace keb
