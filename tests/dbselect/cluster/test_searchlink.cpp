// READDB through the search-link view of the private cluster: the statement
// it builds, the rows it loads against hand-written queries, the azimuth
// range across north, and the joined rows with and without wftag.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dbselect/cluster/pgtest.h"
#include "dbselect/cluster/selectionfixture.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/sqlrt.h"
#include "dbselect/tvdbdata.h"
#include "workset/dbltree.h"
#include "workset/worksets.h"

namespace keb {
namespace {

class SearchLink : public kebtest::SelectionTest {};

// The statement as the run shows it, after "CREATE TABLE ... AS".
std::string statement_of(const std::string& out) {
    const std::string head = "CREATE TABLE KEB_TMP_SEARCHLINK AS\n";
    std::size_t a = out.find(head);
    if (a == std::string::npos) return "";
    a += head.size();
    std::size_t b = out.find("\nSELECT DISTINCT W.STA", a);
    return b == std::string::npos ? out.substr(a) : out.substr(a, b - a);
}

TEST_F(SearchLink, StatementTexts) {
    std::string out = run("SHOWSQL ON SRCDIST 0 1111 STANAME ABC");
    EXPECT_EQ(out.find("Note: There is no named searchlink table"), std::string::npos) << out;
    std::string s = statement_of(out);
    EXPECT_EQ(s,
              "SELECT DISTINCT SL.EVID, SL.ORID, SL.OLAT, SL.OLON, SL.DEPTH, SL.MB, SL.MS, SL.ML, SL.TIME, "
              "SL.ETYPE, SL.STA, SL.CHAN, SL.SLAT, SL.SLON, SL.DEGDIST, SL.SEAZ, SL.ESAZ, SL.WFID \n"
              "FROM SEARCH_LINK3 SL \n"
              "WHERE km_distance(SL.SLAT, SL.SLON, SL.OLAT, SL.OLON) BETWEEN 0 AND 1111  AND SL.STA IN ('ABC')");
    EXPECT_EQ(result_, 2);

    s = statement_of(run("SHOWSQL ON EVENTID 17 3"));
    EXPECT_NE(s.find("WHERE SL.EVID IN (17, 3 ) "), std::string::npos) << s;

    s = statement_of(run("SHOWSQL ON INSTDEPTH 0 0.1"));
    EXPECT_NE(s.find("FROM SEARCH_LINK3 SL , SITECHAN SC \nWHERE SC.STA = SL.STA AND SC.CHAN = SL.CHAN\nAND "),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("SC.EDEPTH BETWEEN    0.0000 AND    0.1000 "), std::string::npos) << s;
    EXPECT_EQ(result_, 3);

    // One value is the maximum; without one station the selection is
    // refused, as over the plain tables.
    s = statement_of(run("SHOWSQL ON SRCDIST 100 STANAME DEF"));
    EXPECT_NE(s.find("WHERE km_distance(SL.SLAT, SL.SLON, SL.OLAT, SL.OLON) BETWEEN 0 AND 100 "), std::string::npos)
        << s;
    for (const char* selection : {"SRCDIST 100", "SRCDELTA 5", "QUADRANT 10 20", "SRCDIST 100 STANAME ABC DEF"}) {
        out = run(selection);
        EXPECT_NE(out.find("ERROR 3003: "), std::string::npos) << selection << out;
        EXPECT_EQ(result_, -1);
    }
}

TEST_F(SearchLink, SelectionsMatchHandWrittenQueries) {
    exec("INSERT INTO site (sta, ondate, lat, lon) VALUES ('GHI', 1990001, -40, 100)");
    exec("INSERT INTO wfdisc (sta, chan, time, wfid, jdate, endtime, nsamp, samprate, datatype, dir, dfile) VALUES "
         "('GHI', 'BHZ', 946728000, 7, 2000001, 946728100, 100, 1, 't4', '/nonexistent', 'x.w')");
    exec("INSERT INTO wftag (tagname, tagid, wfid) VALUES ('evid', 10, 7)");
    exec("UPDATE origin SET etype = 'eq' WHERE orid = 20");
    struct Case {
        const char* selection;
        const char* sql;
    };
    const Case cases[] = {
        {"STANAME ABC", "SELECT wfid FROM wfdisc WHERE sta = 'ABC' ORDER BY wfid"},
        {"SRCDELTA 0 5 STANAME ABC", "SELECT w.wfid FROM wfdisc w, site s WHERE s.sta = w.sta AND s.sta = 'ABC' AND "
                                     "deg_distance(s.lat, s.lon, 10, 20) BETWEEN 0 AND 5 ORDER BY w.wfid"},
        {"STABOX -50 90 -30 90 -30 110 -50 110", "SELECT 7"},
        {"SRCTYPE eq COMPONENT BHZ", "SELECT wfid FROM wfdisc WHERE chan = 'BHZ' ORDER BY wfid"},
        {"SRCCIRCLE 10.5 20 1", "SELECT 1 WHERE false"},
        {"SRCCIRCLE 10.005 20 1", "SELECT wfid FROM wfdisc ORDER BY wfid"},
        {"SRCCIRCLE 10.007 20.007 1", "SELECT 1 WHERE false"},  // inside the box, beyond the radius
    };
    for (const Case& c : cases) {
        run(c.selection);
        EXPECT_EQ(loaded(), query(c.sql)) << c.selection;
    }
}

TEST_F(SearchLink, QuadrantAcrossNorth) {
    // Stations north-east and north-west of the fixture's origin (10 N, 20 E)
    // and one south of it; the azimuth is measured at the station.
    exec("INSERT INTO site (sta, ondate, lat, lon) VALUES ('SSS', 1990001, 5, 20.4), ('NNN', 1990001, 5, 19.6), "
         "('FAR', 1990001, 15, 20)");
    exec("INSERT INTO wfdisc (sta, chan, time, wfid, jdate, endtime, nsamp, samprate, datatype, dir, dfile) VALUES "
         "('SSS', 'BHZ', 946728000, 7, 2000001, 946728100, 100, 1, 't4', '/nonexistent', 'x.w'),"
         "('NNN', 'BHZ', 946728000, 8, 2000001, 946728100, 100, 1, 't4', '/nonexistent', 'x.w'),"
         "('FAR', 'BHZ', 946728000, 9, 2000001, 946728100, 100, 1, 't4', '/nonexistent', 'x.w')");
    exec("INSERT INTO wftag (tagname, tagid, wfid) VALUES ('evid', 10, 7), ('evid', 10, 8), ('evid', 10, 9)");
    const std::vector<int> expected = query("SELECT wfid FROM search_link3 WHERE seaz >= 350 OR seaz <= 10 ORDER BY wfid");
    EXPECT_EQ(expected, (std::vector<int>{7, 8}));
    // One station at a time, as QUADRANT asks.
    for (const char* station : {"SSS", "NNN", "FAR"}) {
        run(std::string("QUADRANT 350 10 STANAME ") + station);
        EXPECT_EQ(loaded(), query(std::string("SELECT wfid FROM search_link3 WHERE (seaz >= 350 OR seaz <= 10) AND "
                                              "sta = '") + station + "' ORDER BY wfid"))
            << station;
    }
}

// STARTTIME and ENDTIME select by the waveforms' begin and end times, as
// over the plain tables, not by the origin time the search-link view holds:
// the fixture's waveforms run from 12:00:00 to 12:00:04.95, their event's
// origin is at 11:58.
TEST_F(SearchLink, TimesAreTheWaveformsTimes) {
    struct Case {
        const char* selection;
        std::vector<int> wfids;
    };
    const Case cases[] = {
        {"STARTTIME 2000/001/11:59", {1, 2, 3}},
        {"STARTTIME 2000/001/12:00:01", {}},
        {"ENDTIME 2000/001/12:00:05", {1, 2, 3}},
        {"ENDTIME 2000/001/12:00:04", {}},
        {"STARTTIME 2000/001/11:59 ENDTIME 2000/001/12:00:05 STANAME ABC", {1, 2}},
    };
    for (const Case& c : cases) {
        const std::string out = run(std::string("SHOWSQL ON ") + c.selection);
        EXPECT_EQ(loaded(), c.wfids) << c.selection << "\n" << out;
        EXPECT_NE(statement_of(out).find("FROM SEARCH_LINK3 SL , WFDISC W \nWHERE W.WFID = SL.WFID AND "),
                  std::string::npos)
            << out;
    }
}

// AUTHLIST picks the arrivals of the authors named, in whatever case the
// names were typed or stored, as over the plain tables.
TEST_F(SearchLink, AuthorListMatchesTheAuthors) {
    exec("UPDATE arrival SET auth = 'ana' WHERE arid = 30");
    for (const char* authors : {"ana", "ANA", "bob ana"}) {
        run(std::string("STANAME ABC AUTHLIST ") + authors);
        EXPECT_EQ(count<dbl_LIST_ARRIVAL>(), 1) << authors;
    }
    run("STANAME ABC AUTHLIST bob");
    EXPECT_EQ(count<dbl_LIST_ARRIVAL>(), 0);
}

TEST_F(SearchLink, JoinedRowsWithAndWithoutWftag) {
    exec("INSERT INTO wftag (tagname, tagid, wfid) VALUES ('arid', 30, 2)");
    std::string out = run("STANAME ABC");
    EXPECT_EQ(result_, 2);
    // Arrival 30 is tagged to both waveforms: read once, with its assoc.
    EXPECT_EQ(count<dbl_LIST_ARRIVAL>(), 1) << out;
    EXPECT_EQ(count<dbl_LIST_ASSOC>(), 1) << out;
    EXPECT_EQ(count<dbl_LIST_ORIGIN>(), 1);
    EXPECT_EQ(count<dbl_LIST_EVENT>(), 1);
    EXPECT_EQ(count<dbl_LIST_SITE>(), 1);
    EXPECT_EQ(count<dbl_LIST_SITECHAN>(), 2);

    exec("CREATE TABLE link_copy AS SELECT * FROM search_link3");
    exec("DROP TABLE wftag CASCADE");
    exec("ALTER TABLE link_copy RENAME TO search_link3");
    out = run("STANAME ABC");
    EXPECT_EQ(result_, 2);
    EXPECT_NE(out.find(" WARNING 3011: Database table missing; its rows are not read: WFTAG\n"), std::string::npos) << out;
    EXPECT_EQ(count<dbl_LIST_ARRIVAL>(), 0);
    EXPECT_EQ(count<dbl_LIST_ASSOC>(), 0);
    EXPECT_EQ(count<dbl_LIST_WFTAG>(), 0);
}

}  // namespace
}  // namespace keb
