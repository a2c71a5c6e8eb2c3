#include "dbselect/dbbuildsl.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbquery.h"
#include "dbselect/dbselect.h"
#include "formats/geodesy.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {

int useSiteChanRestrict = 0;
int SrcBox = 0;
int StaBox = 0;
int DoSrcCircleRestrict = 0;
float SrcCircleLatC = 0.0f;
float SrcCircleLonC = 0.0f;
float SrcCircleRadius = 0.0f;

[[noreturn]] void option_error(const std::string& message, const char* function) {
    std::string suffix = std::string("In: ") + function + " in dbBuildSearchlink";
    dbRaiseFatal("%s", message.c_str(), suffix.c_str());
    std::abort();  // dbRaiseFatal does not return during a selection run
}

std::string num(float v) {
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
    return out + "'";
}

void AddToWhereString(std::string& where, const std::string& condition) {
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

std::string BuildMinMaxRestrictSL(int index, const char* option, const char* column) {
    if (numParams[index] != 2) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "ERROR: %s option selected. Both min%s and max%s must be specified. \n", option,
                      column, column);
        option_error(buf, "BuildMinMaxRestrictSL");
    }
    float lo = floatParams[index][0];
    float hi = floatParams[index][1];
    if (lo > hi) {
        if (std::strstr(column, "DEPTH") == nullptr && lo > 180.0f)
            lo -= 360.0f;
        else
            std::swap(lo, hi);
    }
    return std::string(column) + " BETWEEN " + num(lo) + " AND " + num(hi) + " ";
}

std::string GetBoxExtremaSL(int index, const char* column) {
    if (numParams[index] < 6)
        option_error("ERROR: polygon option selected. Need at least 3 Lat - Lon pairs. \n", "GetBoxExtremaSL");
    float lo = FLT_MAX;
    float hi = -FLT_MAX;
    for (int i = std::strstr(column, "LAT") != nullptr ? 0 : 1; i < numParams[index]; i += 2) {
        lo = std::min(lo, floatParams[index][i]);
        hi = std::max(hi, floatParams[index][i]);
    }
    return std::string(column) + " >= " + num(lo) + " AND " + column + " <= " + num(hi) + " ";
}

std::string GetSrcCircleBoxExtrema(int index) {
    if (numParams[index] < 3)
        option_error("ERROR: SRCCIRCLE option selected. Need lat, lon, radius (km) \n", "GetSrcCircleBoxExtrema");
    SrcCircleLatC = floatParams[index][0];
    SrcCircleLonC = floatParams[index][1];
    SrcCircleRadius = std::fabs(floatParams[index][2]);
    DoSrcCircleRestrict = 1;
    float a = 0, b = 0, c = 0, d = 0;
    dbGetEnclosingBox(SrcCircleLatC, SrcCircleLonC, SrcCircleRadius, &a, &b, &c, &d);
    return "SL.OLAT >= " + num(a) + " AND " + "SL.OLAT <= " + num(b) + " " + " AND " + "SL.OLON >= " + num(c) +
           " " + " AND " + "SL.OLON <= " + num(d) + " ";
}

// A list of literals; `upper` writes each value upper-cased, to match an
// upper-cased column whatever the case sensitivity.
std::string text_list(int index, const char* head, const char* message, const char* function, bool upper = false) {
    if (numParams[index] < 1) option_error(message, function);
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

std::string event_ids(int index) {
    if (numParams[index] < 1) option_error("ERROR: EVENTID option requires at least one evid. \n", "dbBuildSearchlink");
    std::string s = "SL.EVID IN (";
    for (int i = 0; i < numParams[index]; ++i) {
        const char* text = charParams[index][i];
        char* end = nullptr;
        const long long v = std::strtoll(text, &end, 10);
        if (end == text || *end != '\0') {
            std::string m = std::string("ERROR: EVENTID value (") + text + ") is not an integer. \n";
            option_error(m, "dbBuildSearchlink");
        }
        if (i > 0) s += ", ";
        s += std::to_string(v);
    }
    return s + " ) ";
}

std::string BuildWfidRestrictionSL(int index) {
    if (numParams[index] < 1) option_error("ERROR: WFID option requires at least one wfid. \n", "BuildWfidRestrictionSL");
    std::string s = "SL.WFID IN (";
    for (int i = 0; i < numParams[index]; ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(static_cast<long long>(wfidParams[i]));
    }
    return s + ")";
}

std::string time_condition(int index, const char* format) {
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

}  // namespace

char* dbBuildSearchlink() {
    useSiteChanRestrict = SrcBox = StaBox = DoSrcCircleRestrict = 0;

    for (int i = 0; i < kNumOptions; ++i) {
        if (!optionSelected[i]) continue;
        switch (i) {
        case optDBNAME:
            if (numParams[i] > 0) dbSetQueryDBname(charParams[i][0]);
            break;
        case optCONNECT:
            if (numParams[i] > 0) dbSetQueryLoginString(charParams[i][0]);
            break;
        case optMAXROWS: {
            if (numParams[i] != 1)
                option_error("ERROR: MAXROWS option requires exactly one value. \n", "ChangeMaxRowsSL");
            const float v = floatParams[i][0];
            if (v >= 1.0f) dbSetQueryMaxRows(v >= 2147483647.0f ? 2147483647 : static_cast<int>(v));
            break;
        }
        case optAUTHLIST:
            if (numParams[i] < 1)
                option_error("ERROR: AUTHLIST option requires at least one author name. \n", "AddAuthListSL");
            dbSetQueryAuthlist(joined(i).c_str());
            break;
        case optPHASELIST:
            if (numParams[i] < 1)
                option_error("ERROR: PHASELIST option requires at least one phase name. \n", "AddPhaseListSL");
            dbSetQueryPhaselist(joined(i).c_str());
            break;
        case optSHOWSQL:
            if (numParams[i] > 1) option_error("ERROR: ShowSQL option requires 1 or no values. \n", "SetSQLONOFFSL");
            if (numParams[i] == 0)
                dbSetShowSQL(dbGetShowSQL() ? "OFF" : "ON");
            else
                dbSetShowSQL(charParams[i][0]);
            break;
        default: break;
        }
    }

    for (const char* name : {dbGetSearchlinkTableName(), dbGetSitechanTableName()})
        if (!dbValidTableName(name)) {
            std::string m = std::string("ERROR: refused table name (") + name + ")\n";
            option_error(m, "dbBuildSearchlink");
        }

    std::string where;
    for (int i = 0; i < kNumOptions; ++i) {
        if (!optionSelected[i]) continue;
        switch (i) {
        case optSRCLAT: AddToWhereString(where, BuildMinMaxRestrictSL(i, "SRCLAT", "SL.OLAT")); break;
        case optSRCLON: AddToWhereString(where, BuildMinMaxRestrictSL(i, "SRCLON", "SL.OLON")); break;
        case optSRCDEP: AddToWhereString(where, BuildMinMaxRestrictSL(i, "SRCDEP", "SL.DEPTH")); break;
        case optSRCBOX:
            AddToWhereString(where, GetBoxExtremaSL(i, "SL.OLAT"));
            AddToWhereString(where, GetBoxExtremaSL(i, "SL.OLON"));
            SrcBox = 1;
            break;
        case optSRCDIST:
            // Kilometres to degrees, stored back into the option's values.
            for (int k = 0; k < numParams[i]; ++k)
                floatParams[i][k] = static_cast<float>(static_cast<double>(floatParams[i][k]) / 111.1);
            AddToWhereString(where, BuildMinMaxRestrictSL(i, "SRCDIST", "SL.DEGDIST"));
            break;
        case optSRCTYPE:
            AddToWhereString(where, text_list(i, "UPPER( SL.ETYPE ) IN (",
                                              "ERROR: SRCTYPE option requires at least one source type. \n",
                                              "AddEtypeListSL", true));
            break;
        case optSRCDELTA: AddToWhereString(where, BuildMinMaxRestrictSL(i, "SRCDELTA", "SL.DEGDIST")); break;
        case optMBMAG: AddToWhereString(where, BuildMinMaxRestrictSL(i, "MBMAG", "SL.MB")); break;
        case optMLMAG: AddToWhereString(where, BuildMinMaxRestrictSL(i, "MLMAG", "SL.ML")); break;
        case optMSMAG: AddToWhereString(where, BuildMinMaxRestrictSL(i, "MSMAG", "SL.MS")); break;
        case optSTARTTIME: {
            std::string c = time_condition(i, " SL.TIME >= %f ");
            if (!c.empty()) AddToWhereString(where, c);
            break;
        }
        case optENDTIME: {
            std::string c = time_condition(i, " SL.TIME <= %f ");
            if (!c.empty()) AddToWhereString(where, c);
            break;
        }
        case optSTANAME:
            AddToWhereString(where, text_list(i, "SL.STA IN (",
                                              "ERROR: STANAME option requires at least one station name. \n",
                                              "AddStationList"));
            break;
        case optCOMPONENT:
            AddToWhereString(where, text_list(i, "SL.CHAN IN (",
                                              "ERROR: COMPONENT option requires at least one component name. \n",
                                              "AddCompList"));
            break;
        case optSTALAT: AddToWhereString(where, BuildMinMaxRestrictSL(i, "STALAT", "SL.SLAT")); break;
        case optSTALON: AddToWhereString(where, BuildMinMaxRestrictSL(i, "STALON", "SL.SLON")); break;
        case optSTABOX:
            AddToWhereString(where, GetBoxExtremaSL(i, "SL.SLAT"));
            AddToWhereString(where, GetBoxExtremaSL(i, "SL.SLON"));
            StaBox = 1;
            break;
        case optINSTDEPTH:
            if (!useSiteChanRestrict)
                AddToWhereString(where, "SC.STA = SL.STA AND SC.CHAN = SL.CHAN\nAND SL.JDATE >= SC.ONDATE AND "
                                        "(SL.JDATE <= SC.OFFDATE OR SC.OFFDATE < 0) ");
            useSiteChanRestrict = 1;
            AddToWhereString(where, BuildMinMaxRestrictSL(i, "INSTDEPTH", "SC.EDEPTH"));
            break;
        case optEVENTID: AddToWhereString(where, event_ids(i)); break;
        case optSRCCIRCLE: AddToWhereString(where, GetSrcCircleBoxExtrema(i)); break;
        case optQUADRANT:
            if (numParams[i] == 2 && floatParams[i][0] > floatParams[i][1]) {
                // Across north: azimuths at or above min, or at or below max.
                AddToWhereString(where, "(SL.SEAZ >= " + num(floatParams[i][0]) +
                                            " OR SL.SEAZ <= " + num(floatParams[i][1]) + ") ");
            } else {
                AddToWhereString(where, BuildMinMaxRestrictSL(i, "QUADRANT", "SL.SEAZ"));
            }
            break;
        case optWFID: AddToWhereString(where, BuildWfidRestrictionSL(i)); break;
        default: break;
        }
    }
    char limit[40];
    std::snprintf(limit, sizeof limit, " rownum <= %ld", static_cast<long>(kSelectionCap));
    AddToWhereString(where, limit);

    std::string from = std::string("FROM ") + dbGetSearchlinkTableName() + " SL ";
    if (useSiteChanRestrict) from += std::string(", ") + dbGetSitechanTableName() + " SC ";
    const std::string statement =
        "SELECT DISTINCT SL.EVID, SL.ORID, SL.OLAT, SL.OLON, SL.DEPTH, SL.MB, SL.MS, SL.ML, SL.TIME, SL.ETYPE, "
        "SL.STA, SL.CHAN, SL.SLAT, SL.SLON, SL.DEGDIST, SL.SEAZ, SL.ESAZ, SL.WFID \n" +
        from + "\n" + where;
    char* text = static_cast<char*>(std::malloc(statement.size() + 1));
    if (text == nullptr) std::abort();
    std::memcpy(text, statement.c_str(), statement.size() + 1);
    return text;
}

int dbRestrictionAppliedSL(int code) {
    switch (code) {
    case 0: return SrcBox;
    case 1: return StaBox;
    case 2: return DoSrcCircleRestrict;
    case 3: return 3;
    default: return 0;
    }
}
float GetSrcCircleLatCSL() { return SrcCircleLatC; }
float GetSrcCircleLonCSL() { return SrcCircleLonC; }
float GetSrcCircleRadiusSL() { return SrcCircleRadius; }

}  // namespace keb
