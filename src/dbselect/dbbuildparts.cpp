/*
 * Makes the text pieces of a selection statement, for the plain tables and for the search-link
 * path, and checks the option values that go into them. A caller passes an option's index;
 * columnOption finds its row in kColumnOptions, and columnCondition hands that row to the maker
 * for its shape, which returns the condition as text. The values are read from the parser's global
 * arrays, which must be filled beforehand. Boxes for circles, distances and polygons are made
 * slightly too large, so that they drop no row an exact test would keep. Unusable values raise an
 * error that ends the selection instead of returning.
 */
#include "dbselect/dbbuildparts.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbquery.h"
#include "dbselect/dbselect.h"
#include "formats/geodesy.h"

namespace keb::buildparts {

// The message is passed as an argument of %s because it may quote what the user typed, and a
// percent sign there would otherwise be taken as a format.
void optionError(const std::string& message, const char* step, const char* builder) {
    std::string suffix = std::string("In: ") + step + " in " + builder;
    dbRaiseFatal("%s", message.c_str(), suffix.c_str());
    std::abort();  // dbRaiseFatal does not return during a selection run
}

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%9.4f", v);
    if (std::strtod(buf, nullptr) == v || !std::isfinite(v)) return buf;
    return exact(v);
}

// Quotes a value for SQL and doubles each quote inside it, so A'B becomes 'A''B'. The value must
// not be null.
std::string literal(const char* value) {
    std::string out = "'";
    for (const char* p = value; *p != '\0'; ++p) {
        out += *p;
        if (*p == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

// Conditions are chained with AND and get no brackets here, so one that contains OR has to bring
// its own, as longitudeCondition does.
void addCondition(std::string& where, const std::string& condition) {
    if (condition.empty()) return;  // an option that restricts nothing
    where += where.empty() ? "WHERE " : " AND ";
    where += condition;
}

// Joins the values with bare commas and no quoting; without values the result is empty.
std::string joined(int index) {
    std::string s;
    for (int i = 0; i < numParams[index]; ++i) {
        if (i > 0) s += ',';
        s += charParams[index][i];
    }
    return s;
}

// Returns true when the option is a setting, even if it changed nothing, and false when the caller
// has to treat it as something else. The suffix only alters the step name in error messages.
bool applySetting(int index, const char* stepSuffix, const char* builder) {
    const std::string suffix = stepSuffix;
    switch (index) {
    case optDBNAME:
        if (numParams[index] > 0) dbSetQueryDBname(charParams[index][0]);
        return true;
    case optCONNECT:
        if (numParams[index] > 0) dbSetQueryLoginString(charParams[index][0]);
        return true;
    case optMAXROWS: {
        if (numParams[index] != 1)
            optionError("ERROR: MAXROWS option requires exactly one value. \n", ("ChangeMaxRows" + suffix).c_str(),
                        builder);
        // A whole number from 1 to the largest int: the parser refuses others.
        const double v = doubleParams[index][0];
        // The range is tested before the cast because converting a double outside the range of int
        // is undefined.
        if (v >= 1.0 && v <= 2147483647.0) dbSetQueryMaxRows(static_cast<int>(v));
        return true;
    }
    case optAUTHLIST:
        if (numParams[index] < 1)
            optionError("ERROR: AUTHLIST option requires at least one author name. \n",
                        ("AddAuthList" + suffix).c_str(), builder);
        dbSetQueryAuthlist(joined(index).c_str());
        return true;
    case optPHASELIST:
        if (numParams[index] < 1)
            optionError("ERROR: PHASELIST option requires at least one phase name. \n",
                        ("AddPhaseList" + suffix).c_str(), builder);
        dbSetQueryPhaselist(joined(index).c_str());
        return true;
    case optSHOWSQL:
        if (numParams[index] > 1)
            optionError("ERROR: ShowSQL option requires 1 or no values. \n", ("SetSQLONOFF" + suffix).c_str(),
                        builder);
        // Without a value the option works as a switch and flips the present state.
        if (numParams[index] == 0)
            dbSetShowSQL(dbGetShowSQL() ? "OFF" : "ON");
        else
            dbSetShowSQL(charParams[index][0]);
        return true;
    default: return false;
    }
}

// Table names stand bare in the statement and cannot be quoted like values, so the first one that
// fails the check ends the build.
void checkTableNames(std::initializer_list<const char*> names, const char* step, const char* builder) {
    for (const char* name : names)
        if (!dbValidTableName(name)) optionError(std::string("ERROR: refused table name (") + name + ")\n", step, builder);
}

// Keeps a site row only if no other row of the station covers the same day and ranks before it.
// The later ONDATE ranks first; on a tie the smaller OFFDATE does, then LAT, then LON. Of two rows
// starting on 1990001 and 1995001 that both cover the day, the second stays. An open row, with its
// negative OFFDATE, wins a tie against a closed one.
std::string headersSiteRow(const std::string& site, const std::string& station, const std::string& jdate) {
    const std::string s = site + ".";
    return std::string("NOT EXISTS (SELECT 1 FROM ") + dbGetSiteTableName() + " S2 WHERE S2.STA = " + station +
           " AND " + jdate + " >= S2.ONDATE AND (" + jdate + " <= S2.OFFDATE OR S2.OFFDATE < 0) AND (S2.ONDATE > " +
           s + "ONDATE OR (S2.ONDATE = " + s + "ONDATE AND (S2.OFFDATE, S2.LAT, S2.LON) < (" + s + "OFFDATE, " + s +
           "LAT, " + s + "LON)))) ";
}

// Writes the bounds as given, with no margin and no wrap at 180: a minLon above maxLon would match
// nothing.
std::string boxText(const char* lat, const char* lon, double minLat, double maxLat, double minLon, double maxLon) {
    return std::string(lat) + " >= " + number(minLat) + " AND " + lat + " <= " + number(maxLat) + " " + " AND " +
           lon + " >= " + number(minLon) + " " + " AND " + lon + " <= " + number(maxLon) + " ";
}

// Hands the centre and radius back through the references, so that the caller can later test the
// circle itself; the text returned is only the box around it.
std::string circleBox(int index, const char* lat, const char* lon, double& centreLat, double& centreLon, double& radius,
                      const char* builder) {
    if (numParams[index] < 3)
        optionError("ERROR: SRCCIRCLE option selected. Need lat, lon, radius (km) \n", "GetSrcCircleBoxExtrema",
                    builder);
    centreLat = doubleParams[index][0];
    centreLon = doubleParams[index][1];
    // A negative radius counts as its size, and values after the third are ignored.
    radius = std::fabs(doubleParams[index][2]);
    return geoBoxText(lat, lon, distanceBox(centreLat, centreLon, kmToDegrees(radius)));
}

// Arc length over radius is the angle in radians, turned into degrees.
double kmToDegrees(double km) { return km / kEarthRadiusKm * 180.0 / M_PI; }

// The result is a west edge and a width, not two edges, so a box may run past 180 or start below
// -180 without ambiguity. A width of 360 stands for every longitude.
GeoBox distanceBox(double lat, double lon, double degrees) {
    // The schema measures on geocentric latitudes: the cap of points within
    // `degrees` of the centre spans its geocentric latitude plus and minus
    // `degrees`, turned back into geographic latitudes here; its width in
    // longitude is the same in both. The margin covers the rounding of the
    // bounds as the statement writes them and of the server's arithmetic.
    constexpr double margin = 1e-3;
    constexpr double rad = M_PI / 180.0;
    const double d = std::fabs(degrees);
    // Geographic to geocentric latitude; the lambda below is the way back.
    const double psi = std::atan(kGeocentricFactor * std::tan(lat * rad)) / rad;
    auto geographic = [](double geocentric) {
        return std::atan2(std::sin(geocentric * rad), kGeocentricFactor * std::cos(geocentric * rad)) / rad;
    };
    // Starts as the whole globe, and a side is drawn in only where the cap does not reach the
    // pole. At latitude 85 with 10 degrees the north side stays at 90 and the longitudes stay
    // open.
    GeoBox box{-90.0, 90.0, -180.0, 360.0};
    const bool south_pole = psi - d <= -90.0;
    const bool north_pole = psi + d >= 90.0;
    if (!south_pole) box.south = std::max(-90.0, geographic(psi - d) - margin);
    if (!north_pole) box.north = std::min(90.0, geographic(psi + d) + margin);
    if (south_pole || north_pole || d >= 90.0) return box;  // every longitude
    // The meridians that touch the cap lie asin(sin d / cos psi) from its centre, which is more
    // than d away from the equator. For psi 60 and d 10 the ratio is 0.347 and the half width
    // about 20.3 degrees.
    const double ratio = std::sin(d * rad) / std::cos(psi * rad);
    // Close to a pole rounding can bring the ratio to 1 or above, where asin has no useful answer.
    if (ratio >= 1.0) return box;
    const double half = std::asin(ratio) / rad + margin;
    box.west = lon - half;
    box.width = 2.0 * half;
    return box;
}

// An empty result means no restriction, and callers must not put an AND before it. The flag
// between changes only the wording, while widened selects four-decimal bounds for ranges that
// already carry a margin.
std::string longitudeCondition(const std::string& column, double west, double width, bool between, bool widened) {
    // Written as a negation so that a width that is not a number also gives no condition.
    if (!(width < 360.0)) return "";
    const auto number = widened ? rounded : buildparts::number;
    // The west edge in (-180, 180]: a range that reaches 180 goes on from -180.
    while (west > 180.0) west -= 360.0;
    while (west <= -180.0) west += 360.0;
    const double east = west + width;
    // West 170 and width 20 give east 190, written as at least 170 or at most -170. An east edge
    // of exactly 180 comes here too, so that a longitude stored as -180 still matches. The
    // brackets keep the OR together when the condition is joined with AND.
    if (east >= 180.0)
        return "(" + column + " >= " + number(west) + " OR " + column +
               " <= " + number(east - 360.0) + ") ";
    if (between)
        return column + " BETWEEN " + number(west) + " AND " + number(east) +
               " ";
    return column + " >= " + number(west) + " " + " AND " + column + " <= " +
           number(east) + " ";
}

// Four decimals move a bound by at most 0.00005, far less than the 0.001 by which distanceBox has
// widened its edges.
std::string geoBoxText(const char* lat, const char* lon, const GeoBox& box) {
    std::string text = std::string(lat) + " >= " + rounded(box.south) + " AND " + lat +
                       " <= " + rounded(box.north) + " ";
    const std::string longitudes = longitudeCondition(lon, box.west, box.width, false, true);
    if (!longitudes.empty()) text += " AND " + longitudes;
    return text;
}

DrawnPolygon drawnPolygon(int index) {
    DrawnPolygon poly;
    // Values are latitude and longitude in turn; a last value without a partner is dropped.
    for (int i = 0; i + 1 < numParams[index]; i += 2) {
        const double lat = doubleParams[index][i];
        double lon = doubleParams[index][i + 1];
        if (!poly.points.empty()) {
            // Each edge runs the shorter way round: its east end continued
            // past 180 (or its west end past -180) where it crosses there.
            // An edge along one latitude between two longitudes a whole
            // turn apart (-180 to 180) runs once round the globe, the way
            // it was typed: it has no shorter way.
            const double before = poly.points.back().second;
            const bool roundTheGlobe =
                std::fabs(lon - before) == 360.0 && lat == poly.points.back().first;
            if (!roundTheGlobe) {
                while (lon - before > 180.0) lon -= 360.0;
                while (lon - before < -180.0) lon += 360.0;
            }
        }
        // Longitudes are stored continued, not folded back: corners typed at 170 and -170 become
        // 170 and 190. The smallest and largest then give the true width of 20.
        poly.points.emplace_back(lat, lon);
    }
    if (poly.points.empty()) return poly;
    double west = poly.points[0].second;
    double east = west;
    for (const auto& p : poly.points) {
        west = std::min(west, p.second);
        east = std::max(east, p.second);
    }
    // The closing edge, the shorter way round too, must come back to the
    // first vertex: otherwise the outline goes once around a pole.
    double closing = poly.points[0].second;
    const double last = poly.points.back().second;
    while (closing - last > 180.0) closing -= 360.0;
    while (closing - last < -180.0) closing += 360.0;
    // The closing longitude differs from the first by nothing or by whole turns, so 1.0 merely
    // separates the two cases despite rounding. Corners at 0, 120 and -120 are stored as 0, 120
    // and 240; the way back from 240 ends at 360, which marks an outline around a pole.
    poly.aroundPole = std::fabs(closing - poly.points[0].second) > 1.0;
    poly.west = west;
    poly.width = poly.aroundPole ? 360.0 : east - west;
    return poly;
}

// Gives an outline round a pole its longitudes as typed, and any other outline its continued ones.
// Corner i is matched with values 2i and 2i + 1, so the index must be that of the option the
// polygon was drawn from.
std::vector<std::pair<double, double>> testedCorners(const DrawnPolygon& poly, int index) {
    std::vector<std::pair<double, double>> tested = poly.points;
    if (poly.aroundPole)
        for (std::size_t i = 0; i < tested.size(); ++i) tested[i].second = doubleParams[index][2 * i + 1];
    return tested;
}

// One value is the maximum, with 0 as the minimum; two values may come in either order.
void distanceLimits(int index, double* lo, double* hi, const char* step, const char* builder) {
    const int n = numParams[index];
    if (n < 1 || n > 2) optionError("ERROR: Distance limits options require 1 or 2 values. \n", step, builder);
    if (n == 1) {
        *lo = 0.0;
        *hi = doubleParams[index][0];
    } else {
        *lo = std::min(doubleParams[index][0], doubleParams[index][1]);
        *hi = std::max(doubleParams[index][0], doubleParams[index][1]);
    }
}

// Distance and azimuth need a single point to measure from, so a missing station list or one with
// several names is refused, under an error number of its own.
void requireOneStation(int index, const char* step, const char* builder) {
    if (optionSelected[optSTANAME] && numParams[optSTANAME] == 1) return;
    char text[200];
    std::snprintf(text, sizeof text, "ERROR: %s option requires that 1 station be specified. \n", options[index]);
    dbRaiseNumbered(kDbOneStation, std::string(options[index]), std::string(text) + "In: " + step + " in " + builder);
    std::abort();  // does not return during a selection run
}

// Can move a bound inwards by up to 0.00005, so it suits only bounds that were widened first;
// number keeps the others exact.
std::string rounded(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%9.4f", v);
    return buf;
}

std::string exact(double v) {
    // The shortest text that reads back as the value, without an exponent
    // where the value has digits enough to be written out (100, not 1e+02).
    char buf[64];
    std::string first;
    // Seventeen significant digits are enough to restore any finite double. For 100, one and two
    // digits print 1e+02, which is remembered, and three digits print 100, which is returned.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) != v) continue;
        if (std::strchr(buf, 'e') == nullptr) return buf;
        if (first.empty()) first = buf;
    }
    // Nothing read back only when the value is not a number; the last text printed is then
    // returned.
    return first.empty() ? std::string(buf) : first;
}

// Allocated with malloc, so the owner must release it with free; the extra byte is the terminating
// NUL.
char* statementText(const std::string& statement) {
    char* text = static_cast<char*>(std::malloc(statement.size() + 1));
    if (text == nullptr) std::abort();
    std::memcpy(text, statement.c_str(), statement.size() + 1);
    return text;
}

// The option's name, not its column, decides whether the range is treated as longitudes that may
// wrap.
std::string minMaxCondition(int index, const char* option, const char* prefix, const char* column, const char* step,
                            const char* builder) {
    if (numParams[index] != 2) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "ERROR: %s option selected. Both min%s and max%s must be specified. \n", option,
                      column, column);
        optionError(buf, step, builder);
    }
    double lo = doubleParams[index][0];
    double hi = doubleParams[index][1];
    if (std::strcmp(option, "SRCLON") == 0 || std::strcmp(option, "STALON") == 0) {
        // A longitude range runs east from its first value to its second,
        // across 180 when the second is the smaller: SRCLON 170 -170 holds
        // 170 to 180 and -180 to -170, SRCLON 355 20 holds -5 to 20.
        const double width = lo <= hi ? hi - lo : hi - lo + 360.0;
        // For 170 -170 the width is -340 + 360 = 20. The range -180 180 has width 360 and so puts
        // no condition on the column.
        return longitudeCondition(std::string(prefix) + column, lo, width, true);
    }
    // Other columns have no wrap, so a reversed pair is simply put in order: 6 5 selects 5 to 6.
    if (lo > hi) std::swap(lo, hi);
    return std::string(prefix) + column + " BETWEEN " + number(lo) + " AND " + number(hi) + " ";
}

// Called once for latitude and once for longitude, and draws and checks the polygon anew each
// time, so either call can refuse it.
std::string boxExtrema(int index, const std::string& column, bool latitudes, const char* step, const char* builder) {
    if (numParams[index] < 6)
        optionError("ERROR: polygon option selected. Need at least 3 Lat - Lon pairs. \n", step, builder);
    const DrawnPolygon poly = drawnPolygon(index);
    // An outline that encloses nothing would select nothing in silence:
    // every corner on one line of the plane of latitude and longitude the
    // trim tests it in, as when its edges collapse onto one meridian, or a
    // ring of corners on one latitude round a pole (tested as typed).
    const std::vector<std::pair<double, double>> tested = testedCorners(poly, index);
    {
        // The line from the first corner to the one farthest from it serves as the base, which
        // gives the comparison below its steadiest direction. If all corners coincide, the
        // distance stays 0 and the outline counts as flat.
        const auto& o = tested[0];
        std::size_t far = 0;
        double farthest = 0.0;
        for (std::size_t i = 1; i < tested.size(); ++i) {
            const double d = std::hypot(tested[i].first - o.first, tested[i].second - o.second);
            if (d > farthest) {
                farthest = d;
                far = i;
            }
        }
        bool flat = true;
        for (const auto& p : tested) {
            // The cross product is zero for a corner on the base line. With corners (0,0), (0,20)
            // and (5,10) the last gives -100, so the outline has an area. The tolerance grows with
            // the square of the base, which makes the test independent of the outline's size.
            const double cross = (tested[far].first - o.first) * (p.second - o.second) -
                                 (tested[far].second - o.second) * (p.first - o.first);
            if (std::fabs(cross) > 1e-12 * farthest * farthest) flat = false;
        }
        if (flat) {
            const std::string detail = std::string(options[index]) + " outline encloses no area";
            dbRaiseNumbered(kDbRefused, detail,
                            "ERROR: " + detail + "\nIn: " + step + " in " + builder);
            std::abort();  // does not return during a selection run
        }
    }
    // A margin keeps the vertices inside the box as the statement rounds
    // its bounds; the trim decides exactly.
    constexpr double margin = 1e-3;
    // The west edge moves out by one margin and the width grows by two, so the east edge moves out
    // by one as well. An outline round a pole is already 360 wide and gives an empty condition.
    if (!latitudes) return longitudeCondition(column, poly.west - margin, poly.width + 2.0 * margin, false, true);
    // Starts inside out, so the first corner replaces both limits.
    double lo = 90.0;
    double hi = -90.0;
    for (const auto& p : poly.points) {
        lo = std::min(lo, p.first);
        hi = std::max(hi, p.first);
    }
    return column + " >= " + rounded(lo - margin) + " AND " + column + " <= " + rounded(hi + margin) + " ";
}

// The head ends with the opening bracket of the IN list, and the closing one is added at the end.
// With upper set, the head must upper-case the column as well, or lower-case codes would never
// match.
std::string literalList(int index, const char* head, const char* message, const char* step, const char* builder,
                        bool upper) {
    if (numParams[index] < 1) optionError(message, step, builder);
    std::string s = head;
    for (int i = 0; i < numParams[index]; ++i) {
        if (i > 0) s += ',';
        std::string v = charParams[index][i];
        if (upper)
            for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        s += literal(v.c_str());
    }
    return s + ")";
}

// Takes its numbers from wfidParams, which is not indexed by option; the option's index gives only
// their count.
std::string wfidList(int index, const char* head, const char* step, const char* builder) {
    if (numParams[index] < 1) optionError("ERROR: WFID option requires at least one wfid. \n", step, builder);
    std::string s = head;
    for (int i = 0; i < numParams[index]; ++i) {
        if (i > 0) s += ", ";
        // Numbers go in without quotes, widened to long long whatever integer type the array has.
        s += std::to_string(static_cast<long long>(wfidParams[i]));
    }
    return s + ")";
}

// Reads every value as a decimal integer, in the order typed, and returns an empty list when there
// are none.
std::vector<long long> eventIds(int index, const char* step, const char* builder) {
    std::vector<long long> ids;
    for (int i = 0; i < numParams[index]; ++i) {
        const char* text = charParams[index][i];
        char* end = nullptr;
        const long long v = std::strtoll(text, &end, 10);
        const char* rest = end;
        while (rest != nullptr && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
        // Trailing blanks are accepted, anything else is not: reading 12.5 stops at the point and
        // is refused, and so is text without digits.
        if (end == text || *rest != '\0')
            optionError(std::string("ERROR: EVENTID value (") + text + ") is not an integer. \n", step, builder);
        ids.push_back(v);
    }
    return ids;
}

// No value means no condition. The format has to contain exactly one floating-point conversion,
// which receives the time.
std::string timeCondition(int index, const char* format) {
    if (numParams[index] < 1) return "";
    const double t = dbTimeValue(index, "In: dbSelect");
    char buf[80];
    std::snprintf(buf, sizeof buf, format, t);
    return buf;
}

namespace {

// Full texts for the literal lists; the range and box makers compose or hold their own.
constexpr const char* kEtypeMessage = "ERROR: SRCTYPE option requires at least one source type. \n";
constexpr const char* kStationMessage = "ERROR: STANAME option requires at least one station name. \n";
constexpr const char* kComponentMessage = "ERROR: COMPONENT option requires at least one component name. \n";

// The options and their columns, in the order of the options.
constexpr ColumnOption kColumnOptions[] = {
    {optSRCLAT, Shape::range, Needs::origin, "SRCLAT", nullptr,
     {"LAT", "O.", "BuildMinMaxRestrict", false}, {"SL.OLAT", "", "BuildMinMaxRestrictSL", false}},
    {optSRCLON, Shape::range, Needs::origin, "SRCLON", nullptr,
     {"LON", "O.", "BuildMinMaxRestrict", false}, {"SL.OLON", "", "BuildMinMaxRestrictSL", false}},
    {optSRCDEP, Shape::range, Needs::origin, "SRCDEP", nullptr,
     {"DEPTH", "O.", "BuildMinMaxRestrict", false}, {"SL.DEPTH", "", "BuildMinMaxRestrictSL", false}},
    {optSRCBOX, Shape::box, Needs::origin, nullptr, nullptr,
     {"O.", "", "GetBoxExtrema", false}, {"SL.O", "", "GetBoxExtremaSL", false}},
    // Source types compared without regard to case on both paths: with
    // CaseSensitivity OFF the values come upper-cased, the codes are lower case.
    {optSRCTYPE, Shape::literals, Needs::origin, nullptr, kEtypeMessage,
     {"UPPER( O.ETYPE ) IN (", "", "AddEtypeList", true}, {"UPPER( SL.ETYPE ) IN (", "", "AddEtypeListSL", true}},
    {optMBMAG, Shape::range, Needs::origin, "MBMAG", nullptr,
     {"MB", "O.", "BuildMinMaxRestrict", false}, {"SL.MB", "", "BuildMinMaxRestrictSL", false}},
    {optMLMAG, Shape::range, Needs::origin, "MLMAG", nullptr,
     {"ML", "O.", "BuildMinMaxRestrict", false}, {"SL.ML", "", "BuildMinMaxRestrictSL", false}},
    {optMSMAG, Shape::range, Needs::origin, "MSMAG", nullptr,
     {"MS", "O.", "BuildMinMaxRestrict", false}, {"SL.MS", "", "BuildMinMaxRestrictSL", false}},
    // The waveforms' own begin and end times on both paths (the search-link
    // table's TIME is the origin's): the search-link path joins wfdisc.
    {optSTARTTIME, Shape::time, Needs::waveforms, nullptr, nullptr,
     {" W.TIME >= %f ", "", nullptr, false}, {" W.TIME >= %f ", "", nullptr, false}},
    {optENDTIME, Shape::time, Needs::waveforms, nullptr, nullptr,
     {" W.ENDTIME <= %f ", "", nullptr, false}, {" W.ENDTIME <= %f ", "", nullptr, false}},
    {optSTANAME, Shape::literals, Needs::waveforms, nullptr, kStationMessage,
     {"W.STA IN (", "", "AddStationList", false}, {"SL.STA IN (", "", "AddStationList", false}},
    {optCOMPONENT, Shape::literals, Needs::waveforms, nullptr, kComponentMessage,
     {"W.CHAN IN (", "", "AddCompList", false}, {"SL.CHAN IN (", "", "AddCompList", false}},
    {optSTALAT, Shape::range, Needs::site, "STALAT", nullptr,
     {"LAT", "S.", "BuildMinMaxRestrict", false}, {"SL.SLAT", "", "BuildMinMaxRestrictSL", false}},
    {optSTALON, Shape::range, Needs::site, "STALON", nullptr,
     {"LON", "S.", "BuildMinMaxRestrict", false}, {"SL.SLON", "", "BuildMinMaxRestrictSL", false}},
    {optSTABOX, Shape::box, Needs::site, nullptr, nullptr,
     {"S.", "", "GetBoxExtrema", false}, {"SL.S", "", "GetBoxExtremaSL", false}},
    {optINSTDEPTH, Shape::range, Needs::sitechan, "INSTDEPTH", nullptr,
     {"EDEPTH", "SC.", "BuildMinMaxRestrict", false}, {"SC.EDEPTH", "", "BuildMinMaxRestrictSL", false}},
    {optWFID, Shape::wfids, Needs::waveforms, nullptr, nullptr,
     {"W.WFID IN (", "", "BuildWfidRestriction", false}, {"SL.WFID IN (", "", "BuildWfidRestrictionSL", false}},
};

}  // namespace

// The pointer refers to a constant table and stays valid for the whole run. Null means the option
// has no row there, so its caller must handle it.
const ColumnOption* columnOption(int index) {
    for (const ColumnOption& entry : kColumnOptions)
        if (entry.option == index) return &entry;
    return nullptr;
}

// The second argument is one of the entry's two column sets and picks the path. What its column
// field holds depends on the shape: a column name for ranges, the start of one for boxes, the head
// of an IN list, or a format for times.
std::string columnCondition(const ColumnOption& entry, const Column& at, const char* builder) {
    const int index = entry.option;
    switch (entry.shape) {
    case Shape::range: return minMaxCondition(index, entry.name, at.prefix, at.column, at.step, builder);
    case Shape::box: {
        // Two conditions joined as addCondition would join them.
        const std::string lat = boxExtrema(index, std::string(at.column) + "LAT", true, at.step, builder);
        const std::string lon = boxExtrema(index, std::string(at.column) + "LON", false, at.step, builder);
        // The longitude part is empty when the outline spans every longitude, and a trailing AND
        // would then break the statement.
        return lon.empty() ? lat : lat + " AND " + lon;
    }
    case Shape::literals: return literalList(index, at.column, entry.message, at.step, builder, at.upper);
    // The step name is not passed on, since the table holds null there for times.
    case Shape::time: return timeCondition(index, at.column);
    case Shape::wfids: return wfidList(index, at.column, at.step, builder);
    }
    return "";
}

}  // namespace keb::buildparts
