#include "dbselect/tvdbdata.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbselect/dbdefaults.h"
#include "dbselect/dbquery.h"
#include "dbselect/dbselect.h"
#include "dbselect/dbbuild.h"
#include "dbselect/dbreaders.h"
#include "dbselect/dbbuildsl.h"
#include "dbselect/dbsearchlink.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/kvi.h"
#include "workset/seismograms.h"
#include "workset/tabledump.h"
#include "workset/worksets.h"

namespace keb {

int tvLoadOracleData(int mergeFlag, const char* selectionText, ...) {
    int count = 0;
    char* sql = nullptr;
    DBlist source = nullptr;  // the rows of this run, until they join the workset
    // Read the option pairs now: the list is only valid inside this call.
    int mode = kOverWrite;
    int headersOnly = 0;
    std::string worksetName;
    bool named = false;
    {
        va_list ap;
        va_start(ap, selectionText);
        for (int code = va_arg(ap, int); code != 0; code = va_arg(ap, int)) {
            if (code == kCreateMode) {
                int v = va_arg(ap, int);
                if (v != 0) mode = v;
            } else if (code == kNoData) {
                headersOnly = va_arg(ap, int);
            } else if (code == kWorkSetName) {
                const char* name = va_arg(ap, const char*);
                if (name != nullptr) {
                    worksetName = name;
                    named = true;
                }
            }
        }
        va_end(ap);
    }
    if (selectionText == nullptr) return 0;
    // The parser splits the text in place: it works on its own copy.
    std::vector<char> text(selectionText, selectionText + std::strlen(selectionText) + 1);
    {
        DblRecoveryPoint recovery;
        try {
            if (dbSelect(text.data()) == 0) return 0;
            if (dbGetQueryLoginString()[0] == '\0') dbSetQueryDefaults();
            // The one connection of the run is made with the login the
            // selection gives; without one nothing else can be asked.
            dbApplyLoginOptions();
            if (!ConnectToOracleSilently()) {
                dbFreeTokenList();
                return -1;
            }
            const bool searchlink = OwnerHasThisTable(dbGetSearchlinkTableName()) != 0;
            if (searchlink) {
                sql = dbBuildSearchlink();
            } else {
                std::printf("Note: There is no named searchlink table, the search may be slowed considerably\n");
                sql = dbBuildSQLstring();
            }
            if (sql == nullptr) {
                DisconnectFromOracle();
                return 0;
            }
            source = dblNewTree();
            count = searchlink ? dbExecuteSearchlinkQuery(sql, headersOnly, source)
                               : dbExecuteOracleQuery(sql, headersOnly, source);
            // The worksets change only when waveforms came: a selection that
            // finds nothing leaves the workset that the files in memory are
            // mirrored in, so that COMMIT, RECALLTRACE and ROLLBACK still find
            // their rows.
            if (count > 0) {
                const char* name = named ? worksetName.c_str() : nullptr;  // null: the library's default name
                if (mode == kOverWrite) {
                    tvDeleteAllWorkSets();
                    tvCreateEmptyWorkset(name);
                } else if (mode == kNewWorkSet) {
                    if (named) tvDeleteWorksetByName(worksetName.c_str());
                    tvCreateEmptyWorkset(name);
                } else if (named) {
                    tvChangeDefaultWorksetByName(worksetName.c_str());
                } else if (tvGetDefaultWorkset() == nullptr) {
                    int index = tvCreateEmptyWorkset(name);
                    tvChangeDefaultWorksetByIndex(index);
                }
                DBlist destination = tvMakeDefaultTree();
                dblMergeTrees(destination, source, mergeFlag);
            }
            DisconnectFromOracle();
        } catch (const DblFatalError&) {
            std::printf("There were %d errors. Error listing follows: \n", dblGetNumErrors());
            const char* listing = dblGetErrorMessage();
            if (listing != nullptr) std::fputs(listing, stdout);
            count = 0;
        }
    }
    if (source != nullptr) dblDeleteTree(source);
    dbFreeTokenList();
    std::free(sql);
    char line[64];
    std::snprintf(line, sizeof line, "Lines returned = %d\n", count);
    dbPrintToDevice(line);
    return count;
}

void inidbselect() {
    dbSetQueryDefaults();
    kviSetDatabaseLoader(tvLoadOracleData);
    dblSetPathSettings(dbGetCropFromPath, dbGetPrependToPath);
}

}  // namespace keb
