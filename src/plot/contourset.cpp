// The contour settings: start values, the data window and the commands
// ZLEVELS, ZLINES, ZTICKS, ZLABELS and ZCOLORS.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "plot/contour.h"
#include "plot/xyz.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"

namespace keb {

// Holds the contour settings in two global records, numbers in cmcontouring and words in
// kmcontouring, and lets five commands change them. initcontattr gives the start values and
// setcontdatalim sets the data window. Each command function loops while lcmore reports more input
// and stores values as it goes, so options take effect in the order given. The tracing code reads
// both records, and the contour store keeps its counters in cmcontouring.
CmContouring cmcontouring;
KmContouring kmcontouring;

namespace {

// The data window of CONTOUR and IMAGE; the contour settings of the Z
// commands (the levels of the file contoured last are CONTOUR's own).
const HoldSettings contourwindow{{{17, 3}, {17, 9}}, {settingsspan(cmcontouring, &CmContouring::ixfirst,
                                                                   &CmContouring::zlevels)}};
// The groups are named by the members that bound them, so the order of members in CmContouring
// matters: moving one past ixfirst, zlevels or zlevellist moves it between settings and state.
const HoldSettings contourheld{{{17, 4}, {17, 5}, {17, 6}, {17, 7}, {17, 8}},
                               {settingsspan(cmcontouring, &CmContouring::ixfirst, &CmContouring::zlevels),
                                settingsfrom(cmcontouring, &CmContouring::zlevellist), settingsof(kmcontouring)}};
// The store's counters and the levels of the file contoured last.
const NotSettings contourstate{{settingsspan(cmcontouring, &CmContouring::mxsegs, &CmContouring::ixfirst),
                                settingsspan(cmcontouring, &CmContouring::zlevels, &CmContouring::zlevellist)}};
}  // namespace

// Trailing blanks in the field do not count: "ON   " matches "ON", and a field of blanks alone
// matches an empty word. Case does count, and the field must end in a NUL.
bool fieldis(const char* field, const char* word) {
    std::string_view f(field);
    const size_t end = f.find_last_not_of(' ');
    return f.substr(0, end == std::string_view::npos ? 0 : end + 1) == word;
}

namespace {

template <size_t N>
void put(char (&field)[N], std::string_view text) {
    setfield(field, static_cast<int>(N), text);
}

// The words of the rest of the command after LIST, split at blanks.
std::vector<std::string> restwords(const char* keyword, int len, bool* taken) {
    std::vector<std::string> words;
    char text[1002];
    int nchar = 0;
    *taken = lkrest(keyword, len, 1001, text, sizeof text, &nchar) != 0;
    // With taken false the keyword was not there, and the caller goes on to its next choice. An
    // empty list with taken true means LIST came without words.
    if (!*taken) return words;
    std::string word;
    for (int i = 0; i < nchar; ++i) {
        if (text[i] == ' ' || text[i] == '\0') {
            // A run of blanks adds no empty words: "RED  BLUE" gives RED and BLUE.
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += text[i];
        }
    }
    // The last word has no blank after it to store it inside the loop.
    if (!word.empty()) words.push_back(word);
    return words;
}

// A ZLABELS LIST word as stored: cut to 16 characters, the label forms
// (on, off, int, float, exp) made upper case.
std::string labelword(std::string w) {
    if (w.size() > 16) w.resize(16);
    if (w == "on") return "ON";
    if (w == "off") return "OFF";
    // Whatever follows "int" is dropped, while "float" and "exp" keep their tail: "integer"
    // becomes INT, "float3" becomes FLOAT3. Words in other spellings or in upper case pass
    // unchanged.
    if (w.rfind("int", 0) == 0) return "INT";
    if (w.rfind("float", 0) == 0) return "FLOAT" + w.substr(5);
    if (w.rfind("exp", 0) == 0) return "EXP" + w.substr(3);
    return w;
}

}  // namespace

void initcontattr() {
    CmContouring& c = cmcontouring;
    KmContouring& k = kmcontouring;
    // Replaces the whole record, the store's counters and the data window included, so the values
    // below must be set after it.
    c = CmContouring{};
    k = KmContouring{};
    // A negative increment means none is in force. INCREMENT accepts nothing below 1e-30, so -1
    // cannot be mistaken for an entered value.
    c.zincrement = -1.0f;
    c.nzlevelsreq = 20;
    c.linelist[0] = 1;
    c.nlinelist = 1;
    c.zregionlist[0] = 0.0f;
    c.nzregions = 1;
    c.ncolors = 7;
    // Agrees with ltickdown = 1 below: xzticks writes -3 for ticks pointing down and 3 for up.
    c.iticklist[0] = -3;
    c.nticklist = 1;
    c.ticklength = 0.005f;
    c.tickspacing = 0.1f;
    c.ltickdown = 1;
    c.nlabellist = 1;
    c.labenddist = 0.1f;
    c.labforcedist = 0.3f;
    c.labspacing = 0.2f;
    // 45 degrees; the angle is kept in radians although ZLABELS ANGLE takes degrees.
    c.labmaxangle = 3.141592654f * 0.25f;
    c.labwidth = c.labheight = 0.0075f;
    put(k.klevmode, "SCALE");
    put(k.klines, "ON");
    put(k.klinemode, "LIST");
    put(k.kcolors, "OFF");
    const char* colors[] = {"RED", "GREEN", "BLUE", "YELLOW", "CYAN", "MAGENTA", "BLACK"};
    // Every entry is written, so those past the start lists are blank. The 7 must match ncolors
    // above.
    for (int i = 0; i < MZLIST; ++i) {
        put(k.kcolorlist[i], i < 7 ? colors[i] : "");
        put(k.klabellist[i], i == 0 ? "ON" : "");
        put(k.klabeltext[i], "");
    }
    put(k.kticks, "OFF");
    put(k.klabels, "OFF");
    iniimage();
}

// The bounds are stored unchecked. The tracing takes a bound below 1 as the grid's edge and clamps
// the rest, so four zeros select the whole grid.
void setcontdatalim(int ixfirst, int ixlast, int iyfirst, int iylast) {
    cmcontouring.ixfirst = ixfirst;
    cmcontouring.ixlast = ixlast;
    cmcontouring.iyfirst = iyfirst;
    cmcontouring.iylast = iylast;
}

void xzlevels(int* nerr) {
    CmContouring& c = cmcontouring;
    *nerr = 0;
    while (lcmore(nerr)) {
        float v[MZLIST] = {};
        int n = 0;
        if (lckey("SCALE$", 6)) {
            put(kmcontouring.klevmode, "SCALE");
        } else if (lkra("RANGE$", 6, 2, 2, v, &n)) {
            // One number alone changes neither the range nor the mode.
            if (n == 2) {
                c.zrangemin = v[0];
                c.zrangemax = v[1];
                put(kmcontouring.klevmode, "RANGE");
            }
        } else if (lkrrc("INCREMENT$", 10, 1e-30, 3.40282e38, &v[0])) {
            if (cmcom.ntokerr == 0) c.zincrement = v[0];
        } else if (n = -1, lkirc("NUMBER$", 7, 1, MZLIST, &n)) {
            // n was preset to -1, so a keyword without a usable number fails this test and changes
            // nothing. A valid count also cancels an increment given earlier.
            if (n >= 1 && n <= MZLIST) {
                c.nzlevelsreq = n;
                c.zincrement = -1.0f;
            }
        } else if (lkra("LIST$", 5, 1, MZLIST, v, &n)) {
            // The levels must ascend; a list that does not is refused at
            // its first level not above the one before, and the levels in
            // force stay.
            int bad = 1;
            while (bad < n && v[bad] > v[bad - 1]) ++bad;
            // For 1 2 2 5, n is 4 and bad stops at 2, since the second 2 is not above the first. A
            // single level passes, as bad starts equal to n.
            if (bad < n) {
                // Steps the token position back so that the message refers to the offending value:
                // two tokens in the example. It must be put forward again afterwards, or the rest
                // of the list would be read as options.
                cmcom.itok -= n - bad;
                cfmt("OUTSIDE ALLOWED RANGE:$", 23);
                showrange(static_cast<double>(v[bad - 1]), 3.40282e38, 12);
                cresp();
                cmcom.itok += n - bad;
                continue;
            }
            if (n >= 1) {
                std::copy(v, v + n, c.zlevellist);
                c.nzlevellist = n;
                put(kmcontouring.klevmode, "LIST");
            }
        } else {
            illegaloption();
        }
    }
}

void xzlines(int* nerr) {
    CmContouring& c = cmcontouring;
    *nerr = 0;
    int flag = 0;
    // Without a leading on or off the switch keeps its state, so a list can be changed without
    // turning the lines on.
    if (lclog(&flag)) put(kmcontouring.klines, flag ? "ON" : "OFF");
    while (lcmore(nerr)) {
        int iv[MZLIST] = {};
        float v[MZLIST] = {};
        int n = 0;
        if (lkia("LIST$", 5, 1, MZLIST, iv, &n)) {
            if (n >= 1) {
                std::copy(iv, iv + n, c.linelist);
                c.nlinelist = n;
                // Whichever of LIST and REGIONS comes last sets the mode; the values of the other
                // stay stored.
                put(kmcontouring.klinemode, "LIST");
            }
        } else if (lkra("REGIONS$", 8, 1, MZLIST, v, &n)) {
            if (n >= 1) {
                std::copy(v, v + n, c.zregionlist);
                c.nzregions = n;
                put(kmcontouring.klinemode, "REGIONS");
            }
        } else {
            illegaloption();
        }
    }
}

void xzticks(int* nerr) {
    CmContouring& c = cmcontouring;
    *nerr = 0;
    int flag = 0;
    if (lclog(&flag)) put(kmcontouring.kticks, flag ? "ON" : "OFF");
    auto append = [&c](int entry) {
        // When the list is full, further entries overwrite the last one.
        if (c.nticklist < MZLIST) ++c.nticklist;
        c.iticklist[c.nticklist - 1] = entry;
    };
    while (lcmore(nerr)) {
        float v = 0.0f;
        if (lckey("LIST$", 5)) {
            // Empties the list so that the ON and OFF words after it build a new one; without LIST
            // they extend the present list.
            c.nticklist = 0;
        } else if (lckey("ON#$", 4)) {
            append(1);
        } else if (lckey("OF#F$", 5)) {
            append(0);
        } else if (lklog2("DIRECTION$", 10, "DOWN$", 5, "UP$", 3, &c.ltickdown)) {
        } else if (v = -1.0f, lkrrc("SPACING$", 8, 0.0, 1.0, &v)) {
            // The preset -1 keeps the old spacing when no valid number was read.
            if (v >= 0.0f && v <= 1.0f) c.tickspacing = v;
        } else if (v = -1.0f, lkrrc("LE#NGTH$", 8, 0.0, 1.0, &v)) {
            if (v >= 0.0f && v <= 1.0f) c.ticklength = v;
        } else {
            illegaloption();
        }
    }
    // Done after all options, so DIRECTION may stand before or after the entries it governs, and
    // older entries follow it too. LIST ON OFF ON with DIRECTION UP gives 3, 0, 3.
    for (int i = 0; i < c.nticklist; ++i)
        if (c.iticklist[i] != 0) c.iticklist[i] = c.ltickdown ? -3 : 3;
}

void xzlabels(int* nerr) {
    CmContouring& c = cmcontouring;
    *nerr = 0;
    int flag = 0;
    if (lclog(&flag)) put(kmcontouring.klabels, flag ? "ON" : "OFF");
    while (lcmore(nerr)) {
        float v[3] = {};
        int n = 0;
        bool taken = false;
        if (lkra("SPACING$", 8, 1, 3, v, &n)) {
            // The numbers fill end distance, spacing and force distance in that order; those left
            // out keep their values.
            if (n >= 1) c.labenddist = v[0];
            if (n >= 2) c.labspacing = v[1];
            if (n >= 3) c.labforcedist = v[2];
        } else if (lkreal("SI#ZE$", 6, &v[0])) {
            c.labwidth = c.labheight = v[0];
        } else if (v[0] = -1.0f, lkrrc("ANGLE$", 6, 0.0, 90.0, &v[0])) {
            if (v[0] >= 0.0f && v[0] <= 90.0f) c.labmaxangle = v[0] * (1.0f / 57.2957795f);
        } else if (auto words = restwords("LIST$", 5, &taken); taken) {
            // LIST takes the rest of the command, so other options must precede it. Words past
            // MZLIST each overwrite the last entry, and the count stops at MZLIST.
            for (size_t i = 0; i < words.size(); ++i)
                put(kmcontouring.klabellist[std::min<size_t>(i, MZLIST - 1)], labelword(words[i]));
            c.nlabellist = static_cast<int>(std::min<size_t>(words.size(), MZLIST));
        } else {
            illegaloption();
        }
    }
}

void xzcolors(int* nerr) {
    CmContouring& c = cmcontouring;
    *nerr = 0;
    int flag = 0;
    if (lclog(&flag)) put(kmcontouring.kcolors, flag ? "ON" : "OFF");
    while (lcmore(nerr)) {
        bool taken = false;
        if (auto words = restwords("LIST$", 5, &taken); taken) {
            for (size_t i = 0; i < words.size(); ++i)
                put(kmcontouring.kcolorlist[std::min<size_t>(i, MZLIST - 1)], words[i]);
            // An empty list gives 0, which fastcontdata treats as no colours. Otherwise it cycles
            // through them: with 3 colours, level 4 takes the first again.
            c.ncolors = static_cast<int>(std::min<size_t>(words.size(), MZLIST));
        } else {
            illegaloption();
        }
    }
}

}  // namespace keb
