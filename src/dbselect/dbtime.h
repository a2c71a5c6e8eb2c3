// READDB's STARTTIME and ENDTIME texts as dates and times.
#pragma once

#include <string>

namespace keb {

// The epoch time of a date and time written in one of the forms HELP
// STARTTIME lists (year/month/day/hour:minute:second, year/day-of-year/
// hour:minute:second, or a leading part of either), the fields separated by
// "/", "-", ":", blanks or tabs. The seconds are read as typed, in double
// precision. False for a text that is not such a date and time: an empty
// one, a field that is not a number, too many fields, or a value that no
// date or time has (year 0, month 13, day 30 of February, day 367, hour 24,
// minute or second 60).
bool dbParseTime(const std::string& text, double* epoch);

}  // namespace keb
