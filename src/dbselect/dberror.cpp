/*
 * Composes fatal errors in one shared buffer and raises them through dblSetError, keeping the
 * number and detail of a numbered refusal beside it. Warnings wait in a list until dbEndWarnings
 * prints or drops them. A new fatal text overwrites the previous one.
 */
#include "dbselect/dberror.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/messages.h"
#include "workset/dblerrors.h"

namespace keb {

char dbErrorString[kDbErrorStringSize];

namespace {

int g_number = 0;
std::string g_detail;
std::vector<std::pair<int, std::string>> g_warnings;

}  // namespace

void dbRaiseFatal(const char* format, const char* arg, const char* suffix) {
    const std::size_t fixed = std::strlen(format) + std::strlen(suffix);
    std::string a = arg != nullptr ? arg : "";
    // With 30 characters of format and suffix, 500 - 30 - 4 = 466 are left for the argument; a
    // longer one keeps 463 and ends in "...".
    const std::size_t room = fixed + 4 < sizeof dbErrorString ? sizeof dbErrorString - fixed - 4 : 0;
    if (a.size() > room) a = a.substr(0, room > 3 ? room - 3 : 0) + "...";
    int n = std::snprintf(dbErrorString, sizeof dbErrorString, format, a.c_str());
    if (n < 0) n = 0;
    if (static_cast<std::size_t>(n) < sizeof dbErrorString)
        std::snprintf(dbErrorString + n, sizeof dbErrorString - static_cast<std::size_t>(n), "%s", suffix);
    dblSetError(1, dbErrorString);
}

// Number and detail are stored first, because the raise may not return.
void dbRaiseNumbered(int number, const std::string& detail, const std::string& text) {
    g_number = number;
    g_detail = detail;
    dbRaiseFatal("%s", text.c_str(), "");
}

int dbRefusalNumber() { return g_number; }
const std::string& dbRefusalDetail() { return g_detail; }
void dbClearRefusal() {
    g_number = 0;
    g_detail.clear();
}

void dbWarning(int number, const std::string& values) { g_warnings.emplace_back(number, values); }

void dbEndWarnings(bool print) {
    if (print) {
        for (const auto& [number, values] : g_warnings) {
            setmsg("WARNING", number);
            if (!values.empty()) apcmsg(values);
            outmsgnumbered();
            clrmsg();
        }
    }
    g_warnings.clear();
}

}  // namespace keb
