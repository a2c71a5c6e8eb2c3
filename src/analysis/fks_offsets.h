// Station offsets of the array commands: every data file's sensor as east
// and north offsets in kilometres (and an elevation difference) in one
// local frame, from ready-made offsets in USER7, USER8, USER9, or from
// station or event coordinates by a flat-earth conversion (111.19 km per
// degree, longitude scaled by the cosine of the mean latitude).
#pragma once

namespace keb {

// Offsets of (lat, lon, el) from (lat0, lon0, el0): east and north in km,
// elevation difference el0 - el (unit of the elevations). Longitudes that
// straddle the ±180° line are taken the short way round.
void flatoffset(float lat0, float lon0, float el0, float lat, float lon, float el, float* east, float* north,
                float* elev);

// BBFK: offsets of files 1 .. n (0-based arrays of n values) by the first
// source that every file carries: user offsets with a common KUSER1
// reference name, station coordinates relative to file 1, user offsets,
// event coordinates relative to file 1's event. None: two lines printed
// and error 1. Co-located positions print a warning and stand.
void calcoffsets(int n, float* east, float* north, float* elev, int* nerr);

// BEAM: offsets of files 1 .. n by the offset mode of `cmfks` (CASCADE,
// REF, USER, STATION, EVENT); lec: the elevation correction needs the
// elevations too. Errors 5302 to 5307.
void calcBeamOffsets(int n, int lec, float* east, float* north, float* elev, int* nerr);

}  // namespace keb
