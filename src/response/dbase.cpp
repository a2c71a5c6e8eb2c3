// DBASE responses: the instrument and sensor tables of the database name,
// for a station and channel at a time, the response file and its kind; the
// file is then read as a RESP, pole-zero or frequency-amplitude-phase file.
// The connection opened by the first lookup of a TRANSFER lasts to the end
// of that command.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include "datafile/header.h"
#include "response/evresp.h"
#include "response/respdb.h"
#include "response/responses.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

RespDbHooks respdbhooks;
namespace {
const NotSettings respdbhooksset{{settingsof(respdbhooks)}};  // set at start-up, by no command
}  // namespace

namespace {

constexpr std::size_t kMaxName = 9;  // station, channel and location code

bool ready() {
    const RespDbHooks& h = respdbhooks;
    return h.login && h.passwd && h.instrumentTable && h.sensorTable && h.alive && h.connect && h.open &&
           h.fetch && h.close && h.commitRelease && h.errortext;
}

std::string trimmed(const char* text, std::size_t n) {
    std::string s(text, strnlen(text, n));
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A header name field: "*" when undefined, else the text trimmed.
std::string headerName(const char* field) {
    if (std::strncmp(field, "-12345", 6) == 0) return "*";
    return trimmed(field, 8);
}

std::string chosen(int item, const char* (*get)(int), const char* field) {
    const int d = getTransferDirection();
    if (isSet(item, d)) return trimmed(get(d), 128);
    return headerName(field);
}

std::string locationCode() {
    const int d = getTransferDirection();
    if (isSet(3, d)) return trimmed(getLocidName(d), 128);
    const std::string hole = trimmed(khole, 8);
    const bool two = hole.size() == 2 && std::isalnum(static_cast<unsigned char>(hole[0])) &&
                     std::isalnum(static_cast<unsigned char>(hole[1]));
    return two ? hole : "*";
}

// Days from 1970-01-01 to 1 January of year (proleptic Gregorian).
long long daysToYear(long long year) {
    const long long y = year - 1;
    auto floordiv = [](long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    return 365 * (year - 1970) + (floordiv(y, 4) - floordiv(y, 100) + floordiv(y, 400)) - (492 - 19 + 4);
}

// The epoch time of the side's DATE and TIME options, else of the header's
// reference time. No current date or time stands in for undefined fields:
// an undefined year gives a time that no sensor row covers.
double lookupTime() {
    const int d = getTransferDirection();
    long long year = *nzyear, jday = *nzjday;
    if (isSet(4, d)) {
        year = getYear(d);
        jday = getJday(d);
    }
    double seconds;
    if (isSet(5, d)) seconds = getHour(d) * 3600.0 + getMinute(d) * 60.0 + getSecond(d);
    else seconds = *nzhour * 3600.0 + *nzmin * 60.0 + *nzsec + *nzmsec / 1000.0;
    return static_cast<double>(daysToYear(year) + jday - 1) * 86400.0 + seconds;
}

// A configured table name as the statement's identifier: the name or
// owner.name, each part a letter or "_" followed by letters, digits, "_",
// "$" or "#", at most 30 characters; each part is folded to lower case and
// quoted. Empty when the name fails the rule.
std::string tableIdentifier(const char* name) {
    if (name == nullptr) return "";
    const std::string s = name;
    std::string out;
    std::size_t start = 0;
    int parts = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string part = s.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 30 || ++parts > 2) return "";
        if (!(std::isalpha(static_cast<unsigned char>(part[0])) || part[0] == '_')) return "";
        std::string q = "\"";
        for (char c : part) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (!(std::isalnum(u) || c == '_' || c == '$' || c == '#')) return "";
            q += static_cast<char>(std::tolower(u));
        }
        out += (parts > 1 ? "." : "") + q + "\"";
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

char* newText(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p != nullptr) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A row is taken for location code loc when the two characters before the
// last "." of its file name equal the code; a name without a location part
// (two dots in a row) never is.
bool locationMatches(const char* dfile, const std::string& loc) {
    if (loc.empty() || loc == "*") return true;
    const char* dot = std::strrchr(dfile, '.');
    if (dot == nullptr || dot - dfile < 2 || dot[-1] == '.' || dot[-2] == '.') return false;
    return dot[-2] == loc[0] && loc.size() > 1 && dot[-1] == loc[1];
}

}  // namespace

char* GetFileNameSelectString(const char*, const char*, double) {
    if (!ready()) return nullptr;
    const std::string instrument = tableIdentifier(respdbhooks.instrumentTable());
    const std::string sensor = tableIdentifier(respdbhooks.sensorTable());
    if (instrument.empty() || sensor.empty()) return nullptr;
    return newText("SELECT I.DIR, I.DFILE, I.RSPTYPE FROM " + instrument + " I, " + sensor +
                   " S WHERE I.INID = S.INID AND S.STA = :sta AND S.CHAN = :chan AND S.TIME <= :t AND "
                   "S.ENDTIME >= :t");
}

int ConnectedToOracle() { return ready() && respdbhooks.alive() == 1 ? 1 : 0; }

int ConnectToOracleForResponseInfo() {
    if (!ready()) return 0;
    const char* login = respdbhooks.login();
    std::printf("Connecting to database...\n");
    if (respdbhooks.connect(login, respdbhooks.passwd()) < 0) {
        std::printf("%s", respdbhooks.errortext());
        std::printf("\nCould not connect to the database for response information.\n");
        std::printf("Connection was attempted using Username: %s\n", login);
        return 0;
    }
    return 1;
}

void DisconnectFromOracleTransfer() {
    if (!ConnectedToOracle()) return;
    respdbhooks.commitRelease();
    std::printf("Disconnected from the database.\n");
}

char* GetRESPfileNameFromDB(const char* station, const char* channel, const char* locid, double t, char* kind) {
    if (!ready()) return nullptr;
    if (std::strlen(station) > kMaxName || std::strlen(channel) > kMaxName || std::strlen(locid) > kMaxName)
        return nullptr;
    char* query = GetFileNameSelectString(station, channel, t);
    if (query == nullptr) return nullptr;  // a table name that is no identifier never reaches SQL
    if (!ConnectedToOracle() && !ConnectToOracleForResponseInfo()) {
        std::free(query);
        return nullptr;
    }
    // The time to the millisecond, the same value in both comparisons.
    const double when = std::round(t * 1000.0) / 1000.0;
    std::string path, rowkind;
    auto statementError = [&] {
        std::printf("%s\n", respdbhooks.errortext());
        std::printf("SQL is:\n %s \n\n", query);
    };
    if (respdbhooks.open(query, station, channel, when) < 0) {
        statementError();
    } else {
        const std::string loc = locid;
        while (true) {
            char dir[65] = {}, dfile[33] = {}, rsptype[7] = {};
            const int status = respdbhooks.fetch(dir, sizeof dir, dfile, sizeof dfile, rsptype, sizeof rsptype);
            if (status < 0) {
                statementError();
                break;
            }
            if (status != 0) break;
            if (!locationMatches(dfile, loc)) continue;
            path = std::string(dir) + "/" + dfile;
            rowkind = rsptype;
            break;
        }
    }
    respdbhooks.close();
    std::free(query);
    if (path.empty()) return nullptr;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::printf("Problem: Response file: (%s) not found!\n", path.c_str());
        return nullptr;
    }
    std::snprintf(kind, 7, "%s", rowkind.c_str());
    return newText(path);
}

void dbaseResponse(int nfreq, double delfrq, double* xre, double* xim, float* scale, int* nerr) {
    *nerr = 0;
    const std::string station = chosen(1, getStationName, kstnm);
    const std::string channel = chosen(0, getChannelName, kcmpnm);
    const std::string locid = locationCode();
    char kind[7] = {};
    char* path = GetRESPfileNameFromDB(station.c_str(), channel.c_str(), locid.c_str(), lookupTime(), kind);
    if (path == nullptr) {
        // Nothing to correct with: stop rather than leave counts labelled
        // as corrected.
        // The location code asked for belongs to the key: without it a
        // station and channel that have a response elsewhere look wrong.
        const std::string where = locid.empty() || locid == "*" ? "" : ", location " + locid;
        const std::string text = "for " + trimmed(kstnm, 8) + ", " + trimmed(kcmpnm, 8) + where + ".";
        setmsg("ERROR", 2115);
        apcmsg2(text.c_str(), static_cast<int>(text.size()));
        *nerr = 2115;
        return;
    }
    const int len = static_cast<int>(std::strlen(path));
    if (std::strcmp(kind, "evresp") == 0) {
        *nerr = EvrespGateway(nfreq, delfrq, xre, xim, scale, path);
    } else if (std::strcmp(kind, "kebpzf") == 0) {
        polezero(nfreq, delfrq, xre, xim, path, len, nerr);
    } else if (std::strcmp(kind, "fap") == 0) {
        // fap takes the size of a name field, terminator included.
        fap(nfreq, delfrq, xre, xim, path, len + 1, nerr);
    } else {
        setmsg("ERROR", 2116);
        apcmsg2(kind, static_cast<int>(std::strlen(kind)));
        *nerr = 2116;
    }
    std::free(path);
}

}  // namespace keb
