/*
 * Carries out a waveform selection in the database and loads the result into a tree of tables.
 * dbExecuteOracleQuery drives it: the select text fills KEB_TMP_WFDISC, the trims cut that table
 * down, the related origins and assocs are copied into work tables of their own, and the readers
 * then fill the tree. The connection must be open before this starts, and KEB_TMP_WFDISC must
 * exist before the origin and assoc tables, whose queries read it. Every step leaves its status in
 * the shared sqlca, so a code has to be tested or saved before the next statement replaces it. The
 * rest connects, disconnects and checks which tables exist.
 */
#include "dbselect/dbquery.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbselect.h"
#include "dbselect/dbbuild.h"
#include "dbselect/dbreaders.h"
#include "dbselect/dbtrims.h"
#include "runtime/messages.h"
#include "dbselect/sqlrt.h"
#include "workset/dbltree.h"
#include "workset/dblerrors.h"
#include "workset/tabledump.h"

namespace keb {

namespace {

// The report of a failed statement: the runtime's message, the routine and,
// where there is one, the statement.
void report(const char* routine, const std::string* sql = nullptr) {
    if (dbConnectionLost()) return;  // the refusal says so once
    std::printf("%s\nRoutine is: %s\n ", sqlca.sqlerrmc, routine);
    if (sql != nullptr) std::printf("SQL is:\n %s\n ", sql->c_str());
}

// Lets one expected error pass, such as SQL_NO_TABLE when a work table to be dropped was never
// made. Zero and positive codes are not failures.
bool failed_beyond(int ignored) { return sqlca.sqlcode < 0 && sqlca.sqlcode != ignored; }

// The format must hold exactly one %s and no other conversion, as the name is the only argument.
void print_line(const char* format, const char* name) {
    std::printf(format, name);
}

}  // namespace

// Prints nothing on success, and on failure writes to stderr and returns false instead of raising
// an error, so the caller can carry on without the database.
bool ConnectToOracleSilently() {
    sqlConnect(dbGetQueryLogin(), dbGetQueryPasswd());
    if (sqlca.sqlcode == 0) return true;
    std::fprintf(stderr, "ERROR# %d: %s\n", sqlca.sqlcode, sqlca.sqlerrmc);
    // Without a server the login played no part: the place tried says all.
    if (sqlca.sqlcode == SQL_NO_SERVER) return false;
    std::fprintf(stderr, "Could not connect to the database for option information.\n");
    std::fprintf(stderr, "Connection was attempted using Username: %s\n", dbGetQueryLogin());
    return false;
}

// Only the first parameter of each option counts; an option given without one leaves the current
// setting alone.
void dbApplyLoginOptions() {
    if (optionSelected[optDBNAME] && numParams[optDBNAME] > 0) dbSetQueryDBname(charParams[optDBNAME][0]);
    if (optionSelected[optCONNECT] && numParams[optCONNECT] > 0) dbSetQueryLoginString(charParams[optCONNECT][0]);
}

void ConnectToOracle() {
    sqlConnect(dbGetQueryLogin(), dbGetQueryPasswd());
    if (sqlca.sqlcode != 0) {
        dbRaiseFatal("%s", sqlca.sqlerrmc, "");
        // Should dbRaiseFatal come back, this return keeps the line below from announcing a
        // connection that was not made.
        return;
    }
    std::string line = std::string("User ") + dbGetQueryLogin() + " connected to the database.\n";
    dbPrintToDevice(line.c_str());
}

void DisconnectFromOracle() {
    dbPrintToDevice("Disconnected from the database.\n");
    // Pending work is committed, not rolled back, as the connection is given up.
    sqlCommitRelease();
}

// Looks the name up in the PostgreSQL catalog, ignoring case. It returns 0 both for an absent
// table and for a lookup that failed; only sqlca tells the two apart.
int OwnerHasThisTable(const char* name) {
    if (!dbValidTableName(name)) return 0;
    std::string upper = name;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SqlCursor cursor;
    std::vector<SqlBind> binds;
    std::size_t dot = upper.find('.');
    // Accepts ordinary tables, views, materialized views, partitioned tables and foreign tables,
    // since a SELECT can read them all; indexes and sequences do not count.
    const char* kinds = "c.relkind IN ('r', 'v', 'm', 'p', 'f')";
    // A qualified name is split at its first dot: "keb.site" becomes owner KEB and table SITE.
    // Without a dot, pg_table_is_visible limits the match to tables the session can name without a
    // schema.
    if (dot != std::string::npos) {
        cursor.prepare(std::string("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                   "ON n.oid = c.relnamespace WHERE upper(n.nspname) = :owner "
                                   "AND upper(c.relname) = :name AND ") + kinds);
        binds = {SqlBind::text(upper.substr(0, dot)), SqlBind::text(upper.substr(dot + 1))};
    } else {
        cursor.prepare(std::string("SELECT c.relname FROM pg_catalog.pg_class c WHERE upper(c.relname) = :name "
                                   "AND pg_catalog.pg_table_is_visible(c.oid) AND ") + kinds);
        binds = {SqlBind::text(upper)};
    }
    if (sqlca.sqlcode != 0) return 0;
    cursor.open(binds);
    if (sqlca.sqlcode != 0) return 0;
    char object[101];
    cursor.fetch({SqlOut::text(object, sizeof object)});
    // The fetched name is not used; that a row arrived is the whole answer.
    int found = sqlca.sqlcode == 0 ? 1 : 0;
    cursor.close();
    return found;
}

bool HaveTable(const char* name, const char* line) {
    if (OwnerHasThisTable(name)) return true;
    print_line(line, name);
    return false;
}

// Makes a real round trip to the server, and returns 1 only if the row comes back holding the
// value asked for.
int dbDatabaseAlive() {
    SqlCursor cursor;
    cursor.prepare("SELECT 1");
    cursor.open();
    if (sqlca.sqlcode != 0) return 0;
    std::int32_t one = 0;
    cursor.fetch({SqlOut::int32(&one)});
    return sqlca.sqlcode == 0 && one == 1 ? 1 : 0;
}

// Returns the first table found missing, or an empty string if none is. The wfdisc table is always
// required. Wanting origins also requires event and wftag, because CreateTmpOrigin goes through
// all three.
std::string MissingTable(int originWanted, int siteWanted, int sitechanWanted, int wftagWanted) {
    if (!OwnerHasThisTable(dbGetWfdiscTableName())) return dbGetWfdiscTableName();
    if (originWanted) {
        for (const char* name : {dbGetOriginTableName(), dbGetEventTableName(), dbGetWftagTableName()})
            if (!OwnerHasThisTable(name)) return name;
    }
    if (siteWanted && !OwnerHasThisTable(dbGetSiteTableName())) return dbGetSiteTableName();
    if (sitechanWanted && !OwnerHasThisTable(dbGetSitechanTableName())) return dbGetSitechanTableName();
    if (wftagWanted && !OwnerHasThisTable(dbGetWftagTableName())) return dbGetWftagTableName();
    return "";
}

// Takes the result of MissingTable as it is: an empty name means nothing is missing and nothing is
// raised.
void RefuseMissingTable(const std::string& name, const char* step) {
    if (name.empty()) return;
    dbRaiseNumbered(kDbMissingTable, name,
                    "ERROR: the selection needs the table " + name + ", which the database lacks.\nIn: " + step);
}

// Unlike HaveTable, an absent table only brings a warning here, and the caller leaves out the
// steps that need it.
bool OptionalTable(const char* name) {
    if (OwnerHasThisTable(name)) return true;
    dbWarning(kDbTableAbsent, name);
    return false;
}

JoinedTables PresentJoinedTables() {
    JoinedTables t{};
    t.wftag = OptionalTable(dbGetWftagTableName());
    t.event = OptionalTable(dbGetEventTableName());
    t.origin = OptionalTable(dbGetOriginTableName());
    t.arrival = OptionalTable(dbGetArrivalTableName());
    t.assoc = OptionalTable(dbGetAssocTableName());
    t.site = OptionalTable(dbGetSiteTableName());
    t.sitechan = OptionalTable(dbGetSitechanTableName());
    return t;
}

// Both signs are checked, since a later statement may have replaced the code in sqlca while the
// connection is still down.
bool dbConnectionLost() { return sqlca.sqlcode == SQL_NOT_CONNECTED || !sqlConnected(); }

// Stores the requested event ids in a work table that later queries can name in a subselect.
// Returns 1 on success and 0 on failure.
int CreateTmpEvidList() {
    sqlExecute("drop TABLE KEB_TMP_EVIDLIST");
    auto fail = [] {
        report("CreateTmpEvidList");
        sqlRollback();
        return 0;
    };
    if (failed_beyond(SQL_NO_TABLE)) return fail();
    if (numParams[optEVENTID] < 1) {
        dbPrintToDevice("ERROR: EVENTID option requires at least one evid. \n");
        return 0;
    }
    sqlExecute("create TABLE KEB_TMP_EVIDLIST ( EVID NUMBER ( * ) )");
    if (sqlca.sqlcode < 0) return fail();
    for (int i = 0; i < numParams[optEVENTID]; ++i) {
        long v = std::strtol(charParams[optEVENTID][i], nullptr, 10);
        // A repeated id simply makes a second row, which does not change the IN test in
        // SelectedEventIds.
        sqlExecute("insert into KEB_TMP_EVIDLIST values (:b0)", {SqlBind::int64(v)});
        if (sqlca.sqlcode < 0) return fail();
    }
    // Committed here, so that a rollback in a later step does not take the list away.
    sqlCommit();
    if (sqlca.sqlcode < 0) return fail();
    return 1;
}

// Rebuilds KEB_TMP_WFDISC from the given SELECT. A table left from an earlier selection must go
// first, or the CREATE would fail on the existing name.
int CreateTmpWfdisc(const char* selectText) {
    const std::string text = std::string("CREATE TABLE KEB_TMP_WFDISC AS\n") + (selectText != nullptr ? selectText : "");
    auto fail = [&] {
        if (!dbConnectionLost())
            std::printf("%s\nRoutine is: CreateTmpWfdisc\n SQL was:\n%s\n", sqlca.sqlerrmc, text.c_str());
        sqlRollback();
        return 0;
    };
    sqlExecute("drop TABLE KEB_TMP_WFDISC");
    if (failed_beyond(SQL_NO_TABLE)) return fail();
    // Printed before it is run, so the statement can be seen even when the server refuses it.
    if (dbGetShowSQL()) std::printf("%s\n", text.c_str());
    sqlExecute(text);
    if (sqlca.sqlcode < 0) return fail();
    // Dropping the old table takes its index with it, so SQL_NO_INDEX is a normal answer and is
    // let pass.
    sqlExecute("drop INDEX IDX_WFID");
    if (failed_beyond(SQL_NO_INDEX)) return fail();
    // The origin and assoc queries match this table to wftag by WFID, which the index serves.
    sqlExecute("create INDEX IDX_WFID ON KEB_TMP_WFDISC ( WFID )");
    if (sqlca.sqlcode < 0) return fail();
    sqlCommit();
    if (sqlca.sqlcode < 0) return fail();
    return 1;
}

namespace {

// The frame shared by the origin and assoc tables.
int create_from(const char* drop, const std::string& text, const char* routine) {
    sqlExecute(drop);
    auto fail = [&] {
        report(routine, &text);
        sqlRollback();
        return 0;
    };
    // This still judges the drop: defining the lambda above runs no statement and leaves sqlca
    // untouched.
    if (failed_beyond(SQL_NO_TABLE)) return fail();
    if (dbGetShowSQL()) std::printf("%s\n", text.c_str());
    sqlExecute(text);
    if (sqlca.sqlcode < 0) return fail();
    sqlCommit();
    if (sqlca.sqlcode < 0) return fail();
    return 1;
}

}  // namespace

// Returns a subselect, not ids; it is meant to stand inside the IN of another statement. Under
// restriction 0 the waveform table must have an OEVID column. Otherwise the ids come from the
// 'evid' tags of the selected waveforms.
std::string SelectedEventIds() {
    // A waveform may record several events; a trace's header is to describe
    // the event for which the selection took it, so the event and origin
    // rows read are those of the events the selection took.
    if (dbRestrictionApplied(0)) return "SELECT DISTINCT OEVID FROM KEB_TMP_WFDISC";
    std::string text = std::string("SELECT DISTINCT WT.TAGID FROM ") + dbGetWftagTableName() +
                       " WT, KEB_TMP_WFDISC W \nWHERE WT.TAGNAME = 'evid' AND WT.WFID = W.WFID";
    // Without this, a waveform tagged with events 10 and 11 would bring in both although only 10
    // was asked for.
    if (dbRestrictionApplied(4)) text += "\nAND WT.TAGID IN (SELECT EVID FROM KEB_TMP_EVIDLIST)";
    return text;
}

int CreateTmpOrigin() {
    if (!HaveTable(dbGetOriginTableName(), "Origin Table not found:  %s\n")) return 0;
    if (!HaveTable(dbGetEventTableName(), "Event Table not found:  %s\n")) return 0;
    if (!HaveTable(dbGetWftagTableName(), "Wftag Table not found:  %s\n")) return 0;
    // Joining on PREFOR keeps only the preferred origin of an event: one with three origins on
    // file gives one row here.
    std::string text = std::string(
                           "CREATE TABLE KEB_TMP_ORIGIN AS SELECT A.lat, A.lon, A.depth,\n"
                           "A.time, A.orid, A.evid, A.jdate, A.nass, A.ndef, A.ndp, A.grn,\n"
                           "A.srn, A.etype, A.depdp, A.dtype, A.mb, A.mbid, A.ms, A.msid,\n"
                           "A.ml, A.mlid, A.algorithm, A.auth, A.commid, A.lddate \nFROM ") +
                       dbGetOriginTableName() + " A, " + dbGetEventTableName() +
                       " B WHERE A.ORID = B.PREFOR AND B.EVID IN\n(" + SelectedEventIds() + ")";
    return create_from("drop TABLE KEB_TMP_ORIGIN", text, "CreateTmpOrigin");
}

int CreateTmpAssoc() {
    if (!HaveTable(dbGetAssocTableName(), "Assoc Table not found:  %s\n")) return 0;
    if (!HaveTable(dbGetWftagTableName(), "Wftag Table not found:  %s\n")) return 0;
    // Assocs are found through the 'arid' tags: the tag ids of the waveforms still selected are
    // matched against ARID.
    std::string text = std::string("CREATE TABLE KEB_TMP_ASSOC AS SELECT * FROM \n") + dbGetAssocTableName() +
                       " WHERE ARID IN (SELECT A.TAGID FROM " + dbGetWftagTableName() +
                       " A, \nKEB_TMP_WFDISC B WHERE A.TAGNAME = 'arid' AND \nA.WFID = B.WFID)";
    return create_from("drop TABLE KEB_TMP_ASSOC", text, "CreateTmpAssoc");
}

void DropTmpTables() {
    for (const char* drop : {"drop TABLE KEB_TMP_WFDISC", "drop TABLE KEB_TMP_ORIGIN", "drop TABLE KEB_TMP_ASSOC",
                             "drop TABLE KEB_TMP_EVIDLIST"}) {
        // Clean-up only: the work tables are private to the session. A
        // drop the server refuses (a read-only role, say) is rolled back and
        // the connection kept, so that the selection's own failure is what
        // the refusal tells.
        sqlExecute(drop);
        // A missing table is normal, as the event list, for one, is made only under restriction 4.
        // Any other failure ends the loop, and the remaining drops are not tried.
        if (failed_beyond(SQL_NO_TABLE)) {
            if (!dbConnectionLost()) sqlRollback();
            return;
        }
    }
}

// Returns the count that ReadTmpWfdisc gives, 0 when no waveform is left, or -1 on failure with
// the failing statement's status still in sqlca. The work tables are cleaned up on all three ways
// out.
int dbExecuteOracleQuery(const char* selectText, int headersOnly, DBlist tree) {
    auto fail = [] {
        // The failed statement's status outlives the clean-up, for the
        // refusal to tell.
        const Sqlca failed = sqlca;
        DropTmpTables();
        sqlca = failed;
        return -1;
    };
    // These names bind by position, so their order has to follow the order of the members in
    // JoinedTables; a member moved there would silently swap the flags here.
    const auto [wftag, event, origin, arrivals, assoc, site, sitechan] = PresentJoinedTables();
    // Made before the other work tables so that their queries can name it, as SelectedEventIds
    // does.
    if (dbRestrictionApplied(4) && !CreateTmpEvidList()) return fail();
    if (!CreateTmpWfdisc(selectText)) return fail();
    if (dbRestrictionApplied(2)) {
        MakeSourceXYpoly();
        if (!RemoveOutsideSources()) return fail();
    }
    if (dbRestrictionApplied(3)) {
        MakeStaXYpoly();
        if (!RemoveOutsideStations()) return fail();
    }
    if (dbRestrictionApplied(5) && !DoSrcCircleTrim()) return fail();
    if (dbDistRestrictionApplied() && !DropTmpTableRows()) return fail();
    if (dbRestrictionApplied(6) && !QuadrantDropTmpTableRows()) return fail();
    const int n = ReadTmpWfdisc(tree, headersOnly);
    if (n < 0) return fail();
    // With no waveforms there is nothing to relate, so the origin, assoc and site steps are
    // skipped.
    if (n == 0) {
        DropTmpTables();
        return 0;
    }
    // The origins and assocs of the waveforms that stay after every trim,
    // the row limit and the missing sample files. A reader that fails ends
    // the selection: half its rows would stand for all of them.
    if (origin && event && wftag && !CreateTmpOrigin()) return fail();
    if (assoc && wftag && !CreateTmpAssoc()) return fail();
    if (wftag && !ReadWftag(tree)) return fail();
    if (event && wftag && !ReadEvent(tree)) return fail();
    if (origin && event && wftag && !ReadTmpOrigin(tree)) return fail();
    // Assocs are read only if the arrival table is there too, and a failure in the first reader
    // keeps the second from running.
    if (assoc && wftag && arrivals && (!ReadTmpAssoc(tree) || !ReadArrivals(tree))) return fail();
    if (sitechan && !ReadSiteChan(tree)) return fail();
    if (site && !ReadSite(tree)) return fail();
    // Has to wait until every reader has run, and comes before the contents are printed so that
    // they show the tree as it is returned.
    DropRowsOfUnreadRows(tree);
    dblTableOfContents(tree, stdout);
    DropTmpTables();
    return n;
}

// Asks the server once and remembers the answer in statics, asking again only when the event
// table's name changes. It opens no connection itself.
int getEvidAvailable() {
    static std::string remembered_table;
    static bool remembered = false;
    static int answer = 0;
    dbApplyLoginOptions();
    // Both sides are cut to 99 characters, so a longer name still matches its remembered form.
    if (!remembered || remembered_table != std::string(dbGetEventTableName()).substr(0, 99)) {
        remembered_table = std::string(dbGetEventTableName()).substr(0, 99);
        SqlCursor cursor;
        cursor.prepare(std::string("select min(tagid) from ") + dbGetWftagTableName() + " where tagname = 'evid'");
        cursor.open();
        std::int32_t tagid = 0;
        if (sqlca.sqlcode == 0) cursor.fetch({SqlOut::int32(&tagid)});
        // Read before close(), so that the answer rests on the query; only a negative code gives
        // 0.
        answer = sqlca.sqlcode >= 0 ? 1 : 0;
        cursor.close();
        remembered = true;
    }
    return answer;
}

}  // namespace keb
