// READDB's run through the search-link table: the selection becomes the
// temporary table KEB_TMP_SEARCHLINK, the geographic trims cut it down, and
// every other table is read by joining it.
#pragma once

#include "workset/css_rows.h"

namespace keb {

// The number of waveform rows read within the row limit, or -1 when a
// statement failed (the temporary table dropped).
int dbExecuteSearchlinkQuery(const char* selectText, int headersOnly, DBlist tree);
int CreateTmpSearchlink(const char* selectText);
void DropTmpTablesSL();

}  // namespace keb
