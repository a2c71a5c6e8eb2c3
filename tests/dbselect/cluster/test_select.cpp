// READDB over the plain tables of the private cluster: the statement each
// selection builds, the rows it loads (compared with a hand-written query
// on the same database), the row limit, the arrival lists, the joined rows
// and the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dbselect/cluster/pgtest.h"
#include "dbselect/cluster/selectionfixture.h"
#include "dbselect/dbbuild.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/sqlrt.h"
#include "dbselect/tvdbdata.h"
#include "workset/dbltree.h"
#include "workset/worksets.h"

namespace keb {
namespace {

// Rows beside the fixture's: a second event (preferred origin at 5 S,
// 175 E, 650 km, mb 6.0, type "qb") recorded on 31 December 1999 at GHI
// (latitude 70, closed since 1995), at O'X and at OX (both still open), and
// a waveform with an id beyond the exact range of a 32-bit float.
constexpr const char* kMoreRows =
    "INSERT INTO event (evid, evname, prefor) VALUES (11, 'second', 21);"
    "INSERT INTO origin (lat, lon, depth, time, orid, evid, jdate, mb, etype) "
    "VALUES (-5, 175, 650, 946598000, 21, 11, 1999365, 6.0, 'qb');"
    "INSERT INTO wfdisc (sta, chan, time, wfid, jdate, endtime, nsamp, samprate, datatype, dir, dfile) VALUES "
    "('GHI', 'BHZ', 946598400, 4, 1999365, 946598500, 100, 1, 't4', '/nonexistent', 'x.w'),"
    "('O''X', 'SHZ', 946598400, 5, 1999365, 946598500, 100, 1, 't4', '/nonexistent', 'x.w'),"
    "('OX', 'SHZ', 946598400, 6, 1999365, 946598500, 100, 1, 't4', '/nonexistent', 'x.w'),"
    "('BIG', 'BHZ', 946598400, 16777217, 1999365, 946598500, 100, 1, 't4', '/nonexistent', 'x.w');"
    "INSERT INTO wftag (tagname, tagid, wfid) VALUES ('evid', 11, 4), ('evid', 11, 5), ('evid', 11, 6);"
    "INSERT INTO site (sta, ondate, offdate, lat, lon) VALUES ('GHI', 1980001, 1995001, 70, 30);"
    "INSERT INTO site (sta, ondate, lat, lon) VALUES ('O''X', 1980001, 1, 2), ('OX', 1980001, 3, 4);"
    "INSERT INTO sitechan (sta, chan, ondate, edepth) VALUES ('O''X', 'SHZ', 1980001, 0.5), "
    "('OX', 'SHZ', 1980001, 0.01);"
    "INSERT INTO arrival (sta, time, arid, jdate, chan, iphase, auth) VALUES "
    "('ABC', 946728010, 31, 2000001, 'BHZ', 'S', 'ana'), ('ABC', 946728020, 32, 2000001, 'BHZ', 'Pn', 'bob');"
    "INSERT INTO wftag (tagname, tagid, wfid) VALUES ('arid', 31, 1), ('arid', 32, 1);"
    "UPDATE arrival SET auth = 'bob' WHERE arid = 30;";

// Adds nothing to its base class. The tests lean on the fixture's rows: waveforms 1 and 2 at ABC,
// 3 at a second station, and all three tagged to event 10.
class Select : public kebtest::PlainTablesTest {};

// The statement as the run shows it, from "CREATE TABLE" to its end.
std::string statement_of(const std::string& out) {
    // The text is cut between two markers, the head of the CREATE and the start of the next
    // statement shown, so it can be compared whole. A run that shows no CREATE gives "", which no
    // expected statement equals.
    std::size_t a = out.find("CREATE TABLE KEB_TMP_WFDISC AS\n");
    if (a == std::string::npos) return "";
    a += std::strlen("CREATE TABLE KEB_TMP_WFDISC AS\n");
    std::size_t b = out.find("\nSELECT DISTINCT STA, CHAN", a);
    // Without the second marker the rest of the output is returned, so a changed follow-on
    // statement shows up as a mismatch and is not hidden.
    return b == std::string::npos ? out.substr(a) : out.substr(a, b - a);
}

std::string where_of(const std::string& out) {
    std::string s = statement_of(out);
    // The newline in the search text matters: the inner "FROM SITE S2 WHERE" of the site condition
    // follows a blank, so it is not taken for the outer WHERE. The + 1 then skips that newline,
    // and the result begins with "WHERE".
    std::size_t w = s.find("\nWHERE ");
    return w == std::string::npos ? "" : s.substr(w + 1);
}

TEST_F(Select, WholeFixtureWithSamples) {
    // The second argument 0 asks for the samples as well as the rows; 1 asks for headers only, as
    // MissingSampleFileDropsTheRow does.
    const std::string out = run("SHOWSQL ON", 0);
    // With no restriction given, the statement ends after the FROM list and has no WHERE at all.
    EXPECT_EQ(statement_of(out),
              "SELECT DISTINCT W.STA, W.CHAN, W.TIME, W.WFID, W.CHANID, W.JDATE, W.ENDTIME,\n"
              "W.NSAMP, W.SAMPRATE, W.CALIB, W.CALPER, W.INSTYPE, W.SEGTYPE, W.DATATYPE, W.CLIP,\n"
              "W.DIR, W.DFILE, W.FOFF, W.COMMID, W.LDDATE \nFROM WFDISC W ");
    EXPECT_NE(out.find("FROM KEB_TMP_WFDISC ORDER BY WFID\n"), std::string::npos);
    EXPECT_NE(out.find("  3 \twfdisc      structs. \n"), std::string::npos) << out;
    EXPECT_NE(out.find("Disconnected from the database.\nLines returned = 3\n"), std::string::npos) << out;
    EXPECT_EQ(result_, 3);
    EXPECT_EQ(loaded(), (std::vector<int>{1, 2, 3}));
    // Joined rows are held once however many waveforms share them: three waveforms of one event
    // give one origin and one event, two stations give two sites, and three station and channel
    // pairs give three sitechans.
    EXPECT_EQ(count<dbl_LIST_ORIGIN>(), 1);
    EXPECT_EQ(count<dbl_LIST_EVENT>(), 1);
    EXPECT_EQ(count<dbl_LIST_SITE>(), 2);
    EXPECT_EQ(count<dbl_LIST_SITECHAN>(), 3);
    EXPECT_EQ(count<dbl_LIST_ARRIVAL>(), 1);
    EXPECT_EQ(count<dbl_LIST_ASSOC>(), 1);
    // The samples equal the fixture's big-endian .w files.
    for (auto* w = dblFirst<dbl_LIST_WFDISC>(tvGetDefaultTree()); w != nullptr; w = w->next) {
        std::ifstream in(std::string(w->element->dir) + "/" + w->element->dfile, std::ios::binary);
        // ASSERT and not EXPECT, because the loop below reads through both pointers and a null one
        // would crash the test program.
        ASSERT_NE(w->seis, nullptr);
        ASSERT_NE(w->seis->i, nullptr);
        for (int k = 0; k < w->element->nsamp; ++k) {
            unsigned char b[4];
            ASSERT_TRUE(in.read(reinterpret_cast<char*>(b), 4));
            // The bytes are put together most significant first, so the value does not depend on
            // the byte order of the machine. For example 3F 80 00 00 becomes 0x3F800000.
            std::uint32_t u = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
            float v = 0.0f;
            // Copies the bit pattern into the float without converting the number: 0x3F800000
            // becomes 1.0, where an assignment would give 1065353216.
            std::memcpy(&v, &u, 4);
            // Exact equality is right here, since the samples are only reordered bytes and no
            // arithmetic has rounded them.
            ASSERT_EQ(w->seis->i[k], v) << w->element->dfile << " sample " << k;
        }
    }
}

// Each selection's WHERE text and its rows against a hand-written query.
TEST_F(Select, SelectionsMatchHandWrittenQueries) {
    exec(kMoreRows);
    // Ends in WHERE so that each case can append its own condition. The join goes through prefor,
    // so an event is judged by its preferred origin, and waveform 16777217, which has no evid tag,
    // can never match.
    const std::string by_origin =
        "SELECT DISTINCT w.wfid FROM wfdisc w JOIN wftag t ON t.wfid = w.wfid AND t.tagname = 'evid' "
        "JOIN event e ON e.evid = t.tagid JOIN origin o ON o.orid = e.prefor WHERE ";
    // The comparison with the built text is exact, so the double blank after AND and the blank
    // before the last newline are part of what is expected.
    const std::string origin_join =
        "WHERE W.WFID = WT.WFID\nAND  WT.TAGNAME = 'evid'\nAND E.EVID = WT.TAGID\nAND E.PREFOR = O.ORID \n";
    // The site row a waveform's header takes, of those valid on its day.
    const std::string site_join =
        "WHERE W.STA = S.STA \nAND W.JDATE >= S.ONDATE\nAND (W.JDATE <= S.OFFDATE OR S.OFFDATE < 0) \n"
        "AND NOT EXISTS (SELECT 1 FROM SITE S2 WHERE S2.STA = W.STA\nAND W.JDATE >= S2.ONDATE\n"
        "AND (W.JDATE <= S2.OFFDATE OR S2.OFFDATE < 0)\nAND (S2.ONDATE > S.ONDATE OR (S2.ONDATE = S.ONDATE\n"
        "AND (S2.OFFDATE, S2.LAT, S2.LON) < (S.OFFDATE, S.LAT, S.LON)))) \n";
    // selection is what follows READDB's SHOWSQL ON, where is the exact text expected from
    // where_of, and handWritten is an independent query for the same waveform ids, without its
    // ORDER BY, which the loop adds.
    struct Case {
        const char* selection;
        std::string where;
        std::string handWritten;
    };
    // Limits are put in order and longitudes brought into -180 to 180 before they are printed:
    // SRCDEP 700 100 becomes 100 to 700, and SRCLON 190 170 becomes -170 to 170, since 190 - 360 =
    // -170. Dates become epoch seconds: 31 December 1999 is 946598400, and the hour 1 adds 3600 to
    // give 946602000. In the STALAT cases GHI's latitude 70 is within 0 to 80, but its site row
    // ended on 1995001, before the waveform's day 1999365, so waveform 4 stays out. Id 77 has no
    // row and is passed over without an error.
    const Case cases[] = {
        {"SRCLAT -10 10", origin_join + "AND O.LAT BETWEEN  -10.0000\nAND   10.0000 ",
         by_origin + "o.lat BETWEEN -10 AND 10"},
        {"SRCLON 190 170", origin_join + "AND O.LON BETWEEN -170.0000\nAND  170.0000 ",
         by_origin + "o.lon BETWEEN -170 AND 170"},
        {"SRCDEP 700 100", origin_join + "AND O.DEPTH BETWEEN  100.0000\nAND  700.0000 ",
         by_origin + "o.depth BETWEEN 100 AND 700"},
        {"MBMAG 5.5 7", origin_join + "AND O.MB BETWEEN    5.5000\nAND    7.0000 ",
         by_origin + "o.mb BETWEEN 5.5 AND 7"},
        {"STARTTIME 1999 12 31", "WHERE  W.TIME >= 946598400.000000 ",
         "SELECT wfid FROM wfdisc WHERE time >= 946598400"},
        {"ENDTIME 1999 12 31 1", "WHERE  W.ENDTIME <= 946602000.000000 ",
         "SELECT wfid FROM wfdisc WHERE endtime <= 946602000"},
        {"STANAME ABC O'X", "WHERE W.STA IN ('ABC','O''X')",
         "SELECT wfid FROM wfdisc WHERE sta IN ('ABC', 'O''X')"},
        {"COMPONENT BHN SHZ", "WHERE W.CHAN IN ('BHN','SHZ')",
         "SELECT wfid FROM wfdisc WHERE chan IN ('BHN', 'SHZ')"},
        {"STALAT 0 80 INSTDEPTH 0.1 1",
         site_join + "AND S.LAT BETWEEN    0.0000\nAND   80.0000 \nAND SC.STA = W.STA\nAND SC.CHAN = W.CHAN\n"
         "AND W.JDATE >= SC.ONDATE\nAND (W.JDATE <= SC.OFFDATE OR SC.OFFDATE < 0) \n"
         "AND SC.EDEPTH BETWEEN    0.1000\nAND    1.0000 ",
         "SELECT w.wfid FROM wfdisc w JOIN site s ON s.sta = w.sta AND w.jdate >= s.ondate "
         "AND (w.jdate <= s.offdate OR s.offdate = -1) JOIN sitechan c ON c.sta = w.sta AND c.chan = w.chan "
         "WHERE s.lat BETWEEN 0 AND 80 AND c.edepth BETWEEN 0.1 AND 1"},
        {"STALAT 0 80",
         site_join + "AND S.LAT BETWEEN    0.0000\nAND   80.0000 ",
         "SELECT w.wfid FROM wfdisc w JOIN site s ON s.sta = w.sta AND w.jdate >= s.ondate "
         "AND (w.jdate <= s.offdate OR s.offdate = -1) WHERE s.lat BETWEEN 0 AND 80"},
        {"SRCLAT -10 10 EVENTID 11",
         origin_join + "AND O.LAT BETWEEN  -10.0000\nAND   10.0000 \nAND  WT.TAGNAME = 'evid'\n"
                       "AND W.WFID = WT.WFID\nAND WT.TAGID IN (SELECT EVID FROM KEB_TMP_EVIDLIST) ",
         by_origin + "o.lat BETWEEN -10 AND 10 AND e.evid = 11"},
        {"WFID 3 5 77", "WHERE W.WFID IN (3, 5, 77)",
         "SELECT wfid FROM wfdisc WHERE wfid IN (3, 5, 77)"},
        // Ids beyond the exact range of a 32-bit float stay exact.
        {"WFID 16777217", "WHERE W.WFID IN (16777217)",
         "SELECT wfid FROM wfdisc WHERE wfid = 16777217"},
        {"SRCTYPE qb", origin_join + "AND UPPER( O.ETYPE ) IN ('QB')", by_origin + "o.etype = 'qb'"},
        // As the codes come with CaseSensitivity OFF.
        {"SRCTYPE QB", origin_join + "AND UPPER( O.ETYPE ) IN ('QB')", by_origin + "o.etype = 'qb'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        const std::string out = run(std::string("SHOWSQL ON ") + c.selection);
        EXPECT_EQ(where_of(out), c.where) << out;
        // Sorted by the first column, the wfid, because loaded() is compared as a list and a
        // different order would fail.
        std::vector<int> expected = query(c.handWritten + " ORDER BY 1");
        EXPECT_EQ(loaded(), expected);
        // On success the run's result is the number of waveform rows loaded; a refused selection
        // gives -1.
        EXPECT_EQ(result_, static_cast<int>(expected.size()));
    }
    // The origin join brings in its columns and tables; the event-id
    // restriction puts the wftag table in the FROM list only once.
    const std::string out = run("SHOWSQL ON SRCLAT -10 10 EVENTID 11");
    // "WHERE" directly after "EVENT E" is what shows that no second WFTAG WT follows. PostgreSQL
    // refuses a FROM list that uses one alias twice.
    EXPECT_NE(statement_of(out).find("W.LDDATE , O.LAT, O.LON, O.DEPTH, O.ORID, E.EVID OEVID \n"
                                     "FROM WFDISC W , WFTAG WT , ORIGIN O , EVENT E\nWHERE"),
              std::string::npos)
        << out;
}

TEST_F(Select, RowLimit) {
    // The ids start at 100, leaving a gap after the fixture's 1 to 3, so the last id kept tells
    // exactly where the limit fell. LIM gets no site row, which keeps the site count below at 2.
    std::string sql = "INSERT INTO wfdisc (sta, chan, time, wfid, jdate, endtime, dir, dfile) "
                      "SELECT 'LIM', 'BHZ', 946728000, g, 2000001, 946728100, '/nonexistent', 'x.w' "
                      "FROM generate_series(100, 346) g;";
    exec(sql);  // 247 rows beside the fixture's 3
    // Waveform 300, beyond the limit, records an event of its own with a pick.
    exec("INSERT INTO event (evid, evname, prefor) VALUES (12, 'beyond', 22);"
         "INSERT INTO origin (lat, lon, depth, time, orid, evid, jdate) VALUES (1, 1, 1, 946727000, 22, 12, 2000001);"
         "INSERT INTO arrival (sta, time, arid, jdate, chan, iphase) VALUES ('LIM', 946728010, 40, 2000001, 'BHZ', 'P');"
         "INSERT INTO assoc (arid, orid, sta, phase) VALUES (40, 22, 'LIM', 'P');"
         "INSERT INTO wftag (tagname, tagid, wfid) VALUES ('evid', 12, 300), ('arid', 40, 300)");
    std::string out = run("MAXROWS 100");
    EXPECT_EQ(result_, 100);
    std::vector<int> ids = loaded();
    ASSERT_EQ(ids.size(), 100u);
    EXPECT_EQ(ids.front(), 1);
    // The limit keeps the lowest ids: 1, 2 and 3, then 97 more from 100 on, which end at 100 + 96
    // = 196.
    EXPECT_EQ(ids.back(), 196);
    // Strictly rising ids also rule out a waveform loaded twice.
    for (std::size_t k = 1; k < ids.size(); ++k) EXPECT_LT(ids[k - 1], ids[k]);
    // The two numbers are the rows kept and the rows found: 3 + 247 = 250.
    EXPECT_NE(out.find(" WARNING 3007: Selection larger than MAXROWS; rows kept and rows found: 100 250\n"),
              std::string::npos)
        << out;
    // Only the kept waveforms' joined rows are read.
    EXPECT_EQ(count<dbl_LIST_SITE>(), 2);
    // A count of 2 here would mean that event 12 had been read through waveform 300, which lies
    // past the last kept id, 196. The same holds for origin 22, arrival 40 and its assoc below.
    EXPECT_EQ(count<dbl_LIST_EVENT>(), 1);
    EXPECT_EQ(count<dbl_LIST_ORIGIN>(), 1);
    EXPECT_EQ(count<dbl_LIST_ARRIVAL>(), 1);
    EXPECT_EQ(count<dbl_LIST_ASSOC>(), 1);

    // Leaves exactly 100 rows, the limit itself: the selection is then complete and must not warn.
    exec("DELETE FROM wfdisc WHERE wfid > 196");
    out = run("MAXROWS 100");
    EXPECT_EQ(result_, 100);
    EXPECT_EQ(out.find("WARNING"), std::string::npos);
    // MAXROWS 0 is refused, as a negative number is.
    for (const char* selection : {"MAXROWS 0", "MAXROWS -5"}) {
        EXPECT_NE(run(selection).find("ERROR 3002: Value out of range for READDB option: "), std::string::npos) << selection;
        EXPECT_EQ(result_, -1);
    }
}

TEST_F(Select, PhaseAndAuthorLists) {
    // Gives waveform 1 three picks to choose from: 30 (P, bob), 31 (S, ana) and 32 (Pn, bob).
    exec(kMoreRows);
    std::string out = run("SHOWSQL ON PHASELIST P S WFID 1");
    EXPECT_NE(out.find("WT.WFID = WF.WFID\nAND A.IPHASE IN\n('P','S')\n"), std::string::npos) << out;
    std::vector<std::string> phases;
    for (auto* a = dblFirst<dbl_LIST_ARRIVAL>(tvGetDefaultTree()); a != nullptr; a = a->next)
        phases.push_back(a->element->iphase);
    // Sorted so that the check does not depend on the order in which the arrivals were linked into
    // the tree.
    std::sort(phases.begin(), phases.end());
    // Pn is absent because a phase must match as a whole; P does not act as a prefix.
    EXPECT_EQ(phases, (std::vector<std::string>{"P", "S"}));

    out = run("SHOWSQL ON PHASELIST P S Pn AUTHLIST bob WFID 1");
    // Authors are compared in upper case on both sides, so bob is sent as 'BOB'. Phases keep their
    // case, as 'Pn' shows, since case tells phases apart.
    EXPECT_NE(out.find("AND A.IPHASE IN\n('P','S','Pn') AND UPPER( A.AUTH ) IN('BOB')"), std::string::npos) << out;
    phases.clear();
    for (auto* a = dblFirst<dbl_LIST_ARRIVAL>(tvGetDefaultTree()); a != nullptr; a = a->next)
        phases.push_back(a->element->iphase);
    std::sort(phases.begin(), phases.end());
    // S passes the phase list but was picked by ana, so the author list removes it: the two lists
    // must both hold.
    EXPECT_EQ(phases, (std::vector<std::string>{"P", "Pn"}));
}

TEST_F(Select, QuotesInValuesStayInsideLiterals) {
    exec(kMoreRows);
    run("STANAME O'X");
    // Station OX holds waveform 6, so a quote dropped on the way would load 6 in place of 5.
    EXPECT_EQ(loaded(), (std::vector<int>{5}));
    // The lone "=" is taken for a value file's name: refused, nothing run.
    const std::string q = run("STANAME \"X') OR ('a' = 'a\"");
    EXPECT_EQ(result_, -1) << q;
    EXPECT_EQ(q.find("CREATE TABLE"), std::string::npos);
    // DBNAME becomes the prefix of a table name, which stands outside any literal, so quoting
    // cannot contain it. The name is refused as a whole before a statement is built.
    const std::string out = run("DBNAME x;drop");
    EXPECT_NE(out.find("ERROR 3001: Database selection refused: refused table name (x;drop.WFDISC)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("CREATE TABLE"), std::string::npos);
    EXPECT_EQ(result_, -1);
}

TEST_F(Select, OpenStationGivesItsSiteRow) {
    // ABC lies at latitude 12, within the limits. Its site row is still open, marked by an offdate
    // of -1; the condition needs its "OFFDATE < 0" branch, because no waveform day is less than or
    // equal to -1.
    run("STALAT 11 13");
    EXPECT_EQ(loaded(), (std::vector<int>{1, 2}));
    auto* s = dblFirst<dbl_LIST_SITE>(tvGetDefaultTree());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->element->sta, "ABC");
    EXPECT_EQ(s->element->offdate, -1);
    EXPECT_EQ(s->element->lat, 12.0);
}

TEST_F(Select, OptionErrorsAreListed) {
    struct Case {
        const char* selection;
        const char* message;
    };
    // Error 3003 is kept for a wrong number of stations; the other refusals share 3001 and differ
    // in their text. NOSUCH passes the count of stations and fails later, when its coordinates are
    // looked up in the database.
    const Case cases[] = {
        {"SRCDIST 500 STANAME ABC DEF", "ERROR 3003: SRCDIST, SRCDELTA and QUADRANT need exactly one station given with STANAME; option: SRCDIST\n"},
        {"QUADRANT 10 STANAME ABC", "ERROR 3001: Database selection refused: Quadrant option requires 2 values.\n"},
        {"SRCTYPE", "ERROR 3001: Database selection refused: SRCTYPE option requires at least one source type.\n"},
        {"SRCLAT 10",
         "ERROR 3001: Database selection refused: SRCLAT option selected. Both minLAT and maxLAT must be specified.\n"},
        {"SRCDIST 500 STANAME NOSUCH",
         "ERROR 3001: Database selection refused: Could not get station coords from database.\n"},
        // Not read as event 0 (nor 1O as event 1).
        {"EVENTID 10 1O", "ERROR 3001: Database selection refused: EVENTID value (1O) is not an integer.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        const std::string out = run(c.selection);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("CREATE TABLE"), std::string::npos);
        // -1 tells a refusal from a valid selection that finds nothing, which gives 0, as at the
        // station POL in DistanceBoxes.
        EXPECT_EQ(result_, -1);
    }
}

// Event ids from a file written with CR LF line ends or trailing blanks
// are the ids on its lines.
TEST_F(Select, EventIdsFromAFileWithLineEnds) {
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before run opens it. Both lines name event 10, so the check below also shows that a
    // repeated id does not load a waveform twice.
    std::ofstream(dir_ + "/evids") << "10\r\n 10 \n";
    run("EVENTID file=" + dir_ + "/evids");
    EXPECT_EQ(loaded(), (std::vector<int>{1, 2, 3}));
}

TEST_F(Select, MissingSampleFileDropsTheRow) {
    exec("UPDATE wfdisc SET dfile = 'gone.w' WHERE wfid = 2");
    std::string out = run("WFID 1 2 3", 0);
    EXPECT_NE(out.find("Freeing wfdisc structure for unavailable data.\n"), std::string::npos) << out;
    // The result, the tree and the "Lines returned" text must agree on the count after the drop,
    // 2, and not on the 3 rows the query found.
    EXPECT_EQ(result_, 2);
    EXPECT_EQ(loaded(), (std::vector<int>{1, 3}));
    EXPECT_NE(out.find("Lines returned = 2\n"), std::string::npos);
    // Headers only opens no sample file: the row stays.
    out = run("WFID 1 2 3", 1);
    EXPECT_EQ(out.find("Freeing"), std::string::npos);
    EXPECT_EQ(loaded(), (std::vector<int>{1, 2, 3}));
}

TEST_F(Select, DistanceBoxes) {
    // POL needs only a site row: SRCDELTA takes the centre of its box from the station's
    // coordinates, here 70 N, 30 E, and no waveform has to exist there.
    exec("INSERT INTO site (sta, ondate, lat, lon) VALUES ('POL', 1980001, 70, 30)");
    std::string out = run("SHOWSQL ON SRCDELTA 10 STANAME POL");
    std::string w = where_of(out);
    float minLon = 0, maxLon = 0;
    std::size_t p = w.find("O.LON >= ");
    ASSERT_NE(p, std::string::npos) << out;
    // Both limits must be read, hence the 2: a failed conversion would leave a limit at its
    // starting 0 and make the comparisons below meaningless. %f skips the padding blanks before
    // each number.
    ASSERT_EQ(std::sscanf(w.c_str() + p, "O.LON >= %f \n AND O.LON <= %f", &minLon, &maxLon), 2) << w;
    // The distance is measured on geocentric latitudes: 10 degrees from
    // 70 N reach asin(sin 10 / cos 69.89) = 30.34 degrees of longitude.
    const double half = std::asin(std::sin(10 * M_PI / 180) / std::cos(std::atan(0.996647 * std::tan(70 * M_PI / 180)))) *
                        180 / M_PI;
    // The first two checks make sure that the box cuts nothing off the circle, the next two that
    // it is at most 0.01 degree too wide on either side.
    EXPECT_LE(minLon, 30.0 - half);
    EXPECT_GE(maxLon, 30.0 + half);
    EXPECT_GE(minLon, 30.0 - half - 0.01);
    EXPECT_LE(maxLon, 30.0 + half + 0.01);
    EXPECT_EQ(result_, 0);  // no waveform at POL

    // A circle across 180 keeps the longitudes on both sides of it only.
    out = run("SHOWSQL ON SRCCIRCLE 0 179.5 500");
    // 500 km is about 4.5 degrees at the equator, so the box runs from 179.5 - 4.5 = 175 to 184,
    // which is written 184 - 360 = -176. The two limits are joined by OR, since no longitude is
    // both above 175 and below -176. Only two decimals are compared, which leaves the further
    // digits free.
    EXPECT_NE(where_of(out).find("AND (O.LON >=  175.00"), std::string::npos) << out;
    EXPECT_NE(where_of(out).find(" OR O.LON <= -176.00"), std::string::npos) << out;
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {

// A NULL fetched from a joined table or a waveform row ends the selection
// with its report and a numbered refusal: what was read is not all of it.
TEST_F(Select, NullColumnsFollowTheReadersErrorPath) {
    // The column forbids NULL, so the constraint has to go before the UPDATE can store one.
    exec("ALTER TABLE origin ALTER COLUMN mb DROP NOT NULL; UPDATE origin SET mb = NULL");
    std::string out = run("WFID 1");
    // The report names the routine that met the NULL and the statement it was reading. The
    // waveform row itself was fine; a NULL in a joined origin is enough to end the selection.
    EXPECT_NE(out.find("fetched column value is NULL\nRoutine is: ReadTmpOrigin\n SQL is:\n SELECT lat"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ERROR 3006: Database selection failed; memory and workset left as they were: fetched column value is NULL\n"), std::string::npos) << out;
    EXPECT_EQ(result_, -1);

    // The origins still hold their NULL mb, yet the report now names ReadTmpWfdisc: waveform rows
    // are read before the joined tables, so their NULL is met first.
    exec("ALTER TABLE wfdisc ALTER COLUMN calib DROP NOT NULL; UPDATE wfdisc SET calib = NULL WHERE wfid = 2");
    out = run("WFID 1 2");
    EXPECT_NE(out.find("Routine is: ReadTmpWfdisc\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR 3006: Database selection failed; memory and workset left as they were: fetched column value is NULL\n"), std::string::npos) << out;
    // Waveform 1 has no NULL, but it is not returned alone. A missing sample file costs just its
    // own row, while a NULL column refuses the whole selection.
    EXPECT_EQ(result_, -1);
}

}  // namespace
}  // namespace keb
