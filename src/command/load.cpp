#include "command/load.h"

#include <string>

#include "bridges/extcom.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "command/comlists.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/wildcard.h"

namespace keb {

namespace {

constexpr int MENTRYNAME = 128;  // characters of an entry point's name

// Appends a loaded word for the slot; error 1027 with "100" when full.
void enter(const std::string& word, int slot, int* nerr) {
    if (cmcomlists.nextcomnames >= MEXTCOMNAMES) {
        *nerr = 1027;
        setmsg("ERROR", *nerr);
        apimsg(MEXTCOMNAMES);
        return;
    }
    const int i = ++cmcomlists.nextcomnames;
    std::string upper = word.substr(0, 8);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper.resize(8, ' ');
    setfield(Kcomname(MCOMENTRIES + i), MCOMNAME, upper);
    Iextcomindex(i) = slot;
}

}  // namespace

void xload(int* nerr) {
    *nerr = 0;
    int last = 0;  // the slot this command bound last
    while (lcmore(nerr)) {
        char abbrev[9];
        int n = 0;
        if (lkchar("ABBREV#$", 8, 8, abbrev, sizeof abbrev, &n)) {
            if (last == 0) {
                *nerr = 1027;
                setmsg("ERROR", *nerr);
                apimsg(MEXTCOMNAMES);
                return;
            }
            // ABBREV at the end of the command gives no word to enter.
            if (n > 0) enter(std::string(abbrev, static_cast<size_t>(n)), last, nerr);
            if (*nerr != 0) return;
            continue;
        }
        char name[MENTRYNAME + 1];
        if (!lcname(MENTRYNAME, name, sizeof name, &n)) {
            illegaloption();
            continue;
        }
        // A name too long is refused whole (916): no other library is loaded.
        if (cmcom.ntokerr != 0) continue;
        int slot = 0;
        zload(name, &slot, nerr);
        if (*nerr != 0) return;
        // The command word is the file part of the name.
        char dir[MENTRYNAME + 1], file[MENTRYNAME + 1];
        getdir(name, sizeof name, dir, sizeof dir, file, sizeof file);
        enter(fieldtext(file, sizeof file), slot, nerr);
        if (*nerr != 0) return;
        last = slot;
    }
}

}  // namespace keb
