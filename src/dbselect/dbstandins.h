// The selection's parts that are still to come, held here as named
// stand-ins: the search-link builder gives no statement, and the trims of
// the temporary waveform table fail, so that a selection that needs one
// (source or station polygon, source circle, distance, quadrant) gives no
// rows rather than the rows of its enclosing box.
#pragma once

#include "workset/css_rows.h"

namespace keb {

char* dbBuildSearchlink();

// Trims of the temporary waveform table: 1 on success.
void MakeSourceXYpoly();
int RemoveOutsideSources();
void MakeStaXYpoly();
int RemoveOutsideStations();
int DoSrcCircleTrim();
int DropTmpTableRows();
int QuadrantDropTmpTableRows();

int dbExecuteSearchlinkQuery(const char* selectText, int headersOnly, DBlist tree);

}  // namespace keb
