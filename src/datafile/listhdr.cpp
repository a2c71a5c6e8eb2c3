/*
 * Prints chosen header fields of the selected files as "NAME = value" lines and pauses at each
 * full page. xlh first lets options read the command words into cmlhf and kmlhf; a setting no word
 * mentions keeps its value. It then steps through the input files, loads each header with getfil,
 * has formatfile turn the names in krpt into lines, lays these out and adds them to the OUTPUT
 * message. options has to run first, because the field list, the file selection and the column
 * count used later come from it.
 */
#include "datafile/listhdr.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/exm.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/hdrformat.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "runtime/hooks.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// LISTHDR's report and file lists (their blocks are shared with the user
// library, which holds no settings).
const HoldSettings listhdrheld{2, 7, {settingsspan(cmlhf, &CmLhf::nrpttp, &CmLhf::nlhcol), settingsof(cmlhf.nlhcol),
                                      settingsfrom(kmlhf, &KmLhf::krpttp), settingsof(cmhdr.linc)}};
}  // namespace

namespace {

constexpr int MFIELDLINE = 40;  // characters of a formatted field line

int key(const char* keyword) { return lckey(keyword, static_cast<int>(std::strlen(keyword))); }

// Makes list the current report by copying it into krpt. The copy stops at MRPT names while nrpt
// takes count as it is, so a loop over krpt needs its own MRPT bound, as formatfile has.
void uselist(const char (*list)[9], int count) {
    for (int i = 0; i < count && i < MRPT; ++i) std::memcpy(kmlhf.krpt[i], list[i], 9);
    cmlhf.nrpt = count;
}

// Reads the options; *nerr is a syntax error, 1309 or 1337.
void options(int* nerr) {
    *nerr = 0;
    int pending = 0;  // 1309 or 1337, kept apart from the command's syntax error
    int nnames = 0;
    while (lcmore(nerr)) {
        int index = 0;
        if (lclist(kmlhf.krpttp[0], sizeof kmlhf.krpttp[0], cmlhf.nrpttp, &index)) {
            cmlhf.irpttp = index;
            switch (index) {
                case 2: uselist(kmlhf.kpkrpt, cmlhf.npkrpt); break;
                case 3: uselist(kmlhf.ksprpt, cmlhf.nsprpt); break;
                default: uselist(kmlhf.kstrpt, cmlhf.nstrpt); break;
            }
            continue;
        }
        if (key("FILES#$")) {
            if (key("ALL#$")) {
                cmlhf.lstall = 1;
            } else {
                // With ndfl 0 the bound is still 1, so the accepted range never becomes empty.
                int most = std::max(1, std::min(cmdfm.ndfl, MLHLST));
                int count = 0;
                if (lcia(1, most, cmlhf.ilhlst, &count)) {
                    // FILES without a number changes nothing: the earlier selection and lstall
                    // stay as they were.
                    if (count > 0) {
                        cmlhf.nlhlst = count;
                        cmlhf.lstall = 0;
                    }
                } else {
                    cfmt("NEED A INTEGER VARIABLE:$", 25);
                    cresp();
                }
            }
            continue;
        }
        if (lklog("INC#LUSIVE$", 11, &cmhdr.linc)) continue;
        if (lkirc("COLUMNS#$", 9, 1, 2, &cmlhf.nlhcol)) continue;
        bool obsolete = false;
        for (const char* w : {"WNAME#$", "WONAME#$", "WDES#$", "WODES#$", "WUNDEF#$", "WOUNDEF#$"}) {
            if (key(w)) {
                obsolete = true;
                break;
            }
        }
        if (obsolete) {
            cmcom.itok--;  // given back: the display points at it
            cfmt("OBSOLETE OPTION:$", 17);
            cresp();
            continue;
        }
        if (key("FIRST#$")) {
            cmlhf.lstall = 0;
            cmlhf.nlhlst = 1;
            cmlhf.ilhlst[0] = 1;
            continue;
        }
        // Any other word is a header field name.
        char name[9];
        int nchar = 0;
        if (!lcchar(8, name, sizeof name, &nchar)) break;
        // A name that is no header field is reported (the first one) and
        // kept out of the lists; the other options are still read.
        int icat = 0, item = 0, found = 0;
        hdrfld(name, nchar, &icat, &item, &found);
        if (!found) {
            if (pending == 0) {
                pending = 1337;
                setmsg("ERROR", pending);
                apcmsg(std::string(name, static_cast<size_t>(nchar)));
            }
            continue;
        }
        // Tested before the copy because nnames is the next slot written. Further names are still
        // read, then dropped.
        if (nnames >= MSPRPT) {
            if (pending == 0) {
                pending = 1309;
                setmsg("ERROR", pending);
                apimsg(MSPRPT);
            }
            continue;
        }
        // Field names fill both lists from slot 0, so they replace a report chosen earlier in the
        // same command: a report word followed by two names ends with nrpt 2 and lists just those
        // two.
        std::memcpy(kmlhf.ksprpt[nnames], name, 9);
        std::memcpy(kmlhf.krpt[nnames], name, 9);
        cmlhf.nrpt = ++nnames;
    }
    if (*nerr == 0 && pending != 0) *nerr = pending;
    if (*nerr == 0 && nnames > 0) cmlhf.nsprpt = nnames;
}

struct Line {
    std::string text;  // the formatted line without trailing blanks
    int before;        // characters before its equals sign
};

std::string blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

// The current header's listed lines.
std::vector<Line> formatfile() {
    std::vector<Line> lines;
    for (int i = 0; i < cmlhf.nrpt && i < MRPT; ++i) {
        char out[MFIELDLINE + 1];
        int e = 0;
        formhv(kmlhf.krpt[i], 9, 1, out, sizeof out, &e);
        // A field that formhv reports an error for is left out, unless linc is set; then the text
        // in out is listed all the same.
        if (e != 0 && !cmhdr.linc) continue;
        std::string text = fieldtext(out, sizeof out);
        size_t eq = text.find('=');
        // A line without an equals sign counts 0 characters before it, so it gets the widest
        // padding and never raises P.
        lines.push_back({text, eq == std::string::npos ? 0 : static_cast<int>(eq)});
    }
    return lines;
}

}  // namespace

void xlh(int* nerr) {
    *nerr = 0;
    options(nerr);
    if (*nerr != 0) return;

    vflist(nerr);
    if (*nerr != 0) return;
    int nlines = 0;
    char fillchar[2];
    alphainfo(&nlines, fillchar, sizeof fillchar);
    if (nlines < 1) nlines = 23;
    char wait[9];
    gettextwait(wait, sizeof wait);
    bool paging = std::strncmp(wait, "ON", 2) == 0 && pagepromptsallowed();
    const int twocols = cmlhf.nlhcol == 2;
    // Lines per page before a prompt: with the fallback of 23 terminal lines, 21 in one column and
    // 22 in two.
    const int limit = twocols ? nlines - 1 : nlines - 2;

    if (cmlhf.lstall) {
        setinputmode("ALL");
    } else {
        setinputmode("SELECT");
        selectinputfiles(cmlhf.ilhlst, cmlhf.nlhlst);
    }

    // From here on llh and automatic output are switched on, so each way out below has to switch
    // both off. The returns above need no such step.
    cmhdr.llh = 1;
    autooutmsg(1);
    setmsg("OUTPUT", 99);
    int count = 0;
    int n = 0;
    while (nextinputfile(&n)) {
        // The range tests come first, so that Ndxhdr is read only for the number of a file in
        // memory.
        if (n < 1 || n > cmdfm.ndfl || Ndxhdr[n] < 1) {
            // Print what was built before the error replaces the message.
            autooutmsg(0);
            cmhdr.llh = 0;
            int nlen = 0, ndx1 = 0, ndx2 = 0;
            // Called for the error it reports about this number; 1310 is set only when it reports
            // none.
            getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
            if (*nerr == 0) {
                *nerr = 1310;
                setmsg("ERROR", *nerr);
                apimsg(n);
            }
            return;
        }
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) {
            cmmsg.lautoout = 0;
            cmhdr.llh = 0;
            return;
        }
        std::string name = dflname(n);
        if (!name.empty()) {
            aplmsg(" ");
            aplmsg(" FILE: " + name + " - " + std::to_string(n));
            // Six is the length of "FILE: ", so a name of 8 characters gets 14 dashes; the file
            // number is not counted.
            aplmsg(std::string(name.size() + 6, '-'));
            aplmsg("");
            count += 4;
        }
        std::vector<Line> lines = formatfile();
        int P = 0;
        // P is the widest part before an equals sign. With parts of 5 and 8 characters P is 8, the
        // padding is 5 and 2, and both signs end up in the same column.
        for (const Line& l : lines) P = std::max(P, l.before);

        std::vector<std::string> printed;
        if (!twocols) {
            for (const Line& l : lines) {
                std::string line(1, ' ');
                line += blanks(P - l.before + 2);
                line += ' ';
                line += l.text;
                printed.push_back(std::move(line));
            }
        } else {
            // Fields run across the page: the first two share a row, then the next two. An odd
            // last field stands alone.
            for (size_t i = 0; i < lines.size(); i += 2) {
                std::string left = blanks(P - lines[i].before + 2) + lines[i].text;
                if (i + 1 >= lines.size()) {
                    printed.push_back(" " + left);
                    continue;
                }
                // Fills the left half to 40 characters so that the right halves line up. A longer
                // left half is not cut and pushes its neighbour to the right.
                if (left.size() < static_cast<size_t>(MFIELDLINE)) left += blanks(MFIELDLINE - static_cast<int>(left.size()));
                printed.push_back(" " + left + blanks(P - lines[i + 1].before + 2) + lines[i + 1].text);
            }
        }

        for (const std::string& text : printed) {
            aplmsg(text);
            if (!paging) continue;
            // Heading lines count but do not prompt by themselves; the next field line does. With
            // limit 21, the 4 heading lines of the first file leave 17 field lines before the
            // first prompt.
            if (++count < limit) continue;
            outmsg();
            clrmsg();
            // The printed page has been cleared, so the next one needs a new OUTPUT message to
            // append to.
            setmsg("OUTPUT", 99);
            count = 0;
            char reply[MCMSG + 1];
            zgpmsg("Waiting $", 9, reply, sizeof reply);
            // The cast keeps toupper within its defined range for negative chars. A reply other
            // than K, Q, G or N simply continues with the next page.
            char c = static_cast<char>(std::toupper(static_cast<unsigned char>(reply[0])));
            if (c == 'K' || c == 'Q') {
                clrmsg();  // nothing more is printed
                cmmsg.lautoout = 0;
                cmhdr.llh = 0;
                return;
            }
            // Paging stays off for the remaining files as well.
            if (c == 'G') paging = false;
            // Skips the rest of this file only; the outer loop goes on with the next one.
            if (c == 'N') break;
        }
    }
    autooutmsg(0);
    cmhdr.llh = 0;
}

}  // namespace keb
