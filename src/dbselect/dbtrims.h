// The exact geographic trims of the selection's temporary table: point in
// polygon for source and station polygons as drawn, across 180 too (in the
// program), and the source circle, the distance and the azimuth limits (by
// the database server, with the schema's km_distance, deg_distance and
// azimuth, so that both paths select by one distance).
#pragma once

namespace keb {

// Latitude in x, longitude in y.
struct PolyPoint {
    double x;
    double y;
};

// 1 when t lies inside the polygon of n points (closed implicitly), else 0.
// An edge counts as a crossing of the ray from t toward increasing latitude
// when exactly one of its ends has a longitude above t's and it meets the
// ray, so a ray through a vertex counts once exactly when the boundary
// passes from one side to the other there.
int inside(PolyPoint t, const PolyPoint* p, int n);

// Polygons from the SRCBOX and STABOX values (latitude-longitude pairs), as
// drawn: a point is tested with its longitude moved among the polygon's.
void MakeSourceXYpoly();
void MakeStaXYpoly();
void MakeSourceXYpolySL();
void MakeStaXYpolySL();

// Program-side trims: 1 on success, 0 after the report and a rollback.
int RemoveOutsideSources();
int RemoveOutsideStations();
int DoSrcCircleTrim();
int RemoveOutsideSourcesSL();
int RemoveOutsideStationsSL();
int DoSrcCircleTrimSL();

// Server-side distance and azimuth restrictions of the plain path and
// their statements (newly allocated with malloc; the caller frees them).
int DropTmpTableRows();
int QuadrantDropTmpTableRows();
char* GetDistRestrictSQLstring();
char* GetQuadRestrictSQLstring();

// The same restrictions on KEB_TMP_SEARCHLINK: emplacement depth outside the
// search-link depth limits (sitechan row valid at the row's day) and
// station-to-event azimuth outside the search-link azimuth limits.
int DropTmpTableRowsSL();
int QuadrantDropTmpTableRowsSL();
char* GetDepthRestrictSQLstring();
char* GetQuadRestrictSQLstringSL();

}  // namespace keb
