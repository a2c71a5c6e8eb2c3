// The SELECT over the plain CSS 3.0 tables that one parsed selection asks
// for, and the selection state (joins in use, trims due, distance, azimuth
// and circle limits) that the run and the trims read afterwards.
#pragma once

namespace keb {

// The statement text (newly allocated with malloc; the caller frees it); a
// selection that needs a table the database lacks is refused (null when
// the refusal returns). An option error raises the fatal
// library error and does not return.
char* dbBuildSQLstring();

// State codes: 0 origin join, 1 site join, 2 source box, 3 station box,
// 4 event ids, 5 source circle, 6 quadrant.
int dbRestrictionApplied(int code);
int dbDistRestrictionApplied();
double dbMinDist();
double dbMaxDist();
const char* dbDistanceType();
double dbGetMinBaz();
double dbGetMaxBaz();
double GetSrcCircleLatC();
double GetSrcCircleLonC();
double GetSrcCircleRadius();
int DBnameSpecifiedInQuery();

// Lays the statement out in place: FROM, WHERE and every AND outside
// quoted literals on lines of their own, the select list wrapped at commas
// near column 80. Returns the text.
char* FormatQueryString(char* text);

// The latitude-longitude box that holds every point within `delta` degrees
// of (lat, lon) by the schema's deg_distance: latitudes capped at the
// poles, every longitude when the circle reaches a pole or crosses the
// ±180° meridian.
void dbDeltaBox(float lat, float lon, float delta, float* minLat, float* maxLat, float* minLon, float* maxLon);

}  // namespace keb
