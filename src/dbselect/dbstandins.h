// The selection's builders, trims and row readers that are still to come,
// held here as named stand-ins: every builder gives no statement, no
// restriction is in force, and the readers read nothing.
#pragma once

#include "workset/css_rows.h"

namespace keb {

// Builders: a newly allocated statement text, or null.
char* dbBuildSQLstring();
char* dbBuildSearchlink();
// Restriction codes in force (2 source box, 3 station box, 4 event ids,
// 5 source circle, 6 quadrant) and the distance restriction.
int dbRestrictionApplied(int code);
int dbDistRestrictionApplied();

// Trims of the temporary waveform table: 1 on success.
void MakeSourceXYpoly();
int RemoveOutsideSources();
void MakeStaXYpoly();
int RemoveOutsideStations();
int DoSrcCircleTrim();
int DropTmpTableRows();
int QuadrantDropTmpTableRows();

// Readers of the temporary and joined tables into the tree.
int ReadTmpWfdisc(DBlist tree, int headersOnly);
int ReadWftag(DBlist tree);
int ReadEvent(DBlist tree);
int ReadTmpOrigin(DBlist tree);
int ReadTmpAssoc(DBlist tree);
int ReadArrivals(DBlist tree);
int ReadSiteChan(DBlist tree);
int ReadSite(DBlist tree);

int dbExecuteSearchlinkQuery(const char* selectText, int headersOnly, DBlist tree);

}  // namespace keb
