// Table tests and the temporary tables of a selection against the private
// cluster.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbselect/cluster/pgtest.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/dbquery.h"
#include "dbselect/dbselect.h"
#include "dbselect/sqlrt.h"

namespace keb {
namespace {

// Creates, counts and drops a selection's temporary tables on a real PostgreSQL cluster and checks
// return values, row counts and the exact text printed. The tests share one connect helper, which
// also resets the table names, and read the outcome of each statement from the global sqlca. A
// selection parsed by dbSelect stays in force until dbFreeTokenList. The kSelect statement gives
// three rows here, the count that several tests expect.
constexpr const char* kSelect = "SELECT W.* FROM WFDISC W";

// Returns void because ASSERT_EQ leaves the function with a bare return. Setting the defaults here
// keeps table names changed by an earlier test from carrying over.
void connect() {
    dbSetQueryDefaults();
    char login[64];
    std::snprintf(login, sizeof login, "%s/", kebtest::cluster().user.c_str());
    sqlConnect(kebtest::cluster().user, "");
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
}

// The session's temporary tables whose names start KEB_TMP_ or TMP_.
std::vector<std::string> temporary_tables() {
    SqlCursor cursor;
    // The backslash makes LIKE take the underscore literally; bare, it would match any character
    // and let in a name such as TMPX1. Unquoted names are stored in lower case, hence upper(), and
    // the ordering lets callers compare the result with a fixed list.
    cursor.prepare("select relname from pg_catalog.pg_class where relpersistence = 't' and relkind = 'r' "
                   "and (upper(relname) like 'KEB\\_TMP\\_%' or upper(relname) like 'TMP\\_%') order by relname");
    cursor.open();
    std::vector<std::string> names;
    char name[101];
    for (;;) {
        cursor.fetch({SqlOut::text(name, sizeof name)});
        if (sqlca.sqlcode != 0) break;
        names.push_back(name);
    }
    return names;
}

std::int32_t count_of(const char* table) {
    SqlCursor cursor;
    cursor.prepare(std::string("select count(*) from ") + table);
    cursor.open();
    // Stays -1 when the fetch fails, which no real count can equal, so a missing table is not
    // taken for an empty one.
    std::int32_t n = -1;
    cursor.fetch({SqlOut::int32(&n)});
    return sqlca.sqlcode == 0 ? n : -1;
}

TEST(SelectionTables, OwnerHasThisTable) {
    connect();
    struct Case {
        const char* name;
        int expected;
    };
    // Plain and owner-qualified names are found in either case. The rest must give 0: unknown
    // owners or tables, an empty name or part, a blank, two dots, a leading digit, punctuation,
    // and a name of 31 letters.
    const Case cases[] = {
        {"WFDISC", 1},   {"wfdisc", 1},          {"css.wfdisc", 1}, {"CSS.WFDISC", 1},
        {"SITECHAN", 1}, {"SEARCH_LINK3", 1},    {"nosuch.wfdisc", 0}, {"css.nosuch", 0},
        {"", 0},         {"wf disc", 0},         {"a.b.c", 0},      {"wfdisc;drop", 0},
        {"1WFDISC", 0},  {"WFDISC'--", 0},       {"x.", 0},         {".wfdisc", 0},
        {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJK", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(OwnerHasThisTable(c.name), c.expected) << c.name;
    EXPECT_EQ(dbDatabaseAlive(), 1);
}

TEST(SelectionTables, CreateTmpWfdiscTwiceIsSilent) {
    connect();
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateTmpWfdisc(kSelect), 1);
    // The second call has to replace the table of the first: three rows below, not six, show that
    // nothing was appended.
    EXPECT_EQ(CreateTmpWfdisc(kSelect), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(count_of("KEB_TMP_WFDISC"), 3);
    EXPECT_EQ(OwnerHasThisTable("KEB_TMP_WFDISC"), 1);
}

TEST(SelectionTables, ShowSqlPrintsTheStatement) {
    connect();
    dbSetShowSQL("ON");
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateTmpWfdisc(kSelect), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("CREATE TABLE KEB_TMP_WFDISC AS\n") + kSelect + "\n");
    dbSetShowSQL("OFF");
}

TEST(SelectionTables, FailedSelectionIsReportedWithItsStatement) {
    connect();
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateTmpWfdisc("SELECT W.* FROM NO_SUCH_WFDISC W"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "table or view does not exist\nRoutine is: CreateTmpWfdisc\n SQL was:\n"
              "CREATE TABLE KEB_TMP_WFDISC AS\nSELECT W.* FROM NO_SUCH_WFDISC W\n");
    // The connection goes on.
    EXPECT_EQ(CreateTmpWfdisc(kSelect), 1);
}

// The candidates are every row the statement gives: the trims see them
// all, and only the readers' row limit, after the trims, leaves rows out.
TEST(SelectionTables, EveryCandidateRowIsKept) {
    connect();
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateTmpWfdisc("SELECT G AS WFID FROM generate_series(2500, 1, -1) G"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(count_of("KEB_TMP_WFDISC"), 2500);
}

TEST(SelectionTables, AllTemporaryTablesAndTheirDrop) {
    connect();
    char text[] = "EVENTID 10 11 WFID 1";
    ASSERT_EQ(dbSelect(text), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateTmpEvidList(), 1);
    EXPECT_EQ(CreateTmpWfdisc(kSelect), 1);
    EXPECT_EQ(CreateTmpOrigin(), 1);
    EXPECT_EQ(CreateTmpAssoc(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // One row for each id typed, 10 and 11.
    EXPECT_EQ(count_of("KEB_TMP_EVIDLIST"), 2);
    EXPECT_EQ(count_of("KEB_TMP_ORIGIN"), 1);
    EXPECT_EQ(count_of("KEB_TMP_ASSOC"), 1);
    EXPECT_EQ(temporary_tables(),
              (std::vector<std::string>{"keb_tmp_assoc", "keb_tmp_evidlist", "keb_tmp_origin", "keb_tmp_wfdisc"}));
    DropTmpTables();
    EXPECT_TRUE(sqlConnected());
    EXPECT_EQ(temporary_tables(), std::vector<std::string>{});
    // Dropping again finds nothing to drop and says nothing.
    testing::internal::CaptureStdout();
    DropTmpTables();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    dbFreeTokenList();
}

TEST(SelectionTables, EventIdListNeedsAValue) {
    connect();
    char text[] = "EVENTID";
    // The parser accepts EVENTID without an id; only building the list finds the value missing.
    ASSERT_EQ(dbSelect(text), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateTmpEvidList(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: EVENTID option requires at least one evid. \n");
    dbFreeTokenList();
}

TEST(SelectionTables, MissingTablesAreNamed) {
    connect();
    dbSetOriginTableName("NO_ORIGIN");
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateTmpWfdisc(kSelect), 1);
    EXPECT_EQ(CreateTmpOrigin(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Origin Table not found:  NO_ORIGIN\n");
    // The first table a selection needs that the database lacks.
    EXPECT_EQ(MissingTable(0, 1, 1, 1), "");
    // The first argument asks for the origin table: with 0 the absent NO_ORIGIN goes unnoticed
    // above, with 1 it is named.
    EXPECT_EQ(MissingTable(1, 0, 0, 0), "NO_ORIGIN");
    dbSetSitechanTableName("NO_SITECHAN");
    EXPECT_EQ(MissingTable(0, 1, 1, 0), "NO_SITECHAN");
    dbSetWfdiscTableName("NO_WFDISC");
    // With all arguments 0 the wrong origin and sitechan names are passed over, but the waveform
    // table is still checked.
    EXPECT_EQ(MissingTable(0, 0, 0, 0), "NO_WFDISC");
    dbSetQueryDefaults();
}

// Two programs under one login each hold their own KEB_TMP_WFDISC.
TEST(SelectionTables, TwoProcessesUnderOneLogin) {
    // The child writes to ready once its table exists and the parent writes to done once it has
    // its own, so both tables exist at the same time.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // Output still buffered would be copied into the child by fork and could come out twice.
    std::fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlConnect(kebtest::cluster().user, "");
        int ok = sqlca.sqlcode == 0 && CreateTmpWfdisc("SELECT W.* FROM WFDISC W WHERE W.WFID = 1 AND rownum <= 2000");
        char c = ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);  // hold the table until the parent has its own
        // Still one row after the parent has made its three-row table of the same name, so the two
        // are separate. The exit status carries the result, since a gtest failure recorded in the
        // child would not reach the parent.
        ok = ok && count_of("KEB_TMP_WFDISC") == 1;
        _exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    connect();
    EXPECT_EQ(CreateTmpWfdisc(kSelect), 1);
    EXPECT_EQ(count_of("KEB_TMP_WFDISC"), 3);
    c = 'x';
    ASSERT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
}  // namespace keb
