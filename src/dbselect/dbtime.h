// READDB's STARTTIME and ENDTIME texts as dates and times.
#pragma once

#include <string>

namespace keb {

// The epoch time of a date and time written in one of the forms HELP
// STARTTIME lists (year/month/day/hour:minute:second, year/day-of-year/
// hour:minute:second, or a leading part of either), the fields separated by
// one "/", "-" or ":", or by blanks and tabs. The second field is the day
// of year when it has three digits, or when it is above 12, the text has
// fewer than six fields and no slash follows the year (1997 45 6); else
// the month (2020/31/12 has none). The seconds are read as typed,
// in double precision; a fraction of the last field given (a day, an hour,
// a minute) counts in that field's unit. Days are counted on the Gregorian
// calendar, before 1582 too, as timegm counts them. False for a text that
// is not such a date and time: an empty one, a field that is not a number
// (a sign included), a separator before the first field, after the last or
// twice between two, too many fields, a fraction of a field other than the
// last or of a year or month, or a value that no date or time has (year 0,
// month 13, day 30 of February, day 367, hour 24, minute or second 60).
bool dbParseTime(const std::string& text, double* epoch);

}  // namespace keb
