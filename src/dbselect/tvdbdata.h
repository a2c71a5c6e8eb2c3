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
// waveform rows read into the chosen workset; -1 when no connection could
// be made (told on standard error, nothing read).
int tvLoadOracleData(int mergeFlag, const char* selectionText, ...);

// Start-up of the database selection: sets the defaults and registers the
// selection run and the path settings with the workset bridge.
void inidbselect();

}  // namespace keb
