// The pieces that both statement builders (the plain tables of dbbuild and
// the search-link table of dbbuildsl) make their WHERE clauses and settings
// from. An option error names the step and the builder it arose in:
// "In: <step> in <builder>".
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace keb::buildparts {

// Raises the fatal library error with `message` and "In: <step> in
// <builder>"; does not return.
[[noreturn]] void optionError(const std::string& message, const char* step, const char* builder);

// A number as the statements write it: "%9.4f" when that text reads back as
// the same double, else the shortest text that does, so that a bound keeps
// every digit the user gave it.
std::string number(double v);

// An SQL character literal: the value in single quotes, each quote doubled.
std::string literal(const char* value);

// Adds a condition to the WHERE clause: "WHERE " first, " AND " after; an
// empty condition adds nothing.
void addCondition(std::string& where, const std::string& condition);

// The option's values joined by commas.
std::string joined(int index);

// The options that change settings rather than the statement (DBNAME,
// CONNECT, MAXROWS, AUTHLIST, PHASELIST, SHOWSQL): applies option `index`
// when it is one and answers true. Steps are named with `stepSuffix` after
// their own names.
bool applySetting(int index, const char* stepSuffix, const char* builder);

// Raises the option error "refused table name" at the first of `names`
// that is not a checked identifier.
void checkTableNames(std::initializer_list<const char*> names, const char* step, const char* builder);

// The order in which both paths read the site rows of alias S, and so the
// order a header meets a station's rows in.
inline constexpr const char* kSiteOrder = "\nORDER BY S.STA, S.ONDATE, S.OFFDATE, S.LAT, S.LON";

// The condition that the site row of alias `site` is the one a header
// takes for a waveform of station `station` on day `jdate` (columns of the
// statement): of the station's rows valid that day, the one of the latest
// ondate, the first of those in kSiteOrder. A station that has two rows
// valid on one day is judged by that row alone, as its headers place it.
std::string headersSiteRow(const std::string& site, const std::string& station, const std::string& jdate);

// "<lat> >= a AND <lat> <= b  AND <lon> >= c  AND <lon> <= d ".
std::string boxText(const char* lat, const char* lon, double minLat, double maxLat, double minLon, double maxLon);

// The radius of the sphere and the factor of the geocentric latitudes
// (tan of the geocentric latitude over tan of the geographic one) of the
// schema's distance functions (deg_distance, km_distance, azimuth), which
// every distance of a selection is measured by.
inline constexpr double kEarthRadiusKm = 6371.0;
inline constexpr double kGeocentricFactor = 0.996647;

// Kilometres on that sphere as degrees of arc.
double kmToDegrees(double km);

// A latitude-longitude box: latitudes south to north, longitudes from west
// eastwards over width degrees (360 or more: every longitude), west and
// west + width possibly beyond ±180.
struct GeoBox {
    double south, north, west, width;
};

// The box that holds every point whose distance from (lat, lon) by the
// schema's deg_distance is at most `degrees`, with a small margin: all
// longitudes when the circle holds a pole.
GeoBox distanceBox(double lat, double lon, double degrees);

// "<lat> >= s AND <lat> <= n  AND <longitudes>" (longitudeCondition), the
// longitudes left out when the box holds every one.
std::string geoBoxText(const char* lat, const char* lon, const GeoBox& box);

// The condition that `column` lies from `west` eastwards over `width`
// degrees: "<column> BETWEEN w AND e " (or ">= w AND <= e" when not
// `between`), or "(<column> >= w OR <column> <= e - 360) " when the range
// reaches 180; "" when it holds every longitude.
// Bounds `widened` by a margin of their own are written "%9.4f" (rounded),
// the margin covering the rounding; others with every digit (number).
std::string longitudeCondition(const std::string& column, double west, double width, bool between,
                               bool widened = false);

// The polygon of the SRCBOX or STABOX option at `index` as drawn: each edge
// runs the shorter way round in longitude, so that a polygon across 180 has
// its longitudes continued past it (170 and -170 become 170 and 190). Its
// longitudes span west to west + width; an outline that goes around a pole
// spans every longitude.
struct DrawnPolygon {
    std::vector<std::pair<double, double>> points;  // latitude, longitude
    double west = 0.0;
    double width = 360.0;
    bool aroundPole = false;
};
DrawnPolygon drawnPolygon(int index);

// The corners a point is tested against (latitude, longitude): those drawn,
// or for an outline around a pole those typed.
std::vector<std::pair<double, double>> testedCorners(const DrawnPolygon& poly, int index);

// The box around the circle of the SRCCIRCLE option at `index` (lat, lon,
// radius in km) over the columns `lat` and `lon`: it holds every origin
// within the radius by the schema's km_distance. The centre and radius go
// to `centreLat`, `centreLon` and `radius`.
std::string circleBox(int index, const char* lat, const char* lon, double& centreLat, double& centreLon, double& radius,
                      const char* builder);

// The limits of SRCDIST or SRCDELTA at `index`: one value the maximum from
// 0, two values the range in either order.
void distanceLimits(int index, double* lo, double* hi, const char* step, const char* builder);

// Refuses option `index` (SRCDIST, SRCDELTA, QUADRANT) unless STANAME names
// exactly one station.
void requireOneStation(int index, const char* step, const char* builder);

// A bound widened by a margin larger than its rounding, as "%9.4f".
std::string rounded(double v);

// A double as a decimal text that reads back as the same value.
std::string exact(double v);

// The statement as text newly allocated with malloc.
char* statementText(const std::string& statement);

// "<prefix><column> BETWEEN lo AND hi ": a reversed pair is swapped, but
// for SRCLON and STALON, whose range runs east from the first value to the
// second (longitudeCondition), across 180 when the second is the smaller. The error names the option and `column`.
std::string minMaxCondition(int index, const char* option, const char* prefix, const char* column, const char* step,
                            const char* builder);

// "<column> >= lo AND <column> <= hi " over the latitudes of the option's
// polygon as drawn (drawnPolygon), or its longitudes (longitudeCondition,
// "" when it spans every one), with a small margin.
std::string boxExtrema(int index, const std::string& column, bool latitudes, const char* step, const char* builder);

// "<head>'a','b')": the option's values as literals, upper-cased when asked.
std::string literalList(int index, const char* head, const char* message, const char* step, const char* builder,
                        bool upper = false);

// "<head>1, 2)": the wfids of the WFID option.
std::string wfidList(int index, const char* head, const char* step, const char* builder);

// The values of EVENTID as integers (white space around a value aside, as a
// value file's line may hold it); a value that is no integer ends the
// selection with its error.
std::vector<long long> eventIds(int index, const char* step, const char* builder);

// The time of STARTTIME or ENDTIME put into `format` ("" when the option
// has no value); a value that is not a date and time is refused
// (dbTimeValue).
std::string timeCondition(int index, const char* format);

// What a column option's condition is made of: a range (minMaxCondition),
// a lat-lon box (boxExtrema over the latitudes, then the longitudes), a list
// of literals (literalList), a time (timeCondition) or the wfids (wfidList).
enum class Shape { range, box, literals, time, wfids };

// The tables a column option needs beside the waveforms. The plain path joins
// origin and event, site or sitechan for them; the search-link table holds
// the origin and site columns itself and joins only sitechan.
enum class Needs { waveforms, origin, site, sitechan };

// Where one option's condition stands on one path.
struct Column {
    // range: the column as the error names it; box: what comes before LAT and
    // LON; literals and wfids: the head of the list; time: the condition's format
    const char* column;
    const char* prefix;  // range: the table alias written before the column
    const char* step;    // the step an error names
    bool upper;          // literals: the values upper-cased
};

// An option that restricts one column in the same way on both paths.
struct ColumnOption {
    int option;
    Shape shape;
    Needs needs;
    const char* name;     // range: the option as the error names it
    const char* message;  // literals: the error of an empty list
    Column plain;         // over the plain tables (dbbuild)
    Column searchlink;    // over the search-link table (dbbuildsl)
};

// The table's entry of option `index`, or null when the two paths restrict
// it differently or it restricts no column.
const ColumnOption* columnOption(int index);

// The condition `entry` makes on the path whose column `at` is.
std::string columnCondition(const ColumnOption& entry, const Column& at, const char* builder);

}  // namespace keb::buildparts
