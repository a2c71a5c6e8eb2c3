/*
 * Prints short listings of what the database holds now: source types, stations with their
 * channels, authors, phases, or the details of one station. Each public function hands its work to
 * frame(), which logs in, runs it and then commits and releases the connection. Inside, listing()
 * runs one SELECT, fetching row after row into local variables that the row callback reads and
 * prints through out(). Both helpers judge success by the shared sqlca, where zero means go on and
 * a negative code means failure.
 */
#include "dbselect/dbhelpdb.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbselect/dbdefaults.h"
#include "dbselect/dbquery.h"
#include "dbselect/sqlrt.h"
#include "workset/tabledump.h"

namespace keb {

namespace {

void out(const std::string& s) { dbPrintToDevice(s.c_str()); }

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so a result longer than 511 characters is cut there rather than
// overrun.
std::string fmt(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Connects as the selection run does, runs the listing, commits and
// disconnects silently.
template <class F>
void frame(F listing) {
    // Defaults are set only when no login string has been chosen, so a login given earlier is
    // kept.
    if (dbGetQueryLoginString()[0] == '\0') dbSetQueryDefaults();
    if (!ConnectToOracleSilently()) return;  // told why; nothing to list
    listing();
    // A return inside the callback leaves only the callback, so the connection is released even
    // when a table name was refused.
    sqlCommitRelease();
}

// Fetches every row of the statement into the outputs and calls row();
// a failed statement prints its report. Values longer than their fields
// are cut to the field.
template <class F>
void listing(const char* label, const std::string& sql, const std::vector<SqlBind>& binds,
             const std::vector<SqlOut>& outs, F row) {
    SqlCursor cursor;
    cursor.prepare(sql);
    if (sqlca.sqlcode == 0) cursor.open(binds);
    // The outputs point at the caller's variables, which each fetch overwrites; row() has to use
    // or copy the values before the next turn. A failed prepare or open leaves a nonzero code, so
    // the loop is then skipped.
    while (sqlca.sqlcode == 0) {
        cursor.fetch(outs);
        if (sqlca.sqlcode != 0) break;
        row();
    }
    // Only a negative code is reported; the positive code that ends an ordinary fetch loop stays
    // quiet. The text is built before close(), so that it tells of the failed statement and not of
    // the closing.
    if (sqlca.sqlcode < 0) out(std::string(sqlca.sqlerrmc) + "\nRoutine is: " + label + "\n SQL is:\n " + sql + "\n ");
    cursor.close();
}

// Searches the table from the top for an exact, case-sensitive match: "eq" gives "Earthquake",
// while "EQ" gets the fallback text. The returned pointer is to a literal, so the caller never
// frees it.
const char* SrcID(const char* code) {
    static const char* const table[][2] = {
        {"qb", "Quarry Blast or mine expl. confirmed by quarry"},
        {"qb+", "Quarry or mine blast with designed shot information-ripple fired"},
        {"qb++", "Quarry or mine blast with observed shot information-ripple fired"},
        {"qbx", "Quarry or mine blast - single shot"},
        {"qmt", "Quarry or mining-induced events: tremors and rockbursts"},
        {"eq", "Earthquake"},
        {"eq+", "Earthquakes in a swarm or aftershock sequence"},
        {"eq++", "Felt earthquake"},
        {"me", "Marine explosion"},
        {"ex", "Other explosion"},
        {"nu", "Nuclear explosion"},
        {"nc", "Nuclear cavity collapse"},
        {"o", "Other source of known origin"},
        {"l", "Local event of unknown origin"},
        {"r", "Regional event of unknown origin"},
        {"t", "Teleseismic event of unknown origin"},
        {"u", "Unknown source type"},
        {"-", "Source type not set"},
    };
    for (const auto& e : table)
        if (std::strcmp(code, e[0]) == 0) return e[1];
    return "Symbol not recognized";
}

// A table name cannot be a bind variable and is joined into the SQL text, which is why each
// listing tests it here first and prints nothing when it is refused.
bool valid(const char* name) { return dbValidTableName(name) != 0; }

}  // namespace

void dbOracleHelpOnSrctype() {
    frame([] {
        if (!valid(dbGetOriginTableName())) return;
        char etype[8] = {};
        listing("ReadSrcTypes", std::string("SELECT DISTINCT ETYPE FROM ") + dbGetOriginTableName(), {},
                {SqlOut::text(etype, sizeof etype)},
                [&] { out(std::string(etype) + "\t" + SrcID(etype) + "\n"); });
    });
}

// Prints counts per station and channel, several to a line. It relies on the query's ORDER BY: a
// station's rows must arrive together, since a change of station is what starts a new line.
void dbOracleHelpOnStations() {
    frame([] {
        if (!valid(dbGetWfdiscTableName())) return;
        const char* header =
            "STATION   COMP  Nobs      COMP  Nobs      COMP  Nobs      COMP  Nobs      COMP  Nobs      COMP  Nobs\n"
            "________________________________________________________________________________________________________\n";
        out(header);
        char sta[8] = {}, chan[10] = {};
        std::int32_t n = 0;
        std::string last, line;
        int printed = 0;
        // Tests standard input because that is where getchar() below waits for the key.
        const bool terminal = isatty(0) != 0;
        listing("ReadStationCompData",
                std::string("SELECT STA, CHAN, COUNT(*) FROM ") + dbGetWfdiscTableName() +
                    "\nGROUP BY STA, CHAN ORDER BY STA, CHAN",
                {}, {SqlOut::text(sta, sizeof sta), SqlOut::text(chan, sizeof chan), SqlOut::int32(&n)}, [&] {
                    const std::string entry = fmt("\t%6s(%5d)", chan, n);
                    // An entry normally takes 14 characters: a tab, six for the channel and seven
                    // for the count. With a four-letter station, five entries make 4 + 70 = 74 and
                    // a sixth still fits; at 88 the next entry starts a new line, which matches
                    // the six columns of the header.
                    if (last != sta || line.size() >= 85) {
                        // On the first row nothing has been gathered yet, so no blank line is
                        // printed.
                        if (!line.empty()) {
                            out(line + "\n");
                            ++printed;
                        }
                        last = sta;
                        // A continuation line repeats the station name, so every printed line can
                        // be read alone.
                        line = sta;
                    }
                    line += entry;
                    // Pages only at a terminal: from a pipe the listing prints whole.
                    if (printed >= 30 && terminal) {
                        // The line being built is not lost by the pause: it is still held in
                        // memory and comes out below the repeated header.
                        out("Press Return for more stations\n");
                        std::getchar();
                        out(header);
                        printed = 0;
                    }
                });
        // Lines are printed only when the next one starts, so the last is still waiting here; it
        // is empty if no row came.
        if (!line.empty()) out(line + "\n");
    });
}

void dbOracleHelpOnAuthors() {
    frame([] {
        if (!valid(dbGetArrivalTableName())) return;
        // The column's whole width (15): a cut name would list an author
        // that AUTHLIST then never finds.
        char auth[16] = {};
        listing("ReadAuthors", std::string("SELECT DISTINCT AUTH FROM ") + dbGetArrivalTableName(), {},
                {SqlOut::text(auth, sizeof auth)}, [&] { out(std::string(auth) + "\n"); });
    });
}

void dbOracleHelpOnPhases() {
    frame([] {
        if (!valid(dbGetArrivalTableName())) return;
        out("PHASE   Nobs\n____________\n");
        char phase[9] = {};  // the column's whole width, 8
        std::int32_t n = 0;
        // There is no ORDER BY, so the phases appear in whatever order the server returns them.
        listing("ReadPhaseData",
                std::string("SELECT IPHASE, COUNT(*) FROM ") + dbGetArrivalTableName() + "\nGROUP BY IPHASE", {},
                {SqlOut::text(phase, sizeof phase), SqlOut::int32(&n)}, [&] { out(fmt("%s\t%d\n", phase, n)); });
    });
}

// Runs two listings over one connection: first the station's site rows, then its channels from the
// sitechan table. The second runs only if the first printed at least one row.
void dbOracleHelpOnOneStation(const char* station) {
    frame([station] {
        if (!valid(dbGetSiteTableName()) || !valid(dbGetSitechanTableName())) return;
        // A null pointer is turned into an empty name, since std::string cannot be built from
        // null.
        const std::string name = station != nullptr ? station : "";
        char sta[8] = {}, staname[51] = {}, statype[6] = {}, refsta[8] = {};
        float lat = 0, lon = 0, elev = 0, dnorth = 0, deast = 0;
        std::int32_t ondate = 0, offdate = 0;
        int rows = 0;
        const std::string dashes(77, '-');
        listing("ReadStationData",
                std::string("SELECT DISTINCT STA, LAT, LON, ELEV, ONDATE, OFFDATE, STANAME, STATYPE, REFSTA, DNORTH, "
                            "DEAST FROM ") +
                    dbGetSiteTableName() + " WHERE STA = :sta",
                {SqlBind::text(name)},
                {SqlOut::text(sta, sizeof sta), SqlOut::real4(&lat), SqlOut::real4(&lon), SqlOut::real4(&elev),
                 SqlOut::int32(&ondate), SqlOut::int32(&offdate), SqlOut::text(staname, sizeof staname),
                 SqlOut::text(statype, sizeof statype), SqlOut::text(refsta, sizeof refsta), SqlOut::real4(&dnorth),
                 SqlOut::real4(&deast)},
                [&] {
                    // A station may have several site rows, for instance with different dates; the
                    // heading is printed above the first only.
                    if (rows == 0) out(fmt("\n\n%s    (%s)\n", sta, staname) + std::string(77, '_') + "\n");
                    out(fmt("Latitude  = \t\t%f\n", lat) + fmt("Longitude = \t\t%f\n", lon) +
                        fmt("Elevation = \t\t%f\n", elev) + fmt("Ondate    = \t\t%d\n", ondate));
                    // A negative date means that no end has been recorded: -1 prints "Still
                    // operating" here and "PRESENT" in the channel list.
                    out(offdate < 0 ? std::string("Offdate   = \t\tStill operating\n")
                                    : fmt("Offdate   = \t\t%d\n", offdate));
                    const std::string type = statype;
                    out(type == "3C"   ? "StaType   = \t\t3-component station\n"
                        : type == "ar" ? "StaType   = \t\tArray element\n"
                        : type == "ss" ? "StaType   = \t\tSingle station\n"
                                       : "StaType   = \t\t" + type + "\n");
                    // Two zero offsets are taken to mean that there is no separate reference
                    // station, so the sentence is left out.
                    if (dnorth != 0 || deast != 0)
                        out(fmt("%s is %f km north of and %f km east of reference station %s.\n", sta, dnorth,
                                deast, refsta));
                    out(dashes + "\n");
                    ++rows;
                });
        if (rows == 0) {
            out("No data found for station (" + name + ").\n");
            return;
        }
        char chan[10] = {}, descrip[51] = {};
        float edepth = 0, hang = 0, vang = 0;
        out("    COMP ONDATE  OFFDATE  EDEPTH  HANG   VANG  DESCIPTION\n" + dashes + "\n");
        // ondate and offdate are used again as outputs; the site listing has finished with them by
        // now.
        listing("ReadStationData",
                std::string("SELECT DISTINCT CHAN, ONDATE, OFFDATE, EDEPTH, HANG, VANG, DESCRIP FROM ") +
                    dbGetSitechanTableName() + "\n WHERE STA = :sta",
                {SqlBind::text(name)},
                {SqlOut::text(chan, sizeof chan), SqlOut::int32(&ondate), SqlOut::int32(&offdate),
                 SqlOut::real4(&edepth), SqlOut::real4(&hang), SqlOut::real4(&vang),
                 SqlOut::text(descrip, sizeof descrip)},
                [&] {
                    // Kept in a named string because fmt() takes a plain pointer, which must stay
                    // valid during the call.
                    const std::string off = offdate < 0 ? "PRESENT" : fmt("%7d", offdate);
                    out(fmt("%8s %7d %7s %7.4f %6.2f %6.2f %s\n", chan, ondate, off.c_str(), edepth, hang, vang,
                            descrip));
                });
        out(std::string(77, '_') + "\n\n");
    });
}

}  // namespace keb
