// The exact trims of a selection on the plain path: source polygon, source
// circle, distance and azimuth limits, and the server's distance functions
// against the program's own geodesy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dbselect/cluster/pgtest.h"
#include "dbselect/cluster/selectionfixture.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/dbselect.h"
#include "dbselect/dbtrims.h"
#include "dbselect/sqlrt.h"
#include "dbselect/tvdbdata.h"
#include "formats/geodesy.h"
#include "workset/dbltree.h"
#include "workset/worksets.h"

namespace keb {
namespace {

constexpr double kRad = M_PI / 180.0;

class Trims : public kebtest::PlainTablesTest {
protected:
    // An event with its preferred origin and one waveform at ABC (12 N,
    // 21 E) tagged to it; the waveform id is the event id.
    static void event(int id, double lat, double lon) {
        char sql[1024];
        std::snprintf(sql, sizeof sql,
                      "INSERT INTO event (evid, prefor) VALUES (%d, %d);"
                      "INSERT INTO origin (lat, lon, depth, time, orid, evid, jdate) "
                      "VALUES (%.12g, %.12g, 10, 946000000, %d, %d, 2000001);"
                      "INSERT INTO wfdisc (sta, chan, time, wfid, jdate, endtime, nsamp, samprate, datatype, dir, "
                      "dfile) VALUES ('ABC', 'BHZ', %d, %d, 2000001, %d, 100, 1, 't4', '/nonexistent', 'x.w');"
                      "INSERT INTO wftag (tagname, tagid, wfid) VALUES ('evid', %d, %d)",
                      id, id, lat, lon, id, id, 946728000 + 1000 * id, id, 946728100 + 1000 * id, id, id);
        exec(sql);
    }
    // The point at `km` (on a sphere of 6371 km) and azimuth `az` from ABC.
    static void event_at(int id, double km, double az) {
        const double d = km / 6371.0;
        const double la = 12.0 * kRad, lo = 21.0 * kRad, a = az * kRad;
        const double lat = std::asin(std::sin(la) * std::cos(d) + std::cos(la) * std::sin(d) * std::cos(a));
        const double lon = lo + std::atan2(std::sin(a) * std::sin(d) * std::cos(la),
                                           std::cos(d) - std::sin(la) * std::sin(lat));
        event(id, lat / kRad, lon / kRad);
    }
    static double server(const std::string& expression) {
        sqlConnect(kebtest::cluster().user, "");
        SqlCursor cursor;
        cursor.prepare("SELECT " + expression);
        cursor.open();
        double v = NAN;
        cursor.fetch({SqlOut::real(&v)});
        EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc << "\n" << expression;
        cursor.close();
        sqlCommitRelease();
        return v;
    }
    // Server distance (km) and azimuth from ABC to the origin of event id.
    static double km_to(int id) {
        return server("km_distance(12, 21, lat, lon) FROM origin WHERE orid = " + std::to_string(id));
    }
    static double az_to(int id) {
        return server("azimuth(12, 21, lat, lon) FROM origin WHERE orid = " + std::to_string(id));
    }
    static std::string f(double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", v);
        return buf;
    }
};

TEST_F(Trims, ServerDistanceAndAzimuthAgreeWithDelaz) {
    const float pairs[][4] = {{12, 21, 10, 20},   {0, 0, 0, 90},      {45, -120, -30, 60}, {70, 30, -5, 175},
                              {-60, 10, 50, -160}, {89, 0, -89, 45},  {10, 179, 10, -179}, {-33, 151, 51.5, 0}};
    for (const auto& p : pairs) {
        float delta = 0, km = 0, az = 0, baz = 0;
        dbDelaz(&p[0], &p[1], &p[2], &p[3], &delta, &km, &az, &baz);
        char args[200];
        std::snprintf(args, sizeof args, "(%g, %g, %g, %g)", p[0], p[1], p[2], p[3]);
        EXPECT_NEAR(server(std::string("deg_distance") + args), delta, 1e-4) << args;
        EXPECT_NEAR(server(std::string("km_distance") + args) / km, 1.0, 1e-4) << args;
        // The server's azimuth at the station towards the event.
        double diff = std::fmod(server(std::string("azimuth") + args) - baz + 540.0, 360.0) - 180.0;
        EXPECT_NEAR(diff, 0.0, 1e-4) << args;
    }
}

// Both limits belong to the range, as on the search-link path: an event at
// the station is 0 km from it.
TEST_F(Trims, DistanceLimitsKeepRowsAtTheirEnds) {
    event(100, 12, 21);  // at the station
    event_at(101, 50, 0);
    event_at(102, 300, 90);
    event_at(103, 600, 200);
    // The fixture's event (waveforms 1 and 2 at ABC) lies about 250 km away.
    run("SRCDIST 100 500 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{1, 2, 102}));
    run("SRCDIST 500 STANAME ABC");  // lower limit 0: the row at the station stays
    EXPECT_EQ(loaded(), (std::vector<int>{1, 2, 100, 101, 102}));
    // Limits a hair either side of the server's own distance of one row.
    const double d = km_to(102);
    run("SRCDIST " + f(d + 1e-3) + " 500 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{})) << d;
    run("SRCDIST " + f(d - 1e-3) + " 500 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{102})) << d;
    const std::string out = run("SHOWSQL ON SRCDELTA 1 STANAME ABC");
    EXPECT_NE(out.find("CREATE TABLE TMP_DELETE_WFID AS\n   SELECT WFID, ORID FROM\n      (SELECT WFID, ORID, "
                       "deg_distance(slat, slon, olat, olon)  theDistance FROM\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(loaded(), (std::vector<int>{100, 101}));
}

// ABC stood at 50 N, 50 E before 1990: the statement's box holds the
// places of every epoch, so the waveforms of 2000 are measured from where
// ABC stood then, whichever site row the server gives first.
TEST_F(Trims, DistanceBoxHoldsEveryPlaceOfTheStation) {
    event_at(102, 300, 90);
    exec("DELETE FROM site WHERE sta = 'ABC';"
         "INSERT INTO site (sta, ondate, offdate, lat, lon) VALUES ('ABC', 1980001, 1989365, 50, 50);"
         "INSERT INTO site (sta, ondate, lat, lon, elev) VALUES ('ABC', 1990001, 12.0, 21.0, 0.1)");
    run("SRCDIST 100 500 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{1, 2, 102}));
    run("SRCDELTA 1 5 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{1, 2, 102}));
}

TEST_F(Trims, QuadrantKeepsTheLimitsAndWrapsThroughNorth) {
    const double azimuths[] = {28, 32, 45, 58, 62, 355, 5, 180, 340, 20};
    for (int k = 0; k < 10; ++k) event_at(200 + k, 300, azimuths[k]);
    run("QUADRANT 30 60 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{201, 202, 203}));
    run("QUADRANT 350 10 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{205, 206}));
    const double a = az_to(201);
    run("QUADRANT " + f(a + 1e-4) + " 60 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{202, 203})) << a;
    run("QUADRANT " + f(a - 1e-4) + " 60 STANAME ABC");
    EXPECT_EQ(loaded(), (std::vector<int>{201, 202, 203})) << a;
}

TEST_F(Trims, SourceCircleKeepsTheRadius) {
    event(300, -30.5, -59.75);
    const float clat = -30, clon = -60;
    float olat = -30.5f, olon = -59.75f, delta = 0, km = 0, az = 0, baz = 0;
    dbDelaz(&clat, &clon, &olat, &olon, &delta, &km, &az, &baz);
    char r[64];
    std::snprintf(r, sizeof r, "%.9g", km);
    run(std::string("SRCCIRCLE -30 -60 ") + r);
    EXPECT_EQ(loaded(), (std::vector<int>{300})) << r;
    std::snprintf(r, sizeof r, "%.9g", std::nextafter(km, 0.0f));
    run(std::string("SRCCIRCLE -30 -60 ") + r);
    EXPECT_EQ(loaded(), (std::vector<int>{})) << r;
}

// The circle's edge against GeodSolve, computed now: on the sphere of
// 6371 km with geocentric latitudes, as the program measures, an origin
// 300 km from the centre is kept by a radius 0.05 km larger and dropped by
// one 0.05 km smaller.
TEST_F(Trims, SourceCircleEdgeAgreesWithGeodSolve) {
    const double f = 0.996647;  // tan(geocentric latitude) / tan(geographic latitude)
    const double centre = std::atan(f * std::tan(-30.0 * kRad)) / kRad;
    char command[200];
    std::snprintf(command, sizeof command, "echo '%.12f -60 40 300000' | GeodSolve -e 6371000 0 -p 12", centre);
    std::FILE* pipe = popen(command, "r");
    ASSERT_NE(pipe, nullptr);
    double lat = 0, lon = 0, azi = 0;
    const int n = std::fscanf(pipe, "%lf %lf %lf", &lat, &lon, &azi);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(n, 3);
    event(310, std::atan(std::tan(lat * kRad) / f) / kRad, lon);
    run("SRCCIRCLE -30 -60 300.05");
    EXPECT_EQ(loaded(), (std::vector<int>{310}));
    run("SRCCIRCLE -30 -60 299.95");
    EXPECT_EQ(loaded(), (std::vector<int>{}));
}

TEST_F(Trims, SourcePolygonKeepsTheInside) {
    event(400, 2, 2);
    event(401, 8, 8);  // inside the box, outside the triangle
    const std::string out = run("SHOWSQL ON SRCBOX 0 0 0 10 10 0");
    EXPECT_EQ(loaded(), (std::vector<int>{400}));
    const std::size_t select = out.find("\nSELECT WFID, LAT, LON FROM KEB_TMP_WFDISC;\n");
    const std::size_t del = out.find("DELETE FROM KEB_TMP_WFDISC WHERE WFID = :v1 AND LAT = :v2 AND LON = :v3\n");
    EXPECT_NE(select, std::string::npos) << out;
    EXPECT_NE(del, std::string::npos) << out;
    EXPECT_LT(select, del);
}

// Points whose ray runs through the first listed corner or along an edge
// lie outside and go; the points inside stay.
TEST_F(Trims, SourcePolygonRaysThroughCornersAndAlongEdges) {
    event(410, 1, 10);  // in the box, beside the corner (5, 10) and the edge (3..7, 10)
    event(411, 5, 5);
    event(412, 5, 9.5);
    run("SRCBOX 5 10 10 5 5 0 0 5");  // the diamond listed from its corner at longitude 10
    EXPECT_EQ(loaded(), (std::vector<int>{411, 412}));
    run("SRCBOX 0 0 3 10 7 10 10 0");  // a trapezoid whose top edge lies at longitude 10
    EXPECT_EQ(loaded(), (std::vector<int>{411, 412}));
}

// A waveform that recorded two events is selected, once, for an event that
// passes every restriction even when the other fails one, and only the
// event and origin rows of the event that passed come with it.
TEST_F(Trims, WaveformOfTwoEventsIsKeptForTheEventThatPasses) {
    event(500, 2, 2);
    event(501, 8, 8);  // inside the box of the triangle below, outside the triangle
    exec("DELETE FROM wfdisc WHERE wfid = 501; INSERT INTO wftag (tagname, tagid, wfid) VALUES ('evid', 501, 500)");
    const double az500 = az_to(500), az501 = az_to(501);
    ASSERT_GT(std::fabs(az500 - az501), 4.0);
    auto ids = [](auto* row, auto id) {
        std::vector<int> out;
        for (; row != nullptr; row = row->next) out.push_back(id(*row->element));
        return out;
    };
    struct Case {
        std::string selection;
        int origin;  // the event (and origin) id read with waveform 500
    };
    const Case cases[] = {
        {"SRCBOX 0 0 0 10 10 0", 500},                                     // the polygon keeps 500's row
        {"SRCLAT 7 9", 501},                                               // the statement takes 501's row
        {"EVENTID 501", 501},                                              // the event asked for
        {"SRCCIRCLE 2 2 200", 500},                                        // the circle keeps 500's row
        {"SRCBOX 0 0 0 20 20 0 SRCCIRCLE 8 8 200", 501},                   // the circle keeps 501's row
        {"SRCDIST 1000 2000 STANAME ABC", 501},                            // 501 is about 1470 km away
        {"QUADRANT " + f(az501 - 2) + " " + f(az501 + 2) + " STANAME ABC", 501},
        {"QUADRANT " + f(az500 - 2) + " " + f(az500 + 2) + " STANAME ABC", 500},
    };
    for (const Case& c : cases) {
        run(c.selection);
        EXPECT_EQ(loaded(), (std::vector<int>{500})) << c.selection;
        DBlist tree = tvGetDefaultTree();
        EXPECT_EQ(ids(dblFirst<dbl_LIST_ORIGIN>(tree), [](const auto& o) { return o.orid; }),
                  (std::vector<int>{c.origin}))
            << c.selection;
        EXPECT_EQ(ids(dblFirst<dbl_LIST_EVENT>(tree), [](const auto& e) { return e.evid; }),
                  (std::vector<int>{c.origin}))
            << c.selection;
    }
    // Joined to both events, the waveform still comes once.
    run("SRCLAT 0 10 SRCLON 0 10");
    EXPECT_EQ(loaded(), (std::vector<int>{500}));
    EXPECT_EQ(count<dbl_LIST_ORIGIN>(), 2);
    EXPECT_EQ(count<dbl_LIST_WFTAG>(), 2);
}

// 2000 rows all outside the polygon are all deleted, and nothing is left
// uncommitted: a rollback afterwards brings none back.
TEST_F(Trims, ManyRowsOutsideThePolygonAreAllDeleted) {
    sqlConnect(kebtest::cluster().user, "");
    sqlExecute("CREATE TABLE KEB_TMP_WFDISC AS SELECT g::integer wfid, 50.0::float8 lat, 50.0::float8 lon "
               "FROM generate_series(1, 2000) g");
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
    sqlCommit();
    char text[] = "SRCBOX 0 0 0 10 10 0";
    ASSERT_EQ(dbSelect(text), 1);
    MakeSourceXYpoly();
    EXPECT_EQ(RemoveOutsideSources(), 1);
    dbFreeTokenList();
    sqlRollback();
    SqlCursor cursor;
    cursor.prepare("SELECT count(*) FROM KEB_TMP_WFDISC");
    cursor.open();
    std::int32_t n = -1;
    cursor.fetch({SqlOut::int32(&n)});
    EXPECT_EQ(n, 0);
    cursor.close();
    sqlExecute("drop TABLE KEB_TMP_WFDISC");
    sqlCommitRelease();
}

}  // namespace
}  // namespace keb
