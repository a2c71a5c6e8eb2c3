#include "command/trace.h"

#include <cctype>
#include <cstring>
#include <string>

#include "runtime/exm.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/hdrformat.h"
#include "runtime/blackboard.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr int MTRACENAME = 16;      // characters of a traced name
constexpr int MVALUE = 1001;   // characters of a traced value

// ON or OFF of the TRACE command; persists for the run.
int ltracevar = 1;

// The current value of a traced variable. Lookup errors are not passed on:
// the text ("UNDEFINED", "ERROR") says what happened.
std::string currentvalue(int lbb, const char* name) {
    char value[MVALUE + 1];
    int nerr = 0;
    if (lbb) getbbv(name, value, &nerr, MTRACENAME, MVALUE);
    else gethv(name, MTRACENAME, value, MVALUE + 1, &nerr);
    if (nerr != 0) clrmsg();  // the lookup's own message goes nowhere
    return fieldtext(value, MVALUE + 1);
}

void report(const char* label, const char* name, const std::string& value) {
    setmsg("OUTPUT", 99);
    apcmsg(label);
    apcmsg(fieldtext(name, MTRACENAME + 1));
    apcmsg("=");
    apcmsg(value);
    outmsg();
    clrmsg();
}

// True when the current token is ON, OF or OFF (either case).
bool onoff() {
    std::string w = fieldtext(optcell(cmcom.itok), MCPTXT);
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w == "ON" || w == "OF" || w == "OFF";
}

int findtraced(const char* name) {
    for (int i = 0; i < cmexm.ntraced; ++i)
        if (std::string_view(cmexm.ktraced[i], MTRACENAME) == std::string_view(name, MTRACENAME)) return i;
    return -1;
}

}  // namespace

void tracevariable(int lon, int lbb, const char* name, int* nerr) {
    *nerr = 0;
    char key[MTRACENAME + 1];
    setfield(key, sizeof key, fieldtext(name, MTRACENAME + 1));
    int found = findtraced(key);
    if (lon) {
        if (found >= 0) return;
        if (cmexm.ntraced >= MTRACED) {
            *nerr = 1119;
            setmsg("ERROR", *nerr);
            apimsg(MTRACED);
            return;
        }
        int i = cmexm.ntraced;
        std::string value = currentvalue(lbb, key);
        setfield(cmexm.ktraced[i], MTRACENAME + 1, fieldtext(key, MTRACENAME + 1));
        cmexm.lblackboard[i] = lbb;
        setfield(cmexm.ktracedvalue[i], MVALUE + 1, value);
        cmexm.ntraced++;
        report("TRACE  (on)", key, value);
    } else {
        if (found < 0) return;
        report("TRACE (off)", key, currentvalue(cmexm.lblackboard[found], key));
        for (int i = found; i + 1 < cmexm.ntraced; ++i) {
            std::memcpy(cmexm.ktraced[i], cmexm.ktraced[i + 1], sizeof cmexm.ktraced[i]);
            cmexm.lblackboard[i] = cmexm.lblackboard[i + 1];
            std::memcpy(cmexm.ktracedvalue[i], cmexm.ktracedvalue[i + 1], sizeof cmexm.ktracedvalue[i]);
        }
        cmexm.ntraced--;
        setfield(cmexm.ktraced[cmexm.ntraced], MTRACENAME + 1, "");
        setfield(cmexm.ktracedvalue[cmexm.ntraced], MVALUE + 1, "");
    }
}

void xtrace(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        // ON and OFF as words of their own: ONSET or OFFSET are names.
        if (onoff() && lclog(&ltracevar)) continue;
        char name[MTRACENAME + 1];
        int nchar = 0;
        if (!lcchar(MTRACENAME, name, sizeof name, &nchar)) break;
        int lbb = fieldtext(name, sizeof name).find(',') == std::string::npos;
        tracevariable(ltracevar, lbb, name, nerr);
        if (*nerr != 0) return;
    }
}

void tracereport(int* nerr) {
    for (int i = 0; i < cmexm.ntraced; ++i) {
        std::string value = currentvalue(cmexm.lblackboard[i], cmexm.ktraced[i]);
        if (value != fieldtext(cmexm.ktracedvalue[i], MVALUE + 1)) {
            setfield(cmexm.ktracedvalue[i], MVALUE + 1, value);
            report("TRACE (mod)", cmexm.ktraced[i], value);
        }
    }
    *nerr = 0;
}

}  // namespace keb
