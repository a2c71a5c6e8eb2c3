// TRANSCRIPT: records of a run kept in text files. Each of up to five
// transcripts is a file registered as an extra message sink with its own
// flags per message type; the command opens, creates, closes, re-flags,
// writes into and flushes them. Its state lives in cmexm/kmexm.
#pragma once

namespace keb {

// Actions, as kept in cmexm.itranaction.
constexpr int TRANOPEN = 1;
constexpr int TRANCREATE = 2;
constexpr int TRANCLOSE = 3;
constexpr int TRANCHANGE = 4;
constexpr int TRANWRITE = 5;
constexpr int TRANFLUSH = 6;

void xtranscript(int* nerr);

}  // namespace keb
