#include "dbselect/dbsearchlink.h"

#include <cstdio>
#include <string>

#include "dbselect/dbbuildsl.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/dbquery.h"
#include "dbselect/dbreaders.h"
#include "dbselect/dbtrims.h"
#include "dbselect/sqlrt.h"
#include "workset/dbltree.h"

namespace keb {

int CreateTmpSearchlink(const char* selectText) {
    const std::string text =
        std::string("CREATE TABLE KEB_TMP_SEARCHLINK AS\n") + (selectText != nullptr ? selectText : "");
    auto fail = [&] {
        if (!dbConnectionLost())
            std::printf("%s\nRoutine is: CreateTmpSearchlink\n SQL was:\n%s\n", sqlca.sqlerrmc, text.c_str());
        sqlRollback();
        return 0;
    };
    sqlExecute("drop TABLE KEB_TMP_SEARCHLINK");
    if (sqlca.sqlcode < 0 && sqlca.sqlcode != SQL_NO_TABLE) return fail();
    if (dbGetShowSQL()) std::printf("%s\n", text.c_str());
    sqlExecute(text);
    if (sqlca.sqlcode < 0) return fail();
    sqlCommit();
    if (sqlca.sqlcode < 0) return fail();
    return 1;
}

void DropTmpTablesSL() {
    // Clean-up only: the work table is private to the session and goes with
    // it. A drop the server refuses (a read-only role, say) is rolled back
    // and the connection kept, so that the selection's own failure, not
    // this one, is what the refusal tells.
    sqlExecute("drop TABLE KEB_TMP_SEARCHLINK");
    if (sqlca.sqlcode < 0 && sqlca.sqlcode != SQL_NO_TABLE && !dbConnectionLost()) sqlRollback();
}

int dbExecuteSearchlinkQuery(const char* selectText, int headersOnly, DBlist tree) {
    const auto [wftag, event, origin, arrival, assoc, site, sitechan] = PresentJoinedTables();
    auto fail = [] {
        // The failed statement's status outlives the clean-up, for the
        // refusal to tell.
        const Sqlca failed = sqlca;
        DropTmpTablesSL();
        sqlca = failed;
        return -1;
    };
    if (!CreateTmpSearchlink(selectText)) return fail();
    if (dbRestrictionAppliedSL(0)) {
        MakeSourceXYpolySL();
        if (!RemoveOutsideSourcesSL()) return fail();
    }
    if (dbRestrictionAppliedSL(1)) {
        MakeStaXYpolySL();
        if (!RemoveOutsideStationsSL()) return fail();
    }
    if (dbRestrictionAppliedSL(2) && !DoSrcCircleTrimSL()) return fail();
    const int n = ReadWfdiscSL(tree, headersOnly);
    if (n < 0) return fail();
    // A reader that fails ends the selection: half its rows would stand
    // for all of them.
    if (n > 0) {
        if (wftag && !ReadWftagSL(tree)) return fail();
        if (origin && !ReadOriginSL(tree)) return fail();
        if (event && !ReadEventSL(tree)) return fail();
        if (arrival && wftag) {
            if (!ReadArrivalsSL(tree)) return fail();
            if (assoc && !ReadAssocSL(tree)) return fail();
        }
        if (site && !ReadSiteSL(tree)) return fail();
        if (sitechan && !ReadSitechanSL(tree)) return fail();
        DropRowsOfUnreadRows(tree);
        dblTableOfContents(tree, stdout);
    }
    DropTmpTablesSL();
    return n;
}

}  // namespace keb
