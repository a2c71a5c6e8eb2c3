/*
 * Converts calendar dates, day-of-year numbers and typed text into seconds since 1970 and back,
 * passing through Julian day numbers. Text is split into fields, put into range by the Validate
 * functions and joined by tmMakeEpochTime; the way back runs through tmDecodeEpochTime and caldat
 * to the layouts of tmListEpochTime. The last warning and the outcome of the last text reading sit
 * in file-level variables, which tmStrToEpochTime resets as it starts, so they must be asked for
 * before the next conversion. These variables and the static text buffers are unlocked, so threads
 * must not share these calls.
 */
#include "workset/timefuncs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/dates.h"

namespace keb {

namespace {

const char* const kMon[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int kEpochJulian = 2440588;  // Julian day number of 1970-01-01

// Level of the last warning. It stands until another warning or the next tmStrToEpochTime, so a
// direct tmMakeEpochTime call that succeeds leaves an older level in place.
int g_level = 0;
std::string g_message;
// Whether the last tmStrToEpochTime read a date and time from its text,
// and whether a value of it had to be moved into its range.
bool g_read = false;
bool g_moved = false;

void warn(int level, const char* text) {
    g_level = level;
    SetWarningMessage(text);
}

// Takes the difference of two running day totals, so month must be 1 to 12; January subtracts
// entry 0.
int month_length(int year, int month) {
    int leap = isleap(year);
    return eomnth[leap][month] - eomnth[leap][month - 1];
}

}  // namespace

int isleap(int year) { return isLeapYear(year); }

int yrday(int month, int day, int leap) { return MDtoDoy(month, day, leap); }

void mnday(int doy, int leap, int* month, int* day) {
    // Month 0 with day 0 means "no such date"; tmMakeEpochTime refuses that pair in turn.
    if (doy < 1) {
        *month = 0;
        *day = 0;
        return;
    }
    doyToMD(doy, leap, month, day);
}

int julday(int month, int day, int year) { return mdyToJul(month, day, year); }

// Splits a Julian day number into year, month and day with a year that starts in March, so that
// the leap day falls at its end. For 2440588: alpha is 15, ja 2440601, jc 6685, jd 2441696, jb 429
// and je 14. That gives day 429 - 428 = 1, month 13 - 12 = 1 and year 6685 - 4715 = 1970.
void caldat(int julian, int* month, int* day, int* year) {
    long long ja = julian;
    // From this day number on, the leap days that the Gregorian calendar drops in most century
    // years are added back; earlier numbers follow the plain rule of a leap year every fourth
    // year.
    if (julian >= 2299161) {
        long long alpha = static_cast<long long>((static_cast<double>(julian) - 1867216.0 - 0.25) / 36524.25);
        ja = julian + 1 + alpha - static_cast<long long>(0.25 * static_cast<double>(alpha));
    }
    long long jc = static_cast<long long>(6680.0 + (static_cast<double>(ja) - 2438346.0 - 122.1) / 365.25);
    long long jd = static_cast<long long>(365.0 * static_cast<double>(jc) + 0.25 * static_cast<double>(jc));
    long long jb = ja - jd + 1524;
    long long je = static_cast<long long>(static_cast<double>(jb) / 30.6001);
    *day = static_cast<int>(jb - static_cast<long long>(30.6001 * static_cast<double>(je)));
    long long mm = je - 1;
    if (mm > 12) mm -= 12;
    *month = static_cast<int>(mm);
    long long yy = jc - 4715;
    if (mm > 2) --yy;
    // There is no year 0 in this count: the year before 1 comes out as -1, matching
    // tmMakeEpochTime, which refuses year 0.
    if (yy <= 0) --yy;
    *year = static_cast<int>(yy);
}

// A refused date gives 0.0, which is also the value of 1970-01-01 00:00, so the warning level
// tells the two apart. The year and the month or day are both checked before returning; when both
// are wrong, the later message is the one kept.
double tmMakeEpochTime(int year, int month, int day, int hour, int minute, float second) {
    bool refused = false;
    if (year == 0 || !yearfits(year)) {
        warn(2, "Year value out of range.");
        refused = true;
    }
    // Month 0 means that day holds a day of year: 1970, month 0, day 32 becomes 1 February, 31
    // days after the epoch, or 2678400 seconds.
    if (month == 0) {
        int doy = day;
        mnday(doy, isleap(year), &month, &day);
    }
    if (month < 1 || month > 12) {
        warn(2, "Month value out of range (1 <= m <= 12).");
        refused = true;
    } else if (day < 1 || day > month_length(year, month)) {
        warn(2, "Day value out of range.");
        refused = true;
    }
    if (refused) return 0.0;
    double days = static_cast<double>(julday(month, day, year)) - kEpochJulian;
    // Hour, minute and second are added without a range check, so hour 24 simply gives midnight of
    // the next day.
    return days * 86400.0 + hour * 3600.0 + minute * 60.0 + static_cast<double>(second);
}

int tmDecodeEpochTime(double epoch, int* year, int* month, int* day, int* hour, int* minute, float* second) {
    // Infinity and NaN have no calendar date and could not be converted to integers below; the
    // zeros and the result 0 report that.
    if (!std::isfinite(epoch)) {
        *year = *month = *day = *hour = *minute = 0;
        *second = 0.0f;
        return 0;
    }
    // Rounding down instead of towards zero keeps times before 1970 right: -1.0 gives day -1 with
    // 86399 seconds left, which is 1969-12-31 23:59:59.
    double days = std::floor(epoch / 86400.0);
    double rest = epoch - days * 86400.0;
    if (rest < 0.0) rest = 0.0;          // rounding at the edge of a day
    // A tiny negative epoch such as -1e-12 belongs to day -1, but adding 86400 rounds to exactly
    // 86400.0; without the cut the hour would be 24.
    if (rest >= 86400.0) rest = 86399.999999;
    // Julian day numbers kept within the integer range of caldat.
    double julian = std::fmax(std::fmin(kEpochJulian + days, 2.0e9), -2.0e9);
    caldat(static_cast<int>(julian), month, day, year);
    int h = static_cast<int>(rest / 3600.0);
    rest -= h * 3600.0;
    int m = static_cast<int>(rest / 60.0);
    *hour = h;
    *minute = m;
    *second = static_cast<float>(rest - m * 60.0);
    return 1;
}

double tmGetEpochTime() { return static_cast<double>(std::time(nullptr)); }

// Splits a number such as 1970032 into year 1970 and day 32. A nonzero start gives the first
// moment of that day, zero gives 23:59:59.999. Day 0 ends in tmMakeEpochTime's refusal and its
// 0.0.
double julianToEpoch(int yyyyddd, int start) {
    int year = yyyyddd / 1000;
    int doy = yyyyddd % 1000;
    int month = 0, day = 0;
    mnday(doy, isleap(year), &month, &day);
    if (start != 0) return tmMakeEpochTime(year, month, day, 0, 0, 0.0f);
    return tmMakeEpochTime(year, month, day, 23, 59, 59.999f);
}

const char* tmListEpochTime(double epoch, int layout) {
    // The returned text lives here until the next call overwrites it, so a caller that needs two
    // times at once must copy the first.
    static char outstr[40];
    if (layout < 0 || layout > 19) layout = 0;
    // The same time in the same layout gives the same text: the last one
    // is kept, so that the load date of row after row (the present second)
    // is formatted once. The text is put back into the buffer handed out,
    // which its reader may have written into.
    static char last[sizeof outstr];
    static unsigned char last_epoch[sizeof epoch];
    static int last_layout = -1;
    // Comparing bytes rather than values lets a NaN match itself. The starting layout of -1 cannot
    // match, because layout has already been brought into 0 to 19.
    if (layout == last_layout && std::memcmp(last_epoch, &epoch, sizeof epoch) == 0) {
        std::memcpy(outstr, last, sizeof outstr);
        return outstr;
    }
    int year, month, day, hour, minute;
    float fsec;
    tmDecodeEpochTime(epoch, &year, &month, &day, &hour, &minute, &fsec);
    double sec = fsec;
    // Layouts with whole seconds cut the fraction off, so 59.999 prints as 59 and not as 60.
    int isec = static_cast<int>(fsec);
    int yy = year - 100 * (year / 100);
    int ddd = yrday(month, day, isleap(year));
    const char* name = (month >= 1 && month <= 12) ? kMon[month] : kMon[0];
    const std::size_t n = sizeof outstr;
    switch (layout) {
        case 0: std::snprintf(outstr, n, "%02d%02d%02d%02d%02d%06.3f", yy, month, day, hour, minute, sec); break;
        case 1: std::snprintf(outstr, n, "%02d%02d%02d%02d%02d%02d", yy, month, day, hour, minute, isec); break;
        // The space flag on the hour supplies the gap after the day: hour 12 prints as a space and
        // 12, hour 7 as a space and 7.
        case 2: std::snprintf(outstr, n, "%02d %02d %02d% 02d %02d %06.3f", yy, month, day, hour, minute, sec); break;
        case 3: std::snprintf(outstr, n, "%02d %02d %02d% 02d %02d %02d", yy, month, day, hour, minute, isec); break;
        case 4: std::snprintf(outstr, n, "%02d/%02d/%02d %02d:%02d:%06.3f", month, day, yy, hour, minute, sec); break;
        case 5: std::snprintf(outstr, n, "%02d/%02d/%02d %02d:%02d:%02d", month, day, yy, hour, minute, isec); break;
        case 6: std::snprintf(outstr, n, "%s %d, %d %02d:%02d %06.3f GMT", name, day, year, hour, minute, sec); break;
        case 7: std::snprintf(outstr, n, "%s %d, %d %02d:%02d %02d GMT", name, day, year, hour, minute, isec); break;
        case 8: std::snprintf(outstr, n, "%02d %03d %02d:%02d:%06.03f", yy, ddd, hour, minute, sec); break;
        case 9: {
            // The epoch seconds cut to a 32-bit integer (two's complement).
            double t = std::trunc(epoch);
            // The bits stay 0 when the value would not fit a 64-bit integer, since that conversion
            // is undefined. Otherwise the low 32 bits are kept: -1 prints as FFFFFFFF and
            // 4294967297 as 00000001.
            uint32_t bits = 0;
            if (std::isfinite(t) && std::fabs(t) < 9.0e18)
                bits = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t)));
            std::snprintf(outstr, n, "%08X", bits);
            break;
        }
        case 10: std::snprintf(outstr, n, "%02d*%03d+%02d:%02d:%06.03f", yy, ddd, hour, minute, sec); break;
        case 11: std::snprintf(outstr, n, "%02d/%02d/%02d %02d:%02d:%09.6f", month, day, yy, hour, minute, sec); break;
        case 12: std::snprintf(outstr, n, "%02d/%03d/%02d:%02d:%09.06f", yy, ddd, hour, minute, sec); break;
        case 13: std::snprintf(outstr, n, "%i/%03d/%02d:%02d:%06.03f", year, ddd, hour, minute, sec); break;
        case 14: std::snprintf(outstr, n, "%04d/%02d/%02d/%02d:%02d:%06.03f", year, month, day, hour, minute, sec); break;
        case 15: std::snprintf(outstr, n, "%02d-%s-%02d", day, name, year % 100); break;
        case 16: std::snprintf(outstr, n, "%04i,%03d,%02d:%02d:%06.04f", year, ddd, hour, minute, sec); break;
        case 17: std::snprintf(outstr, n, "%04i,%03d,%02d:%02d:%02d", year, ddd, hour, minute, isec); break;
        case 18: std::snprintf(outstr, n, "%04i%02d%02d", year, month, day); break;
        case 19: std::snprintf(outstr, n, "%02d-%s-%04d", day, name, year); break;
        default: break;
    }
    std::memcpy(last, outstr, sizeof outstr);
    std::memcpy(last_epoch, &epoch, sizeof epoch);
    last_layout = layout;
    return outstr;
}

// Returns 1 at the first character that is neither a digit nor a dot, so signs and exponents are
// refused. Dots are not counted, and null or empty text passes.
int NotNumericString(const char* text) {
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if ((*p < '0' || *p > '9') && *p != '.') {
            warn(2, "Token is not a number.");
            return 1;
        }
    }
    return 0;
}

namespace {

// Moves a value outside lo .. hi to the nearer limit, with a warning.
template <class T>
void keep_within(T* v, T lo, T hi, const char* warning) {
    if (*v < lo || *v > hi) {
        *v = *v < lo ? lo : hi;
        g_moved = true;
        warn(1, warning);
    }
}

}  // namespace

void ValidateSec(float* s) { keep_within(s, 0.0f, 60.0f, "Second value out of range (0 <= s <= 60)."); }
void ValidateMin(int* m) { keep_within(m, 0, 60, "Minute value out of range (0 <= m <= 60)."); }
// The upper limits are inclusive: 24:00 is kept as typed and becomes the next day's midnight when
// the parts are added up.
void ValidateHour(int* h) { keep_within(h, 0, 24, "Hour value out of range (0 <= h <= 24)."); }
void ValidateMon(int* m) { keep_within(m, 1, 12, "Month value out of range (1 <= m <= 12)."); }

void ValidateDay(int year, int month, int* day) {
    if (*day < 1) {
        *day = 1;
        g_moved = true;
        warn(1, "Day value less than 1 (setting to 1).");
        return;
    }
    // The month is tested first because month_length indexes a table with it. 30 February 1999 is
    // moved to the 28th.
    if (month >= 1 && month <= 12 && *day > month_length(year, month)) {
        *day = month_length(year, month);
        g_moved = true;
        warn(1, "Day value out of range. Setting to max for month.");
    }
}

void ValidateDOY(int year, int* doy) {
    keep_within(doy, 1, isleap(year) ? 366 : 365, "DayOfYear value out of range.");
}

namespace {

// The integer part of a numeric field, kept within the int range.
int to_int(const std::string& s) {
    // The limits come before the cast because converting a double beyond the int range is
    // undefined.
    double v = std::atof(s.c_str());
    if (v > 2.0e9) return 2000000000;
    if (v < -2.0e9) return -2000000000;
    return static_cast<int>(v);
}

float to_float(const std::string& s) {
    double v = std::atof(s.c_str());
    if (v > 1.0e30) return 1.0e30f;
    if (v < -1.0e30) return -1.0e30f;
    return static_cast<float>(v);
}

}  // namespace

// The number of fields after the year, and the look of the first of them, decide how the text is
// read. Text that cannot be read gives the current time, taken at the start.
double tmStrToEpochTime(const char* text) {
    g_level = 0;
    g_read = g_moved = false;
    double result = tmGetEpochTime();
    if (text == nullptr || *text == '\0') return result;
    static char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%s", text);  // at most 79 characters

    std::vector<std::string> fields;
    std::string cur;
    for (const char* p = buffer; *p != '\0'; ++p) {
        // A run of separators counts as one, so "1999//12" has two fields. As the minus sign
        // separates too, no field can carry a sign.
        if (std::strchr(": /-", *p) != nullptr) {
            if (!cur.empty()) fields.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) fields.push_back(cur);
    if (fields.empty()) return result;

    if (NotNumericString(fields[0].c_str())) return result;
    int year = to_int(fields[0]);
    if (year < 0) {
        warn(2, "Year is less than zero.");
        return result;
    }
    if (year < 1900) warn(1, "Year is less than 1900.");
    if (fields.size() == 1) {
        g_read = true;
        return tmMakeEpochTime(year, 1, 1, 0, 0, 0.0f);
    }

    int month = 1, day = 1, hour = 0, minute = 0;
    float second = 0.0f;
    // Exactly three characters after the year mean a day of year: "1999 032 12:30" is 1 February,
    // 12:30. Leading zeros therefore matter, and fields after the second are ignored.
    if (fields[1].size() == 3) {
        if (NotNumericString(fields[1].c_str())) return result;
        int doy = to_int(fields[1]);
        ValidateDOY(year, &doy);
        mnday(doy, isleap(year), &month, &day);
        std::size_t k = 2;
        if (k < fields.size()) {
            if (NotNumericString(fields[k].c_str())) return result;
            hour = to_int(fields[k++]);
            ValidateHour(&hour);
        }
        if (k < fields.size()) {
            if (NotNumericString(fields[k].c_str())) return result;
            minute = to_int(fields[k++]);
            ValidateMin(&minute);
        }
        if (k < fields.size()) {
            if (NotNumericString(fields[k].c_str())) return result;
            second = to_float(fields[k++]);
            ValidateSec(&second);
        }
        g_read = true;
        return tmMakeEpochTime(year, month, day, hour, minute, second);
    }

    std::vector<std::string> v;
    // Collecting stops at six values, which is already one more than month, day, hour, minute and
    // second can use.
    for (std::size_t k = 1; k < fields.size() && v.size() < 6; ++k) {
        if (NotNumericString(fields[k].c_str())) return result;
        v.push_back(fields[k]);
    }
    std::size_t k = v.size();
    if (k == 6) return result;
    // Reads the time from index from onwards; parts that the text leaves out keep their zeros.
    auto read_hms = [&](std::size_t from, bool with_second) {
        if (from < k) {
            hour = to_int(v[from]);
            ValidateHour(&hour);
        }
        if (from + 1 < k) {
            minute = to_int(v[from + 1]);
            ValidateMin(&minute);
        }
        if (with_second && from + 2 < k) {
            second = to_float(v[from + 2]);
            ValidateSec(&second);
        }
    };
    if (k == 5) {
        month = to_int(v[0]);
        ValidateMon(&month);
        day = to_int(v[1]);
        ValidateDay(year, month, &day);
        read_hms(2, true);
    } else if (std::atof(v[0].c_str()) > 12.0) {
        // A first value above 12 cannot be a month, so it is a day of year: "1999 45 6" gives 14
        // February, 06:00.
        int doy = to_int(v[0]);
        ValidateDOY(year, &doy);
        mnday(doy, isleap(year), &month, &day);
        read_hms(1, true);
    } else {
        month = to_int(v[0]);
        ValidateMon(&month);
        // One to four values are left here, month, day, hour and minute in that order; a missing
        // day stays 1.
        if (k >= 2) {
            day = to_int(v[1]);
            ValidateDay(year, month, &day);
        }
        read_hms(2, false);
    }
    g_read = true;
    return tmMakeEpochTime(year, month, day, hour, minute, second);
}

// A year below 1900 raises a warning but touches neither flag, so such a text still counts as
// read.
bool tmStrWasTime() { return g_read && !g_moved; }

// The pointer leads into the stored message and holds until that message is next changed.
const char* tmGetLastError() { return g_level != 0 ? g_message.c_str() : nullptr; }

void tmPrintLastError() {
    if (g_level == 0) return;
    std::fprintf(stderr, "%s", g_level == 1 ? "Probable Error in time: " : "Severe Error in time: ");
    if (!g_message.empty()) std::fprintf(stderr, "%s\n", g_message.c_str());
}

// Changes the text alone; with the level at 0, tmGetLastError still returns null.
void SetWarningMessage(const char* text) { g_message = text != nullptr ? text : ""; }

int tmWarningLevel() { return g_level; }

}  // namespace keb
