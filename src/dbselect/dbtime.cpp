#include "dbselect/dbtime.h"

#include <cstdlib>
#include <vector>

#include "runtime/dates.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

constexpr int kEpochJulian = 2440588;  // Julian day number of 1970-01-01

// A field of digits with at most one decimal point.
bool numeric(const std::string& s) {
    int points = 0;
    for (char c : s) {
        if (c == '.') ++points;
        else if (c < '0' || c > '9') return false;
    }
    return points <= 1 && s != ".";
}

// The whole part of a field; a value past the int range is taken as the
// largest, which no field allows.
int whole(const std::string& s) {
    const double v = std::strtod(s.c_str(), nullptr);
    return v > 2.0e9 ? 2000000000 : static_cast<int>(v);
}

}  // namespace

bool dbParseTime(const std::string& text, double* epoch) {
    std::vector<std::string> fields;
    std::string cur;
    for (char c : text) {
        if (c == '/' || c == '-' || c == ':' || c == ' ' || c == '\t') {
            if (!cur.empty()) fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) fields.push_back(cur);
    if (fields.empty() || fields.size() > 6) return false;
    for (const std::string& f : fields)
        if (!numeric(f)) return false;

    const int year = whole(fields[0]);
    if (year < 1 || !yearfits(year)) return false;
    const int leap = isleap(year);
    int month = 1, day = 1, hour = 0, minute = 0;
    double second = 0.0;
    // The fields after the date: hour, minute and (when `seconds`) second.
    auto clock = [&](std::size_t from, bool seconds) {
        const std::size_t last = from + (seconds ? 3 : 2);
        if (fields.size() > last) return false;
        if (from < fields.size()) hour = whole(fields[from]);
        if (from + 1 < fields.size()) minute = whole(fields[from + 1]);
        if (from + 2 < fields.size()) second = std::strtod(fields[from + 2].c_str(), nullptr);
        return true;
    };
    auto dayofyear = [&](int doy) {
        if (doy < 1 || doy > (leap ? 366 : 365)) return false;
        mnday(doy, leap, &month, &day);
        return true;
    };
    bool ok = true;
    const std::size_t k = fields.size() - 1;  // fields after the year
    if (k == 0) {
    } else if (fields[1].size() == 3) {
        ok = dayofyear(whole(fields[1])) && clock(2, true);
    } else if (k == 5) {
        month = whole(fields[1]);
        day = whole(fields[2]);
        ok = clock(3, true);
    } else if (std::strtod(fields[1].c_str(), nullptr) > 12.0) {
        ok = dayofyear(whole(fields[1])) && clock(2, true);
    } else {
        month = whole(fields[1]);
        if (k >= 2) day = whole(fields[2]);
        ok = clock(3, false);
    }
    if (!ok || month < 1 || month > 12) return false;
    const int length = eomnth[leap][month] - eomnth[leap][month - 1];
    if (day < 1 || day > length || hour > 23 || minute > 59 || !(second < 60.0)) return false;
    *epoch = static_cast<double>(julday(month, day, year) - kEpochJulian) * 86400.0 + hour * 3600.0 +
             minute * 60.0 + second;
    return true;
}

}  // namespace keb
