/*
 * Reads groups of a pick name, a phase and an author into ktPh and ktAu. lkt matches the pick name
 * with lckey, then looks at each following word with peektext and consumes it with skiptoken only
 * once it is known not to start the next group. "T0 P ABC T1 S" sets phase P and author abc for T0
 * and phase S for T1.
 */
#include "datafile/pickprefs_option.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

bool have(int j) { return j >= 1 && j <= cmcom.ntok; }

// The text of the current token for the pick-phase groups, without
// consuming it: a quoted form's first max characters (trailing blanks
// removed), or a plain token up to its first blank.
std::string peektext(int maxchars, bool* quoted) {
    const int j = cmcom.itok;
    int count = 0, span = 0;
    std::string t;
    *quoted = optquoted(j, "'\"#", &count, &span);
    if (*quoted) {
        t = optquotedtext(j, count, span).substr(0, static_cast<size_t>(maxchars));
    } else {
        // The search and the length are both bounded by MCPW, so a cell filled to its end needs no
        // terminator.
        const char* cell = optcell(j);
        const char* blank = static_cast<const char*>(std::memchr(cell, ' ', MCPW));
        t.assign(cell, blank ? static_cast<size_t>(blank - cell) : strnlen(cell, MCPW));
    }
    const size_t end = t.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : t.substr(0, end + 1);
}

// The token names the next pick group: "T" or "t" and a digit.
bool picknamed(const std::string& t) {
    // Only two characters are tested, so a phase or author such as "T1X", quoted or not, counts as
    // the next group.
    return t.size() >= 2 && (t[0] == 'T' || t[0] == 't') && t[1] >= '0' && t[1] <= '9';
}

// A quoted form may span several tokens. The cap at ntok + 1 gives a position that have refuses.
void skiptoken() {
    int count = 0, span = 0;
    const int j = cmcom.itok;
    cmcom.itok = std::min(j + (optquoted(j, "'\"#", &count, &span) ? span : 1), cmcom.ntok + 1);
}

}  // namespace

int lkt(int* nerr) {
    *nerr = 0;
    int groups = 0;
    int e = 0;
    while (lcmore(&e)) {
        int slot = -1;
        for (int k = 0; k < 10 && slot < 0; ++k) {
            const char name[3] = {'T', static_cast<char>('0' + k), '\0'};
            if (lckey(name, 2)) slot = k;
        }
        // The message is printed and cleared here, so the caller gets only the number. Groups read
        // before it stay set.
        if (slot < 0) {
            *nerr = 923;
            setmsg("ERROR", *nerr);
            bool quoted = false;
            apcmsg(peektext(MCPW, &quoted));
            outmsg();
            clrmsg();
            return groups > 0 ? 1 : 0;
        }
        ++groups;

        // The phase name.
        bool quoted = false;
        // A pick name at the end of the command blanks its phase; one followed directly by another
        // pick name keeps it.
        if (!have(cmcom.itok)) {
            setfield(kmdfm.ktPh[slot], sizeof kmdfm.ktPh[slot], "");
            continue;
        }
        std::string phase = peektext(MCPW, &quoted);
        if (picknamed(phase) || (quoted && phase.empty())) continue;
        setfield(kmdfm.ktPh[slot], sizeof kmdfm.ktPh[slot], phase);
        skiptoken();

        // The author.
        if (!have(cmcom.itok)) continue;
        std::string author = peektext(static_cast<int>(sizeof kmdfm.ktAu[slot]) - 1, &quoted);
        if (picknamed(author)) continue;
        for (char& c : author)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        setfield(kmdfm.ktAu[slot], sizeof kmdfm.ktAu[slot], author);
        skiptoken();
    }
    return groups > 0 ? 1 : 0;
}

}  // namespace keb
