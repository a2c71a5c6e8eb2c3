#include "dbselect/dbtime.h"

#include <cstdlib>
#include <vector>

#include "runtime/dates.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

// A field of digits with at most one decimal point.
bool numeric(const std::string& s) {
    int points = 0;
    for (char c : s) {
        if (c == '.') ++points;
        else if (c < '0' || c > '9') return false;
    }
    return points <= 1 && s != ".";
}

bool fractional(const std::string& s) { return s.find('.') != std::string::npos; }

// The whole part of a field; a value past the int range is taken as the
// largest, which no field allows.
int whole(const std::string& s) {
    const double v = std::strtod(s.c_str(), nullptr);
    return v > 2.0e9 ? 2000000000 : static_cast<int>(v);
}

// The digits before the decimal point.
std::size_t wholedigits(const std::string& s) { return s.find('.') == std::string::npos ? s.size() : s.find('.'); }

bool blank(char c) { return c == ' ' || c == '\t'; }
bool mark(char c) { return c == '/' || c == '-' || c == ':'; }

// The fields of the text: each two apart by one of "/", "-", ":" or by
// blanks and tabs (a mark with blanks around it counts once); the mark
// after each field goes to marks (' ' for blanks alone). A mark
// before the first field or after the last, or two marks in a row, leave
// an empty field: false, for "-2020/1/1" is no date.
bool splitfields(const std::string& text, std::vector<std::string>* fields, std::vector<char>* marks) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && blank(text[i])) ++i;
    while (i < n) {
        std::size_t j = i;
        while (j < n && !blank(text[j]) && !mark(text[j])) ++j;
        if (j == i) return false;
        fields->push_back(text.substr(i, j - i));
        while (j < n && blank(text[j])) ++j;
        marks->push_back(' ');
        if (j < n && mark(text[j])) {
            marks->back() = text[j];
            ++j;
            while (j < n && blank(text[j])) ++j;
            if (j == n) return false;
        }
        i = j;
    }
    return true;
}

// Days from 1970-01-01 to the date on the Gregorian calendar, also before
// its introduction in 1582 (as timegm counts them).
long long civildays(long long year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

bool dbParseTime(const std::string& text, double* epoch) {
    std::vector<std::string> fields;
    std::vector<char> marks;  // the separator after each field, ' ' for blanks alone
    if (!splitfields(text, &fields, &marks)) return false;
    if (fields.empty() || fields.size() > 6) return false;
    for (const std::string& f : fields)
        if (!numeric(f)) return false;
    // Only the last field given may have a fraction: 13.5 as the last of
    // a date and time is half past 13.
    for (std::size_t i = 0; i + 1 < fields.size(); ++i)
        if (fractional(fields[i])) return false;

    const int year = whole(fields[0]);
    if (year < 1 || !yearfits(year)) return false;
    const int leap = isleap(year);
    // What each field is: the year, then the day of year (three digits, or
    // above 12 with fewer than six fields) with hour, minute and second,
    // else month, day, hour, minute and (six fields) second.
    enum Role { Year, Month, Day, Hour, Minute, Second };
    std::vector<Role> roles{Year};
    if (fields.size() > 1) {
        // Written with a slash after the year, a number of fewer than three
        // digits is the month: 2020/13/01 is no date, not day 13 at 01:00.
        const bool slashed = marks[0] == '/';
        const bool dayofyear = wholedigits(fields[1]) == 3 ||
                               (!slashed && fields.size() < 6 && whole(fields[1]) > 12);
        if (dayofyear) roles.insert(roles.end(), {Day, Hour, Minute, Second});
        else if (fields.size() == 6) roles.insert(roles.end(), {Month, Day, Hour, Minute, Second});
        else roles.insert(roles.end(), {Month, Day, Hour, Minute});
    }
    if (fields.size() > roles.size()) return false;
    roles.resize(fields.size());
    int month = 1, day = 1, hour = 0, minute = 0;
    double second = 0.0;
    int doy = 0;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const int v = whole(fields[i]);
        switch (roles[i]) {
            case Month: month = v; break;
            case Day: (roles[1] == Day ? doy : day) = v; break;
            case Hour: hour = v; break;
            case Minute: minute = v; break;
            case Second: second = std::strtod(fields[i].c_str(), nullptr); break;
            case Year: break;
        }
    }
    if (roles.size() > 1 && roles[1] == Day) {
        if (doy < 1 || doy > (leap ? 366 : 365)) return false;
        mnday(doy, leap, &month, &day);
    }
    if (month < 1 || month > 12) return false;
    const int length = eomnth[leap][month] - eomnth[leap][month - 1];
    if (day < 1 || day > length || hour > 23 || minute > 59 || !(second < 60.0)) return false;
    // The fraction of the last field counts in that field's unit; a year or
    // a month has none (their lengths differ), the seconds hold theirs.
    double extra = 0.0;
    const std::string& last = fields.back();
    if (fractional(last)) {
        const double fraction = std::strtod(last.c_str(), nullptr) - whole(last);
        switch (roles.back()) {
            case Year:
            case Month: return false;
            case Day: extra = fraction * 86400.0; break;
            case Hour: extra = fraction * 3600.0; break;
            case Minute: extra = fraction * 60.0; break;
            case Second: break;
        }
    }
    *epoch = static_cast<double>(civildays(year, month, day)) * 86400.0 + hour * 3600.0 + minute * 60.0 + second +
             extra;
    return true;
}

}  // namespace keb
