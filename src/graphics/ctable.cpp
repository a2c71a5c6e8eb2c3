/*
 * Fills two colour tables and looks up names in one of them. readctable parses lines of three
 * numbers and an optional name into arrays its caller supplies; initctable points it at the device
 * table in cmgdm and kmgdm, then clamps the values, and the name functions at the end search that
 * table. inipsct and loadctable fill the image table cmpsct instead, loadctable by way of
 * storepsct. After a successful load with icolmode set, setpsctable goes through the devices that
 * are on. Results come back through count and nerr, and nctmax must be set before names are looked
 * up.
 */
#include "graphics/ctable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/gdm.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "runtime/tokscan.h"
#include "runtime/heldsettings.h"

namespace keb {

CmPsct cmpsct;

namespace {
const NotSettings psctstate{{settingsof(cmpsct)}};  // the colour table loaded
}  // namespace

namespace {

constexpr int MPATH = 129;
constexpr int MCTLINE = 1002;

// Reads the next line; false at the end of the file. A line that ends the
// file without a newline counts.
bool nextline(FILE* fp, char* line, int size) {
    const int got = getline(fp, line, size);
    return got != -1;
}

// 65535 is 255 * 257, so 0 stays 0 and 255 becomes 65535; the cast drops any fraction.
int tovalue16(int v) { return static_cast<int>(v / 255.0 * 65535.0); }

// Leaves the KGF device's copy (sred, sgreen, sblue) untouched. The index must be below MPSCT;
// loadctable stops at MPSCTREAD, which is lower.
void storepsct(int i, int r, int g, int b) {
    cmpsct.kgfred[i] = r;
    cmpsct.kgfgreen[i] = g;
    cmpsct.kgfblue[i] = b;
    cmpsct.psred[i] = tovalue16(r);
    cmpsct.psgreen[i] = tovalue16(g);
    cmpsct.psblue[i] = tovalue16(b);
}

// The colour word as the name tables hold it: its first 8 characters up to
// the last non-blank, upper-cased.
std::string colourword(const char* name, int size) {
    int n = 0;
    while (n < size && name[n] != '\0') ++n;
    while (n > 0 && name[n - 1] == ' ') --n;
    // Trailing blanks go before the cut, so "light blue  " ends up as "LIGHT BL".
    if (n > 8) n = 8;
    std::string s(name, static_cast<size_t>(n));
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string entryname(int i) { return fieldtext(kmgdm.kctnam[i], MCTNAME); }

}  // namespace

void inipsct() {
    // A ramp from light blue through greens and reds to white.
    static const int anchors[][3] = {{0, 183, 255}, {0, 255, 128}, {128, 255, 0}, {255, 255, 0},
                                     {255, 128, 0}, {255, 0, 0},   {254, 254, 255}};
    constexpr int nseg = 6;
    for (int i = 0; i < MPSCT; ++i) {
        // t runs from 0 to nseg over the table: its whole part picks the segment, its fraction the
        // place between two anchors.
        const double t = static_cast<double>(i) / (MPSCT - 1) * nseg;
        int s = static_cast<int>(t);
        // The last entry has t = 6; it is put at the end of segment 5 (u = 1), so that anchors[s +
        // 1] stays inside the array.
        if (s >= nseg) s = nseg - 1;
        const double u = t - s;
        int c[3];
        // Linear blend, rounded by the added 0.5. Entry 20 has t = 0.494 in segment 0 and becomes
        // 0, 219, 192.
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<int>(anchors[s][k] + (anchors[s + 1][k] - anchors[s][k]) * u + 0.5);
        cmpsct.kgfred[i] = c[0];
        cmpsct.kgfgreen[i] = c[1];
        cmpsct.kgfblue[i] = c[2];
        cmpsct.psred[i] = c[0] * 257;
        cmpsct.psgreen[i] = c[1] * 257;
        cmpsct.psblue[i] = c[2] * 257;
        cmpsct.sred[i] = cmpsct.sgreen[i] = cmpsct.sblue[i] = 0;
    }
}

// *count rises after a line is complete, so on error 2201 it gives the number of whole entries
// before the bad line. The arrays need room for maxentries.
void readctable(const char* name, int namesize, int maxentries, float* red, float* green, float* blue,
                char* names, int namewidth, int* count, int* nerr) {
    *nerr = 0;
    *count = 0;
    char path[MPATH];
    zbasename(path, sizeof path);
    // The length 8 takes in the terminating null, as does the 7 for "ROTEXT" below.
    crname(path, sizeof path, '/', "ctables", 8, nerr);
    if (*nerr != 0) return;
    crname(path, sizeof path, '/', name, namesize, nerr);
    if (*nerr != 0) return;
    FILE* fp = nullptr;
    zopens(&fp, path, sizeof path, "ROTEXT", 7, nerr);
    if (*nerr != 0) return;

    char line[MCTLINE];
    while (nextline(fp, line, sizeof line)) {
        // Lines past the table's room are ignored.
        if (*count >= maxentries) break;
        const int len = static_cast<int>(std::strlen(line));
        int pos = 1, first = 0, last = 0, kind = 0;
        float v[3];
        bool bad = false;
        for (int k = 0; k < 3 && !bad; ++k) {
            poptok(line, len, &pos, &first, &last, &kind);
            if (kind == TOKNONE) {
                *nerr = 2201;
                setmsg("ERROR", *nerr);
                apcmsg(line, len + 1);
                bad = true;
                break;
            }
            // first and last are 1-based and inclusive: 3 and 5 mean three characters starting at
            // line + 2.
            std::string tok(line + first - 1, static_cast<size_t>(last - first + 1));
            CField f(tok);
            int code = 0;
            cnvatf(f.data(), f.size(), &v[k], 0, &code);
            if (code != 0) {
                // A value that is no number is reported like a missing one.
                *nerr = 2201;
                setmsg("ERROR", *nerr);
                apcmsg(line, len + 1);
                bad = true;
            }
        }
        // Leaves the loop rather than the function, so that the file is still closed below.
        if (bad) break;
        red[*count] = v[0];
        green[*count] = v[1];
        blue[*count] = v[2];
        poptok(line, len, &pos, &first, &last, &kind);
        std::string nm = "UNKNOWN";
        // Cut to 8 characters, the length colourword cuts a searched name to.
        if (kind != TOKNONE) nm = std::string(line + first - 1, static_cast<size_t>(last - first + 1)).substr(0, 8);
        setfield(names + static_cast<size_t>(*count) * static_cast<size_t>(namewidth), namewidth, nm);
        ++*count;
    }
    // nextline returns false for a read error as well as for the end of the file; ferror tells
    // them apart. An earlier 2201 is kept.
    if (*nerr == 0 && std::ferror(fp)) {
        *nerr = 114;
        setmsg("ERROR", *nerr);
        apcmsg(path, sizeof path);
    }
    // The close has its own status, so it cannot overwrite the result in nerr.
    int status = 0;
    zcloses(fp, &status);
}

void initctable(const char* name, int namesize, int* count, int* nerr) {
    readctable(name, namesize, MCTSIZE, cmgdm.ctred, cmgdm.ctgreen, cmgdm.ctblue, kmgdm.kctnam[0], MCTNAME, count,
               nerr);
    if (*nerr != 0) return;
    // nctmax is the index of the last entry, not the number of entries: 8 lines give 7.
    cmgdm.nctmax = *count - 1;
    // Counts components, not entries: a line "1.5 -0.2 0.5" adds 2. Error 2203 is raised after the
    // clamping is done.
    int changed = 0;
    for (int i = 0; i <= cmgdm.nctmax; ++i)
        for (float* c : {&cmgdm.ctred[i], &cmgdm.ctgreen[i], &cmgdm.ctblue[i]}) {
            if (*c < 0.0f) {
                *c = 0.0f;
                ++changed;
            } else if (*c > 1.0f) {
                *c = 1.0f;
                ++changed;
            }
        }
    if (changed > 0) {
        *nerr = 2203;
        setmsg("ERROR", *nerr);
        apimsg(changed);
        aplmsg("Values must be in the range 0.0 to 1.0");
        aplmsg("Name of color table is");
        apcmsg(name, namesize);
    }
}

void loadctable(const char* name, const char* dir, int* count, int* nerr) {
    *nerr = 0;
    *count = 0;
    std::string d = dir == nullptr ? "" : dir;
    // Taken before d is rewritten: a directory of blanks counts as given and gets no second try in
    // the auxiliary directory.
    const bool nodir = d.empty();
    std::string path;
    if (nodir) {
        path = auxpath("ctables") + "/";
    } else {
        // A directory of blanks is the working directory.
        const size_t a = d.find_first_not_of(' ');
        d = a == std::string::npos ? "." : d.substr(a, d.find_last_not_of(' ') - a + 1);
        path = d;
        if (path.back() != '/') path += "/";
    }
    path += name;
    FILE* fp = nullptr;
    if (nodir) {
        CField bare{std::string(name)};
        zopensdata(&fp, bare.data(), bare.size(), nerr);
        if (*nerr != 0) clrmsg();
        else path = name;  // the file of the working directory is the one read
    }
    // Reached with a null fp when a directory was given or the bare name did not open.
    if (fp == nullptr) {
        CField p(path);
        zopensdata(&fp, p.data(), p.size(), nerr);
        if (*nerr != 0) return;
    }
    char line[MCTLINE];
    // The room is tested first, so no further line is read once the table is full.
    while (*count < MPSCTREAD && nextline(fp, line, sizeof line)) {
        int v[3];
        const char* p = line;
        for (int k = 0; k < 3; ++k) {
            while (*p == ' ' || *p == '\t') ++p;
            if (*p == '\0') {
                // A line without its three values: the file is no colour
                // table (or a broken one), told by name with the line.
                *nerr = 2201;
                setmsg("ERROR", *nerr);
                apcmsg(path + ":");
                apcmsg(line);
                break;
            }
            // strtol stops at the first character that does not fit: "12.7" gives 12, and a word
            // without digits gives 0 rather than an error.
            v[k] = static_cast<int>(std::strtol(p, nullptr, 10));
            while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
        }
        // The break above leaves just the loop over the components; this one ends the reading
        // before a partly filled v is stored.
        if (*nerr != 0) break;
        storepsct(*count, v[0], v[1], v[2]);
        ++*count;
    }
    if (*nerr == 0 && std::ferror(fp)) {
        *nerr = 114;
        setmsg("ERROR", *nerr);
        apcmsg(path);
    }
    if (*nerr == 0) {
        // npsct changes after a successful read; an error leaves the former count.
        cmgdm.npsct = *count;
        // The table is loaded: a device on that takes no colour table of
        // its own (a KGF file) is passed over, not a failure.
        if (icolmode != 0) setpsctable(nerr, true);
    }
    int status = 0;
    zcloses(fp, &status);
}

void setpsctable(int* nerr, bool passover) {
    *nerr = 0;
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        const GdDevice& d = gddevice(n);
        if (d.psctableerror != 0) {
            if (passover) continue;
            *nerr = d.psctableerror;
            return;
        }
        if (d.setpsctable) {
            // What is handed over is the device table from cmgdm, nctmax + 1 entries, not cmpsct.
            d.setpsctable(cmgdm.iwindow, cmgdm.nctmax + 1, cmgdm.ctred, cmgdm.ctgreen, cmgdm.ctblue, nerr);
            if (*nerr != 0) return;
        }
        // Also reached by a device that has no setpsctable function; refusing devices never get
        // here.
        icolmode = 2;
    }
}

void changectable(int ncolors, int mode) {
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        const GdDevice& d = gddevice(n);
        // Ends the whole walk, so devices in higher slots are not called either.
        if (d.stopschangectable) return;
        if (d.changectable) d.changectable(ncolors, mode);
    }
}

void setcolorname(const char* name, int namesize) {
    const std::string word = colourword(name, namesize);
    int match = 0;
    if (!word.empty()) {
        // Exact names are tried before beginnings: with REDDISH at 1 and RED at 2, "red" picks 2
        // and "redd" picks 1. Entry 0 is not searched, and a blank or unknown name falls back to
        // nctmax.
        for (int j = 1; j <= cmgdm.nctmax && match == 0; ++j)
            if (entryname(j) == word) match = j;
        for (int j = 1; j <= cmgdm.nctmax && match == 0; ++j)
            if (entryname(j).compare(0, word.size(), word) == 0) match = j;
    }
    setcolor(match > 0 ? match : cmgdm.nctmax);
}

void convcolornum(int index, char* name, int namesize) {
    if (namesize < 1) return;
    // Index 0 is outside the named range and gives "UNKNOWN", like an index above nctmax.
    if (index >= 1 && index <= cmgdm.nctmax) {
        std::string s(kmgdm.kctnam[index], MCTNAME - 1);
        setfield(name, namesize, s);
    } else {
        setfield(name, namesize, "UNKNOWN");
    }
}

// Matches whole words only and, unlike setcolorname, can return entry 0. The last entry needs no
// test, since nctmax is also the answer when nothing matches.
void convcolorname(const char* name, int* index) {
    const std::string word = colourword(name, static_cast<int>(std::strlen(name)));
    for (int i = 0; i < cmgdm.nctmax; ++i)
        if (!word.empty() && entryname(i) == word) {
            *index = i;
            return;
        }
    *index = cmgdm.nctmax;
}

}  // namespace keb
