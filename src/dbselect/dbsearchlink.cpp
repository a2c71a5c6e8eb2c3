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
    sqlExecute("drop TABLE KEB_TMP_SEARCHLINK");
    if (sqlca.sqlcode < 0 && sqlca.sqlcode != SQL_NO_TABLE) {
        std::printf("%s\nRoutine is: DropTmpTablesSL\n ", sqlca.sqlerrmc);
        sqlRollbackRelease();
    }
}

int dbExecuteSearchlinkQuery(const char* selectText, int headersOnly, DBlist tree) {
    if (!OwnerHasThisTable(dbGetWfdiscTableName())) {
        std::printf("Error: Query not supported because of missing WFDISC table!\n");
        return 0;
    }
    auto present = [](const char* name, const char* warning) {
        if (OwnerHasThisTable(name)) return true;
        std::printf("%s", warning);
        return false;
    };
    const bool wftag = present(dbGetWftagTableName(),
                               "Warning: No wftag table found, event/arrival information may be lost.\n");
    const bool origin = present(dbGetOriginTableName(),
                                "Warning: No origin table found, origin information will not be read.\n");
    const bool event = present(dbGetEventTableName(),
                               "Warning: No event table found, event information will not be read.\n");
    const bool arrival = present(dbGetArrivalTableName(),
                                 "Warning: No arrival table found, arrival information will not be read.\n");
    const bool assoc = present(dbGetAssocTableName(), "Warning: No assoc table found, assoc information will be lost.\n");
    const bool site = present(dbGetSiteTableName(),
                              "Warning: No site table found, site information will not be read.\n");
    const bool sitechan = present(dbGetSitechanTableName(),
                                  "Warning: No sitechan table found, channel information will not be read.\n");
    auto fail = [] {
        DropTmpTablesSL();
        return 0;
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
    if (wftag) ReadWftagSL(tree);
    if (origin) ReadOriginSL(tree);
    if (event) ReadEventSL(tree);
    if (arrival && wftag)
        ReadArrivalsSL(tree);
    else
        std::printf("Arrival information unavailable!\n");
    if (assoc) ReadAssocSL(tree);
    if (site) ReadSiteSL(tree);
    if (sitechan) ReadSitechanSL(tree);
    dblTableOfContents(tree, stdout);
    DropTmpTablesSL();
    return n;
}

}  // namespace keb
