// The embedded statements turned into PostgreSQL's dialect.
#include <gtest/gtest.h>

#include "dbselect/sqldialect.h"

namespace keb {
namespace {

// Passes embedded statements one at a time to sqlDialect and compares the rewritten text, the
// parameter count and the row limit it reports. Statements that must come back unchanged are in
// the same table.
TEST(Dialect, Statements) {
    struct Case {
        const char* in;
        const char* out;
        int params;
        long limit;
    };
    // Placeholders are numbered by first appearance: :a, :B, :a, :c become $1, $2, $1, $3, which
    // is 3 parameters; the quoted ':not' and the ::text cast are untouched. A closing rownum
    // condition turns into an ordering by WFID and a LIMIT, reported as 2000. With another
    // condition after it, it stays and the limit is 0.
    const Case cases[] = {
        {"insert into KEB_TMP_EVIDLIST values (:b0)", "insert into KEB_TMP_EVIDLIST values ($1)", 1, 0},
        {"select :a, :B, :a from X where y = ':not' and z::text = :c", "select $1, $2, $1 from X where y = ':not' and z::text = $3", 3, 0},
        {"create TABLE KEB_TMP_EVIDLIST ( EVID NUMBER ( * ) )", "create TEMP TABLE KEB_TMP_EVIDLIST ( EVID BIGINT )", 0, 0},
        {"CREATE TABLE KEB_TMP_WFDISC AS\nSELECT W.STA, W.WFID FROM WFDISC W\nWHERE  rownum <= 2000",
         "CREATE TEMP TABLE KEB_TMP_WFDISC AS\nSELECT W.STA, W.WFID FROM WFDISC W\nORDER BY W.WFID LIMIT 2000", 0, 2000},
        {"SELECT SL.WFID FROM SEARCH_LINK3 SL \nWHERE SL.STA = 'A' AND  rownum <= 2000",
         "SELECT SL.WFID FROM SEARCH_LINK3 SL \nWHERE SL.STA = 'A'\nORDER BY SL.WFID LIMIT 2000", 0, 2000},
        {"create table TMP_QUAD_DELETE_WFID as select 1", "create TEMP table TMP_QUAD_DELETE_WFID as select 1", 0, 0},
        {"CREATE TABLE WFDISC_COPY AS SELECT 1", "CREATE TABLE WFDISC_COPY AS SELECT 1", 0, 0},
        {"select rownum from x where rownum <= 5 and y = 1", "select rownum from x where rownum <= 5 and y = 1", 0, 0},
    };
    for (const Case& c : cases) {
        SqlDialectText d = sqlDialect(c.in);
        EXPECT_EQ(d.sql, c.out) << c.in;
        EXPECT_EQ(d.params, c.params) << c.in;
        EXPECT_EQ(d.limit, c.limit) << c.in;
    }
}

}  // namespace
}  // namespace keb
