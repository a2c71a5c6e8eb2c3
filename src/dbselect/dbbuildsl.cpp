/*
 * Turns the selected options into one SELECT over the search-link table, aliased SL, adding the
 * sitechan table (SC) and the wfdisc table (W) only when a condition needs them. One pass applies
 * settings, a second collects conditions, and the FROM list is put together last, because only
 * then are the needed joins known. Conditions common to both builders come from the shared column
 * table; distance, event, circle and quadrant options are handled here. The build also leaves
 * flags and circle values in file-scope variables, which the accessors report until the next
 * build, so read them after the build they belong to.
 */
#include "dbselect/dbbuildsl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbselect/dbbuildparts.h"
#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbquery.h"
#include "dbselect/dbselect.h"
#include "formats/geodesy.h"

namespace keb {

namespace {

int useSiteChanRestrict = 0;
int useWfdiscJoin = 0;
int SrcBox = 0;
int StaBox = 0;
int DoSrcCircleRestrict = 0;
// Written by a build that has SRCCIRCLE and not cleared by later ones, so these values are current
// only while DoSrcCircleRestrict is 1.
double SrcCircleLatC = 0.0;
double SrcCircleLonC = 0.0;
double SrcCircleRadius = 0.0;
// Limits for the library's depth and azimuth restrictions; the build itself
// never sets them (only SetEdepthLimits sets the depth limits).
double MinBaz = 0.0;
double MaxBaz = 0.0;
double MinDep = 0.0;
double MaxDep = 0.0;
double MinDistValue = 0.0;
double MaxDistValue = 0.0;
char DistanceType[16] = "";

constexpr const char* kBuilder = "dbBuildSearchlink";

[[noreturn]] void option_error(const std::string& message, const char* function) {
    buildparts::optionError(message, function, kBuilder);
}

using buildparts::addCondition;
using buildparts::number;

// The alias prefix is empty because `column` already carries it, as in "SL.SEAZ".
std::string BuildMinMaxRestrictSL(int index, const char* option, const char* column) {
    return buildparts::minMaxCondition(index, option, "", column, "BuildMinMaxRestrictSL", kBuilder);
}

// The SQL only narrows to a box, whose corners lie outside the circle: for a 100 km radius away
// from the poles, a corner is about 141 km from the centre. The flag and the stored centre and
// radius let a caller apply the exact radius to the rows.
std::string GetSrcCircleBoxExtrema(int index) {
    DoSrcCircleRestrict = 1;
    return buildparts::circleBox(index, "SL.OLAT", "SL.OLON", SrcCircleLatC, SrcCircleLonC, SrcCircleRadius, kBuilder);
}

// Values 12 and 15 give "SL.EVID IN (12, 15 ) ". The count is checked first because an empty IN
// list is not valid SQL.
std::string event_ids(int index) {
    if (numParams[index] < 1) option_error("ERROR: EVENTID option requires at least one evid. \n", "dbBuildSearchlink");
    std::string s = "SL.EVID IN (";
    const std::vector<long long> ids = buildparts::eventIds(index, "dbBuildSearchlink", kBuilder);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(ids[i]);
    }
    return s + " ) ";
}

}  // namespace

char* dbBuildSearchlink() {
    // The flags outlive a call, so without this reset an earlier selection's joins and
    // restrictions would carry over into this one.
    useSiteChanRestrict = useWfdiscJoin = SrcBox = StaBox = DoSrcCircleRestrict = 0;

    for (int i = 0; i < kNumOptions; ++i)
        if (optionSelected[i]) buildparts::applySetting(i, "SL", kBuilder);

    buildparts::checkTableNames({dbGetSearchlinkTableName(), dbGetSitechanTableName(), dbGetWfdiscTableName()},
                                "dbBuildSearchlink", kBuilder);

    std::string where;
    for (int i = 0; i < kNumOptions; ++i) {
        if (!optionSelected[i]) continue;
        if (const buildparts::ColumnOption* option = buildparts::columnOption(i)) {
            // The search-link table holds the origin and site columns; only
            // sitechan is joined.
            if (option->needs == buildparts::Needs::sitechan) {
                // The join goes in once, however many sitechan options are selected; the flag
                // later adds the table to FROM. A negative OFFDATE leaves the channel's row valid
                // for every day from ONDATE on.
                if (!useSiteChanRestrict)
                    addCondition(where, "SC.STA = SL.STA AND SC.CHAN = SL.CHAN\nAND SL.JDATE >= SC.ONDATE AND "
                                        "(SL.JDATE <= SC.OFFDATE OR SC.OFFDATE < 0) ");
                useSiteChanRestrict = 1;
            }
            // STARTTIME and ENDTIME compare the waveforms' times.
            if (option->shape == buildparts::Shape::time) {
                // Without this join condition each search-link row would pair with every wfdisc
                // row. STARTTIME and ENDTIME share the one join.
                if (!useWfdiscJoin) addCondition(where, "W.WFID = SL.WFID");
                useWfdiscJoin = 1;
            }
            addCondition(where, buildparts::columnCondition(*option, option->searchlink, kBuilder));
            // The condition covers only the polygon's latitude and longitude extent, so the flag
            // records that a polygon was given and points may still need testing against its
            // corners.
            if (i == optSRCBOX) SrcBox = 1;
            if (i == optSTABOX) StaBox = 1;
            continue;
        }
        switch (i) {
        case optSRCDIST:
        case optSRCDELTA: {
            // The distance the schema computes, as the plain path measures
            // it: km_distance for kilometres, the view's deg_distance for
            // degrees.
            double lo = 0.0;
            double hi = 0.0;
            buildparts::distanceLimits(i, &lo, &hi, "BuildMinMaxRestrictSL", kBuilder);
            buildparts::requireOneStation(i, "dbBuildSearchlink", kBuilder);
            const std::string distance =
                i == optSRCDIST ? "km_distance(SL.SLAT, SL.SLON, SL.OLAT, SL.OLON)" : "SL.DEGDIST";
            // Both ends are inclusive. A single value of 50 gives BETWEEN 0 AND 50.
            addCondition(where, distance + " BETWEEN " + buildparts::exact(lo) + " AND " + buildparts::exact(hi) + " ");
            break;
        }
        case optEVENTID: addCondition(where, event_ids(i)); break;
        case optSRCCIRCLE: addCondition(where, GetSrcCircleBoxExtrema(i)); break;
        case optQUADRANT:
            buildparts::requireOneStation(i, "dbBuildSearchlink", kBuilder);
            // The shared range condition would swap a reversed pair: 350 and 10 would select 10 to
            // 350, the opposite sector. Here they give SEAZ >= 350 OR SEAZ <= 10, in parentheses
            // because AND binds tighter than OR.
            if (numParams[i] == 2 && doubleParams[i][0] > doubleParams[i][1]) {
                // Across north: azimuths at or above min, or at or below max.
                addCondition(where, "(SL.SEAZ >= " + number(doubleParams[i][0]) +
                                        " OR SL.SEAZ <= " + number(doubleParams[i][1]) + ") ");
            } else {
                addCondition(where, BuildMinMaxRestrictSL(i, "QUADRANT", "SL.SEAZ"));
            }
            break;
        default: break;
        }
    }

    // A selection that needs a table the database lacks is refused, naming it.
    const std::string missing = MissingTable(0, 0, useSiteChanRestrict, 0);
    // A null result means that no statement was built, so callers must test for it.
    if (!missing.empty()) {
        RefuseMissingTable(missing, "dbBuildSearchlink");
        return nullptr;
    }
    std::string from = std::string("FROM ") + dbGetSearchlinkTableName() + " SL ";
    if (useSiteChanRestrict) from += std::string(", ") + dbGetSitechanTableName() + " SC ";
    if (useWfdiscJoin) from += std::string(", ") + dbGetWfdiscTableName() + " W ";
    // DISTINCT folds the repeats that arise when several sitechan rows match one search-link row.
    // With no restricting option `where` is empty and the whole table is selected.
    const std::string statement =
        "SELECT DISTINCT SL.EVID, SL.ORID, SL.OLAT, SL.OLON, SL.DEPTH, SL.MB, SL.MS, SL.ML, SL.TIME, SL.ETYPE, "
        "SL.STA, SL.CHAN, SL.SLAT, SL.SLON, SL.DEGDIST, SL.SEAZ, SL.ESAZ, SL.WFID \n" +
        from + "\n" + where;
    // The text is allocated with malloc, so the caller releases it with free.
    return buildparts::statementText(statement);
}

int dbRestrictionAppliedSL(int code) {
    switch (code) {
    case 0: return SrcBox;
    case 1: return StaBox;
    case 2: return DoSrcCircleRestrict;
    case 3: return 3;
    default: return 0;
    }
}
double GetSrcCircleLatCSL() { return SrcCircleLatC; }
double GetSrcCircleLonCSL() { return SrcCircleLonC; }
double GetSrcCircleRadiusSL() { return SrcCircleRadius; }

double dbGetMinBazSL() { return MinBaz; }
double dbGetMaxBazSL() { return MaxBaz; }
double dbGetMinDepSL() { return MinDep; }
double dbGetMaxDepSL() { return MaxDep; }
double dbMinDistSL() { return MinDistValue; }
double dbMaxDistSL() { return MaxDistValue; }
const char* dbDistanceTypesSL() { return DistanceType; }

// Both checks come before the assignments, and a failed one does not return, so a refused option
// leaves the earlier limits in place.
void SetEdepthLimits(int index) {
    if (numParams[index] != 2)
        option_error("ERROR: instdepth option requires 2 values. \n", "SetEdepthLimits");
    if (!optionSelected[optSTANAME] || numParams[optSTANAME] != 1)
        option_error("ERROR: Instdepth option requires that 1 station be specified. \n", "SetEdepthLimits");
    MinDep = doubleParams[index][0];
    MaxDep = doubleParams[index][1];
}

}  // namespace keb
