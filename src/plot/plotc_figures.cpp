// PLOTC's figures (line, arrow, rectangle, circle, polygon, border ticks),
// the arc of S, and the operation codes that change how they are drawn.
#include <cctype>
#include <cmath>
#include <cstring>

#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "plot/plotc.h"
#include "runtime/numeric.h"

namespace keb {

namespace {

// Draws PLOTC's figures in world coordinates and runs the two-letter codes that change their
// style. Callers turn a key into a number with pcfigure, then pcxop1 draws that figure from the
// previous and current points kept in cmgam.pc. A rectangle needs its four corners stored first,
// and an arc goes to pcxops with three points of its own. Style changes come in through
// pcsequence, which cuts a character stream into pairs, looks each up with pcfindop and applies it
// with pcxope, so they affect whatever is drawn afterwards.
constexpr double DEGREES = 57.2957795;  // degrees per radian
constexpr float TINY = 1.0e-30f;        // inset of the border ticks
constexpr float TICK = 0.02f;           // their length

// The head sits at Q and opens back towards P by the half-angle h on each side. From (0,0) to
// (1,0) with len 0.1 and h 0.5, its corners are about (0.912, -0.048) and (0.912, 0.048). When P
// equals Q, atan2 gives 0 and the head points along +x.
void arrow(float xp, float yp, float xq, float yq) {
    const PcSettings& s = cmgam.pc;
    if (s.larrowshaft) worldline(xp, yp, xq, yq);
    else worldmove(xq, yq);
    const double a = std::atan2(static_cast<double>(yq) - yp, static_cast<double>(xq) - xp);
    const double len = static_cast<double>(s.arrowsize) * s.arrowfactor;
    const double h = s.arrowangle;
    worlddraw(xq - len * std::cos(a + h), yq - len * std::sin(a + h));
    worlddraw(xq - len * std::cos(a - h), yq - len * std::sin(a - h));
    worlddraw(xq, yq);
    if (!s.larrowfill) return;
    // The user's line style is kept here and put back after the fill, since the cross lines are
    // drawn in style 1.
    int style = 1;
    getlinestyle(&style);
    setlinestyle(1);
    // Cross lines 0.001 apart, from 0.001 inside the outline towards Q.
    for (int k = 1;; ++k) {
        const double l = len - k * 0.001;
        if (l <= 0.0) break;
        worldline(xq - l * std::cos(a + h), yq - l * std::sin(a + h), xq - l * std::cos(a - h),
                  yq - l * std::sin(a - h));
    }
    worldmove(xq, yq);
    setlinestyle(style);
}

// P is the centre and Q the first corner. With P (0,0), Q (1,0) and n 4, the strokes go to (0,1),
// (-1,0), (0,-1) and back to (1,0). The radius is measured in world units, without the axis scales
// that the circle applies.
void polygon(float xp, float yp, float xq, float yq) {
    const float r = std::sqrt((xq - xp) * (xq - xp) + (yq - yp) * (yq - yp));
    float a = std::atan2(yq - yp, xq - xp);
    const int n = cmgam.pc.npolysides;
    const float step = 2.0f * PI_SINGLE / static_cast<float>(n);
    worldmove(xq, yq);
    for (int i = 0; i < n; ++i) {
        a += step;
        worlddraw(xp + r * std::cos(a), yp + r * std::sin(a));
    }
}

void bordertick() {
    if (!cmgam.pc.lborder) return;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    getvspace(&xmin, &xmax, &ymin, &ymax);
    const int nx = cmgam.pc.nbordx, ny = cmgam.pc.nbordy;
    if (nx > 0) {
        // Dividing by nx + 1 leaves the corners without ticks: 3 ticks on a width of 1 fall at
        // 0.25, 0.5 and 0.75.
        const float dx = ((xmax - xmin) - 2.0f * TINY) / static_cast<float>(nx + 1);
        float x = xmin;
        for (int i = 1; i <= nx; ++i) {
            x += dx;
            line(x, ymin + TINY, x, ymin + TINY + TICK);
            line(x, ymax - TINY, x, ymax - TINY - TICK);
        }
    }
    if (ny > 0) {
        const float dy = ((ymax - ymin) - 2.0f * TINY) / static_cast<float>(ny + 1);
        float y = ymin;
        for (int i = 1; i <= ny; ++i) {
            y += dy;
            line(xmin + TINY, y, xmin + TINY + TICK, y);
            line(xmax - TINY, y, xmax - TINY - TICK, y);
        }
    }
}

// The table of operation codes, in code order.
const char* const kOpCodes[MPCOPS] = {
    "HL", "HC", "HR", "VB", "VC", "VT", "ST", "SS", "SM", "SL", "Q1", "Q2", "Q3", "Q4", "F1", "F2",
    "F3", "F4", "F5", "F6", "F7", "F8", "AT", "AS", "AM", "AL", "AF", "AU", "AV", "AI", "L1", "L2",
    "L3", "L4", "W1", "W2", "W3", "W4", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "P1", "P2",
    "P3", "P4", "CN", "CR", "CG", "CY", "CB", "CM", "CC", "CW", "QH", "QS", "BH", "BV"};

// A null argument keeps that direction's present setting, which is read back first because
// settextjust sets both at once.
void justify(const char* horizontal, const char* vertical) {
    char h[9] = {}, v[9] = {};
    gettextjust(h, sizeof h, v, sizeof v);
    settextjust(horizontal ? horizontal : h, vertical ? vertical : v);
}

// The size index i counts from 1, and the width follows from the height through txratio.
void namedsize(int i) {
    const float h = cmgem.txsiz[i - 1];
    settextsize(h * cmgem.txratio, h);
}

}  // namespace

void inipcops() {
    // Three bytes take in the terminating NUL, so each entry stays a usable C string.
    for (int i = 0; i < MPCOPS; ++i) std::memcpy(kmgam.kpc.kops[i], kOpCodes[i], 3);
}

int pcfigure(char key) {
    for (int i = 1; i <= 8; ++i)
        if (Kop1(i) == key) return i;
    return 0;
}

// The corners run so that the fourth is the current point, where the drawing then ends. Previous
// (0,0) and current (2,1) give (0,1), (0,0), (2,0), (2,1).
void pcrectangle() {
    const PcSettings& s = cmgam.pc;
    Xrect(1) = s.xprev, Yrect(1) = s.ycur;
    Xrect(2) = s.xprev, Yrect(2) = s.yprev;
    Xrect(3) = s.xcur, Yrect(3) = s.yprev;
    Xrect(4) = s.xcur, Yrect(4) = s.ycur;
}

// Figures use the numbers returned by pcfigure; any other number does nothing. G and O draw
// nothing: they only set whether the replay loop lets the previous point follow the current one.
void pcxop1(int figure) {
    PcSettings& s = cmgam.pc;
    const float xp = s.xprev, yp = s.yprev, xq = s.xcur, yq = s.ycur;
    switch (figure) {
    case 1:  // G: the following figures start here
        s.lorigin = 1;
        s.xprev = xq;
        s.yprev = yq;
        break;
    case 2:  // O
        s.lorigin = 0;
        break;
    case 3:  // L
        worldline(xp, yp, xq, yq);
        break;
    case 4:  // A
        arrow(xp, yp, xq, yq);
        break;
    case 5:  // R
        // Moving to corner 4 first lets the four strokes close the outline. The corners must
        // already be in Xrect and Yrect, because a turned macro supplies different ones from
        // pcrectangle.
        worldmove(Xrect(4), Yrect(4));
        for (int i = 1; i <= 4; ++i) worlddraw(Xrect(i), Yrect(i));
        break;
    case 6: {  // C
        // Round on the page: the radius and the points in viewport units,
        // whose x and y are alike (world y spans the page's lesser height).
        const double sx = cmgtm.xscl, sy = cmgtm.yscl;
        const double r = std::hypot(sx * (xq - xp), sy * (yq - yp));
        // Both scales are divisors below, so a zero in either one leaves the circle undrawn.
        if (!(sx != 0.0 && sy != 0.0)) break;
        auto at = [&](double t, double* px, double* py) {
            *px = xp + r * std::sin(t / DEGREES) / sx;
            *py = yp + r * std::cos(t / DEGREES) / sy;
        };
        double px = 0.0, py = 0.0;
        at(0.0, &px, &py);
        worldmove(px, py);
        // A step of zero or less would keep the loop from ever reaching 360, so a value outside
        // the open range 0 to 360 is replaced by 360.
        const double step = s.circlestep > 0.0 && s.circlestep < 360.0 ? s.circlestep : 360.0;
        for (double t = step; t < 360.0; t += step) {
            at(t, &px, &py);
            worlddraw(px, py);
        }
        // The last stroke goes to exactly 360 degrees, closing the circle even when the step does
        // not divide it: a step of 7 stops at 357 in the loop.
        at(360.0, &px, &py);
        worlddraw(px, py);
        break;
    }
    case 7:  // N
        polygon(xp, yp, xq, yq);
        break;
    case 8:  // B
        bordertick();
        break;
    default:
        break;
    }
}

// The first point is the centre, the second sets the radius and one end angle, and the third gives
// only the other angle. Mode 1 draws the shorter arc and mode 2 the longer.
void pcxops(int letter, int mode, const float* x, const float* y, double step) {
    (void)letter;
    // The arc is round on the page: radius and angles in viewport units
    // (world y spans the page's lesser height).
    const double sx = cmgtm.xscl, sy = cmgtm.yscl;
    if (!(sx != 0.0 && sy != 0.0)) return;
    const double x1 = x[0], y1 = y[0];
    const double r = std::hypot(sx * (x[1] - x1), sy * (y[1] - y1));
    const double d2 = std::atan2(sy * (y[1] - y1), sx * (x[1] - x1)) * DEGREES;
    const double d3 = std::atan2(sy * (y[2] - y1), sx * (x[2] - x1)) * DEGREES;
    const double lo = std::min(d2, d3), hi = std::max(d2, d3);
    // This default arc passes through the 360 degree seam. For angles -170 and 170, mode 1 keeps
    // it and runs from 170 to 190, while mode 2 takes the direct way from -170 to 170.
    double start = hi, end = lo + 360.0;
    if ((hi - lo < 180.0 && mode == 1) || (hi - lo >= 180.0 && mode == 2)) {
        start = lo;
        end = hi;
    }
    auto at = [&](double d, double* px, double* py) {
        *px = x1 + r * std::cos(d / DEGREES) / sx;
        *py = y1 + r * std::sin(d / DEGREES) / sy;
    };
    double px = 0, py = 0;
    at(start, &px, &py);
    worldmove(px, py);
    // Without a positive step the arc becomes a single chord from start to end.
    if (step > 0.0) {
        for (double d = start + step; d <= end; d += step) {
            at(d, &px, &py);
            worlddraw(px, py);
        }
    }
    at(end, &px, &py);
    worlddraw(px, py);
}

// Case is ignored, and 0 means that the pair is not in the table.
int pcfindop(char a, char b) {
    const char pair[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(a))),
                          static_cast<char>(std::toupper(static_cast<unsigned char>(b)))};
    for (int i = 1; i <= MPCOPS; ++i)
        if (Kops(i)[0] == pair[0] && Kops(i)[1] == pair[1]) return i;
    return 0;
}

// The ranges below are positions in kOpCodes, counted from 1, and each test relies on the earlier
// ones having taken the lower codes. Adding or moving a table entry therefore means changing these
// bounds and offsets too. Only BH and BV use value.
void pcxope(int code, int value) {
    PcSettings& s = cmgam.pc;
    // An unknown pair arrives as 0 and acts as HL, setting left justification.
    if (code < 1 || code > MPCOPS) code = 1;  // a pair not in the table
    if (code <= 3) {
        static const char* const h[3] = {"LEFT", "CENTER", "RIGHT"};
        justify(h[code - 1], nullptr);
    } else if (code <= 6) {
        static const char* const v[3] = {"BOTTOM", "CENTER", "TOP"};
        justify(nullptr, v[code - 4]);
    } else if (code <= 10) {
        namedsize(code - 6);
    } else if (code <= 12 || code == 59) {
        settexttype("HARDWARE");
    } else if (code <= 14 || code == 60) {
        settexttype("SOFTWARE");
    } else if (code <= 22) {
        settextfont(code - 14);
    } else if (code <= 26) {
        s.arrowfactor = static_cast<float>(code - 22);
    } else if (code <= 28) {
        s.larrowfill = code == 27;
    } else if (code <= 30) {
        s.larrowshaft = code == 29;
    } else if (code <= 34) {
        setlinestyle(code - 30);
    } else if (code <= 38) {
        setlinewidth(code - 34);
    } else if (code <= 46) {
        // N2 to N9 are codes 39 to 46, giving 2 to 9 sides.
        s.npolysides = code - 37;
    } else if (code <= 50) {
        // P1 .. P4: no effect
    } else if (code <= 58) {
        // The colour name is the pair's second letter alone, so CR passes "R".
        setcolorname(Kops(code) + 1, 1);
    } else if (code == PCOPBH) {
        s.nbordx = value < 1 ? 0 : value;
    } else if (code == PCOPBV) {
        s.nbordy = value < 1 ? 0 : value;
    }
}

// The callback returns false when no characters are left. The end character counts only where a
// pair would begin, and a lone first letter at the end of input is dropped.
void pcsequence(const std::function<bool(char*)>& next) {
    char c = 0;
    bool held = false;  // c is a character to examine afresh
    for (;;) {
        if (!held && !next(&c)) return;
        held = false;
        if (c == kmgam.kpc.kseqend) return;
        char c2 = 0;
        if (!next(&c2)) return;
        const int code = pcfindop(c, c2);
        if (code != PCOPBH && code != PCOPBV) {
            pcxope(code, 0);
            continue;
        }
        // One or two digits: a key that is no digit begins the next pair.
        int value = 0;
        // In BH5CR the C is read while looking for a second digit and is held, so the next pair is
        // CR. In BH12CR both digits are used and nothing is held.
        bool more = next(&c);
        if (more && std::isdigit(static_cast<unsigned char>(c))) {
            value = c - '0';
            more = next(&c);
            if (more && std::isdigit(static_cast<unsigned char>(c))) value = 10 * value + (c - '0');
            else held = more;
        } else {
            held = more;
        }
        // The code is applied before the end test, so a BH or BV that finishes the input still
        // takes effect, with 0 if no digit followed.
        pcxope(code, value);
        if (!more) return;
    }
}

}  // namespace keb
