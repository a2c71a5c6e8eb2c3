// The SQL runtime against the private cluster: the status codes, bound
// values, the savepoint per statement and the connection's life.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbselect/cluster/pgtest.h"
#include "dbselect/sqlrt.h"

namespace keb {
namespace {

// A failed ASSERT leaves this helper, not the test that called it. GoogleTest also requires a void
// return type for it.
void connect_as_test_user() {
    sqlConnect(kebtest::cluster().user, "");
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
}

TEST(SqlRuntime, StatusCodesOfEachOutcome) {
    connect_as_test_user();
    struct Case {
        const char* sql;
        int code;
    };
    // Order matters: the insert needs the table created just before it, and both must succeed
    // although four statements have already failed in the same transaction. NUMBER ( * ) is
    // Oracle's spelling, which PostgreSQL does not accept as it stands.
    const Case cases[] = {
        {"select * from NO_SUCH_TABLE", SQL_NO_TABLE},
        {"drop TABLE KEB_TMP_NOTHERE", SQL_NO_TABLE},
        {"drop INDEX IDX_NOTHERE", SQL_NO_INDEX},
        {"selec 1", SQL_OTHER},
        {"create TABLE KEB_TMP_CODES ( N NUMBER ( * ) )", 0},
        {"insert into KEB_TMP_CODES values (1)", 0},
    };
    for (const Case& c : cases) {
        sqlExecute(c.sql);
        EXPECT_EQ(sqlca.sqlcode, c.code) << c.sql << ": " << sqlca.sqlerrmc;
        // Messages are held to 70 characters.
        EXPECT_LE(std::string(sqlca.sqlerrmc).size(), 70u);
    }
    // The server's first line for any other error.
    sqlExecute("selec 1");
    EXPECT_NE(std::string(sqlca.sqlerrmc).find("syntax error"), std::string::npos) << sqlca.sqlerrmc;

    SqlCursor cursor;
    std::int32_t n = 0;
    cursor.prepare("select N from KEB_TMP_CODES");
    cursor.open();
    cursor.fetch({SqlOut::int32(&n)});
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_EQ(n, 1);
    cursor.fetch({SqlOut::int32(&n)});
    // The table has one row, so the second fetch runs past the end, which is a status of its own.
    EXPECT_EQ(sqlca.sqlcode, SQL_NO_MORE_ROWS);
    cursor.close();

    // A closed cursor can be prepared again with another query.
    cursor.prepare("select NULL::integer");
    cursor.open();
    cursor.fetch({SqlOut::int32(&n)});
    // A NULL fetched into a plain integer is reported by its own code, not passed off as a value.
    EXPECT_EQ(sqlca.sqlcode, SQL_NULL_FETCHED);
}

TEST(SqlRuntime, FailedStatementLeavesTheTransactionUsable) {
    connect_as_test_user();
    sqlExecute("create TABLE KEB_TMP_T ( N NUMBER ( * ) )");
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
    sqlExecute("insert into KEB_TMP_T values (:b0)", {SqlBind::int32(7)});
    // PostgreSQL rejects further statements in a transaction after an error until a rollback.
    // Going back to the statement's savepoint keeps the 7 already inserted and lets the 8 follow,
    // hence two rows with the sum 15.
    sqlExecute("drop TABLE KEB_TMP_NOTHERE");
    ASSERT_EQ(sqlca.sqlcode, SQL_NO_TABLE);
    sqlExecute("insert into KEB_TMP_T values (:b0)", {SqlBind::int32(8)});
    EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
    sqlCommit();
    EXPECT_EQ(sqlca.sqlcode, 0);
    SqlCursor cursor;
    cursor.prepare("select count(*), sum(N) from KEB_TMP_T");
    cursor.open();
    std::int32_t count = 0, sum = 0;
    cursor.fetch({SqlOut::int32(&count), SqlOut::int32(&sum)});
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sum, 15);
}

// A statement prepared once runs with each bound value; a missing value and
// a failing run are reported and leave the transaction usable.
TEST(SqlRuntime, PreparedStatementRunsManyTimes) {
    connect_as_test_user();
    SqlStatement del;
    del.prepare("DELETE FROM WFDISC WHERE WFID = :w");
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
    for (std::int32_t wfid : {1, 3, 99}) {
        del.execute({SqlBind::int32(wfid)});
        EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
        // Deleting a wfid that does not exist succeeds with 0 rows; it is not an error.
        EXPECT_EQ(sqlca.rows, wfid == 99 ? 0 : 1);
    }
    // No value is given for :w, so the run fails, yet the statements after it still work.
    del.execute();
    EXPECT_EQ(sqlca.sqlcode, SQL_OTHER);
    SqlStatement bad;
    bad.prepare("DELETE FROM NOSUCH WHERE WFID = :w");
    EXPECT_EQ(sqlca.sqlcode, SQL_NO_TABLE);
    bad.execute({SqlBind::int32(1)});
    EXPECT_LT(sqlca.sqlcode, 0);
    sqlCommit();
    SqlCursor check;
    check.prepare("select count(*) from WFDISC");
    check.open();
    std::int32_t rows = 0;
    check.fetch({SqlOut::int32(&rows)});
    // Three rows less wfids 1 and 3 leave one. The deletes are committed, so
    // BoundValuesArriveUnchanged, which counts three, needs a fresh copy of the database.
    EXPECT_EQ(rows, 1);
}

TEST(SqlRuntime, BoundValuesArriveUnchanged) {
    connect_as_test_user();
    // Quotes, a backslash, SQL text, a tab and printf marks would be altered or executed if values
    // were pasted into the statement.
    const std::string texts[] = {"O'Brien", "a\\b", "'; drop table wfdisc; --", "tab\there", "%s%d"};
    for (const std::string& t : texts) {
        SqlCursor cursor;
        // The binder has to tell a :name from the :: of a cast, which here follow each other
        // directly.
        cursor.prepare("select :t::text, length(:t::text), :i::integer, :d::float8, :l::bigint");
        // The smallest int32 is written as a difference because 2147483648 does not fit an int.
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating
        // point would change it.
        cursor.open({SqlBind::text(t), SqlBind::int32(-2147483647 - 1), SqlBind::real(0.1),
                      SqlBind::int64(9007199254740993LL)});
        char back[64];
        int len = 0;
        std::int32_t n = 0, i = 0;
        double d = 0;
        std::int64_t l = 0;
        cursor.fetch({SqlOut::text(back, sizeof back, &len), SqlOut::int32(&n), SqlOut::int32(&i), SqlOut::real(&d),
                      SqlOut::int64(&l)});
        ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
        EXPECT_EQ(std::string(back), t);
        EXPECT_EQ(len, static_cast<int>(t.size()));
        EXPECT_EQ(n, static_cast<int>(t.size()));
        EXPECT_EQ(i, -2147483647 - 1);
        // Exact comparison is intended: 0.1 must come back as the same double.
        EXPECT_EQ(d, 0.1);
        EXPECT_EQ(l, 9007199254740993LL);
    }
    // The wfdisc table is still there.
    SqlCursor check;
    check.prepare("select count(*) from WFDISC");
    check.open();
    std::int32_t rows = 0;
    check.fetch({SqlOut::int32(&rows)});
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_EQ(rows, 3);
}

TEST(SqlRuntime, ConnectWhileConnectedKeepsTheConnection) {
    connect_as_test_user();
    sqlExecute("create TABLE KEB_TMP_KEEP ( N NUMBER ( * ) )");
    ASSERT_EQ(sqlca.sqlcode, 0);
    sqlCommit();
    // These credentials would be refused at a real login, so code 0 shows that the call kept the
    // open session.
    sqlConnect("nobody_else", "wrong");
    EXPECT_EQ(sqlca.sqlcode, 0);
    // The table belongs to the session, so the insert works only if that session is still the
    // same.
    sqlExecute("insert into KEB_TMP_KEEP values (1)");
    EXPECT_EQ(sqlca.sqlcode, 0) << "the temporary table went with a new connection";
}

TEST(SqlRuntime, AfterReleaseStatementsFailNotConnected) {
    connect_as_test_user();
    sqlCommitRelease();
    EXPECT_EQ(sqlca.sqlcode, 0);
    sqlExecute("select 1");
    EXPECT_EQ(sqlca.sqlcode, SQL_NOT_CONNECTED);
    sqlCommit();
    EXPECT_EQ(sqlca.sqlcode, SQL_NOT_CONNECTED);
}

TEST(SqlRuntime, WrongPasswordIsRefused) {
    // Needs a closed connection at the start, since connecting while connected returns 0 without
    // checking the password.
    sqlConnect(kebtest::cluster().user, "not-the-password");
    EXPECT_EQ(sqlca.sqlcode, SQL_LOGIN_REFUSED) << sqlca.sqlerrmc;
    sqlConnect("no_such_login", "x");
    // An unknown login gets the same code as a wrong password.
    EXPECT_EQ(sqlca.sqlcode, SQL_LOGIN_REFUSED) << sqlca.sqlerrmc;
}

TEST(SqlRuntime, MissingDatabaseIsToldAsTheServerSaysIt) {
    const char* was = std::getenv("PGDATABASE");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string database = was != nullptr ? was : "";
    setenv("PGDATABASE", "no_such_database", 1);
    sqlConnect(kebtest::cluster().user, "");
    EXPECT_EQ(sqlca.sqlcode, SQL_OTHER);
    // The text is the server's own sentence, without the connection details and severity that
    // libpq puts in front.
    EXPECT_EQ(std::string(sqlca.sqlerrmc), "database \"no_such_database\" does not exist");
    // Restored so that the next connect, here and in later tests, finds the process's database
    // again.
    setenv("PGDATABASE", database.c_str(), 1);
    sqlConnect(kebtest::cluster().user, "");
    EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrmc;
    sqlCommitRelease();
}

TEST(SqlRuntime, NoServerNamesThePlaceTried) {
    const std::string nowhere = kebtest::cluster().dir + "/nowhere";
    // libpq takes a host that begins with a slash as the directory of a Unix socket, so no network
    // is involved. The socket's file name is appended to it in the message, which is then cut to
    // 70 characters.
    setenv("PGHOST", nowhere.c_str(), 1);
    sqlConnect(kebtest::cluster().user, "");
    EXPECT_EQ(sqlca.sqlcode, SQL_NO_SERVER);
    EXPECT_EQ(std::string(sqlca.sqlerrmc), ("no database server at " + nowhere + "/.s.PGSQL.5432").substr(0, 70));
    // Later connections in this process read PGHOST again.
    setenv("PGHOST", kebtest::cluster().host.c_str(), 1);
}

}  // namespace
}  // namespace keb
