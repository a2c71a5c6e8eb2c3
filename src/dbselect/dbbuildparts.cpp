#include "dbselect/dbbuildparts.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbselect.h"
#include "workset/timefuncs.h"

namespace keb::buildparts {

void optionError(const std::string& message, const char* step, const char* builder) {
    std::string suffix = std::string("In: ") + step + " in " + builder;
    dbRaiseFatal("%s", message.c_str(), suffix.c_str());
    std::abort();  // dbRaiseFatal does not return during a selection run
}

std::string number(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%9.4f", static_cast<double>(v));
    return buf;
}

std::string literal(const char* value) {
    std::string out = "'";
    for (const char* p = value; *p != '\0'; ++p) {
        out += *p;
        if (*p == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

void addCondition(std::string& where, const std::string& condition) {
    if (condition.empty()) return;  // an option that restricts nothing
    where += where.empty() ? "WHERE " : " AND ";
    where += condition;
}

std::string joined(int index) {
    std::string s;
    for (int i = 0; i < numParams[index]; ++i) {
        if (i > 0) s += ',';
        s += charParams[index][i];
    }
    return s;
}

bool applySetting(int index, const char* stepSuffix, const char* builder) {
    const std::string suffix = stepSuffix;
    switch (index) {
    case optMAXROWS: {
        if (numParams[index] != 1)
            optionError("ERROR: MAXROWS option requires exactly one value. \n", ("ChangeMaxRows" + suffix).c_str(),
                        builder);
        const float v = floatParams[index][0];
        if (v >= 1.0f) dbSetQueryMaxRows(v >= 2147483647.0f ? 2147483647 : static_cast<int>(v));
        return true;
    }
    case optAUTHLIST:
        if (numParams[index] < 1)
            optionError("ERROR: AUTHLIST option requires at least one author name. \n",
                        ("AddAuthList" + suffix).c_str(), builder);
        dbSetQueryAuthlist(joined(index).c_str());
        return true;
    case optPHASELIST:
        if (numParams[index] < 1)
            optionError("ERROR: PHASELIST option requires at least one phase name. \n",
                        ("AddPhaseList" + suffix).c_str(), builder);
        dbSetQueryPhaselist(joined(index).c_str());
        return true;
    case optSHOWSQL:
        if (numParams[index] > 1)
            optionError("ERROR: ShowSQL option requires 1 or no values. \n", ("SetSQLONOFF" + suffix).c_str(),
                        builder);
        if (numParams[index] == 0)
            dbSetShowSQL(dbGetShowSQL() ? "OFF" : "ON");
        else
            dbSetShowSQL(charParams[index][0]);
        return true;
    default: return false;
    }
}

std::string minMaxCondition(int index, const char* option, const char* prefix, const char* column, const char* step,
                            const char* builder) {
    if (numParams[index] != 2) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "ERROR: %s option selected. Both min%s and max%s must be specified. \n", option,
                      column, column);
        optionError(buf, step, builder);
    }
    float lo = floatParams[index][0];
    float hi = floatParams[index][1];
    if (lo > hi) {
        if (std::strstr(column, "DEPTH") == nullptr && lo > 180.0f)
            lo -= 360.0f;  // a longitude range given across 360
        else
            std::swap(lo, hi);
    }
    return std::string(prefix) + column + " BETWEEN " + number(lo) + " AND " + number(hi) + " ";
}

std::string boxExtrema(int index, const std::string& column, bool latitudes, const char* step, const char* builder) {
    if (numParams[index] < 6)
        optionError("ERROR: polygon option selected. Need at least 3 Lat - Lon pairs. \n", step, builder);
    float lo = FLT_MAX;
    float hi = -FLT_MAX;
    for (int i = latitudes ? 0 : 1; i < numParams[index]; i += 2) {
        lo = std::min(lo, floatParams[index][i]);
        hi = std::max(hi, floatParams[index][i]);
    }
    return column + " >= " + number(lo) + " AND " + column + " <= " + number(hi) + " ";
}

std::string literalList(int index, const char* head, const char* message, const char* step, const char* builder,
                        bool upper) {
    if (numParams[index] < 1) optionError(message, step, builder);
    std::string s = head;
    for (int i = 0; i < numParams[index]; ++i) {
        if (i > 0) s += ',';
        std::string v = charParams[index][i];
        if (upper)
            for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        s += literal(v.c_str());
    }
    return s + ")";
}

std::string wfidList(int index, const char* head, const char* step, const char* builder) {
    if (numParams[index] < 1) optionError("ERROR: WFID option requires at least one wfid. \n", step, builder);
    std::string s = head;
    for (int i = 0; i < numParams[index]; ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(static_cast<long long>(wfidParams[i]));
    }
    return s + ")";
}

std::string timeCondition(int index, const char* format) {
    if (numParams[index] < 1) return "";
    std::string text;
    for (int i = 0; i < numParams[index]; ++i) {
        if (i > 0) text += '/';
        text += charParams[index][i];
    }
    double t = tmStrToEpochTime(text.c_str());
    if (tmWarningLevel() == 2) {
        std::printf("%s\n", tmGetLastError());
        return "";
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, format, t);
    return buf;
}

}  // namespace keb::buildparts
