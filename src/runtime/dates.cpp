/*
 * Does calendar arithmetic by carrying: normalise_time moves excess milliseconds up to hours and
 * gives back whole days, which normalise_date then spreads over years. idttm and idttmf chain the
 * two through the time routines and incdat, while timecheck calls both directly. Differences count
 * the days between two years, and epoch times go by way of a Julian day number. Failures come back
 * as a number in nerr with a message set; only hrToEpoch also prints and clears it.
 */
#include "runtime/dates.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

// Entry m - 1 is the days before month m. The last two columns add a January and a common
// February: 365 + 31 + 28 = 424.
const int eomnth[2][15] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365, 396, 424},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366, 397, 425},
};

namespace {

constexpr int kUndefined = -12345;  // the header's undefined integer

const char* const kMonths[12] = {"JAN ", "FEB ", "MAR ", "APR ", "MAY ", "JUN ",
                                 "JUL ", "AUG ", "SEP ", "OCT ", "NOV ", "DEC "};

// Lengths of the twelve months of a year, February by the leap-year rule.
void monthdays(int year, int days[12]) {
    static const int common[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int i = 0; i < 12; ++i) days[i] = common[i];
    days[1] = isLeapYear(year) ? 29 : 28;
}

// Floor division and the matching remainder, for carrying between units.
long long floordiv(long long a, long long b) {
    long long q = a / b;
    // Division truncates toward zero, so a negative inexact quotient is lowered by one:
    // floordiv(-1, 1000) is -1, which leaves a remainder of 999.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Brings millisecond, second, minute and hour into range, carrying from
// each into the next; returns the carry out of the hour in days.
long long normalise_time(long long& hour, long long& minute, long long& second, long long& msec) {
    // The order matters, since each unit must have received its carry before it is reduced.
    // 00:00:00.000 less 1 ms becomes 23:59:59.999 with -1 returned.
    long long c = floordiv(msec, 1000);
    msec -= c * 1000;
    second += c;
    c = floordiv(second, 60);
    second -= c * 60;
    minute += c;
    c = floordiv(minute, 60);
    minute -= c * 60;
    hour += c;
    c = floordiv(hour, 24);
    hour -= c * 24;
    return c;
}

int yearlength(long long year) {
    long long y = year < 0 ? year + 1 : year;
    return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 366 : 365;
}

// 400 years starting at this year hold 146097 days, unless the span holds
// years -1 and 0 (both tested as year 0).
constexpr long long kCycleDays = 146097;
// From -401 the span ends at year -2, just short of the doubled pair.
bool whole_cycle(long long first) { return first >= 1 || first <= -401; }

// Days of the years first .. last-1 (first <= last).
long long days_of_years(long long first, long long last) {
    long long days = 0;
    while (first < last) {
        // Whole cycles keep the loop short for distant years; the rest goes year by year. From
        // 2000 to 2401 is one cycle plus the 366 days of 2400.
        if (last - first >= 400 && whole_cycle(first)) {
            days += kCycleDays;
            first += 400;
        } else {
            days += yearlength(first++);
        }
    }
    return days;
}

// Brings a day of the year into 1 .. the length of its year.
void normalise_date(long long& year, long long& doy) {
    while (doy > yearlength(year)) {
        // The day must exceed a full cycle, so that at least 1 is left after the subtraction and
        // the year is not overshot.
        if (doy > kCycleDays && whole_cycle(year)) {
            doy -= kCycleDays;
            year += 400;
        } else {
            doy -= yearlength(year);
            ++year;
        }
    }
    while (doy < 1) {
        // The span tested is the one about to be stepped back over, hence year - 400. The strict
        // bound leaves the day below 1, so the jump never passes the target year.
        if (doy < -kCycleDays && whole_cycle(year - 400)) {
            doy += kCycleDays;
            year -= 400;
        } else {
            // The year goes down first because its own length is what is added: day 0 of 2024
            // becomes day 365 of 2023.
            --year;
            doy += yearlength(year);
        }
    }
}

void stars(char* text, int size) {
    if (size >= 1) setfield(text, size, "********");
}

// Lays `chars` out in the first nchar characters of the field (blanks after
// them), the rest of the field blank and its last byte NUL.
void layout(char* text, int size, const std::string& chars) { setfield(text, size, chars); }

}  // namespace

// At five million years the day number is about 1.83e9, still inside an int, which the final cast
// in mdyToJul relies on.
bool yearfits(int year) { return year >= -5000000 && year <= 5000000; }

namespace {
constexpr double kMaxOffset = 1e12;  // seconds
}  // namespace

// 1e12 seconds is about 11.6 million days, so the day carry fits an int. NaN and the infinities
// are refused.
bool offsetfits(double secs) { return std::isfinite(secs) && std::fabs(secs) <= kMaxOffset; }

int isLeapYear(int year) {
    long long y = year < 0 ? static_cast<long long>(year) + 1 : year;
    return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0;
}

// Takes the first month whose end reaches doy: day 60 is 1 March in a common year, 29 February in
// a leap year. Days past the year's end give month 13 or 14, and a doy below 1 gives month 1 with
// the day unchanged.
void doyToMD(int doy, int leap, int* month, int* day) {
    const int* row = eomnth[leap ? 1 : 0];
    for (int m = 1; m < 15; ++m) {
        if (row[m] >= doy) {
            *month = m;
            *day = doy - row[m - 1];
            return;
        }
    }
    // Beyond February of the next year: no month to give.
    *month = 0;
    *day = 0;
}

int MDtoDoy(int month, int day, int leap) {
    // Month 15 is the last with a table entry before it; for months outside the range the day
    // comes back as it was given.
    if (month < 1 || month > 15) return day;
    return day + eomnth[leap ? 1 : 0][month - 1];
}

int mdyToJul(int month, int day, int year) {
    // Dates are compared as day + 31 * (month + 12 * year), which grows with the calendar.
    constexpr long long kGregorian = 15 + 31 * (10 + 12 * 1582LL);  // 15 October 1582
    long long jy = year < 0 ? static_cast<long long>(year) + 1 : year;
    long long jm;
    // January and February count as months 13 and 14 of the year before, so that a leap day falls
    // at the end of the counted year.
    if (month > 2) {
        jm = month + 1;
    } else {
        --jy;
        jm = month + 13;
    }
    double jul = std::floor(365.25 * static_cast<double>(jy)) +
                 std::floor(30.6001 * static_cast<double>(jm)) + day + 1720995.0;
    // From 15 October 1582 on, the century leap days are corrected; earlier dates keep the Julian
    // calendar's count. For 1 January 1970, jy is 1969, a is 19 and the correction -13, giving
    // 2440588.
    if (day + 31LL * (month + 12LL * year) >= kGregorian) {
        long long a = static_cast<long long>(0.01 * static_cast<double>(jy));
        jul += static_cast<double>(2 - a + static_cast<long long>(0.25 * static_cast<double>(a)));
    }
    return static_cast<int>(jul);
}

double hrToEpoch(int year, int month, int day, int hour, int minute, float second, int* nerr) {
    *nerr = 0;
    const char* why = nullptr;
    if (year == 0) {
        why = "year = 0";
    } else if (!yearfits(year)) {
        why = "year out of range";
    } else {
        int leap = isLeapYear(year);
        // doyToMD writes over day, so the day of the year is copied first. Day 366 of a common
        // year comes out as month 13 and is refused below.
        if (month == 0) {
            int doy = day;
            doyToMD(doy, leap, &month, &day);
        }
        if (month < 1 || month > 12) {
            why = "month out of range";
        } else if (day < 1 || day > eomnth[leap][month] - eomnth[leap][month - 1]) {
            why = "day out of range";
        }
    }
    // 0.0 is also a valid epoch time, so callers must look at nerr to tell a failure.
    if (why != nullptr) {
        *nerr = 908;
        setmsg("ERROR", *nerr);
        apcmsg(why);
        outmsg();
        clrmsg();
        return 0.0;
    }
    // 2440588 is the day number of 1 January 1970. Hour, minute and second are not range-checked:
    // hour 25 runs on into the next day.
    double days = static_cast<double>(mdyToJul(month, day, year)) - 2440588.0;
    return days * 86400.0 + hour * 3600.0 + minute * 60.0 + static_cast<double>(second);
}

void kidate(int year, int doy, int* month, int* day, int* nerr) {
    *nerr = 0;
    // A day of zero or less is no error here: it is passed through as a day of January.
    if (doy <= 0) {
        *month = 1;
        *day = doy;
        return;
    }
    int days[12];
    monthdays(year, days);
    int rest = doy;
    // Takes off whole months until the rest fits: day 60 of 2023 leaves 29 after January and 1
    // after February, so 1 March.
    for (int m = 0; m < 12; ++m) {
        if (rest <= days[m]) {
            *month = m + 1;
            *day = rest;
            return;
        }
        rest -= days[m];
    }
    *nerr = 909;
    setmsg("ERROR", *nerr);
    apimsg(year);
    apimsg(doy);
    *month = 0;
    *day = 0;
}

void kijdat(int year, int month, int day, int* doy, int* nerr) {
    *nerr = 0;
    int days[12];
    monthdays(year, days);
    // The month is tested before it indexes days, so the order of these conditions must stay.
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1]) {
        *nerr = 909;
        setmsg("ERROR", *nerr);
        apimsg(year);
        apimsg(month);
        apimsg(day);
        *doy = 0;
        return;
    }
    int n = day;
    for (int m = 0; m < month - 1; ++m) n += days[m];
    *doy = n;
}

void kadate(int year, int doy, int nchar, char* text, int size, int* nerr) {
    *nerr = 0;
    // The layout, as in "MAR 01 (060), 2023", takes 18 characters, and the field needs one more
    // byte for its NUL.
    if (nchar < 18 || nchar > size - 1) {
        *nerr = 906;
        setmsg("ERROR", *nerr);
        stars(text, size);
        return;
    }
    int month = 0, day = 0;
    kidate(year, doy, &month, &day, nerr);
    // A 909 from kidate is replaced by 911, so callers of kadate see one code for a bad date.
    if (*nerr != 0 || month < 1 || month > 12) {
        *nerr = 911;
        setmsg("ERROR", *nerr);
        stars(text, size);
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d", day);
    // Each number is cut to its own columns, which keeps the text at 18 characters whatever the
    // values.
    std::string s = std::string(kMonths[month - 1]) + std::string(buf).substr(0, 2) + " (";
    std::snprintf(buf, sizeof buf, "%03d", doy);
    s += std::string(buf).substr(0, 3) + "), ";
    std::snprintf(buf, sizeof buf, "%4ld", static_cast<long>(year));
    s += std::string(buf).substr(0, 4);
    layout(text, size, s);
}

void katime(int hour, int minute, int second, int msec, int nchar, char* text, int size, int* nerr) {
    *nerr = 0;
    if (nchar < 12 || nchar > size - 1) {
        *nerr = 905;
        setmsg("ERROR", *nerr);
        stars(text, size);
        return;
    }
    // Hour 24 is accepted, so the end of a day can be shown as 24:00:00.000.
    if (hour < 0 || hour > 24 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999) {
        *nerr = 907;
        setmsg("ERROR", *nerr);
        apimsg(hour);
        apimsg(minute);
        apimsg(second);
        apimsg(msec);
        stars(text, size);
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", hour, minute, second, msec);
    layout(text, size, buf);
}

void kadttm(const int* datetime, char* text, int size, int* nerr) {
    *nerr = 0;
    // Both parts are built in local buffers of 18 and 12 characters plus NUL, so an error in
    // either returns before text is touched.
    char date[19];
    char time[13];
    kadate(datetime[0], datetime[1], 18, date, 19, nerr);
    if (*nerr != 0) return;
    katime(datetime[2], datetime[3], datetime[4], datetime[5], 12, time, 13, nerr);
    if (*nerr != 0) return;
    layout(text, size, std::string(date, 18) + " " + std::string(time, 12));
}

int ldttm(const int* datetime) {
    // One undefined field is enough to make the whole date-time undefined.
    for (int i = 0; i < 6; ++i)
        if (datetime[i] == kUndefined) return 0;
    return 1;
}

void incdat(int year, int doy, int ndays, int* year2, int* doy2) {
    long long y = year;
    // Widened before adding, so the sum cannot overflow; ndays may be negative.
    long long d = static_cast<long long>(doy) + ndays;
    normalise_date(y, d);
    *year2 = static_cast<int>(y);
    *doy2 = static_cast<int>(d);
}

namespace {

// Shared by inctim and inctimf; sums are made in 64 bits, and ndays is negative when the time runs
// back past midnight.
void addtime(int hour, int minute, int second, int msec, long long addsec, long long addmsec,
             int* hour2, int* minute2, int* second2, int* msec2, int* ndays) {
    long long h = hour, m = minute, s = static_cast<long long>(second) + addsec;
    long long ms = static_cast<long long>(msec) + addmsec;
    long long days = normalise_time(h, m, s, ms);
    *hour2 = static_cast<int>(h);
    *minute2 = static_cast<int>(m);
    *second2 = static_cast<int>(s);
    *msec2 = static_cast<int>(ms);
    *ndays = static_cast<int>(days);
}

}  // namespace

void inctim(int hour, int minute, int second, int msec, double secs, int* hour2, int* minute2,
            int* second2, int* msec2, int* ndays) {
    // NaN adds nothing, and an offset that is too large is held at the limit with its sign kept.
    if (!offsetfits(secs)) secs = std::isnan(secs) ? 0.0 : std::copysign(kMaxOffset, secs);
    // Both parts keep the sign of secs: -1.25 gives -1 s and -250 ms. Anything finer than a
    // millisecond is dropped.
    double whole = std::trunc(secs);
    long long isecs = static_cast<long long>(whole);
    long long imsecs = static_cast<long long>((secs - whole) * 1000.0);
    addtime(hour, minute, second, msec, isecs, imsecs, hour2, minute2, second2, msec2, ndays);
}

void inctimf(int hour, int minute, int second, int msec, int isecs, int imsecs, int* hour2,
             int* minute2, int* second2, int* msec2, int* ndays) {
    addtime(hour, minute, second, msec, isecs, imsecs, hour2, minute2, second2, msec2, ndays);
}

// The input is read in full before datetime2 is written, so both may be the same array.
void idttm(const int* datetime, double secs, int* datetime2) {
    int ndays = 0;
    int t[4];
    inctim(datetime[2], datetime[3], datetime[4], datetime[5], secs, &t[0], &t[1], &t[2], &t[3],
           &ndays);
    int year = datetime[0], doy = datetime[1];
    incdat(year, doy, ndays, &datetime2[0], &datetime2[1]);
    for (int i = 0; i < 4; ++i) datetime2[2 + i] = t[i];
}

// Works as idttm does, but takes whole seconds and milliseconds, so no floating-point fraction is
// cut.
void idttmf(const int* datetime, int isecs, int imsecs, int* datetime2) {
    int ndays = 0;
    int t[4];
    inctimf(datetime[2], datetime[3], datetime[4], datetime[5], isecs, imsecs, &t[0], &t[1], &t[2],
            &t[3], &ndays);
    int year = datetime[0], doy = datetime[1];
    incdat(year, doy, ndays, &datetime2[0], &datetime2[1]);
    for (int i = 0; i < 4; ++i) datetime2[2 + i] = t[i];
}

// A float near one day in seconds moves in steps of 1/128 s; ddttmwide keeps the milliseconds.
void ddttm(const int* datetime1, const int* datetime2, float* diff) {
    *diff = static_cast<float>(ddttmwide(datetime1, datetime2));
}

double ddttmwide(const int* datetime1, const int* datetime2) {
    long long days = static_cast<long long>(datetime1[1]) - datetime2[1];
    // days_of_years needs the earlier year first, so the sign is chosen here. Day 1 of 2024 less
    // day 365 of 2023 is -364 + 365 = 1 day.
    if (datetime1[0] > datetime2[0])
        days += days_of_years(datetime2[0], datetime1[0]);
    else
        days -= days_of_years(datetime1[0], datetime2[0]);
    double d = static_cast<double>(static_cast<long long>(datetime1[5]) - datetime2[5]) * 0.001 +
               static_cast<double>(static_cast<long long>(datetime1[4]) - datetime2[4]) +
               static_cast<double>(static_cast<long long>(datetime1[3]) - datetime2[3]) * 60.0 +
               static_cast<double>(static_cast<long long>(datetime1[2]) - datetime2[2]) * 3600.0 +
               static_cast<double>(days) * 86400.0;
    return d;
}

float tosecs(int second, int msec) {
    // The sum is made in double and rounded to float once.
    return static_cast<float>(second + msec * 0.001);
}

// Normalises a date-time in place: day 365 of 2023 at 23:59:60 becomes day 1 of 2024 at 00:00:00.
void timecheck(short* year, short* doy, short* hour, short* minute, short* second, short* msec) {
    long long h = *hour, m = *minute, s = *second, ms = *msec;
    long long days = normalise_time(h, m, s, ms);
    long long y = *year;
    long long d = static_cast<long long>(*doy) + days;
    normalise_date(y, d);
    *year = static_cast<short>(y);
    *doy = static_cast<short>(d);
    *hour = static_cast<short>(h);
    *minute = static_cast<short>(m);
    *second = static_cast<short>(s);
    *msec = static_cast<short>(ms);
}

}  // namespace keb
