#include "dbselect/dbtrims.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dbselect/dbbuild.h"
#include "dbselect/dbbuildparts.h"
#include "dbselect/dbbuildsl.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/dbquery.h"
#include "dbselect/dbselect.h"
#include "dbselect/sqlrt.h"
#include "workset/tabledump.h"

namespace keb {

namespace {

// A polygon as drawn (drawnPolygon) with the longitudes a point is moved
// into before it is tested.
struct Drawn {
    std::vector<PolyPoint> points;
    double west = 0.0;
    bool aroundPole = false;
};

Drawn SourcePoly, StationPoly, SourcePolySL, StationPolySL;

Drawn make_poly(int index) {
    const buildparts::DrawnPolygon drawn = buildparts::drawnPolygon(index);
    Drawn poly;
    poly.west = drawn.west;
    poly.aroundPole = drawn.aroundPole;
    for (const auto& [lat, lon] : buildparts::testedCorners(drawn, index)) poly.points.push_back({lat, lon});
    return poly;
}

char* dup(const std::string& s) {
    char* text = static_cast<char*>(std::malloc(s.size() + 1));
    if (text == nullptr) std::abort();
    std::memcpy(text, s.c_str(), s.size() + 1);
    return text;
}

// A failed statement's report; none once the connection is gone, which
// the selection's refusal tells once.
void print(const std::string& s) {
    if (!dbConnectionLost()) dbPrintToDevice(s.c_str());
}

// The report of a trim's failed DELETE, and the rollback: 0.
int delete_failed(const char* routine, const std::string& del) {
    print(std::string(sqlca.sqlerrmc) + "\nRoutine is: " + routine + "\n ");
    print("Statement is: \n " + del + "\n ");
    sqlRollback();
    return 0;
}

// Reads (wfid, latitude, longitude) of every row of the table, lists the
// rows that fail, and deletes them in one transaction. A waveform has a row
// for each of its events that the selection joined: only the rows that
// fail go, so that a waveform stays for an event that passes.
int trim(const char* routine, const char* table, const char* latcol, const char* loncol,
         const std::function<bool(PolyPoint)>& fails) {
    const std::string select = std::string("SELECT WFID, ") + latcol + ", " + loncol + " FROM " + table;
    if (dbGetShowSQL()) std::printf("\n%s;\n", select.c_str());
    struct Row {
        std::int32_t wfid;
        double lat, lon;
    };
    std::vector<Row> doomed;
    {
        SqlCursor cursor;
        cursor.prepare(select);
        if (sqlca.sqlcode == 0) cursor.open();
        for (;;) {
            if (sqlca.sqlcode < 0) {
                print(std::string(sqlca.sqlerrmc) + "\nRoutine is: " + routine + "\n ");
                print("Statement is: " + select + "\n ");
                sqlRollback();
                return 0;
            }
            std::int32_t wfid = 0;
            double lat = 0.0, lon = 0.0;
            cursor.fetch({SqlOut::int32(&wfid), SqlOut::real(&lat), SqlOut::real(&lon)});
            if (sqlca.sqlcode < 0) continue;
            if (sqlca.sqlcode != 0) break;
            if (fails(PolyPoint{lat, lon})) doomed.push_back({wfid, lat, lon});
        }
        cursor.close();
    }
    if (doomed.empty()) return 1;
    const std::string del = std::string("DELETE FROM ") + table + " WHERE WFID = :v1 AND " + latcol + " = :v2 AND " +
                            loncol + " = :v3";
    if (dbGetShowSQL()) std::printf("%s\n", del.c_str());
    SqlStatement statement;  // prepared once, run once per listed row
    statement.prepare(del);
    for (const Row& row : doomed) {
        if (sqlca.sqlcode == 0)
            statement.execute({SqlBind::int32(row.wfid), SqlBind::real(row.lat), SqlBind::real(row.lon)});
        if (sqlca.sqlcode < 0) return delete_failed(routine, del);
    }
    sqlCommit();
    return sqlca.sqlcode < 0 ? 0 : 1;
}

int poly_trim(const char* routine, const char* table, const char* latcol, const char* loncol, Drawn& poly) {
    Drawn p;
    std::swap(p, poly);  // the polygon lives until its trim ends
    const int n = static_cast<int>(p.points.size());
    return trim(routine, table, latcol, loncol, [&](PolyPoint t) {
        if (!p.aroundPole) {
            // The point's longitude among the polygon's: from its west edge
            // eastwards through 360 degrees.
            double lon = t.y;
            while (lon < p.west) lon += 360.0;
            while (lon >= p.west + 360.0) lon -= 360.0;
            t.y = lon;
        }
        return inside(t, p.points.data(), n) == 0;
    });
}

// Deletes the rows of `table` whose origin lies farther from the centre
// than the radius by the schema's km_distance, the distance every trim of
// a selection measures by.
int circle_trim(const char* routine, const char* table, const char* latcol, const char* loncol, double clat,
                double clon, double radius) {
    const std::string del = std::string("DELETE FROM ") + table + " WHERE km_distance(" + latcol + ", " + loncol +
                            ", :v1, :v2) > :v3";
    if (dbGetShowSQL()) std::printf("%s\n", del.c_str());
    sqlExecute(del, {SqlBind::real(clat), SqlBind::real(clon), SqlBind::real(radius)});
    if (sqlca.sqlcode < 0) return delete_failed(routine, del);
    sqlCommit();
    return sqlca.sqlcode < 0 ? 0 : 1;
}

// Creates the scratch table, deletes the rows of `table` whose `key`
// columns it lists and drops it; each step commits as it succeeds.
int server_trim(const char* routine, const char* scratch, char* create, const char* table = "KEB_TMP_WFDISC",
                const char* key = "WFID") {
    const std::string text = create;
    std::free(create);
    const std::string line = std::string("\nRoutine is: ") + routine + "\n ";
    auto fail = [&](const std::string& sql) {
        print(std::string(sqlca.sqlerrmc) + line + "SQL is:\n " + sql);
        sqlRollback();
        return 0;
    };
    if (dbGetShowSQL()) std::printf("%s\n", text.c_str());
    sqlExecute(std::string("drop TABLE ") + scratch);  // a leftover of a failed run
    sqlExecute(text);
    if (sqlca.sqlcode < 0) return fail(text + "\n ");
    sqlCommit();
    const std::string columns = key[0] == '(' ? std::string(key).substr(1, std::strlen(key) - 2) : key;
    const std::string del = std::string("DELETE FROM ") + table + " WHERE\n    " + key + " IN (SELECT " + columns +
                            " FROM " + scratch + ");\n";
    sqlExecute(del);
    if (sqlca.sqlcode < 0) return fail(del);
    sqlCommit();
    const std::string drop = std::string("DROP TABLE ") + scratch + "\n";
    sqlExecute(drop);
    if (sqlca.sqlcode < 0) return fail(drop);
    sqlCommit();
    return 1;
}

// The rows of the waveforms with their station (the site row its header
// takes, of those valid at the waveform's day, an open station included)
// and the origin the row joined: a waveform has a row for each of its
// events, and each row is judged by its own origin.
std::string pairs() {
    return std::string("         (SELECT DISTINCT w.wfid, w.orid, s.lat slat, s.lon slon,\n"
                       "             w.lat olat, w.lon olon\n"
                       "             from keb_tmp_wfdisc w, ") +
           dbGetSiteTableName() +
           " s\n"
           "             where s.sta = w.sta\n"
           "             and w.jdate >= s.ondate and (w.jdate <= s.offdate or s.offdate < 0)\n"
           "             and " + buildparts::headersSiteRow("s", "w.sta", "w.jdate") + ") p) q\n";
}

// "%f", or every digit where six decimals would lose some.
std::string f(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return std::strtod(buf, nullptr) == v ? std::string(buf) : buildparts::exact(v);
}

// The condition listing values outside [lo, hi]; a range across north (lo
// above hi) keeps values at or above lo and at or below hi.
std::string outside_azimuths(double lo, double hi) {
    return lo <= hi ? "DEGREES < " + f(lo) + " OR DEGREES > " + f(hi)
                    : "DEGREES > " + f(hi) + " AND DEGREES < " + f(lo);
}

}  // namespace

// The ray from the point toward increasing latitude counts the edges it
// crosses, each edge taken half-open in longitude: a ray through a corner
// counts one crossing when the boundary passes from one side to the other
// there and none when it only touches, an edge lying along the ray counts
// nothing of its own, and the answer does not depend on which corner the
// polygon is listed from or in which direction.
int inside(PolyPoint t, const PolyPoint* p, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const PolyPoint a = p[i];
        const PolyPoint b = p[(i + 1) % n];
        if ((a.y > t.y) == (b.y > t.y)) continue;
        // The edge's latitude where it meets the ray's longitude.
        const double x = a.x + (t.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x >= t.x) ++count;
    }
    return count % 2;
}

void MakeSourceXYpoly() { SourcePoly = make_poly(optSRCBOX); }
void MakeStaXYpoly() { StationPoly = make_poly(optSTABOX); }
void MakeSourceXYpolySL() { SourcePolySL = make_poly(optSRCBOX); }
void MakeStaXYpolySL() { StationPolySL = make_poly(optSTABOX); }

int RemoveOutsideSources() { return poly_trim("RemoveOutsideSources", "KEB_TMP_WFDISC", "LAT", "LON", SourcePoly); }
int RemoveOutsideStations() {
    return poly_trim("RemoveOutsideStations", "KEB_TMP_WFDISC", "SLAT", "SLON", StationPoly);
}
int RemoveOutsideSourcesSL() {
    return poly_trim("RemoveOutsideSourcesSL", "KEB_TMP_SEARCHLINK", "OLAT", "OLON", SourcePolySL);
}
int RemoveOutsideStationsSL() {
    return poly_trim("RemoveOutsideStationsSL", "KEB_TMP_SEARCHLINK", "SLAT", "SLON", StationPolySL);
}
int DoSrcCircleTrim() {
    return circle_trim("DoSrcCircleTrim", "KEB_TMP_WFDISC", "LAT", "LON", GetSrcCircleLatC(), GetSrcCircleLonC(),
                       GetSrcCircleRadius());
}
int DoSrcCircleTrimSL() {
    return circle_trim("DoSrcCircleTrimSL", "KEB_TMP_SEARCHLINK", "OLAT", "OLON", GetSrcCircleLatCSL(),
                       GetSrcCircleLonCSL(), GetSrcCircleRadiusSL());
}

char* GetDistRestrictSQLstring() {
    const char* fn = std::strcmp(dbDistanceType(), "DIST") == 0 ? "km_distance" : "deg_distance";
    return dup(std::string("CREATE TABLE TMP_DELETE_WFID AS\n   SELECT WFID, ORID FROM\n      (SELECT WFID, ORID, ") + fn +
               "(slat, slon, olat, olon)  theDistance FROM\n" + pairs() + "   WHERE theDistance < " +
               buildparts::exact(dbMinDist()) + " OR theDistance > " + buildparts::exact(dbMaxDist()));
}

char* GetQuadRestrictSQLstring() {
    const double lo = dbGetMinBaz();
    const double hi = dbGetMaxBaz();
    const std::string cond = outside_azimuths(lo, hi);
    return dup(std::string("CREATE TABLE TMP_QUAD_DELETE_WFID AS\n   SELECT WFID, ORID FROM\n      (SELECT WFID, ORID, "
                           "azimuth(slat, slon, olat, olon) DEGREES FROM\n") +
               pairs() + "    WHERE " + cond);
}

int DropTmpTableRows() {
    return server_trim("DropTmpTableRows", "TMP_DELETE_WFID", GetDistRestrictSQLstring(), "KEB_TMP_WFDISC",
                       "(WFID, ORID)");
}
int QuadrantDropTmpTableRows() {
    return server_trim("QuadrantDropTmpTableRows", "TMP_QUAD_DELETE_WFID", GetQuadRestrictSQLstring(),
                       "KEB_TMP_WFDISC", "(WFID, ORID)");
}


char* GetDepthRestrictSQLstring() {
    // The search-link rows carry no day: it comes from their wfdisc row.
    return dup(std::string("CREATE TABLE TMP_DEPTH_DELETE_WFID AS\n   SELECT DISTINCT SL.WFID FROM\n      "
                           "KEB_TMP_SEARCHLINK SL, ") +
               dbGetWfdiscTableName() + " WF, " + dbGetSitechanTableName() +
               " SC\n   WHERE SL.WFID = WF.WFID AND SC.STA = SL.STA AND SC.CHAN = SL.CHAN\n"
               "   AND WF.JDATE >= SC.ONDATE AND (WF.JDATE <= SC.OFFDATE OR SC.OFFDATE < 0)\n"
               "   AND (SC.EDEPTH < " +
               f(dbGetMinDepSL()) + " OR SC.EDEPTH > " + f(dbGetMaxDepSL()) + ")");
}

char* GetQuadRestrictSQLstringSL() {
    return dup(std::string("CREATE TABLE TMP_QUAD_DELETE_WFID AS\n   SELECT WFID FROM\n      (SELECT WFID, "
                           "azimuth(slat, slon, olat, olon) DEGREES FROM\n         KEB_TMP_SEARCHLINK) q\n"
                           "    WHERE ") +
               outside_azimuths(dbGetMinBazSL(), dbGetMaxBazSL()));
}

int DropTmpTableRowsSL() {
    return server_trim("DropTmpTableRowsSL", "TMP_DEPTH_DELETE_WFID", GetDepthRestrictSQLstring(),
                       "KEB_TMP_SEARCHLINK");
}
int QuadrantDropTmpTableRowsSL() {
    return server_trim("QuadrantDropTmpTableRowsSL", "TMP_QUAD_DELETE_WFID", GetQuadRestrictSQLstringSL(),
                       "KEB_TMP_SEARCHLINK");
}

}  // namespace keb
