#include "dbselect/tvdbdata.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/sqlrt.h"
#include "runtime/messages.h"
#include "workset/hdrconv.h"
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

namespace {

// The last error of the library's list, without the "ERROR: " its texts
// begin with and the "In: " lines that name the routine: one line.
std::string fatalText() {
    const char* listing = dbErrorString[0] != '\0' ? dbErrorString : dblGetErrorMessage();
    std::string text = listing != nullptr ? listing : "";
    std::string out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (line.empty() || line.rfind("In:", 0) == 0 || line.rfind("Summary of current errors", 0) == 0) continue;
        if (line.rfind("ERROR:", 0) == 0) line.erase(0, 6);
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (!out.empty()) out += "; ";
        out += line;
    }
    return out;
}

// The selection's waveforms that the workset receiving it holds already
// (a row of the same id, start, length and rate) are not read again: they
// leave the selection's tree with the tags, arrivals, assocs, events and
// origins that no other waveform of it holds. Their ids, in row order.
std::vector<int32_t> drop_held_waveforms(DBlist dest, DBlist src) {
    std::unordered_map<int32_t, const wfdisc*> held_rows;
    for (auto* w = dblFirst<dbl_LIST_WFDISC>(dest); w != nullptr; w = w->next)
        held_rows.try_emplace(w->element->wfid, w->element);
    std::vector<int32_t> ids;
    std::unordered_set<int32_t> held;
    for (auto* w = dblFirst<dbl_LIST_WFDISC>(src); w != nullptr;) {
        auto* next = w->next;
        auto it = held_rows.find(w->element->wfid);
        if (it != held_rows.end() && std::fabs(it->second->time - w->element->time) < 0.001 &&
            it->second->nsamp == w->element->nsamp && it->second->samprate == w->element->samprate) {
            ids.push_back(w->element->wfid);
            held.insert(w->element->wfid);
            dblDeleteTableInstance(dbl_LIST_WFDISC, src, w);
        }
        w = next;
    }
    if (held.empty()) return ids;
    std::unordered_set<int32_t> arids_gone, evids_gone, arids_kept, evids_kept;
    for (auto* t = dblFirst<dbl_LIST_WFTAG>(src); t != nullptr;) {
        auto* next = t->next;
        const bool gone = held.count(t->element->wfid) != 0;
        if (strcasecmp(t->element->tagname, "arid") == 0) (gone ? arids_gone : arids_kept).insert(t->element->tagid);
        if (strcasecmp(t->element->tagname, "evid") == 0) (gone ? evids_gone : evids_kept).insert(t->element->tagid);
        if (gone) dblDeleteTableInstance(dbl_LIST_WFTAG, src, t);
        t = next;
    }
    for (int32_t id : arids_kept) arids_gone.erase(id);
    for (int32_t id : evids_kept) evids_gone.erase(id);
    dblDeleteWhere<dbl_LIST_ARRIVAL>(src, [&](const arrival& r) { return arids_gone.count(r.arid) != 0; });
    dblDeleteWhere<dbl_LIST_ASSOC>(src, [&](const assoc& r) { return arids_gone.count(r.arid) != 0; });
    dblDeleteWhere<dbl_LIST_EVENT>(src, [&](const event& r) { return evids_gone.count(r.evid) != 0; });
    dblDeleteWhere<dbl_LIST_ORIGIN>(src, [&](const struct origin& r) { return evids_gone.count(r.evid) != 0; });
    return ids;
}

}  // namespace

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
    // A refusal: the numbered error is the current message, and the
    // selection changes nothing.
    auto refuse = [](int number, const std::string& detail) {
        setmsg("ERROR", number);
        if (!detail.empty()) apcmsg(detail);
    };
    bool refused = false;
    dbClearRefusal();
    dbEndWarnings(false);
    sqlForgetFailures();
    dbErrorString[0] = '\0';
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
                refuse(kDbNoConnection, "");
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
            // Memory takes at most kMirrorEntries files: the rows of the
            // workset that receives the selection, when it is kept, and the
            // selection's.
            int room = kMirrorEntries;
            if (mode != kOverWrite && mode != kNewWorkSet) {
                const Workset* target = tvGetDefaultWorkset();
                DBlist kept = named ? tvGetTreeByName(worksetName.c_str()) : (target != nullptr ? target->tree : nullptr);
                for (auto* w = dblFirst<dbl_LIST_WFDISC>(kept); w != nullptr; w = w->next) --room;
            }
            dbSetMemoryRoom(std::max(room, 0));
            source = dblNewTree();
            count = searchlink ? dbExecuteSearchlinkQuery(sql, headersOnly, source)
                               : dbExecuteOracleQuery(sql, headersOnly, source);
            if (count < 0) {
                // A reading that failed: what came is not the selection.
                // The server's own reason: the first statement that failed,
                // not what the rollback and clean-up after it left.
                const bool lost = dbConnectionLost();
                const Sqlca& first = sqlFirstFailure();
                refuse(lost ? kDbConnectionLost : kDbReadFailed,
                       lost ? "" : first.sqlcode < 0 ? first.sqlerrmc : sqlca.sqlerrmc);
                refused = true;
                count = 0;
            }
            // The worksets change only when waveforms came: a selection that
            // finds nothing or fails leaves the workset that the files in
            // memory are mirrored in, so that COMMIT, RECALLTRACE and
            // ROLLBACK still find their rows.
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
                if (mode != kOverWrite && mode != kNewWorkSet) {
                    const std::vector<int32_t> held = drop_held_waveforms(destination, source);
                    if (!held.empty()) {
                        std::string ids;
                        for (int32_t id : held) ids += (ids.empty() ? "" : " ") + std::to_string(id);
                        dbWarning(kDbHeldWaveforms, ids);
                        count -= static_cast<int>(held.size());
                    }
                }
                // A waveform of the workset whose id a read one holds takes
                // another, above every id of the selection: said, since the
                // database may hold that one for another row.
                std::vector<std::pair<const wfdisc*, int32_t>> before;
                for (auto* w = dblFirst<dbl_LIST_WFDISC>(destination); w != nullptr; w = w->next)
                    before.emplace_back(w->element, w->element->wfid);
                if (count > 0) dblMergeTrees(destination, source, mergeFlag);
                for (const auto& [row, id] : before)
                    if (row->wfid != id) dblWarnRenumbered("waveform", id, row->wfid);
            }
            if (refused)
                sqlRollbackRelease();
            else
                DisconnectFromOracle();
        } catch (const DblFatalError&) {
            // The selection's error, numbered: a refusal of its own, else
            // the library's message after the general number.
            std::string detail = dbRefusalNumber() != 0 ? dbRefusalDetail() : fatalText();
            const int number = dbRefusalNumber() != 0              ? dbRefusalNumber()
                               : sql != nullptr && dbConnectionLost() ? kDbConnectionLost
                                                                      : kDbRefused;
            if (number == kDbConnectionLost) detail.clear();
            refuse(number, detail);
            refused = true;
            count = 0;
        }
    }
    dbSetMemoryRoom(-1);
    // The warnings about rows left out stand only for a selection made.
    dbEndWarnings(!refused);
    if (source != nullptr) dblDeleteTree(source);
    dbFreeTokenList();
    std::free(sql);
    char line[64];
    std::snprintf(line, sizeof line, "Lines returned = %d\n", count);
    dbPrintToDevice(line);
    return refused ? -1 : count;
}

void inidbselect() {
    dbSetQueryDefaults();
    kviSetDatabaseLoader(tvLoadOracleData);
    dblSetPathSettings(dbGetCropFromPath, dbGetPrependToPath);
}

}  // namespace keb
