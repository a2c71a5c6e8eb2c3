#include "command/exm_commands.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "command/bbcommands.h"
#include "command/eval.h"
#include "command/execute.h"
#include "runtime/exm.h"
#include "command/funcgen.h"
#include "command/help.h"
#include "command/load.h"
#include "command/macro_commands.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "command/report.h"
#include "command/startup.h"
#include "command/substitute.h"
#include "cmdline/runningline.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "command/trace.h"
#include "command/transcript.h"
#include "runtime/fixedtext.h"
#include "runtime/helppages.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/terminal.h"

namespace keb {

namespace {


}  // namespace

void xexmc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 1:
            // QUIT: returns only when a clean-up step failed; that step's
            // message is the current one and the failure is reported.
            *nerr = zquit();
            break;
        case 2: xclog(&cmexm.lproduction, nerr); break;
        case 3: xnews(nerr); break;
        case 4: xhelp(0, nerr); break;
        case 5: xreport(nerr); break;
        case 6: xsystemcommand(nerr); break;
        case 7:  // INITIALIZE, which takes no words
            while (lcmore(nerr)) illegaloption();
            if (*nerr == 0) initkeb();
            break;
        case 8: xfg(nerr); break;
        case 9: xmsg(nerr); break;
        case 10: xhelp(1, nerr); break;
        case 11: xclog(&cmexm.lcorrection, nerr); break;
        case 12: xsyntx(nerr); break;
        case 13: xpause(nerr); break;
        case 14: xecho(nerr); break;
        case 15: xeval(nerr); break;
        case 16: xsetbb(nerr); break;
        case 17: xgetbb(nerr); break;
        case 18: xreadbbf(nerr); break;
        case 19: xwritebbf(nerr); break;
        case 20: xmacro(nerr); break;
        case 21: xsetmacro(nerr); break;
        case 22: xinstallmacro(nerr); break;
        case 23: xunsetbb(nerr); break;
        case 24: xtranscript(nerr); break;
        case 25: xtrace(nerr); break;
        case 26: xload(nerr); break;
        case 27: xcd(nerr); break;
        case 28: xabout(); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XEXMC");
            break;
    }
}

void xmsg(int* nerr) {
    *nerr = 0;
    int e = 0;
    while (lcmore(&e)) {
        const int j = cmcom.itok;
        std::string text;
        const char* saved = nullptr;
        int len = 0;
        if (optisnum(j) && Ktok(j)[MCPW - 1] == '$' && (getarg(j, &saved, &len), saved != nullptr)) {
            // A number longer than a cell prints as it was typed.
            text.assign(saved, static_cast<size_t>(len));
            ++cmcom.itok;
        } else {
            char field[MCMSGLINE];
            int n = 0;
            lcchar(MCMSGLINE - 1, field, MCMSGLINE, &n);
            text.assign(field, static_cast<size_t>(n));
        }
        setmsg("OUTPUT", 99);
        apcmsg(text);
        outmsg();
        clrmsg();
    }
}

void xsyntx(int* nerr) {
    *nerr = 0;
    int e = 0;
    while (lcmore(&e)) {
        char item[129];
        int n = 0;
        lcchar(128, item, sizeof item, &n);
        wrhelp(item, sizeof item, HELPSYNTAX, 0, nerr);
        if (*nerr != 0) return;
    }
}

void xpause(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int flag = cmexm.lpauseperiod;
        float seconds = std::numeric_limits<float>::quiet_NaN();
        if (lklogr("PERIOD$", 7, &flag, &seconds)) {
            cmexm.lpauseperiod = flag;
            if (!std::isnan(seconds)) {
                const double ms = static_cast<double>(seconds) * 1000.0;
                cmexm.npausems = ms >= 2147483647.0 ? 2147483647 : ms <= 0.0 ? 0 : static_cast<int>(ms);
                if (cmexm.npausems < 1) cmexm.lpauseperiod = 0;
            }
            continue;
        }
        char text[1000];
        int n = 0;
        if (lkchar("MESSAG$", 7, 999, text, sizeof text, &n)) {
            std::string message(text, static_cast<size_t>(n));
            setfield(kmexm.kpausemsg, sizeof kmexm.kpausemsg, message + " $");
            continue;
        }
        illegaloption();
    }
    if (*nerr != 0) return;

    if (cmexm.lpauseperiod) {
        // The message without its closing " $", when it holds more.
        const int length = indexb(kmexm.kpausemsg, sizeof kmexm.kpausemsg);
        if (length > 2) zwprmt(kmexm.kpausemsg, length - 2);
        int ms = cmexm.npausems;
        zsleep(&ms);
    } else {
        // Without a period PAUSE waits for one line at a terminal; off a
        // terminal it takes the empty reply at once, so that the next line
        // of a piped script stays a command.
        bool eof = false;
        if (replyfromterminal(kmexm.kpausemsg, sizeof kmexm.kpausemsg, false))
            zgtreply(kmexm.kpausemsg, sizeof kmexm.kpausemsg, 0, &eof);
    }
}

void xecho(int* nerr) {
    *nerr = 0;
    int active = 0;
    int flags[6];
    inquiremsg(stdout, &active, flags);
    static const char* const types[6] = {"ERRORS$", "WARNINGS$", "OUTPUT$", "COMMANDS$", "MACROS$", "PROCESSED$"};
    int value = 1;
    bool typed = false;
    while (lcmore(nerr)) {
        if (lclog(&value)) continue;
        bool found = false;
        for (int t = 0; t < 6 && !found; ++t) {
            if (lckey(types[t], static_cast<int>(std::char_traits<char>::length(types[t])))) {
                flags[t] = value;
                typed = found = true;
            }
        }
        if (!found) illegaloption();
    }
    if (*nerr != 0) return;
    if (!typed) {
        flags[MCOMMANDS - 1] = value;
        flags[MMACROS - 1] = value;
        flags[MPROCESSED - 1] = value;
    }
    sendmesg(stdout, active, flags);
}

void xcd(int* nerr) {
    *nerr = 0;
    int e = 0;
    while (lcmore(&e)) {
        char dir[129];
        int n = 0;
        lcname(128, dir, sizeof dir, &n);
        // A directory too long is refused whole (916), not cut to another.
        if (cmcom.ntokerr != 0) {
            lcmore(nerr);
            return;
        }
        std::string name(dir, static_cast<size_t>(n));
        if (::chdir(name.c_str()) != 0) {
            *nerr = 124;
            setmsg("ERROR", *nerr);
            apcmsg(name);
            return;
        }
    }
}

void xsystemcommand(int* nerr) {
    *nerr = 0;
    char line[MCMSGLINE];
    int n = 0;
    if (!lcrest(MCMSGLINE - 1, line, MCMSGLINE, &n)) {
        cfmt("NEED A COMMAND LINE$", 20);
        cresp();
        *nerr = cmcom.ntokerr != 0 ? cmcom.ntokerr : 1001;
        return;
    }
    cmcom.itok = cmcom.ntok + 1;  // the whole rest was taken
    // A header reference that could not be read left "ERROR" in the line:
    // the line is not what was typed, and is not run.
    const std::string failed = failedreference(runningline.text, runningline.len);
    if (!failed.empty()) {
        *nerr = 1121;
        setmsg("ERROR", *nerr);
        apcmsg(failed);
        return;
    }
    // A "$" word that named no macro argument was replaced by a reply.
    const std::string asked = askedreference(runningline.text, runningline.len);
    if (!asked.empty()) {
        *nerr = 1122;
        setmsg("ERROR", *nerr);
        apcmsg(asked);
        return;
    }
    // The shell gets the rest of the command as the processed line holds
    // it: a "%" or "&" that the tokens took for a quote is passed on where
    // it stood.
    // The text a substitution put in is data to the shell, as on a line
    // handed to the shell.
    std::string rest;
    int offset = 0;
    if (runningcommandrest(&rest, &offset)) {
        rest = shelltext(runningline.text, runningline.len, offset, offset + static_cast<int>(rest.size()));
        const size_t first = rest.find_first_not_of(' ');
        rest = first == std::string::npos ? std::string() : rest.substr(first);
        while (!rest.empty() && rest.back() == ' ') rest.pop_back();
        if (!rest.empty() && rest.size() < MCMSGLINE) {
            std::memcpy(line, rest.data(), rest.size());
            n = static_cast<int>(rest.size());
        }
    }
    zsysop(line, MCMSGLINE, &n, nerr);
}

}  // namespace keb
