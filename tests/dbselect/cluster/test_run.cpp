// The READDB run against the private cluster: the connection, the choice
// of the search-link or the plain tables, the disconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dbselect/cluster/pgtest.h"
#include "dbselect/cluster/selectionfixture.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/sqlrt.h"
#include "dbselect/tvdbdata.h"
#include "runtime/messages.h"
#include "workset/worksets.h"
#include "workset/dbltree.h"

namespace keb {
namespace {

// Runs through the plain entry point, which also reports on stderr.
class Run : public kebtest::SelectionTest {
protected:
    // Hides the fixture's run(). Unlike that one it neither deletes the worksets first nor prints
    // and clears a refusal's message, so tests can examine both afterwards. The outcome goes to
    // result_ and the standard error text to err_.
    std::string run(const char* selection) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        result_ = tvLoadOracleData(1, selection, kCreateMode, kOverWrite, 0);
        err_ = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }
    std::string err_;
};

// The drop is committed and lasts as long as the process's database, so SearchLinkViewIsUsed has
// to start from another copy, where the view still exists.
TEST_F(Run, PlainTablesWithoutSearchLink) {
    sqlConnect(kebtest::cluster().user, "");
    sqlExecute("DROP VIEW css.search_link3");
    // Closing the connection here makes the run open its own, which it must report closing.
    sqlCommitRelease();
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
    EXPECT_EQ(run("SRCLAT 80 90"),
              "Note: There is no named searchlink table, the search may be slowed considerably\n"
              "Disconnected from the database.\nLines returned = 0\n");
    EXPECT_EQ(err_, "");
    EXPECT_EQ(result_, 0);
    EXPECT_FALSE(sqlConnected());
}

// A selection that finds nothing, or fails, leaves the worksets as they
// were: the rows the files in memory are mirrored in stay for ROLLBACK.
TEST_F(Run, NothingFoundLeavesTheWorksets) {
    // Walks the linked waveform rows of the default tree, so it sees what is in memory, not what
    // the database holds.
    auto wfids = [] {
        std::vector<int> ids;
        for (auto* w = dblFirst<dbl_LIST_WFDISC>(tvGetDefaultTree()); w != nullptr; w = w->next)
            ids.push_back(w->element->wfid);
        return ids;
    };
    run("WFID 1 3");
    // WFID 1 3 names two separate ids rather than a range: wfid 2 exists, as the last run shows,
    // but is not loaded.
    ASSERT_EQ(result_, 2);
    const std::string name = tvGetDefaultWorksetName();
    struct Case {
        const char* selection;
        int result;  // -1: refused
    };
    // Two selections that match nothing, through different options, and one refused because 1.5 is
    // not accepted as a wfid.
    for (const Case& c : {Case{"SRCLAT 80 90", 0}, Case{"WFID 99", 0}, Case{"SRCLAT 0 10 WFID 1.5", -1}}) {
        const char* selection = c.selection;
        run(selection);
        EXPECT_EQ(result_, c.result) << selection;
        EXPECT_EQ(wfids(), (std::vector<int>{1, 3})) << selection;
        // An unchanged name shows that no new, empty workset became the default.
        EXPECT_EQ(tvGetDefaultWorksetName(), name) << selection;
    }
    run("WFID 2");
    // A run that does find rows replaces the old ones: the result is 2 alone, not 1, 3 and 2.
    EXPECT_EQ(wfids(), (std::vector<int>{2}));
}

TEST_F(Run, SearchLinkViewIsUsed) {
    const std::string out = run("SRCLAT 0 10");
    EXPECT_EQ(out.find("Note: There is no named searchlink table"), std::string::npos) << out;
    // The run connected by itself, so it also disconnects before giving the count.
    EXPECT_NE(out.find("Disconnected from the database.\nLines returned = 3\n"), std::string::npos) << out;
    EXPECT_EQ(err_, "");
    EXPECT_EQ(result_, 3);
}

TEST_F(Run, ErrorListingKeepsTheConnectionForTheNextRun) {
    // Connecting beforehand lets the test see whether the refused run leaves the connection open;
    // the expected output has no "Disconnected" line.
    sqlConnect(kebtest::cluster().user, "");
    EXPECT_EQ(run("SRCLAT 0 10 WFID 1.5"),
              "Error getting values for option: WFID.\n   The token (1.5) is not a valid number. \n"
              "   You may have misspelled an option name.\n\nLines returned = 0\n");
    // The refusal is the current message, numbered, for the command to print.
    EXPECT_EQ(result_, -1);
    EXPECT_EQ(cmmsg.msgnum, 3001);
    // This run() leaves the message standing, so it is cleared here before the help runs.
    clrmsg();
    EXPECT_TRUE(sqlConnected());
    const std::string help = run("HELP");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(help.rfind("Usage: dbselect option value [option value option value ...]\n", 0), 0u) << help;
    EXPECT_NE(help.find("\nSOURCE-STATION RESTRICTIONS: (must have 1 station)\n   SRCDIST         minDist maxDist "
                        "(in km), minDist defaults to 0\n"),
              std::string::npos);
    // The WFID line is 35 characters long with its newline, so a distance of 35 from the end means
    // that it closes the listing.
    EXPECT_EQ(help.size() - help.rfind("   WFID            wfid1 wfid2 ...\n"), 35u);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 47);  // 41 lines and 6 blank ones
    EXPECT_NE(help.find("   SHOWDEFAULTS    Show the current defaults of the database\n"), std::string::npos) << help;
    EXPECT_EQ(run("HELP WFID"), "No help available for (WFID). Did you mistype the option name?\n");
    // The name is echoed in capitals and the extra word is ignored.
    EXPECT_EQ(run("HELP srcfoo x"), "No help available for (SRCFOO). Did you mistype the option name?\n");
    // One text for the three source options, in any case; an alias gives its option's help.
    const std::string srclat = run("HELP srclat");
    EXPECT_EQ(srclat.rfind("\nThe SRCLAT, SRCLON and SRCDEP options", 0), 0u) << srclat;
    EXPECT_EQ(run("HELP SRCDEP"), srclat);
    EXPECT_EQ(run("HELP Srclon extra tokens"), srclat);
    // The alias is appended to this test's own configuration file, and takes effect once
    // dbSetQueryDefaults has been called again.
    std::ofstream(dir_ + "/config", std::ios::app) << "alias SLA SRCLAT\n";
    dbSetQueryDefaults();
    EXPECT_EQ(run("HELP sla"), srclat);
    EXPECT_NE(run("HELP DBNAME").find("css30.wfdisc"), std::string::npos);
    EXPECT_EQ(run("HELP help"), "\nDisplay the available dbselect options.\n" + std::string(63, '-') + "\n");
    EXPECT_EQ(result_, 0);
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {

// The help topics that end with what the database holds.
TEST_F(Run, HelpListsWhatTheDatabaseHolds) {
    // Adds rows that bring out the special cases of the listings: an event type without a
    // description, seven channels for one station, and a closed site epoch beside the open one.
    // 'C0' || g yields C01 to C07.
    sqlConnect(kebtest::cluster().user, "");
    for (const char* sql : {
             "INSERT INTO origin (lat, lon, depth, time, orid, evid, jdate, etype) VALUES "
             "(1, 1, 1, 1, 90, 90, 2000001, 'qb'), (1, 1, 1, 1, 91, 91, 2000001, 'zz')",
             "UPDATE origin SET etype = 'eq' WHERE orid = 20",
             "INSERT INTO wfdisc (sta, chan, time, wfid, jdate, endtime, nsamp, samprate, datatype, dir, dfile) "
             "SELECT 'XYZ', 'C0' || g, 946728000, 100 + g, 2000001, 946728100, 100, 1, 't4', '/x', 'x.w' "
             "FROM generate_series(1, 7) g",
             "INSERT INTO site (sta, ondate, offdate, lat, lon, elev, staname, statype) VALUES "
             "('ABC', 1980001, 1989365, 12, 21, 0.1, 'old epoch', 'ss')",
             // Names as wide as their columns (auth 15, iphase 8) list whole.
             "INSERT INTO arrival (sta, time, arid, jdate, chan, iphase, auth) VALUES "
             "('ABC', 946728100, 33, 2000001, 'BHZ', 'PKKPdiff', 'analyst_review2')",
         }) {
        sqlExecute(sql);
        ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc << "\n" << sql;
    }
    // The commit makes the rows visible to other sessions; the help runs below connect anew.
    sqlCommitRelease();

    std::string out = run("HELP SRCTYPE");
    // The newlines on both sides make each text match a whole line, not part of a longer one.
    for (const char* line : {"\neq\tEarthquake\n", "\nqb\tQuarry Blast or mine expl. confirmed by quarry\n",
                             "\nzz\tSymbol not recognized\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    out = run("HELP PHASELIST");
    // Equal first and last positions mean that the heading is not repeated.
    EXPECT_EQ(out.rfind("PHASE   Nobs\n____________\n"), out.find("PHASE   Nobs\n____________\n")) << out;
    for (const char* line : {"\nP\t1\n", "\nPKKPdiff\t1\n"}) EXPECT_NE(out.find(line), std::string::npos) << line << out;
    out = run("HELP AUTHLIST");
    EXPECT_NE(out.find("\nanalyst_review2\n"), std::string::npos) << out;

    out = run("HELP STANAME");
    // Each channel is followed by its number of waveform rows, right-aligned in five places.
    EXPECT_NE(out.find("ABC\t   BHN(    1)\t   BHZ(    1)\n"), std::string::npos) << out;
    // Seven channels: the seventh continues on a line of its own.
    EXPECT_NE(out.find("XYZ\t   C01(    1)\t   C02(    1)\t   C03(    1)\t   C04(    1)\t   C05(    1)\t   C06(    1)\n"
                       "XYZ\t   C07(    1)\n"),
              std::string::npos)
        << out;

    out = run("HELP STANAME ABC");
    EXPECT_EQ(out.rfind("\n\nABC    (", 0), 0u) << out;
    // The open epoch comes from a site row that was there before; the inserted one ends at 1989365
    // and its 'ss' is spelled out as "Single station".
    EXPECT_NE(out.find("Offdate   = \t\tStill operating\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Offdate   = \t\t1989365\nStaType   = \t\tSingle station\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     BHZ 1990001 PRESENT  0.0000   0.00   0.00 "), std::string::npos) << out;
    // The quote in the name has to reach the query as data: the answer is "no data", not an SQL
    // error.
    EXPECT_EQ(run("HELP STANAME A'B"), "No data found for station (A'B).\n");
}

}  // namespace
}  // namespace keb
