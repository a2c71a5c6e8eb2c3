#include "dbselect/dbreaders.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "dbselect/dbbuild.h"
#include "dbselect/dbbuildparts.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbquery.h"
#include "dbselect/sqlrt.h"
#include "runtime/messages.h"
#include "workset/css_null.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/seismograms.h"

namespace keb {

namespace {

// Output variables straight into a row's fields; texts are cut to the
// field's width.
template <std::size_t N>
SqlOut text(char (&field)[N]) {
    return SqlOut::text(field, static_cast<int>(N));
}
SqlOut i32(std::int32_t& v) { return SqlOut::int32(&v); }
SqlOut f8(double& v) { return SqlOut::real(&v); }
SqlOut f4(float& v) { return SqlOut::real4(&v); }

void report(const char* routine, const std::string& sql) {
    if (dbConnectionLost()) return;  // the refusal says so once
    std::printf("%s\nRoutine is: %s\n SQL is:\n %s\n ", sqlca.sqlerrmc, routine, sql.c_str());
}

void show(const std::string& sql) {
    if (dbGetShowSQL()) std::printf("%s\n", sql.c_str());
}

// The reader pattern: shows, opens and fetches the statement; every row
// fetched into a copy of the null row becomes a new row of the table.
// 1 on success, 0 after the error report.
template <class Row>
int read_rows(const std::string& sql, const char* routine, const Row& null, int table, DBlist tree,
              const std::function<std::vector<SqlOut>(Row&)>& outs,
              const std::function<void(const Row&)>& made = {}) {
    show(sql);
    SqlCursor cursor;
    cursor.prepare(sql);
    if (sqlca.sqlcode == 0) cursor.open();
    if (sqlca.sqlcode < 0) {
        report(routine, sql);
        return 0;
    }
    for (;;) {
        Row row = null;
        cursor.fetch(outs(row));
        if (sqlca.sqlcode != 0) break;
        DBelement element = dblCreateTableInstance(tree, table);
        dblCopyTableElement(table, &row, element);
        if (made) made(row);
    }
    if (sqlca.sqlcode < 0) {
        report(routine, sql);
        return 0;
    }
    return 1;
}

// "('a','b')" from the words of a list (split at blanks, commas, tabs and
// newlines), each quote inside a word doubled; "" for an empty list.
std::string quoted_list(const char* list) {
    std::string out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        out += out.empty() ? "(" : ",";
        out += '\'';
        for (char c : word) {
            out += c;
            if (c == '\'') out += '\'';
        }
        out += '\'';
        word.clear();
    };
    for (const char* p = list != nullptr ? list : ""; *p != '\0'; ++p) {
        if (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n')
            flush();
        else
            word += *p;
    }
    flush();
    return out.empty() ? out : out + ")";
}

std::vector<SqlOut> wfdisc_outs(wfdisc& w) {
    return {text(w.sta),     text(w.chan),    f8(w.time),     i32(w.wfid),    i32(w.chanid),
            i32(w.jdate),    f8(w.endtime),   i32(w.nsamp),   f4(w.samprate), f4(w.calib),
            f4(w.calper),    text(w.instype), text(w.segtype), text(w.dattype), text(w.clip),
            text(w.dir),     text(w.dfile),   i32(w.foff),    i32(w.commid),  text(w.lddate)};
}

// The columns of one row of each table, in the order every reader of that
// table selects them (the plain and the search-link paths alike).
std::vector<SqlOut> event_outs(event& r) {
    return {i32(r.evid), text(r.evname), i32(r.prefor), text(r.auth), i32(r.commid), text(r.lddate)};
}

std::vector<SqlOut> origin_outs(origin& r) {
    return {f8(r.lat),     f8(r.lon),      f8(r.depth),  f8(r.time),   i32(r.orid),
            i32(r.evid),   i32(r.jdate),   i32(r.nass),  i32(r.ndef),  i32(r.ndp),
            i32(r.grn),    i32(r.srn),     text(r.etype), f8(r.depdp), text(r.dtype),
            f8(r.mb),      i32(r.mbid),    f8(r.ms),     i32(r.msid),  f8(r.ml),
            i32(r.mlid),   text(r.algorithm), text(r.auth), i32(r.commid), text(r.lddate)};
}

std::vector<SqlOut> assoc_outs(assoc& r) {
    return {i32(r.arid),    i32(r.orid),   text(r.sta),    text(r.phase),  f8(r.belief),
            f8(r.delta),    f8(r.seaz),    f8(r.esaz),     f8(r.timeres),  text(r.timedef),
            f8(r.azres),    text(r.azdef), f8(r.slores),   text(r.slodef), f8(r.emares),
            f8(r.wgt),      text(r.vmodel), i32(r.commid), text(r.lddate)};
}

std::vector<SqlOut> site_outs(site& r) {
    return {text(r.sta),     i32(r.ondate),   i32(r.offdate), f8(r.lat),
            f8(r.lon),       f8(r.elev),      text(r.staname), text(r.statype),
            text(r.refsta),  f8(r.dnorth),    f8(r.deast),    text(r.lddate)};
}

std::vector<SqlOut> sitechan_outs(sitechan& r) {
    return {text(r.sta),  text(r.chan),   i32(r.ondate), i32(r.chanid),
            i32(r.offdate), text(r.ctype), f8(r.edepth),  f8(r.hang),
            f8(r.vang),   text(r.descrip), text(r.lddate)};
}

std::vector<SqlOut> arrival_outs(arrival& r) {
    return {text(r.sta),    f8(r.time),    i32(r.arid),   i32(r.jdate),   i32(r.stassid),
            i32(r.chanid),  text(r.chan),  text(r.iphase), text(r.stype), f8(r.deltim),
            f8(r.azimuth),  f8(r.delaz),   f8(r.slow),    f8(r.delslo),   f8(r.ema),
            f8(r.rect),     f8(r.amp),     f8(r.per),     f8(r.logat),    text(r.clip),
            text(r.fm),     f8(r.snr),     text(r.qual),  text(r.auth),   i32(r.commid),
            text(r.lddate)};
}

}  // namespace

std::string GetPhaseList() { return quoted_list(dbGetQueryPhaselist()); }
// Authors upper-cased: both paths compare them with the upper-cased column,
// so that a name matches whatever case it was typed or stored in.
std::string GetAuthList() {
    std::string list = dbGetQueryAuthlist();
    for (char& c : list) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return quoted_list(list.c_str());
}

namespace {

int g_room = -1;  // files memory can still take; below 0 no limit

// The waveform rows of a selection in wfid order within the row limit (the
// smaller of MAXROWS and what memory can take); the rows beyond the limit
// and those without samples leave the temporary table, and rows left out
// at the limit are told with a numbered warning. The rows kept, or -1 when
// a statement failed.
int read_waveforms(const std::string& sql, const char* tmpTable, const char* routine, DBlist tree, int headersOnly) {
    show(sql);
    SqlCursor cursor;
    cursor.prepare(sql);
    if (sqlca.sqlcode == 0) cursor.open();
    const int maxrows = dbGetQueryMaxRows();
    const bool memoryFirst = g_room >= 0 && g_room < maxrows;
    const int limit = memoryFirst ? g_room : maxrows;
    int fetched = 0;
    int kept = 0;
    long long last = -1;
    std::vector<std::int32_t> unavailable;
    static wfdisc row;
    while (sqlca.sqlcode == 0) {
        row = wfdisc_null;
        cursor.fetch(wfdisc_outs(row));
        if (sqlca.sqlcode != 0) break;
        ++fetched;
        if (fetched > limit) continue;
        if (fetched == limit) last = row.wfid;
        DBelement element = dblCreateTableInstance(tree, dbl_LIST_WFDISC);
        dblCopyTableElement(dbl_LIST_WFDISC, &row, element);
        if (!headersOnly && dblGetSeismograms(element, nullptr, nullptr) == 0) {
            std::printf("Freeing wfdisc structure for unavailable data.\n");
            dblDeleteTableInstance(dbl_LIST_WFDISC, tree, element);
            unavailable.push_back(row.wfid);
            continue;
        }
        ++kept;
    }
    if (sqlca.sqlcode < 0) {
        report(routine, sql);
        return -1;
    }
    cursor.close();
    if (fetched > limit) {
        dbWarning(memoryFirst ? kDbMemoryCut : kDbMaxRowsCut, std::to_string(limit) + " " + std::to_string(fetched));
    }
    const std::string del = std::string("DELETE FROM ") + tmpTable + " WHERE WFID ";
    if (limit == 0) sqlExecute(std::string("DELETE FROM ") + tmpTable);
    if (last >= 0) sqlExecute(del + "> :w", {SqlBind::int64(last)});
    // A waveform whose samples are missing leaves the selection, so that no
    // joined row is read for it.
    for (std::int32_t wfid : unavailable)
        sqlExecute(del + "= :w", {SqlBind::int32(wfid)});
    if (sqlca.sqlcode < 0) {
        report(routine, del);
        return -1;
    }
    if (last >= 0 || !unavailable.empty() || limit == 0) sqlCommit();
    return kept;
}

}  // namespace

void dbSetMemoryRoom(int files) { g_room = files; }

int ReadTmpWfdisc(DBlist tree, int headersOnly) {
    // The temporary table holds a waveform once for each of its events and
    // station epochs that the selection joined: DISTINCT reads it once.
    return read_waveforms("SELECT DISTINCT STA, CHAN, TIME, WFID, CHANID, JDATE, ENDTIME, NSAMP,\n"
                          "SAMPRATE, CALIB, CALPER,  INSTYPE, SEGTYPE, DATATYPE, CLIP, DIR,\n"
                          "DFILE, FOFF, COMMID, LDDATE\nFROM KEB_TMP_WFDISC ORDER BY WFID\n",
                          "KEB_TMP_WFDISC", "ReadTmpWfdisc", tree, headersOnly);
}

int ReadWftag(DBlist tree) {
    if (!HaveTable(dbGetWftagTableName(), "Wftag Table not found:  %s\n")) return 0;
    const std::string sql = std::string("SELECT DISTINCT WT.TAGNAME, WT.TAGID, WT.WFID, WT.LDDATE\nFROM ") +
                            dbGetWftagTableName() +
                            " WT, KEB_TMP_WFDISC WF WHERE WT.WFID = WF.WFID\nORDER BY WT.WFID, WT.TAGNAME, WT.TAGID";
    // In this order a waveform tagged to several events takes the one of the
    // lowest evid for its header, whatever order the server keeps them in.
    return read_rows<wftag>(sql, "ReadWftag", nullWftag, dbl_LIST_WFTAG, tree, [](wftag& r) {
        return std::vector<SqlOut>{text(r.tagname), i32(r.tagid), i32(r.wfid), text(r.lddate)};
    });
}

int ReadEvent(DBlist tree) {
    if (!HaveTable(dbGetEventTableName(), "Event Table not found:  %s\n")) return 0;
    if (!HaveTable(dbGetWftagTableName(), "Wftag Table not found:  %s\n")) return 0;
    const std::string sql = std::string("SELECT DISTINCT EV.EVID, EV.EVNAME, EV.PREFOR, EV.AUTH,\n"
                                        "EV.COMMID, EV.LDDATE\nFROM ") +
                            dbGetEventTableName() + " EV, " + dbGetWftagTableName() +
                            " WT, KEB_TMP_WFDISC WF\nWHERE WT.TAGNAME = 'evid' AND WT.WFID = WF.WFID\n"
                            "AND EV.EVID = WT.TAGID";
    // Only the events the selection took, as for their origins.
    const std::string restricted =
        dbRestrictionApplied(0) || dbRestrictionApplied(4) ? "\nAND EV.EVID IN (" + SelectedEventIds() + ")" : "";
    return read_rows<event>(sql + restricted, "ReadEvent", nullEvent, dbl_LIST_EVENT, tree, event_outs);
}

int ReadTmpOrigin(DBlist tree) {
    const std::string sql =
        "SELECT lat, lon, depth,  time, orid, evid, jdate, nass, ndef,\n"
        "       ndp, grn, srn, etype, depdp, dtype, mb, mbid, ms, msid,\n"
        "       ml, mlid, algorithm, auth, commid, lddate\nFROM KEB_TMP_ORIGIN\n";
    return read_rows<origin>(sql, "ReadTmpOrigin", nullOrigin, dbl_LIST_ORIGIN, tree, origin_outs);
}

int ReadTmpAssoc(DBlist tree) {
    const std::string sql =
        "SELECT arid, orid, sta, phase, belief, delta, seaz, esaz, timeres, timedef,\n"
        "       azres, azdef, slores, slodef, emares, wgt, vmodel, commid, lddate\nFROM KEB_TMP_ASSOC\n"
        "ORDER BY arid, orid\n";
    // In the order the search-link path reads them: an arrival's first
    // assoc is the same on both paths.
    return read_rows<assoc>(sql, "ReadTmpAssoc", nullAssoc, dbl_LIST_ASSOC, tree, assoc_outs);
}

int ReadArrivals(DBlist tree) {
    if (!HaveTable(dbGetArrivalTableName(), "Arrival Table not found:  %s\n")) return 0;
    std::string sql = std::string("SELECT DISTINCT\na.sta, a.time, a.arid, a.jdate, a.stassid, a.chanid, a.chan,\n"
                                  "a.iphase, a.stype, a.deltim, a.azimuth, a.delaz, a.slow, a.delslo,\n"
                                  "a.ema, a.rect, a.amp, a.per, a.logat, a.clip, a.fm, a.snr, a.qual,\n"
                                  "a.auth, a.commid, a.lddate\nFROM ") +
                      dbGetArrivalTableName() + " A, " + dbGetWftagTableName() +
                      " WT, KEB_TMP_WFDISC WF\nWHERE A.ARID = WT.TAGID AND WT.TAGNAME = 'arid' AND WT.WFID = WF.WFID";
    const std::string phases = GetPhaseList();
    if (!phases.empty()) sql += "\nAND A.IPHASE IN\n" + phases;
    const std::string authors = GetAuthList();
    if (!authors.empty()) sql += " AND UPPER( A.AUTH ) IN" + authors;
    // The arrivals' own wftag rows came with ReadWftag, each with its
    // waveform: a second tag per arrival would leave the arrivals looking
    // untied, and the loader would rebuild their assoc rows rather than keep
    // the database's.
    return read_rows<arrival>(sql, "ReadArrivals", nullArrival, dbl_LIST_ARRIVAL, tree, arrival_outs);
}

int ReadSiteChan(DBlist tree) {
    if (!HaveTable(dbGetSitechanTableName(), "Sitechan Table not found:  %s\n")) return 0;
    const std::string sql = std::string("SELECT DISTINCT SC.STA, SC.CHAN, SC.ONDATE, SC.CHANID, SC.OFFDATE,\n"
                                        "SC.CTYPE, SC.EDEPTH, SC.HANG, SC.VANG, SC.DESCRIP, SC.LDDATE\n") +
                            "FROM " + dbGetSitechanTableName() + " SC, KEB_TMP_WFDISC WF\n" +
                            "WHERE SC.STA = WF.STA\nAND SC.CHAN = WF.CHAN\nAND WF.JDATE >=  SC.ONDATE \n"
                            "AND (WF.JDATE <= SC.OFFDATE OR SC.OFFDATE < 0) ";
    return read_rows<sitechan>(sql, "ReadSiteChan", nullSitechan, dbl_LIST_SITECHAN, tree, sitechan_outs);
}

namespace {

// The site rows of both paths come in one order (buildparts::kSiteOrder).
// A station with two rows valid on a waveform's day is told once (its
// headers take the row of the latest ondate).
using buildparts::kSiteOrder;

int sites_read(int read, DBlist tree) {
    if (read == 0) return 0;
    std::set<std::string> doubled;
    for (wfdiscList* w = dblFirst<dbl_LIST_WFDISC>(tree); w != nullptr; w = w->next) {
        const wfdisc& wf = *w->element;
        int valid = 0;
        for (siteList* e = dblFirst<dbl_LIST_SITE>(tree); e != nullptr; e = e->next) {
            const site& r = *e->element;
            if (std::strcmp(r.sta, wf.sta) == 0 && r.ondate <= wf.jdate && (wf.jdate <= r.offdate || r.offdate < 0))
                ++valid;
        }
        if (valid > 1) doubled.insert(wf.sta);
    }
    for (const std::string& station : doubled) dbWarning(kDbSiteRows, station);
    return 1;
}

}  // namespace

int ReadSite(DBlist tree) {
    if (!HaveTable(dbGetSiteTableName(), "Site Table not found:  %s\n")) return 0;
    const std::string sql = std::string("SELECT DISTINCT S.STA, S.ONDATE, S.OFFDATE, S.LAT, S.LON, S.ELEV,\n"
                                        "S.STANAME, S.STATYPE, S.REFSTA, S.DNORTH, S.DEAST, S.LDDATE\n") +
                            "FROM " + dbGetSiteTableName() + " S, KEB_TMP_WFDISC WF\n" +
                            "WHERE S.STA = WF.STA\nAND WF.JDATE >=  S.ONDATE \n"
                            "AND (WF.JDATE <= S.OFFDATE OR S.OFFDATE < 0) " + kSiteOrder;
    return sites_read(read_rows<site>(sql, "ReadSite", nullSite, dbl_LIST_SITE, tree, site_outs), tree);
}

namespace {

// LAT and LON of the station's site rows, the first `most` of them;
// `routine` names the caller in the error report.
int station_places(const char* routine, const char* station, std::size_t most,
                   std::vector<std::pair<double, double>>* places) {
    places->clear();
    if (!dbValidTableName(dbGetSiteTableName())) return 0;
    const std::string sql = std::string("SELECT LAT, LON FROM ") + dbGetSiteTableName() + " WHERE STA = :sta";
    show(sql);
    SqlCursor cursor;
    cursor.prepare(sql);
    if (sqlca.sqlcode == 0) cursor.open({SqlBind::text(station != nullptr ? station : "")});
    while (sqlca.sqlcode == 0 && places->size() < most) {
        double lat = 0.0;
        double lon = 0.0;
        cursor.fetch({f8(lat), f8(lon)});
        if (sqlca.sqlcode == 0) places->emplace_back(lat, lon);
    }
    if (sqlca.sqlcode < 0) {
        report(routine, sql);
        places->clear();
        return 0;
    }
    return places->empty() ? 0 : 1;
}

int station_coords(const char* routine, const char* station, float* latitude, float* longitude) {
    std::vector<std::pair<double, double>> places;
    if (!station_places(routine, station, 1, &places)) return 0;
    *latitude = static_cast<float>(places[0].first);
    *longitude = static_cast<float>(places[0].second);
    return 1;
}

}  // namespace

int dbGetStationEpochCoords(const char* station, std::vector<std::pair<double, double>>* places) {
    return station_places("ReadStationCoords", station, static_cast<std::size_t>(-1), places);
}

int ReadStationCoords(const char* station, float* latitude, float* longitude) {
    return station_coords("ReadStationCoords", station, latitude, longitude);
}
int ReadStationCoordsSL(const char* station, float* latitude, float* longitude) {
    return station_coords("ReadStationCoordsSL", station, latitude, longitude);
}
int dbGetStationCoords(const char* station, float* latitude, float* longitude) {
    return ReadStationCoords(station, latitude, longitude);
}

// ---- Readers of the search-link path: every table joins KEB_TMP_SEARCHLINK.

int ReadWfdiscSL(DBlist tree, int headersOnly) {
    const std::string sql = std::string(
                                "SELECT DISTINCT W.STA, W.CHAN, W.TIME, W.WFID, W.CHANID, W.JDATE, W.ENDTIME,\n"
                                "       W.NSAMP, W.SAMPRATE, W.CALIB, W.CALPER,  W.INSTYPE, W.SEGTYPE,\n"
                                "       W.DATATYPE, W.CLIP, W.DIR, W.DFILE, W.FOFF, W.COMMID, W.LDDATE\nFROM ") +
                            dbGetWfdiscTableName() + " W, KEB_TMP_SEARCHLINK SL\nWHERE W.WFID = SL.WFID\nORDER BY W.WFID";
    return read_waveforms(sql, "KEB_TMP_SEARCHLINK", "ReadWfdiscSL", tree, headersOnly);
}

int ReadWftagSL(DBlist tree) {
    const std::string sql = std::string("SELECT DISTINCT WT.TAGID, WT.TAGNAME, WT.WFID, WT.LDDATE\nFROM ") +
                            dbGetWftagTableName() +
                            " WT, KEB_TMP_SEARCHLINK SL WHERE WT.WFID = SL.WFID \nORDER BY WT.WFID, WT.TAGNAME, WT.TAGID";
    if (dbGetShowSQL()) std::printf("%s;\n", sql.c_str());
    SqlCursor cursor;
    cursor.prepare(sql);
    if (sqlca.sqlcode == 0) cursor.open();
    while (sqlca.sqlcode == 0) {
        wftag r = nullWftag;
        cursor.fetch({i32(r.tagid), text(r.tagname), i32(r.wfid), text(r.lddate)});
        if (sqlca.sqlcode != 0) break;
        dblCopyTableElement(dbl_LIST_WFTAG, &r, dblCreateTableInstance(tree, dbl_LIST_WFTAG));
    }
    if (sqlca.sqlcode < 0) {
        if (!dbConnectionLost())
            std::printf("%s\nRoutine is: ReadWftagSL\n Statement is: %s\n ", sqlca.sqlerrmc, sql.c_str());
        sqlRollback();
        return 0;
    }
    return 1;
}

int ReadEventSL(DBlist tree) {
    const std::string sql = std::string("SELECT DISTINCT EV.EVID, EV.EVNAME, EV.PREFOR, EV.AUTH, EV.COMMID, "
                                        "EV.LDDATE\nFROM ") +
                            dbGetEventTableName() + " EV, KEB_TMP_SEARCHLINK SL\n" + std::string(60, ' ') +
                            "\nWHERE EV.EVID = SL.EVID";
    return read_rows<event>(sql, "ReadEventSL", nullEvent, dbl_LIST_EVENT, tree, event_outs);
}

int ReadOriginSL(DBlist tree) {
    const std::string sql =
        std::string("SELECT DISTINCT ORIG.LAT, ORIG.LON, ORIG.DEPTH, ORIG.TIME, ORIG.ORID, ORIG.EVID,\n"
                    "       ORIG.JDATE, ORIG.NASS, ORIG.NDEF, ORIG.NDP, ORIG.GRN, ORIG.SRN, \n"
                    "       ORIG.ETYPE, ORIG.DEPDP, ORIG.DTYPE, ORIG.MB, ORIG.MBID, ORIG.MS,\n"
                    "       ORIG.MSID, ORIG.ML, ORIG.MLID, ORIG.ALGORITHM, ORIG.AUTH, \n"
                    "       ORIG.COMMID, ORIG.LDDATE\nFROM ") +
        dbGetOriginTableName() + " ORIG, KEB_TMP_SEARCHLINK SL\nWHERE ORIG.ORID = SL.ORID";
    return read_rows<origin>(sql, "ReadOriginSL", nullOrigin, dbl_LIST_ORIGIN, tree, origin_outs);
}

namespace {

// The arrivals the search-link path reads, after "FROM": those tagged to a
// selected waveform, of the listed phases and authors.
std::string arrivals_sl() {
    std::string sql = std::string(dbGetArrivalTableName()) + " A, " + dbGetWftagTableName() +
                      " WT, KEB_TMP_SEARCHLINK SL \nWHERE A.ARID = WT.TAGID AND WT.TAGNAME = 'arid' AND WT.WFID = "
                      "SL.WFID \n";
    const std::string phases = GetPhaseList();
    if (!phases.empty()) sql += "AND A.IPHASE IN\n" + phases;
    const std::string authors = GetAuthList();
    if (!authors.empty()) sql += " AND UPPER( A.AUTH ) IN" + authors;
    return sql;
}

}  // namespace

int ReadArrivalsSL(DBlist tree) {
    const std::string sql = "SELECT DISTINCT\na.sta, a.time, a.arid, a.jdate, a.stassid, a.chanid, a.chan, "
                            "a.iphase,\na.stype, a.deltim, a.azimuth, a.delaz, a.slow, a.delslo, a.ema, "
                            "a.rect,\na.amp, a.per, a.logat, a.clip, a.fm, a.snr, a.qual, a.auth, a.commid, "
                            "a.lddate\nFROM " +
                            arrivals_sl();
    // One row per arrival, however many selected waveforms it is tagged
    // to: the tags join it to each of them, and a second row would give
    // each of their headers the same pick twice.
    return read_rows<arrival>(sql, "ReadArrivalsSL", nullArrival, dbl_LIST_ARRIVAL, tree, arrival_outs);
}

int ReadAssocSL(DBlist tree) {
    // One statement for the assoc rows of every arrival the arrival reader
    // took.
    const std::string sql = std::string("SELECT DISTINCT AS1.ARID, AS1.ORID, AS1.STA, AS1.PHASE, AS1.BELIEF, "
                                        "AS1.DELTA,\n       AS1.SEAZ, AS1.ESAZ, AS1.TIMERES, AS1.TIMEDEF, AS1.AZRES, "
                                        "AS1.AZDEF,\n       AS1.SLORES, AS1.SLODEF, AS1.EMARES, AS1.WGT, AS1.VMODEL, "
                                        "AS1.COMMID,\n       AS1.LDDATE\nFROM ") +
                            dbGetAssocTableName() + " AS1\nWHERE AS1.ARID IN (SELECT A.ARID FROM " + arrivals_sl() +
                            ")\nORDER BY AS1.ARID, AS1.ORID";
    return read_rows<assoc>(sql, "ReadAssocSL", nullAssoc, dbl_LIST_ASSOC, tree, assoc_outs);
}

int ReadSiteSL(DBlist tree) {
    const std::string sql = std::string("SELECT DISTINCT S.STA, S.ONDATE, S.OFFDATE, S.LAT, S.LON, S.ELEV,\n"
                                        "S.STANAME, S.STATYPE, S.REFSTA, S.DNORTH, S.DEAST, S.LDDATE\n") +
                            "FROM " + dbGetSiteTableName() + " S, KEB_TMP_SEARCHLINK SL, " + dbGetWfdiscTableName() +
                            " WF\nWHERE S.STA = SL.STA\nAND SL.WFID = WF.WFID\nAND WF.JDATE >=  S.ONDATE \n"
                            "AND (WF.JDATE <= S.OFFDATE OR S.OFFDATE < 0) " + kSiteOrder;
    return sites_read(read_rows<site>(sql, "ReadSiteSL", nullSite, dbl_LIST_SITE, tree, site_outs), tree);
}

void DropRowsOfUnreadRows(DBlist tree) {
    std::unordered_set<std::int32_t> evids, orids, arids;
    for (eventList* e = dblFirst<dbl_LIST_EVENT>(tree); e != nullptr; e = e->next) evids.insert(e->element->evid);
    for (originList* o = dblFirst<dbl_LIST_ORIGIN>(tree); o != nullptr; o = o->next) orids.insert(o->element->orid);
    for (arrivalList* a = dblFirst<dbl_LIST_ARRIVAL>(tree); a != nullptr; a = a->next) arids.insert(a->element->arid);
    dblDeleteWhere<dbl_LIST_ASSOC>(tree,
                                   [&](const assoc& a) { return arids.count(a.arid) == 0 || orids.count(a.orid) == 0; });
    dblDeleteWhere<dbl_LIST_WFTAG>(tree, [&](const wftag& t) {
        if (strcasecmp(t.tagname, "evid") == 0) return evids.count(t.tagid) == 0;
        if (strcasecmp(t.tagname, "arid") == 0) return arids.count(t.tagid) == 0;
        return false;
    });
}

int ReadSitechanSL(DBlist tree) {
    const std::string sql = std::string("SELECT DISTINCT SC.STA, SC.CHAN, SC.ONDATE, SC.CHANID, SC.OFFDATE,\n"
                                        "SC.CTYPE, SC.EDEPTH, SC.HANG, SC.VANG, SC.DESCRIP, SC.LDDATE\n") +
                            "FROM " + dbGetSitechanTableName() + " SC, KEB_TMP_SEARCHLINK SL, " +
                            dbGetWfdiscTableName() +
                            " WF\nWHERE SC.STA = SL.STA\nAND SC.CHAN = SL.CHAN\nAND SL.WFID = WF.WFID\n"
                            "AND WF.JDATE >=  SC.ONDATE \nAND (WF.JDATE <= SC.OFFDATE OR SC.OFFDATE < 0) ";
    return read_rows<sitechan>(sql, "ReadSitechanSL", nullSitechan, dbl_LIST_SITECHAN, tree, sitechan_outs);
}

}  // namespace keb
