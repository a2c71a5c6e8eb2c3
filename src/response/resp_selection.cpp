// The RESP selection of each side of TRANSFER: names, date, time and file
// that the options gave. Cleared at the start of every TRANSFER.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include "response/evresp.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

struct Text {
    std::string value;
    bool set = false;
};

struct Side {
    Text stat, chan, net, locid, name;
    int year = 0, jday = 0, dateSet = 0;
    int hour = 0, minute = 0, second = 0, timeSet = 0;
};

Side sides[2];
int Direction = 0;
// The responses TRANSFER selects, made afresh by each of its lines.
const NotSettings selection{{settingsof(sides), settingsof(Direction)}};

bool valid(int d) { return d == 0 || d == 1; }

void store(Text Side::*item, char* text, int d) {
    if (!valid(d) || text == nullptr) return;
    deblank(text);
    Text& t = sides[d].*item;
    t.value = text;
    t.set = true;
}

const char* fetch(Text Side::*item, int d) {
    if (!valid(d)) return "";
    return (sides[d].*item).value.c_str();
}

// count whole numbers in decimal, separated by sep, at the start of text
// (each may have blanks and a sign before it; a leading zero is no base
// prefix, so 045 is 45): 1 with v filled, 0 when the text is not of that
// form, -1 for a number beyond an int.
int decimals(const char* text, char sep, int* v, int count) {
    const char* at = text;
    for (int k = 0; k < count; ++k) {
        if (k > 0 && *at++ != sep) return 0;
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(at, &end, 10);
        if (end == at) return 0;
        if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return -1;
        v[k] = static_cast<int>(n);
        at = end;
    }
    return 1;
}

}  // namespace

void deblank(char* text) {
    if (text == nullptr) return;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t n = std::strlen(text);
    while (n > 0 && space(text[n - 1])) --n;
    size_t start = 0;
    while (start < n && space(text[start])) ++start;
    std::memmove(text, text + start, n - start);
    text[n - start] = '\0';
}

void clearEVRESPstrucs() {
    sides[0] = Side{};
    sides[1] = Side{};
    Direction = 0;
}

void setTransferDirection(int d) {
    if (valid(d)) Direction = d;
}
int getTransferDirection() { return Direction; }

void setStationName(char* text, int d) { store(&Side::stat, text, d); }
void setChannelName(char* text, int d) { store(&Side::chan, text, d); }
void setNetworkName(char* text, int d) { store(&Side::net, text, d); }
void setLocidName(char* text, int d) { store(&Side::locid, text, d); }
void setFileName(char* text, int d) { store(&Side::name, text, d); }
const char* getStationName(int d) { return fetch(&Side::stat, d); }
const char* getChannelName(int d) { return fetch(&Side::chan, d); }
const char* getNetworkName(int d) { return fetch(&Side::net, d); }
const char* getLocidName(int d) { return fetch(&Side::locid, d); }
const char* getFileName(int d) { return fetch(&Side::name, d); }

int setDate(const char* text, int d) {
    if (!valid(d) || text == nullptr) return 0;
    int v[2] = {0, 0};
    const int got = decimals(text, '/', v, 2);
    if (got <= 0) return got;
    const int y = v[0], j = v[1];
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (j < 1 || j > (leap ? 366 : 365)) return -1;
    sides[d].year = y;
    sides[d].jday = j;
    sides[d].dateSet = 1;
    return 1;
}

int setTime(const char* text, int d) {
    if (!valid(d) || text == nullptr) return 0;
    int v[3] = {0, 0, 0};
    const int got = decimals(text, ':', v, 3);
    if (got <= 0) return got;
    const int h = v[0], m = v[1], s = v[2];
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
    sides[d].hour = h;
    sides[d].minute = m;
    sides[d].second = s;
    sides[d].timeSet = 1;
    return 1;
}

int getYear(int d) { return valid(d) ? sides[d].year : 0; }
int getJday(int d) { return valid(d) ? sides[d].jday : 0; }
int getHour(int d) { return valid(d) ? sides[d].hour : 0; }
int getMinute(int d) { return valid(d) ? sides[d].minute : 0; }
int getSecond(int d) { return valid(d) ? sides[d].second : 0; }

int isSet(int item, int d) {
    if (!valid(d)) return 0;
    const Side& s = sides[d];
    switch (item) {
        case 0: return s.chan.set;
        case 1: return s.stat.set;
        case 2: return s.net.set;
        case 3: return s.locid.set;
        case 4: return s.dateSet;
        case 5: return s.timeSet;
        case 7: return s.name.set;
        default: return 0;
    }
}

}  // namespace keb
