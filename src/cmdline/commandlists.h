// The numbers of the command tables: the standard one, then SPE's and
// SSS's. The command layer reads the tables at start-up in this order; a
// sub-process makes its own table active through its hook while it runs.
#pragma once

namespace keb {

constexpr int STDLIST = 1;
constexpr int SPELIST = 2;
constexpr int SSSLIST = 3;

// The whole-line workset commands, which no table holds (the executive
// takes a line whose first word is one of them before it splits the line
// into commands): numbered as commands of module 0.
constexpr int WHOLELINE = 0;
constexpr int WHOLE_READDB = 1;
constexpr int WHOLE_COMMIT = 2;
constexpr int WHOLE_RECALL = 3;
constexpr int WHOLE_ROLLBACK = 4;

}  // namespace keb
