#include "runtime/helppages.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/terminal.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int MITEM = 29;   // characters of an item word in the contents
constexpr int MPAGE = 30;   // characters of a page name used

// The words of a contents line, split at blanks and tabs.
int firstwords(const char* line, std::string_view* w1, std::string_view* w2) {
    std::string_view s(line);
    std::string_view* out[2] = {w1, w2};
    int found = 0;
    size_t p = 0;
    while (found < 2) {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
        if (p >= s.size()) break;
        size_t q = p;
        while (q < s.size() && s[q] != ' ' && s[q] != '\t') ++q;
        *out[found++] = s.substr(p, q - p);
        p = q;
    }
    return found;
}

// The path of a file of the "help" directory, as a field of size kpath_s.
void helppath(const char* name, int namesize, char* kpath, int kpath_s, int* nerr) {
    zbasename(kpath, kpath_s);
    crname(kpath, kpath_s, '/', "help", 5, nerr);
    if (*nerr != 0) return;
    crname(kpath, kpath_s, '/', name, namesize, nerr);
}

// Lines of the text page: what the graphics layer reports, 23 below 1.
int screenlines() {
    int n = 0;
    char fill[2] = " ";
    alphainfo(&n, fill, 2);
    return n < 1 ? 23 : n;
}

}  // namespace

void ophelp(const char* kitem, int kitem_s, FILE** page, char* kpath, int kpath_s, int* nerr) {
    *nerr = 0;
    *page = nullptr;
    const int nitem = kitem_s > 0 ? indexb(kitem, kitem_s) : 0;
    const std::string_view item(kitem, static_cast<size_t>(nitem < 0 ? 0 : nitem));

    helppath("contents", 9, kpath, kpath_s, nerr);
    if (*nerr != 0) return;
    FILE* contents = nullptr;
    zopens(&contents, kpath, kpath_s, "ROTEXT", 7, nerr);
    if (*nerr != 0) return;

    char line[MCMSG + 1];
    std::string pagename;
    bool found = false;
    for (;;) {
        const int got = keb::getline(contents, line, MCMSG + 1);
        if (got == -1) break;  // end of file, nothing read
        std::string_view w1, w2;
        if (firstwords(line, &w1, &w2) < 2) break;
        if (w1.size() > MITEM) w1 = w1.substr(0, MITEM);
        if (w1 == item) {
            pagename = std::string(w2.substr(0, MPAGE));
            found = true;
            break;
        }
        if (got < 0) break;  // the last line had no newline
    }
    int status = 0;
    zcloses(contents, &status);
    if (!found) return;

    helppath(pagename.c_str(), static_cast<int>(pagename.size()) + 1, kpath, kpath_s, nerr);
    if (*nerr != 0) return;
    zopens(page, kpath, kpath_s, "ROTEXT", 7, nerr);
}

void wrhelp(const char* kitem, int kitem_s, int mode, int lprint, int* nerr) {
    (void)mode;  // the whole page in every mode
    *nerr = 0;
    autooutmsg(1);
    FILE* page = nullptr;
    char kpath[129];
    ophelp(kitem, kitem_s, &page, kpath, sizeof kpath, nerr);
    if (*nerr != 0) {
        // Automatic output ends without printing: the error message is the
        // caller's to report.
        cmmsg.lautoout = 0;
        return;
    }
    auto nohelp = [&] {
        setmsg("OUTPUT", 1104);
        apcmsg(kitem, kitem_s);
        outmsg();
        clrmsg();
    };
    if (page == nullptr) {
        nohelp();
    } else if (lprint) {
        // The path is an argument of its own: no shell sees it.
        if (!zspawnwait({"lpr", fieldtext(kpath, sizeof kpath)})) {
            *nerr = 1111;
            setmsg("ERROR", *nerr);
            apcmsg("lpr");
        }
    } else {
        setmsg("OUTPUT", 99);
        const int perscreen = screenlines() - 1;
        const bool paging = pagepromptsallowed();
        int shown = 0;
        bool prompted = false;
        char line[MCMSG + 2];
        for (;;) {
            const int got = keb::getline(page, line, MCMSG + 1);
            if (got == -1) break;
            const int n = got < 0 ? -got - 1 : got;
            // The line's end becomes a blank.
            line[n] = ' ';
            line[n + 1] = '\0';
            aplmsg(line, n + 2);
            if (paging && ++shown >= perscreen) {
                shown = 0;
                outmsg();
                clrmsg();
                setmsg("OUTPUT", 99);
                prompted = true;
                char reply[9];
                zgpmsg("More? $", 8, reply, sizeof reply);
                const int c = std::toupper(static_cast<unsigned char>(reply[0]));
                if (c == 'N' || c == 'Q') break;
            }
            if (got < 0) break;
        }
        // A screen begun after the prompt but given no line prints nothing.
        if (prompted && shown == 0) clrmsg();
        if (std::ferror(page)) nohelp();
    }
    if (page != nullptr) {
        int status = 0;
        zcloses(page, &status);
    }
    autooutmsg(0);
}

}  // namespace keb
