/*
 * Turns command-line words into help pages, and copies a text file to the terminal in screenfuls.
 * xhelp first reads the whole command line into a static item list, then walks that list and
 * passes each word to wrhelp. xnews works through the message buffer instead: lines are appended
 * to an open message, which is put out and cleared before each prompt.
 */
#include "command/help.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/helppages.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int MITEMS = 1001;  // characters of the item list

// HELP's item list, kept between invocations.
struct HelpItems {
    char kitems[MITEMS + 1];
    int nitems;
};
HelpItems helpitems;

}  // namespace

void xhelp(int lprint, int* nerr) {
    *nerr = 0;
    // Local on purpose: helpitems still holds the previous call's words, so only this flag tells a
    // bare HELP from one with items.
    bool taken = false;
    while (lcmore(nerr)) {
        int count = 0;
        if (lcdfl(helpitems.kitems, sizeof helpitems.kitems, &count)) {
            helpitems.nitems = count;
            taken = true;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    if (!taken) {
        wrhelp("HLPINTRO", 9, HELPSHOW, lprint, nerr);
        return;
    }
    // Positions are 1-based and inclusive, and carry the scan from one pass to the next: 6 and 9
    // give offset 5, length 4.
    int first = 0, last = 0;
    while (lnxtcl(helpitems.kitems, sizeof helpitems.kitems, &first, &last)) {
        std::string item(helpitems.kitems + first - 1, static_cast<size_t>(last - first + 1));
        modcase(0, item.data(), static_cast<int>(item.size()), item.data());
        wrhelp(item.c_str(), static_cast<int>(item.size()) + 1, HELPSHOW, lprint, nerr);
        if (*nerr != 0) return;
    }
}

void xnews(int* nerr) {
    *nerr = 0;
    int nlines = 0;
    char fill[2] = " ";
    alphainfo(&nlines, fill, 2);
    if (nlines < 1) nlines = 23;
    // Two rows are held back, but at least one line is shown: 23 gives 21, 2 gives 1.
    const int perscreen = nlines - 2 < 1 ? 1 : nlines - 2;

    char kpath[129];
    zbasename(kpath, sizeof kpath);
    int e = 0;
    crname(kpath, sizeof kpath, '/', "news", 5, &e);
    if (e != 0) {
        // NEWS never fails: an unusable auxiliary directory is dropped.
        clrmsg();
        return;
    }
    FILE* news = nullptr;
    zopens(&news, kpath, sizeof kpath, "ROTEXT", 7, &e);
    if (e != 0 || news == nullptr) {
        setmsg("OUTPUT", 1110);
        outmsg();
        clrmsg();
        return;
    }

    autooutmsg(1);
    setmsg("OUTPUT", 99);
    const bool paging = pagepromptsallowed();
    int shown = 0;
    bool prompted = false;
    char line[MCMSG + 1];
    for (;;) {
        const int got = keb::getline(news, line, sizeof line);
        if (got == -1) break;
        // A negative count other than -1 still carries text: -6 means 5 characters, which are
        // appended before the loop ends below.
        const int n = got < 0 ? -got - 1 : got;
        // An empty line is kept as one blank.
        if (n == 0) aplmsg(" ", 2);
        else aplmsg(line, n + 1);
        // Without paging, shown stays 0 and no prompt interrupts the text.
        if (paging && ++shown >= perscreen) {
            shown = 0;
            outmsg();
            clrmsg();
            prompted = true;
            char reply[9];
            zgpmsg("More? $", 8, reply, sizeof reply);
            const int c = std::toupper(static_cast<unsigned char>(reply[0]));
            // Any other reply, even an empty one, continues.
            if (c == 'N' || c == 'Q') break;
            setmsg("OUTPUT", 99);
        }
        if (got < 0) break;
    }
    // A screen begun after the prompt but given no line prints nothing.
    if (prompted && shown == 0) clrmsg();
    int status = 0;
    zcloses(news, &status);
    autooutmsg(0);
}

}  // namespace keb
