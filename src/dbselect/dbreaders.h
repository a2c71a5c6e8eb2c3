// Readers of the selection's temporary and joined tables into a new table
// tree, and the station-coordinate lookup.
#pragma once

#include <utility>
#include <vector>

#include <string>

#include "workset/css_rows.h"

namespace keb {

// The waveform rows of KEB_TMP_WFDISC in wfid order within the row limit
// (MAXROWS, or what memory can take when that is less, dbSetMemoryRoom),
// with their samples unless headersOnly; the number of rows kept, or -1
// when a statement failed. Rows left out at the limit are told with a
// numbered warning.
int ReadTmpWfdisc(DBlist tree, int headersOnly);
// The number of data files memory can still take (below 0: no limit), for
// the row limit of the next selection.
void dbSetMemoryRoom(int files);
// The joined rows: 1 on success, 0 after a message.
int ReadWftag(DBlist tree);
int ReadEvent(DBlist tree);
int ReadTmpOrigin(DBlist tree);
int ReadTmpAssoc(DBlist tree);
int ReadArrivals(DBlist tree);
int ReadSiteChan(DBlist tree);
int ReadSite(DBlist tree);

// The readers of the search-link path, joining KEB_TMP_SEARCHLINK.
int ReadWfdiscSL(DBlist tree, int headersOnly);
int ReadWftagSL(DBlist tree);
int ReadEventSL(DBlist tree);
int ReadOriginSL(DBlist tree);
int ReadArrivalsSL(DBlist tree);
// The assoc rows of the arrivals ReadArrivalsSL reads, in one statement.
int ReadAssocSL(DBlist tree);
int ReadSiteSL(DBlist tree);
int ReadSitechanSL(DBlist tree);

// After the readers of either path: the selection's tree keeps no row that
// names a row it did not read (an assoc row of an arrival or an origin, an
// "evid" or "arid" tag of an event or an arrival the selection left out),
// so that a set written from it holds none either.
void DropRowsOfUnreadRows(DBlist tree);

// Latitude and longitude of the station from the site table: 1 when found,
// 0 (outputs unchanged) when not.
// ReadStationCoords does the lookup; ReadStationCoordsSL is the same lookup
// naming itself in the error report.
int dbGetStationCoords(const char* station, float* latitude, float* longitude);
// LAT and LON of every site row (every epoch) of the station, in the order
// the server gives them; 0 when it has none or the lookup fails.
int dbGetStationEpochCoords(const char* station, std::vector<std::pair<double, double>>* places);
int ReadStationCoords(const char* station, float* latitude, float* longitude);
int ReadStationCoordsSL(const char* station, float* latitude, float* longitude);

// The configured phase or author list as "('P','S')" with every quote
// doubled, or "" when none is configured.
std::string GetPhaseList();
std::string GetAuthList();

}  // namespace keb
