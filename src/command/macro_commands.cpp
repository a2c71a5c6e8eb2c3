#include "command/macro_commands.h"

#include <string>
#include <vector>

#include "cmdline/cmdstack.h"
#include "runtime/exm.h"
#include "command/macro.h"
#include "cmdline/options.h"
#include "command/macrostate.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "runtime/fixedtext.h"
#include "runtime/textmarks.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int MMACRONAME = sizeof kmexm.kmacrodir[0] - 1;  // characters of a macro name or directory
constexpr int MARGS = 1001;   // characters of a macro's argument text

std::string rtrim(const std::string& s) {
    std::string::size_type e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

bool exists(const std::string& path) {
    std::string field = path + '\0';
    int found = 0;
    zinquire(field.c_str(), &found);
    return found != 0;
}

// dir joined with "/" and name, as crname does it; false with its error.
bool joined(const std::string& dir, const std::string& name, std::string* path, int* nerr) {
    char field[MMACRONAME + 1];
    setfield(field, MMACRONAME + 1, dir);
    char namefield[MMACRONAME + 1];
    setfield(namefield, MMACRONAME + 1, name);
    crname(field, MMACRONAME + 1, '/', namefield, MMACRONAME + 1, nerr);
    if (*nerr != 0) return false;
    *path = fieldtext(field, MMACRONAME + 1);
    return true;
}

// Lower case outside apostrophes and double quotes.
std::string lower_outside_quotes(const std::string& s) {
    std::string out = s;
    char quote = '\0';
    for (char& c : out) {
        if (quote != '\0') {
            if (c == quote) quote = '\0';
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Every name left on the line read as a name of up to MMACRONAME characters,
// before the command changes anything: one too long is refused whole
// (916, the command's error) and false returned. Otherwise the parser is
// put back where it was.
bool namesfit(int* nerr) {
    const int start = cmcom.itok;
    while (lcmore(nerr)) {
        char field[MMACRONAME + 1];
        int nc = 0;
        if (!lcname(MMACRONAME, field, MMACRONAME + 1, &nc)) break;
    }
    if (*nerr != 0) return false;
    cmcom.itok = start;
    return true;
}

}  // namespace

void xmacro(int* nerr) {
    *nerr = 0;
    char namefield[MMACRONAME + 1];
    int nc = 0;
    std::string name, args;
    // The arguments' marks: a quote character a value put in keeps no word
    // together, in the macro's own lines too. Those of the last macro run
    // from the terminal are kept with its arguments.
    static std::vector<unsigned char> lastmarks;
    std::vector<unsigned char> marks;
    if (lcname(MMACRONAME, namefield, MMACRONAME + 1, &nc)) {
        // A name too long is refused whole, not cut to another macro's.
        if (nc == 0 && lcmore(nerr) == 0 && *nerr != 0) return;
        name = std::string(namefield, static_cast<size_t>(nc));
        std::vector<char> argfield(MARGS + 1, ' ');
        int na = 0;
        lcrest(MARGS, argfield.data(), MARGS + 1, &na, &marks);
        args = rtrim(fieldtext(argfield.data(), MARGS + 1));
    } else {
        // Without a name: the last macro run from the terminal, again.
        name = fieldtext(kmexm.klastmacro, MMACRONAME + 1);
        args = fieldtext(kmexm.klastargs, MARGS + 1);
        marks = lastmarks;
    }
    marks.resize(args.size(), MARKTYPED);

    // The search path: the name as typed, each SETMACRO directory, then
    // the auxiliary directory's macros.
    std::string path;
    if (name.empty()) {  // no name, and no macro run before
        *nerr = 108;
        setmsg("ERROR", *nerr);
        return;
    }
    if (exists(name)) {
        path = name;
    } else {
        bool found = false;
        for (int i = 0; i < cmexm.nmacrodirs && i < MMACRODIRS && !found; ++i) {
            std::string candidate;
            if (!joined(fieldtext(kmexm.kmacrodir[i], MMACRONAME + 1), name, &candidate, nerr)) return;
            if (exists(candidate)) {
                path = candidate;
                found = true;
            }
        }
        if (!found) {
            std::string candidate;
            if (!joined(auxpath("macros"), name, &candidate, nerr)) return;
            if (exists(candidate)) {
                path = candidate;
                found = true;
            }
        }
        if (!found) {
            *nerr = 108;
            setmsg("ERROR", *nerr);
            apcmsg(name);
            return;
        }
    }
    if (cmcpf.nmacrolevel == 0) {
        setfield(kmexm.klastmacro, MMACRONAME + 1, name);
        setfield(kmexm.klastargs, MARGS + 1, args);
        lastmarks = marks;
    }
    executemacro(path.c_str(), static_cast<int>(path.size()) + 1, args.c_str(),
                 static_cast<int>(args.size()), nerr, marks.data());
}

void xsetmacro(int* nerr) {
    *nerr = 0;
    int e = 0;
    if (!lcmore(&e)) return;  // without words nothing changes
    int before = cmexm.nmacrodirs;
    const bool more = lckey("MORE #$", 7);
    // A directory too long leaves the list as it was.
    if (!namesfit(nerr)) return;
    if (!more) cmexm.nmacrodirs = 0;
    while (lcmore(nerr)) {
        char dir[MMACRONAME + 1];
        int nc = 0;
        if (lcname(MMACRONAME, dir, MMACRONAME + 1, &nc)) {
            if (cmexm.nmacrodirs >= MMACRODIRS) {
                ictok(-1);  // given back to the parser
                cfmt("TOO MANY DIRECTORIES:$", 22);
                cresp();
                continue;
            }
            setfield(kmexm.kmacrodir[cmexm.nmacrodirs], MMACRONAME + 1,
                     std::string(dir, static_cast<size_t>(nc)));
            ++cmexm.nmacrodirs;
        } else {
            illegaloption();
        }
    }
    for (int i = cmexm.nmacrodirs; i < before && i < MMACRODIRS; ++i)
        setfield(kmexm.kmacrodir[i], MMACRONAME + 1, "");
}

void xinstallmacro(int* nerr) {
    *nerr = 0;
    // A name too long installs none of the names.
    if (!namesfit(nerr)) return;
    while (lcmore(nerr)) {
        char field[MMACRONAME + 1];
        int nc = 0;
        if (!lcname(MMACRONAME, field, MMACRONAME + 1, &nc)) {
            illegaloption();
            continue;
        }
        std::string name = lower_outside_quotes(std::string(field, static_cast<size_t>(nc)));
        if (!exists(name)) {
            *nerr = 108;
            setmsg("ERROR", *nerr);
            apcmsg(name);
            return;
        }
        std::string f = name + '\0';
        zauxfile("macros", 7, f.c_str(), static_cast<int>(f.size()), nerr);
        if (*nerr != 0) return;
    }
}

}  // namespace keb
