/*
 * Turns the parsed options into one SELECT over the waveform table and whichever tag, origin,
 * event, site and channel tables those options call for. A first pass over the options stores
 * settings and limits, and a second adds conditions and requests joins. The joins in use then
 * decide which extra columns and tables are put in before the pieces are concatenated and laid out
 * in lines. The flags and limits stay behind in file-level variables, which the accessors at the
 * end report, so they describe the latest build.
 */
#include "dbselect/dbbuild.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbselect/dbbuildparts.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbquery.h"
#include "dbselect/dbreaders.h"
#include "dbselect/dbselect.h"
#include "formats/geodesy.h"

namespace keb {

namespace {

// The selection state of the last build.
int useOriginRestrict = 0;
int useSiteRestrict = 0;
int useSiteChanRestrict = 0;
int useEvidRestriction = 0;
int SrcBox = 0;
int StaBox = 0;
int DoSrcCircleRestrict = 0;
int DistRestrictionApplied = 0;
int BazRestrictionApplied = 0;
// The limits below are not cleared between builds: a value counts only while its flag above is 1.
double MinDistValue = 0.0;
double MaxDistValue = 0.0;
// The unit of the two distances: kilometres for DIST, degrees for DELTA.
char DistanceType[10] = "DIST";
double MinBaz = 0.0;
double MaxBaz = 0.0;
double SrcCircleLatC = 0.0;
double SrcCircleLonC = 0.0;
double SrcCircleRadius = 0.0;

constexpr const char* kBuilder = "dbBuildSQLstring";

// Raises an option error: the message, then "In: " and the step's name.
[[noreturn]] void option_error(const std::string& message, const char* function) {
    buildparts::optionError(message, function, kBuilder);
}

using buildparts::addCondition;
using buildparts::number;

// ---- Settings steps -------------------------------------------------------

void SetDistanceLimits(int index, const char* type) {
    buildparts::distanceLimits(index, &MinDistValue, &MaxDistValue, "SetDistanceLimits", kBuilder);
    buildparts::requireOneStation(index, "SetDistanceLimits", kBuilder);
    std::snprintf(DistanceType, sizeof DistanceType, "%s", type);
    DistRestrictionApplied = 1;
}

// Keeps the two azimuths in the order typed, where the distance limits are sorted: 350 10 and 10
// 350 stay different ranges.
void SetQuadrantLimits(int index) {
    if (numParams[index] != 2) option_error("ERROR: Quadrant option requires 2 values. \n", "SetQuadrantLimits");
    buildparts::requireOneStation(index, "SetQuadrantLimits", kBuilder);
    MinBaz = doubleParams[index][0];
    MaxBaz = doubleParams[index][1];
    BazRestrictionApplied = 1;
}

// ---- Condition makers -----------------------------------------------------

std::string GetSrcCircleBoxExtrema(int index) {
    DoSrcCircleRestrict = 1;
    return buildparts::circleBox(index, "O.LAT", "O.LON", SrcCircleLatC, SrcCircleLonC, SrcCircleRadius, kBuilder);
}

// Relies on the settings pass: SetDistanceLimits has stored MaxDistValue and DistanceType and has
// made sure that exactly one station name exists. Only the maximum shapes the box, since a minimum
// distance would be a hole in it.
std::string GetSrcDistBoxExtrema() {
    // A station that moved has a site row for each place; the trim measures
    // from the place of each waveform's day, so the box holds them all.
    std::vector<std::pair<double, double>> places;
    if (!dbGetStationEpochCoords(charParams[optSTANAME][0], &places))
        option_error("ERROR: Could not get station coords from database. \n", "GetSrcDistBoxExtrema");
    const double degrees =
        std::strcmp(DistanceType, "DIST") == 0 ? buildparts::kmToDegrees(MaxDistValue) : MaxDistValue;
    buildparts::GeoBox box{};
    for (std::size_t k = 0; k < places.size(); ++k) {
        const buildparts::GeoBox one = buildparts::distanceBox(places[k].first, places[k].second, degrees);
        if (k == 0) {
            box = one;
            continue;
        }
        box.south = std::min(box.south, one.south);
        box.north = std::max(box.north, one.north);
        // Longitudes of the places' boxes joined: one span from the
        // westmost to the eastmost edge measured from the first box's west
        // edge, every longitude when that is 360 or more.
        double west = one.west;
        while (west < box.west - 180.0) west += 360.0;
        while (west > box.west + 180.0) west -= 360.0;
        // With a first box from 170 to 190 and a second from -175 to -165, the second is moved to
        // begin at 185, the east edge becomes 195 and the joined width 25. The edge is taken
        // before box.west changes, because it adds the old west and width.
        const double east = std::max(box.west + box.width, west + one.width);
        box.west = std::min(box.west, west);
        box.width = box.width >= 360.0 || one.width >= 360.0 ? 360.0 : east - box.west;
    }
    return buildparts::geoBoxText("O.LAT", "O.LON", box);
}

}  // namespace

void dbDeltaBox(float lat, float lon, float delta, float* minLat, float* maxLat, float* minLon, float* maxLon) {
    const buildparts::GeoBox box = buildparts::distanceBox(lat, lon, delta);
    *minLat = static_cast<float>(box.south);
    *maxLat = static_cast<float>(box.north);
    // One min-max pair cannot describe a box across the meridian. For lat 0, lon 179 and delta 5
    // the box runs from about 174 to 184, so the whole range is given.
    if (box.width >= 360.0 || box.west < -180.0 || box.west + box.width > 180.0) {
        *minLon = -180.0f;
        *maxLon = 180.0f;
        return;
    }
    *minLon = static_cast<float>(box.west);
    *maxLon = static_cast<float>(box.west + box.width);
}

// Only replaces single spaces by newlines, so the length never changes and the positions and quote
// marks found at the start hold through every step.
char* FormatQueryString(char* text) {
    const std::size_t n = std::strlen(text);
    // Which characters stand inside a quoted literal.
    std::string quoted(n, 0);
    bool in = false;
    for (std::size_t i = 0; i < n; ++i) {
        // A doubled quote inside a literal flips the state twice, so the literal 'A''B' is marked
        // from end to end.
        if (text[i] == '\'') in = !in;
        quoted[i] = in || text[i] == '\'' ? 1 : 0;
    }
    auto keyword_at = [&](std::size_t i, const char* word) {
        const std::size_t w = std::strlen(word);
        // A word at the very start or end of the text does not match, which also keeps the reads
        // of the characters before and after it in bounds.
        if (quoted[i] || i == 0 || i + w >= n) return false;
        if (std::strncmp(text + i, word, w) != 0) return false;
        const char before = text[i - 1];
        const char after = text[i + w];
        return (before == ' ' || before == '\n') && (after == ' ' || after == '\n');
    };
    std::size_t from = n;
    for (std::size_t i = 1; i < n; ++i)
        if (keyword_at(i, "FROM")) {
            // Only the first FROM and the first WHERE behind it get a line of their own; those of
            // a subquery within the conditions stay where they are.
            from = i;
            break;
        }
    if (from < n) {
        if (text[from - 1] == ' ') text[from - 1] = '\n';
        for (std::size_t i = from + 4; i < n; ++i)
            if (keyword_at(i, "WHERE")) {
                if (text[i - 1] == ' ') text[i - 1] = '\n';
                break;
            }
    }
    // The AND of a BETWEEN is broken too, which is harmless because a newline is plain white space
    // in SQL. An AND already followed by a newline is left alone.
    for (std::size_t i = 1; i + 4 < n; ++i)
        if (keyword_at(i, "AND") && text[i + 3] == ' ') text[i - 1] = '\n';
    long previous = -1;
    std::size_t previous_pos = 0;
    for (std::size_t i = 0; i < from; ++i) {
        if (text[i] != ',' || quoted[i]) continue;
        const long column = static_cast<long>(i % 80);
        // A column smaller than the previous comma's means a multiple of 80 was passed between
        // them, so the line breaks after the previous comma. Commas at 75 and 83 give columns 75
        // and 3, and the space at 76 becomes the newline.
        if (previous >= 0 && column < previous && previous_pos + 1 < n && text[previous_pos + 1] == ' ')
            text[previous_pos + 1] = '\n';
        previous = column;
        previous_pos = i;
    }
    return text;
}

char* dbBuildSQLstring() {
    // A join flag left from the last build would make its join step return at once, while its
    // table would still be listed: the table would then stand in the statement without join
    // conditions.
    useOriginRestrict = useSiteRestrict = useSiteChanRestrict = useEvidRestriction = 0;
    SrcBox = StaBox = DoSrcCircleRestrict = DistRestrictionApplied = BazRestrictionApplied = 0;

    for (int i = 0; i < kNumOptions; ++i) {
        if (!optionSelected[i]) continue;
        switch (i) {
        case optSRCDIST: SetDistanceLimits(i, "DIST"); break;
        case optSRCDELTA: SetDistanceLimits(i, "DELTA"); break;
        case optQUADRANT: SetQuadrantLimits(i); break;
        // Options that are not settings come back false and are left for the second pass. Settings
        // must all be done first, because the distance box reads the stored limits and queries the
        // database.
        default: buildparts::applySetting(i, "", kBuilder); break;
        }
    }

    // Table names are checked identifiers (letters, digits, _ $ # and an
    // optional owner); anything else ends the selection here.
    buildparts::checkTableNames({dbGetWfdiscTableName(), dbGetWftagTableName(), dbGetOriginTableName(),
                                 dbGetEventTableName(), dbGetSiteTableName(), dbGetSitechanTableName()},
                                "dbBuildSQLstring", kBuilder);
    // The tag table is kept apart from origin and event because event ids need it alone, and it
    // may be listed only once.
    const std::string wftag = std::string(", ") + dbGetWftagTableName() + " WT ";
    const std::string origin_event =
        std::string(", ") + dbGetOriginTableName() + " O , " + dbGetEventTableName() + " E ";
    const std::string site = std::string(", ") + dbGetSiteTableName() + " S ";
    const std::string sitechan = std::string(", ") + dbGetSitechanTableName() + " SC ";
    std::string select =
        "SELECT DISTINCT W.STA, W.CHAN, W.TIME, W.WFID, W.CHANID, W.JDATE, W.ENDTIME, W.NSAMP, W.SAMPRATE, "
        "W.CALIB, W.CALPER, W.INSTYPE, W.SEGTYPE, W.DATATYPE, W.CLIP, W.DIR, W.DFILE, W.FOFF, W.COMMID, W.LDDATE ";
    std::string from = std::string(" FROM ") + dbGetWfdiscTableName() + " W ";
    // Every table fragment ends in a space and the first condition brings its own WHERE, so the
    // parts can simply be concatenated.
    std::string where;

    // Leads from the waveform through its evid tag to the event, and from there to the preferred
    // origin only. Several options may ask for it; the flag lets the conditions in once.
    auto origin_join = [&] {
        if (useOriginRestrict) return;
        useOriginRestrict = 1;
        addCondition(where, "W.WFID = WT.WFID");
        addCondition(where, " WT.TAGNAME = 'evid' AND E.EVID = WT.TAGID AND E.PREFOR = O.ORID ");
    };
    // A negative OFFDATE means the row is still open. The second condition chooses among rows that
    // cover the same day.
    auto site_join = [&] {
        if (useSiteRestrict) return;
        useSiteRestrict = 1;
        addCondition(where, "W.STA = S.STA \nAND W.JDATE >= S.ONDATE AND (W.JDATE <= S.OFFDATE OR S.OFFDATE < 0) ");
        addCondition(where, buildparts::headersSiteRow("S", "W.STA", "W.JDATE"));
    };
    // Unlike the site join, this one keeps each channel row that covers the day.
    auto sitechan_join = [&] {
        if (useSiteChanRestrict) return;
        useSiteChanRestrict = 1;
        addCondition(where, "SC.STA = W.STA AND SC.CHAN = W.CHAN\n"
                            "AND W.JDATE >= SC.ONDATE AND (W.JDATE <= SC.OFFDATE OR SC.OFFDATE < 0) ");
    };

    for (int i = 0; i < kNumOptions; ++i) {
        if (!optionSelected[i]) continue;
        // Null for settings and for the options that the switch below handles.
        if (const buildparts::ColumnOption* option = buildparts::columnOption(i)) {
            switch (option->needs) {
            case buildparts::Needs::origin: origin_join(); break;
            case buildparts::Needs::site: site_join(); break;
            case buildparts::Needs::sitechan: sitechan_join(); break;
            case buildparts::Needs::waveforms: break;
            }
            addCondition(where, buildparts::columnCondition(*option, option->plain, kBuilder));
            if (i == optSRCBOX) SrcBox = 1;
            if (i == optSTABOX) StaBox = 1;
            continue;
        }
        switch (i) {
        case optSRCDIST:
        case optSRCDELTA: origin_join(); addCondition(where, GetSrcDistBoxExtrema()); break;
        case optEVENTID:
            // The ids go into the event-id table as integers: a value that is
            // none would stand for another event (text reads as 0).
            buildparts::eventIds(i, "dbBuildSQLstring", kBuilder);
            if (!useEvidRestriction) from += wftag;
            useEvidRestriction = 1;
            // The ids themselves are not in the text: the temporary table must be filled before
            // the statement runs.
            addCondition(where,
                      " WT.TAGNAME = 'evid' AND W.WFID = WT.WFID AND WT.TAGID IN (SELECT EVID FROM KEB_TMP_EVIDLIST) ");
            break;
        case optSRCCIRCLE: origin_join(); addCondition(where, GetSrcCircleBoxExtrema(i)); break;
        // The azimuth trim judges each row by the origin it joined.
        case optQUADRANT: origin_join(); break;
        default: break;
        }
    }

    if (useOriginRestrict) {
        // Added columns follow the 20 waveform columns in the order origin, site, channel, so
        // positions depend on the joins: SLAT is column 26 with the origin join and 21 without.
        select += ", O.LAT, O.LON, O.DEPTH, O.ORID, E.EVID OEVID ";
        if (!useEvidRestriction) from += wftag;
        from += origin_event;
    }
    if (useSiteRestrict) {
        select += ", S.LAT SLAT, S.LON SLON, S.ELEV SELEV ";
        from += site;
    }
    if (useSiteChanRestrict) {
        select += ", SC.EDEPTH SCEDEPTH ";
        from += sitechan;
    }
    // A selection that needs a table the database lacks is refused, naming it.
    const std::string missing = MissingTable(useOriginRestrict, useSiteRestrict, useSiteChanRestrict, useEvidRestriction);
    // Decided before the text is allocated, so there is nothing to free on this return.
    if (!missing.empty()) {
        RefuseMissingTable(missing, "dbBuildSQLstring");
        return nullptr;
    }
    std::string statement = select + from + where;
    char* text = buildparts::statementText(statement);
    FormatQueryString(text);
    return text;
}

// An unknown code reads as 0. The distance flag has no code here, only its own accessor.
int dbRestrictionApplied(int code) {
    switch (code) {
    case 0: return useOriginRestrict;
    case 1: return useSiteRestrict;
    case 2: return SrcBox;
    case 3: return StaBox;
    case 4: return useEvidRestriction;
    case 5: return DoSrcCircleRestrict;
    case 6: return BazRestrictionApplied;
    default: return 0;
    }
}

int dbDistRestrictionApplied() { return DistRestrictionApplied; }
double dbMinDist() { return MinDistValue; }
double dbMaxDist() { return MaxDistValue; }
const char* dbDistanceType() { return DistanceType; }
double dbGetMinBaz() { return MinBaz; }
double dbGetMaxBaz() { return MaxBaz; }
double GetSrcCircleLatC() { return SrcCircleLatC; }
double GetSrcCircleLonC() { return SrcCircleLonC; }
double GetSrcCircleRadius() { return SrcCircleRadius; }
// Reads the parsed options directly and so does not depend on a build.
int DBnameSpecifiedInQuery() { return optionSelected[optDBNAME] ? 1 : 0; }

}  // namespace keb
