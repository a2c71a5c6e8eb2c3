// The pieces that both statement builders (the plain tables of dbbuild and
// the search-link table of dbbuildsl) make their WHERE clauses and settings
// from. An option error names the step and the builder it arose in:
// "In: <step> in <builder>".
#pragma once

#include <string>

namespace keb::buildparts {

// Raises the fatal library error with `message` and "In: <step> in
// <builder>"; does not return.
[[noreturn]] void optionError(const std::string& message, const char* step, const char* builder);

// A number as the statements write it ("%9.4f").
std::string number(float v);

// An SQL character literal: the value in single quotes, each quote doubled.
std::string literal(const char* value);

// Adds a condition to the WHERE clause: "WHERE " first, " AND " after; an
// empty condition adds nothing.
void addCondition(std::string& where, const std::string& condition);

// The option's values joined by commas.
std::string joined(int index);

// The options that change settings rather than the statement (MAXROWS,
// AUTHLIST, PHASELIST, SHOWSQL): applies option `index` when it is one and
// answers true. Steps are named with `stepSuffix` after their own names.
bool applySetting(int index, const char* stepSuffix, const char* builder);

// "<prefix><column> BETWEEN lo AND hi ": a longitude range given across 360
// (min above 180 and above max) starts below zero; any other reversed pair
// is swapped. The error names the option and `column`.
std::string minMaxCondition(int index, const char* option, const char* prefix, const char* column, const char* step,
                            const char* builder);

// "<column> >= lo AND <column> <= hi " over the latitudes (or longitudes)
// of the option's lat-lon pairs.
std::string boxExtrema(int index, const std::string& column, bool latitudes, const char* step, const char* builder);

// "<head>'a','b')": the option's values as literals, upper-cased when asked.
std::string literalList(int index, const char* head, const char* message, const char* step, const char* builder,
                        bool upper = false);

// "<head>1, 2)": the wfids of the WFID option.
std::string wfidList(int index, const char* head, const char* step, const char* builder);

// The time of STARTTIME or ENDTIME put into `format`, or "" when it cannot
// be converted (the converter's message is printed).
std::string timeCondition(int index, const char* format);

}  // namespace keb::buildparts
