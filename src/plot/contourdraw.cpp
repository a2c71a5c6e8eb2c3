// Contouring one grid: its levels, line styles and label texts, the choice
// between the fast and the full path, and the drawing of the store.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "plot/contour.h"
#include "runtime/arrays.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr double kDegree = 1.0 / 57.2957795;

// Maps a 1-based position onto a list of n entries: with n = 3, position 5 gives 2 and position 6
// gives 3. n must be above 0, which plotcontsegs checks first.
int cyclic(int k, int n) {
    const int m = k % n;
    return m == 0 ? n : m;
}

std::string trimmedfield(const char* field, int size) { return std::string(field, static_cast<size_t>(indexb(field, size))); }

// Sets the level values and their count, on which the styles and label texts below depend. LIST
// copies the given levels; otherwise they climb in equal steps from a low to a high value, taken
// from the range settings or from the extremes of the whole grid, not just the data window.
void computelevels(const float* grid, int nx, int ny) {
    CmContouring& c = cmcontouring;
    if (fieldis(kmcontouring.klevmode, "LIST")) {
        c.nzlevels = c.nzlevellist;
        std::copy(c.zlevellist, c.zlevellist + MZLIST, c.zlevels);
        return;
    }
    float low = c.zrangemin, high = c.zrangemax;
    if (!fieldis(kmcontouring.klevmode, "RANGE")) {
        float mean = 0.0f;
        extrma(grid, 1, nx * ny, &low, &high, &mean);
    }
    float s = 0.0f;
    if (c.zincrement > 0.0f) {
        s = c.zincrement;
        // The ends move to multiples of the increment: with increment 1, data from 2.3 to 7.8 give
        // low 2 and high 8, hence 7 levels.
        low = s * std::trunc(low / s);
        high = s * (std::trunc(high / s) + 1.0f);
        // The count is taken in double and kept within the list before it
        // becomes an integer: a tiny increment must not overflow it.
        const double n = std::trunc(static_cast<double>((high - low) / s)) + 1.0;
        c.nzlevels = std::isfinite(n) ? static_cast<int>(std::clamp(n, 0.0, static_cast<double>(MZLIST))) : 1;
        // Written as a negation so that a count that is not a number also brings the warning.
        if (!(n <= MZLIST)) {
            // Said, so that the plot is not taken for every level.
            setmsg("WARNING", 0);
            apcmsg("ZLEVELS INCREMENT needs more than");
            apimsg(MZLIST);
            apcmsg("levels; the lowest");
            apimsg(MZLIST);
            apcmsg("are drawn");
            outmsg();
            clrmsg();
        }
    } else {
        c.nzlevels = c.nzlevelsreq;
        // Both ends are levels: 5 levels from 0 to 10 are 2.5 apart. A single level gets step 0,
        // which avoids dividing by zero, and lies at low.
        s = c.nzlevels > 1 ? (high - low) / static_cast<float>(c.nzlevels - 1) : 0.0f;
    }
    float z = low;
    for (int i = 1; i <= c.nzlevels; ++i) {
        Zlevels(i) = z;
        z += s;
    }
}

void computelines() {
    CmContouring& c = cmcontouring;
    if (fieldis(kmcontouring.klinemode, "LIST")) {
        c.nlines = c.nlinelist;
        std::copy(c.linelist, c.linelist + MZLIST, c.lines);
        return;
    }
    c.nlines = c.nzlevels;
    // r is the boundary the next level is compared with, so the levels must ascend. With
    // boundaries 10 and 20 and styles 1, 2, 3, level 5 takes style 1, level 15 style 2 and moves r
    // to 2, and level 25 style 3; r then stays at the last boundary.
    int r = 1;
    for (int i = 1; i <= c.nzlevels; ++i) {
        if (Zlevels(i) > Zregionlist(r)) {
            Lines(i) = Linelist(std::min(r + 1, MZLIST));
            r = std::min(r + 1, c.nzregions);
        } else {
            Lines(i) = Linelist(r);
        }
    }
}

// Deals the label forms out to the levels in turn, starting over at the end of the list. A form
// used up as a precision is skipped: with FLOAT, 2, INT the first level takes FLOAT with 2 digits,
// the second INT, the third FLOAT again.
void computelabels() {
    const CmContouring& c = cmcontouring;
    int e = 0;
    for (int i = 1; i <= c.nzlevels; ++i) {
        if (++e > c.nlabellist) e = 1;
        const char* next = e + 1 <= c.nlabellist ? kmcontouring.klabellist[e] : nullptr;
        bool used = false;
        contlabeltext(Zlevels(i), kmcontouring.klabellist[e - 1], next, kmcontouring.klabeltext[i - 1], &used);
        if (used) ++e;
    }
}

}  // namespace

void contlabeltext(float level, const char* form, const char* next, char out[17], bool* used) {
    *used = false;
    const std::string s = trimmedfield(form, 17);
    char buf[64] = {};
    // The precision of FLOAT or EXP: one digit, from the word itself or from
    // the first character of the next word, which is then used up.
    auto digit = [&](size_t at) -> int {
        // The word itself comes first: FLOAT2 has its digit at position 5 and leaves the next form
        // alone.
        char d = s.size() > at ? s[at] : ' ';
        if (d == ' ' && next) {
            d = next[0];
            *used = true;
        }
        return std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : -1;
    };
    const double v = level;
    if (s == "ON") {
        std::snprintf(buf, sizeof buf, "%g ", v);
    } else if (s == "OFF") {
        // This text is also the signal by which calccontlabel1 leaves the lines of the level
        // unlabelled.
        std::snprintf(buf, sizeof buf, "OFF");
    } else if (s.rfind("INT", 0) == 0) {
        // The value is rounded, not cut: 2.7 gives 3.
        std::snprintf(buf, sizeof buf, "%14.0f", v);
    } else if (s.rfind("FLOAT", 0) == 0 || s.rfind("EXP", 0) == 0) {
        const bool fixed = s[0] == 'F';
        const int d = digit(fixed ? 5 : 3);
        // Without a digit the shortest form, as ON.
        if (d < 0)
            std::snprintf(buf, sizeof buf, "%g ", v);
        else
            std::snprintf(buf, sizeof buf, fixed ? "%14.*f" : "%14.*e", d, v);
    } else {
        std::snprintf(buf, sizeof buf, "%s", s.c_str());
    }
    setfield(out, 17, buf);
    // The numeric forms are right-aligned in 14 places; without the shift their leading blanks
    // would count in the width of the gap and push the text off centre.
    ljust(out, 17);
}

// Draws the stored lines point by point, each point's type saying whether to move, draw, tick or
// write a label. Text justification is saved and put back; the label text size is the caller's to
// set and restore.
void plotcontsegs() {
    const CmContouring& c = cmcontouring;
    char hjust[9], vjust[9];
    gettextjust(hjust, 9, vjust, 9);
    settextjust("CENTER", "CENTER");
    const bool lines = fieldis(kmcontouring.klines, "ON") && c.nlines > 0;
    const bool colors = fieldis(kmcontouring.kcolors, "ON") && c.ncolors > 0;
    int s = 0, k = 0, first = 0, last = 0;
    while (nextcontseg(&s, &k, &first, &last) && contstorefault() == 0) {
        int style = 1;
        if (lines) {
            style = Lines(cyclic(k, c.nlines));
            setlinestyle(style);
        } else {
            // The current style is read because it must be set again after a label.
            getlinestyle(&style);
        }
        if (colors) setcolorname(kmcontouring.kcolorlist[cyclic(k, c.ncolors) - 1], 9);
        float prev[2] = {}, cur[2] = {}, nxt[2] = {};
        int next = 0, type = 0, nnext = 0, ntype = 0;
        getcontpoint(first, cur, &next, &type);
        prev[0] = cur[0];
        prev[1] = cur[1];
        // The step limit ends the walk even if the links run in a circle.
        for (long steps = 0; steps <= c.npoints && contstorefault() == 0; ++steps) {
            if (type == 1) move(cur[0], cur[1]);
            if (type == 2) draw(cur[0], cur[1]);
            if (next <= 0) {
                // The last point has no following point to give a direction, so a tick point here
                // is simply drawn to, and a label point writes no text.
                if (type == 3 || type == -3) draw(cur[0], cur[1]);
                if (type > 10) move(cur[0], cur[1]);
                break;
            }
            getcontpoint(next, nxt, &nnext, &ntype);
            if (type == 3 || type == -3) {
                draw(cur[0], cur[1]);
                // The arguments are x before y, so the angle runs clockwise from the y axis, and
                // sin gives x and cos gives y below. The direction is taken from the previous to
                // the next point.
                const double d = nxt[0] == prev[0] && nxt[1] == prev[1]
                                     ? 0.0
                                     : std::atan2(static_cast<double>(nxt[0]) - prev[0],
                                                  static_cast<double>(nxt[1]) - prev[1]);
                // Type 3 points to the right of travel, -3 to the left: on a line running straight
                // up d is 0, so type 3 gives 90 degrees, a tick toward larger x.
                const double a = type == 3 ? d + 90.0 * kDegree : d - 90.0 * kDegree;
                draw(cur[0] + std::sin(a) * c.ticklength, cur[1] + std::cos(a) * c.ticklength);
                // Back to the line, or the next piece would start from the tip of the tick.
                move(cur[0], cur[1]);
            } else if (type > 10) {
                move(cur[0], cur[1]);
                int point = 0, flag = 0, level = 0;
                float angle = 0.0f;
                // Label n is stored as type 10 + n, and labels count from 1, hence the test for
                // above 10.
                getcontlabel(type - 10, &point, &flag, &angle, &level);
                if (level >= 1 && level <= MZLIST) {
                    settextangle(angle * 57.2957795);
                    setlinestyle(1);
                    settextfont(cmgem.itxfont);
                    const char* t = kmcontouring.klabeltext[level - 1];
                    text(t, 17, indexb(t, 17));
                    setlinestyle(style);
                }
            }
            prev[0] = cur[0];
            prev[1] = cur[1];
            cur[0] = nxt[0];
            cur[1] = nxt[1];
            next = nnext;
            type = ntype;
        }
    }
    setlinestyle(1);
    settextangle(0.0);
    settextjust(hjust, vjust);
    setcolorname("DEFAULT", 8);
}

// Levels come first, since styles and label texts are worked out from them. The fast path keeps no
// joined lines, so it serves only when there are no ticks or labels and the styles in use are all
// 1.
void plotcontdata(const float* grid, int nx, int ny, int* nerr) {
    *nerr = 0;
    const CmContouring& c = cmcontouring;
    computelevels(grid, nx, ny);
    if (fieldis(kmcontouring.klines, "ON")) computelines();
    const bool labels = fieldis(kmcontouring.klabels, "ON");
    const bool ticks = fieldis(kmcontouring.kticks, "ON");
    if (labels) computelabels();
    bool fast = !ticks && !labels && !fieldis(kmcontouring.klines, "OFF");
    for (int i = 1; fast && i <= c.nlines; ++i) fast = Lines(i) == 1;
    if (fast) {
        fastcontdata(grid, nx, ny, nerr);
        return;
    }
    calccontsegs(grid, nx, ny, nerr);
    if (*nerr != 0) {
        setmsg("ERROR", *nerr);
        return;
    }
    // Pieces must be joined first, as tick and label distances run along whole lines. Ticks come
    // before labels, whose gaps then overwrite the ticks inside them; the other way round a tick
    // could replace a label point.
    mergecontsegs();
    if (ticks) calccontticks();
    float w = 0.0f, h = 0.0f;
    bool labelled = false;
    if (labels && contstorefault() == 0) {
        gettextsize(&w, &h);
        // Set before the labels are placed, because the gaps are measured in this size, and kept
        // until the texts are drawn.
        settextsize(c.labwidth, c.labheight);
        // Joining changes which point precedes which, so the backward links are made only now.
        calccontrlinks();
        labelled = calccontlabels();
        // Without label memory the contours are still drawn, just unlabelled.
        if (!labelled) {
            setmsg("WARNING", 2905);
            outmsg();
            clrmsg();
        }
    }
    if (contstorefault() == 0) plotcontsegs();
    *nerr = contstorefault();
    if (*nerr != 0) {
        setmsg("ERROR", *nerr);
        if (*nerr == 901) apcmsg("in CONTOUR", 11);
    }
    releasesegments();
    releasepoints();
    if (labels) {
        releaselabels();
        settextsize(w, h);
    }
}

}  // namespace keb
