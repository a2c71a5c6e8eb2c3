#include "command/bbcommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/exm.h"
#include "cmdline/digitcell.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "runtime/blackboard.h"
#include "runtime/charlist.h"
#include "runtime/convert.h"
#include "runtime/beside.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "runtime/vars.h"

namespace keb {

namespace {

constexpr int MBBTEXT = 1001;  // characters of a name or value read from the command
constexpr int MBBVALUE = 1000; // characters of a stored value
constexpr int MFILE = 128;     // characters of a file name

// True unless the current token is a plain word longer than the keyword:
// the words after these commands name variables and files, and a variable
// ALLOWED or a file TOTAL must not be taken for ALL or TO (the keyword
// rule alone accepts a word that begins with the whole keyword).
bool fits(const char* keyword) {
    int count = 0, span = 0;
    if (optquoted(cmcom.itok, "'\"#", &count, &span)) return true;
    int longest = 0;
    for (const char* k = keyword; *k != '\0' && *k != '$'; ++k)
        if (*k != '#' && *k != '&') ++longest;
    return indexb(optcell(cmcom.itok), MCPTXT) <= longest;
}

int key(const char* keyword) {
    return fits(keyword) ? lckey(keyword, static_cast<int>(std::strlen(keyword))) : 0;
}

// False when the current token cannot be the keyword APPEND (and asking
// would show nothing): the end of the command; a token the keyword rule
// reads from its cell (plain, or marked by a double quote or "#") that
// does not begin with an A; a text in apostrophes (a long word is kept so
// too) that does not begin with an A and is short enough that the keyword
// rule reads it without a warning.
bool mayappend() {
    const int j = cmcom.itok;
    if (j < 1 || j > cmcom.ntok || j > MCOM) return false;
    const char c = Ktok(j)[0];
    if (c == 'A' || c == 'a') return true;
    if (c != '\'') return false;
    // A count the tokeniser wrote in one or two digits is too short for the
    // warning: then the first character of the first piece decides.
    int digits = 0;
    if (j + 2 <= cmcom.ntok && digitcell(Ktok(j + 1), 2, &digits)) {
        const char first = Ktok(j + 2)[0];
        return first == 'A' || first == 'a';
    }
    int count = 0, span = 0;
    if (!optquoted(j, "'", &count, &span)) return false;
    constexpr int MKEYTEXT = 136;  // characters the keyword rule reads of a quoted text
    if (count > MKEYTEXT) return true;
    if (count < 1 || span < 3) return false;
    const char first = Ktok(j + 2)[0];
    return first == 'A' || first == 'a';
}

// Two names of SETBB are one blackboard variable: their first 32
// characters, up to the last non-blank, alike but for case.
bool bbsamename(const std::string& a, const std::string& b) {
    auto entry = [](const std::string& n) {
        std::string t = uppertext(n.substr(0, std::min<size_t>(n.size(), 32)));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    return entry(a) == entry(b);
}

// Appends a text as one word of the message, as the report lines need it.
void word(const std::string& text) { apcmsg(text); }

void writereport(FILE* file) {
    if (file == nullptr) outmsg();
    else wrtmsg(file);
    clrmsg();
    setmsg("OUTPUT", 99);
}

}  // namespace

void xsetbb(int* nerr) {
    *nerr = 0;
    char name[MBBTEXT + 1];
    char value[MBBTEXT + 1];
    // Every pair is read before any is stored: a command refused at a later
    // pair changes nothing. The pairs keep their room from command to
    // command.
    struct Pair {
        std::string name, value;
        bool append;
    };
    static std::vector<Pair> pairs;
    size_t npairs = 0;
    while (lcmore(nerr)) {
        const int namestart = cmcom.itok;
        int nname = 0;
        // The name and the value are read by their lengths; APPEND reads
        // them as whole fields.
        if (!lccharlen(MBBTEXT, name, sizeof name, &nname)) break;
        const bool append = mayappend() && key("APPEND#$") != 0;
        const int valuestart = cmcom.itok;
        int nvalue = 0;
        if (!lcmore(nerr) || !(append ? lcchar(MBBTEXT, value, sizeof value, &nvalue)
                                      : lccharlen(MBBTEXT, value, sizeof value, &nvalue))) {
            if (*nerr != 0) break;
            // Point at the name, over all its cells, and let the user mend it.
            cmcom.itok = namestart;
            cfmt("NEED A BLACKBOARD VALUE$", 24);
            cresp();
            continue;
        }
        // A number longer than 8 characters is kept by the tokeniser as its
        // first seven characters and "$"; its full value is restored.
        if (nvalue > 0 && value[nvalue - 1] == '$' && optisnum(valuestart)) {
            nvalue = numbertext(value, sizeof value, static_cast<double>(Flnum(valuestart)), 'g', 16, 5);
            setfield(value, sizeof value, std::string(value, static_cast<size_t>(nvalue)));
        }
        if (pairs.size() <= npairs) pairs.resize(npairs + 1);
        Pair& p = pairs[npairs++];
        p.name.assign(name, static_cast<size_t>(nname));
        p.value = append ? fieldtext(value, sizeof value) : std::string(value, static_cast<size_t>(nvalue));
        p.append = append;
    }
    if (*nerr != 0 || cmcom.ntokerr != 0) {
        if (*nerr == 0) *nerr = cmcom.ntokerr;
        return;
    }
    // An APPEND that would pass the length of a value refuses the command
    // before anything is stored; the values appended to are the ones this
    // command gives first, else the blackboard's.
    for (size_t k = 0; k < npairs; ++k) {
        Pair& p = pairs[k];
        if (!p.append) continue;
        std::string joined;
        bool given = false;
        for (size_t b = k; b-- > 0;) {
            if (bbsamename(pairs[b].name, p.name)) {
                joined = pairs[b].value;
                given = true;
                break;
            }
        }
        if (!given) {
            char old[MBBVALUE + 1];
            int lookup = 0;
            getbbv(p.name.c_str(), old, &lookup, static_cast<int>(p.name.size()), MBBVALUE);
            // A variable not yet set holds nothing to append to (its lookup
            // reads "UNDEFINED", which is no part of the value).
            if (lookup == 0) joined = fieldtext(old, sizeof old);
        }
        if (joined.size() + p.value.size() > static_cast<size_t>(MBBVALUE)) {
            *nerr = 922;
            setmsg("ERROR", *nerr);
            apimsg(MBBVALUE);
            return;
        }
        p.value = joined + p.value;
    }
    for (size_t k = 0; k < npairs; ++k) {
        const Pair& p = pairs[k];
        // The texts read are known by their lengths, which bound the scans
        // for the last non-blank.
        setbbv(p.name.c_str(), p.value.c_str(), nerr, static_cast<int>(p.name.size()),
               static_cast<int>(p.value.size()));
        if (*nerr != 0) return;
    }
}

void xgetbb(int* nerr) {
    *nerr = 0;
    CmExm& c = cmexm;
    while (lcmore(nerr)) {
        if (key("ALL#$")) {
            c.lgetall = 1;
            continue;
        }
        if (key("TO#$")) {
            if (key("TERM#INAL$")) {
                c.getoutfile = stdout;
            } else {
                char file[MFILE + 1];
                int n = 0;
                if (lcname(MFILE, file, sizeof file, &n) && n > 0) {
                    setfield(kmexm.kgetfile, sizeof kmexm.kgetfile, fieldtext(file, sizeof file));
                    c.getoutfile = nullptr;
                }
            }
            continue;
        }
        if (fits("NAMES#$") && lklog("NAMES#$", 7, &c.lgetnames)) continue;
        if (fits("NEWLINE#$") && lklog("NEWLINE#$", 9, &c.lgetnewline)) continue;
        // Every token from here on is a name.
        c.lgetall = 0;
        setfield(kmexm.kgetnames, sizeof kmexm.kgetnames, "");
        char name[MBBTEXT + 1];
        int n = 0;
        while (lcchar(MBBTEXT, name, sizeof name, &n)) {
            int e = 0;
            putcl(kmexm.kgetnames, sizeof kmexm.kgetnames, name, n + 1, &e);
        }
        clrmsg();
    }
    if (*nerr != 0) return;

    FILE* file = nullptr;
    if (c.getoutfile == nullptr) {
        znfiles(&file, kmexm.kgetfile, sizeof kmexm.kgetfile, "TEXT", 5, nerr);
        if (*nerr != 0) return;
        if (std::fseek(file, 0, SEEK_END) != 0) std::fputs("fseek returned error-xgetbb\n", stdout);
    }

    // The variables first: a lookup of a missing one begins an error
    // message of its own, which must not meet the report.
    std::vector<std::pair<std::string, std::string>> vars;
    if (c.lgetall) {
        int cursor = 0, e = 0;
        initvlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, &cursor, &e);
        if (e == 0) {
            char name[MAXVENAME + 1];
            char text[MBBVALUE + 2];
            while (encodeventry(&cursor, name, sizeof name, text, sizeof text))
                vars.emplace_back(fieldtext(name, sizeof name), fieldtext(text, sizeof text));
        }
    } else {
        int first = 0, last = 0;
        while (lnxtcl(kmexm.kgetnames, sizeof kmexm.kgetnames, &first, &last)) {
            std::string name(kmexm.kgetnames + first - 1, static_cast<size_t>(last - first + 1));
            char value[MBBVALUE + 1];
            int e = 0;
            getbbv(name.c_str(), value, &e, static_cast<int>(name.size()), MBBVALUE);
            vars.emplace_back(name, fieldtext(value, sizeof value));
        }
    }

    setmsg("OUTPUT", 99);
    for (const auto& [name, value] : vars) {
        if (c.lgetnames) {
            word(name);
            word("=");
        }
        word(value);
        if (c.lgetnewline) writereport(file);
    }
    if (!c.lgetnewline) {
        if (file == nullptr) outmsg();
        else wrtmsg(file);
    }
    clrmsg();
    if (file != nullptr) {
        // What the system refused to add to the file is reported.
        const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
        const int reason = flushed ? 0 : errno;
        int status = 0;
        zcloses(file, &status);
        if (!flushed || status != 0)
            writefailed(filename_of(kmexm.kgetfile, sizeof kmexm.kgetfile), flushed ? errno : reason, nerr);
    }
}

void xunsetbb(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (key("ALL#$")) {
            deletebbs(nerr);
            if (*nerr == 0) createbbs(nerr);
        } else {
            char name[MBBTEXT + 1];
            int n = 0;
            if (!lcchar(MBBTEXT, name, sizeof name, &n)) break;
            unsetbbv(name, nerr, MBBTEXT);
        }
        if (*nerr != 0) return;
    }
}

void xwritebbf(int* nerr) {
    *nerr = 0;
    char file[MFILE + 1];
    setfield(file, sizeof file, "");
    while (lcmore(nerr)) {
        char token[MFILE + 1];
        int n = 0;
        if (!lcname(MFILE, token, sizeof token, &n)) break;
        std::memcpy(file, token, sizeof file);
    }
    if (*nerr != 0) return;
    writevfile(kmbbs.knmbbs, sizeof kmbbs.knmbbs, file, nerr);
}

void xreadbbf(int* nerr) {
    *nerr = 0;
    deletevlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, "MEMORY", nerr);
    if (*nerr != 0) return;
    while (lcmore(nerr)) {
        char token[MFILE + 1];
        int n = 0;
        if (!lcname(MFILE, token, sizeof token, &n)) break;
        setfield(kmbbs.knmbbs, sizeof kmbbs.knmbbs, fieldtext(token, sizeof token));
    }
    if (*nerr == 0) {
        char none[2] = " ";
        getvlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, none, sizeof none, "SINGLE", nerr);
    }
    if (*nerr != 0) {
        // Only the blackboard is made anew, empty and under its start name;
        // the other vars lists (the running macros' among them) stay. The
        // message says so: the variables set before are gone.
        aplmsg("The file could not be read: the blackboard is now empty.");
        int e = 0;
        inibbs();
        int node = 0;
        if (existsvlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, "MEMORY", &node))
            deletevlist(kmbbs.knmbbs, sizeof kmbbs.knmbbs, "MEMORY", &e);
        createbbs(&e);
    }
}

}  // namespace keb
