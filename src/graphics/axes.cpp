/*
 * Lays out and draws labelled axes in the transform layer. An entry routine turns its keywords
 * into side masks, the linear or logarithmic routine for that direction draws edge lines, ticks,
 * labels and grid, and the label depths it reports place the title. Tick spacing is worked out in
 * world units and then mapped to the viewport with the scale and offset held in cmgtm, while cmgem
 * holds the grid and label switches. Line style and text justification are shared drawing state,
 * so the routines save them before changing them and put them back on return.
 */
#include "graphics/axes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "runtime/convert.h"

namespace keb {

// --- Shared by both sets of axes ------------------------------------------

LinearTicks linearticks(double wlo, double whi, int divisions, float fixedstep, bool powerallowed) {
    // The spacing is settled first, because the tick count and the label format are both derived
    // from it.
    LinearTicks t;
    if (whi < wlo) std::swap(wlo, whi);
    if (fixedstep > 0.0f) {
        t.step = fixedstep;
        float l = std::log10(fixedstep);
        if (l < 0.0f) l -= 1.0f;
        t.power = static_cast<int>(l);
        t.mult = 0;
    } else {
        // With divisions of zero or less the whole range counts as one division.
        double raw = (whi - wlo) / std::max(1, divisions);
        // An infinite or undefined range (infinite data) gets the step of a
        // range of one rather than a power of ten out of range.
        if (!(raw > 0.0 && std::isfinite(raw))) raw = 1.0;
        // A cast to int truncates towards zero, so a negative logarithm is moved down by one first
        // to reach the lower power. A raw step of 0.037 has logarithm -1.43, becomes -2.43 and
        // gives power -2.
        double e = std::log10(raw);
        if (e < 0.0) e -= 1.0;
        t.power = static_cast<int>(e);
        // The leading digit of the raw step; the power of ten is exact in
        // double whichever its sign.
        const double scaled = t.power > 0 ? raw / std::pow(10.0, t.power) : raw * std::pow(10.0, -t.power);
        // The leading digit picks the factor: 6 and above goes to 1 of the next power, 3 to 5 goes
        // to 5, and 1 or 2 goes to 2. Thus 37 becomes 50, 7 becomes 10 and 2.9 becomes 2, so the
        // axis can get more intervals than divisions asked for. A raw step of 0.1 arrives here as
        // 10 with power -2 and still comes out as 0.1.
        const int m = static_cast<int>(scaled);
        if (m > 5) {
            t.mult = 1;
            t.power += 1;
        } else if (m >= 3) {
            t.mult = 5;
        } else {
            t.mult = 2;
        }
        t.step = t.mult * std::pow(10.0, t.power);
    }
    // The 1e15 limit keeps the tick numbers computed below well within long long, where converting
    // a larger double would be undefined.
    const double s = t.step;
    // A range no tick can be placed in (not finite) gets none.
    if (!(std::isfinite(wlo) && std::isfinite(whi) && std::isfinite(s) && s > 0.0) || std::fabs(wlo / s) > 1e15 ||
        std::fabs(whi / s) > 1e15) {
        t.count = 0;
        return t;
    }
    // The first and last ticks inside the range. A tick within a millionth
    // of a step of an end counts as on it: the end divided by the step
    // rounds (500.2 / 0.05 gives 10003.999...), and a window ending on a
    // tick keeps that tick's label.
    constexpr double slack = 1e-6;
    // Ticks are whole multiples of the step, numbered k1 to k2. For 0 to 10 in 5 divisions the
    // step is 2, k1 is 0 and k2 is 5, which makes 6 ticks. The count is clamped at 0 when no
    // multiple falls inside the range, and at 100000 above.
    const long long k1 = static_cast<long long>(std::ceil(wlo / s - slack));
    const long long k2 = static_cast<long long>(std::floor(whi / s + slack));
    const double t1 = static_cast<double>(k1) * s, t2 = static_cast<double>(k2) * s;
    t.first = static_cast<double>(k1) * s;
    t.count = static_cast<int>(std::clamp(k2 - k1 + 1, 0LL, 100000LL));
    // Label format: a counts the integer digits of the largest label, b
    // the position of the step's leading digit.
    double a = std::log10(std::max(std::fabs(t1), std::fabs(t2)) + 0.001);
    a = a < 0.0 ? a - 0.999 : a + 1.001;
    double b = std::log10(s);
    b = b < 0.0 ? b - 0.999 : b + 1.001;
    // Plain labels take their decimals from the step alone, and lowest is the least number of
    // integer columns. For 0 to 1 in steps of 0.2, a is about 1.001 and b about -1.7, which gives
    // one decimal and a width of 1 + 1 + 2 = 4.
    auto plain = [&](double lowest) {
        t.ndec = std::abs(static_cast<int>(std::min(0.0, b)));
        t.width = static_cast<int>(std::max(lowest, a));
        if (t.ndec > 0) t.width += t.ndec + 2;
    };
    // Opposite signs mean that the labels and the step lie on different sides of one, and such
    // labels stay plain whatever powerallowed says.
    if (a * b < 0.0) {
        plain(0.0);
    } else {
        // For large values the size of the step decides and for small ones the size of the largest
        // label. A step of 50 stays plain, while a step of 200 gives b of about 3.3, so 0 to 1000
        // is labelled 0, 2, 4 up to 10 with "X 10+2" beside the axis.
        const int j = a < 0.0 ? static_cast<int>(a) : static_cast<int>(b);
        if (std::abs(j) < 3 || !powerallowed) {
            plain(1.0);
        } else {
            t.usepower = true;
            t.ndec = 0;
            t.width = std::max(4, static_cast<int>(a) - static_cast<int>(b) + 2);
            // Only the plus sign has to be added by hand, since inttext already writes the minus
            // of a negative power.
            t.powertext = t.power >= 0 ? "X 10+" + inttext(t.power) : "X 10" + inttext(t.power);
        }
    }
    return t;
}

// Each tick is computed from the first one by multiplication, so rounding does not build up along
// the axis as it would with repeated addition.
double tickvalue(const LinearTicks& t, int i) { return t.first + static_cast<double>(i) * t.step; }

std::string ticklabel(const LinearTicks& t, int i) {
    double v = tickvalue(t, i);
    // A tick at zero reached by adding steps is written 0, not -0.0.
    if (std::fabs(v) < 1e-6 * t.step) v = 0.0;
    if (t.usepower) v *= std::pow(10.0, -t.power);
    // Rounded to the decimals of the format, whatever the size of the
    // value: a tick near 10^9 keeps every digit.
    char buf[400];
    // With at most 40 decimals even the largest double, which has 309 integer digits, fits the
    // buffer with its sign, point and terminator.
    std::snprintf(buf, sizeof buf, "%.*f", std::min(t.ndec, 40), v);
    return buf;
}

int minorticks(const LinearTicks& t, float d) {
    // The step is negative on a reversed y axis, so only its length counts. In the middle range a
    // factor of 5 gets 4 minor ticks, which splits the interval into fifths of one unit each, and
    // other factors are split into quarters; long intervals are split into tenths.
    d = std::fabs(d);
    if (d < 0.1f) return 1;
    if (d < 0.25f) return t.mult == 5 ? 4 : 3;
    return 9;
}

void logdecades(float wlo, float whi, float round, int* first, int* last) {
    *first = wlo > 0.0f ? static_cast<int>(wlo + round) : static_cast<int>(wlo);
    *last = whi < 0.0f ? static_cast<int>(whi - round) : static_cast<int>(whi);
}

std::string inttext(int value) { return std::to_string(value); }

// --- The transform layer's axes -------------------------------------------

namespace {

void write(const std::string& s, double x, double y) {
    move(x, y);
    text(s.c_str(), static_cast<int>(s.size()) + 1, static_cast<int>(s.size()));
}

float strwidth(const std::string& s) {
    float w = 0.0f;
    getstringsize(s.c_str(), static_cast<int>(s.size()), &w);
    return w;
}

// Line style and justification found on entry, given back on return.
struct Kept {
    int style = 1;
    char h[9] = {}, v[9] = {};
    // A Kept has to be declared before the first change of style or justification, because it
    // records what it finds at that point. The text angle is not among what it restores, so code
    // that turns the text sets the angle back to 0 itself.
    Kept() {
        getlinestyle(&style);
        gettextjust(h, sizeof h, v, sizeof v);
    }
    ~Kept() {
        setlinestyle(style);
        settextjust(h, v);
    }
};

float vspacetop() {
    float x0, x1, y0, y1;
    getvspace(&x0, &x1, &y0, &y1);
    return y1;
}
float vspaceright() {
    float x0, x1, y0, y1;
    getvspace(&x0, &x1, &y0, &y1);
    return x1;
}

// Length of the text without trailing blanks, reading no further than len or the terminator; blank
// text and a len of 0 both give 0.
int lastnonblank(const char* s, int len) {
    int n = 0;
    for (int i = 0; i < len && s[i] != '\0'; ++i)
        if (s[i] != ' ') n = i + 1;
    return n;
}

// Only s is raised to upper case, so k must be given in capitals. The first character is tested
// before the second is read, which keeps an empty string from being read past its terminator; a
// null s matches nothing.
bool key2(const char* s, const char* k) {
    return s && std::toupper(static_cast<unsigned char>(s[0])) == k[0] && s[0] != '\0' &&
           std::toupper(static_cast<unsigned char>(s[1])) == k[1];
}
char key1(const char* s) { return s ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[0]))) : ' '; }

}  // namespace

void xlinaxis(int below, int above, int tickbelow, int tickabove, float* depthbelow, float* depthabove) {
    float w, h;
    gettextsize(&w, &h);
    const float* xvp = cmgtm.xvp;
    const float* yvp = cmgtm.yvp;
    const float* xwc = cmgtm.xwc;
    // The number of divisions follows from how many labels of the configured spacing fit along the
    // axis, with at least 5 unless the caller has fixed the number.
    int n = static_cast<int>((xvp[1] - xvp[0]) / (cmgtm.xlabspc * h));
    if (cmgtm.lxnumfix) n = cmgtm.nxnumval;
    else n = std::max(n, 5);
    const LinearTicks t = linearticks(xwc[0], xwc[1], n, cmgtm.lxincfix ? cmgtm.xincval : 0.0f, cmgem.xexpon);
    // From here on step and first are in viewport units; labels still come from t, which stays in
    // world units.
    const float step = t.step * cmgtm.xscl;
    const int nminor = minorticks(t, step);
    const float dm = step / static_cast<float>(nminor + 1);
    const float first = t.first * cmgtm.xscl + cmgtm.xoff;
    Kept kept;
    setlinestyle(1);
    *depthbelow = *depthabove = 0.0f;
    for (int side = 0; side < 2; ++side) {
        const bool labels = side == 0 ? below : above;
        // A side with neither labels nor ticks is left out entirely, its edge line included, and
        // its depth stays 0. A side with labels gets its ticks even when none were asked for.
        if (!labels && !(side == 0 ? tickbelow : tickabove)) continue;
        const float edge = side == 0 ? yvp[0] : yvp[1];
        const float in = side == 0 ? 1.0f : -1.0f;  // into the viewport
        line(xvp[0], edge, xvp[1], edge);
        // The labels start 0.1 h off the edge and are h high, hence 1.1 h.
        float depth = labels ? 1.1f * h : 0.0f;
        if (labels && t.usepower) {
            float y;
            if (side == 0) {
                settextjust("LEFT", "BOTTOM");
                // The power text is held 0.1 h inside the end of the drawing space when the margin
                // is too small for it. The depth is then measured from where it really went, so
                // that a title is placed beyond it.
                y = std::max(yvp[0] - 2.2f * h, 0.1f * h);
                depth = yvp[0] - y;
            } else {
                settextjust("LEFT", "TOP");
                y = std::min(yvp[1] + 2.2f * h, vspacetop() - 0.1f * h);
                depth = y - yvp[1];
            }
            write(t.powertext, xvp[0], y);
        }
        // The loop over the major ticks draws minor ticks only after each of them, so those
        // between the edge and the first major tick are drawn here, counting backwards.
        for (int k = 1; k <= nminor; ++k) {
            const float v = first - static_cast<float>(k) * dm;
            if (v >= xvp[0]) line(v, edge, v, edge + in * 0.5f * w);
        }
        // The power text may just have changed the justification, so this has to come after it.
        settextjust("CENTER", side == 0 ? "TOP" : "BOTTOM");
        for (int i = 0; i < t.count; ++i) {
            const float v = first + static_cast<float>(i) * step;
            line(v, edge, v, edge + in * w);
            if (labels) write(ticklabel(t, i), v, side == 0 ? yvp[0] - 0.1f * h : yvp[1] + 0.1f * h);
            for (int k = 1; k <= nminor; ++k) {
                const float m = v + static_cast<float>(k) * dm;
                if (m <= xvp[1]) line(m, edge, m, edge + in * 0.5f * w);
            }
        }
        (side == 0 ? *depthbelow : *depthabove) = depth;
    }
    // The grid does not depend on the sides: it is drawn at the major ticks even when neither side
    // has labels or ticks.
    if (cmgem.xgridon) {
        setlinestyle(cmgem.ixgridsty);
        for (int i = 0; i < t.count; ++i) {
            const float v = first + static_cast<float>(i) * step;
            line(v, yvp[0], v, yvp[1]);
        }
    }
}

void ylinaxis(int left, int right, int tickleft, int tickright, float* depthleft, float* depthright) {
    float w, h;
    gettextsize(&w, &h);
    const float* xvp = cmgtm.xvp;
    const float* yvp = cmgtm.yvp;
    const float* ywc = cmgtm.ywc;
    const float lo = std::min(ywc[0], ywc[1]), hi = std::max(ywc[0], ywc[1]);
    int n = static_cast<int>(std::fabs(yvp[1] - yvp[0]) / (cmgtm.ylabspc * h));
    if (cmgtm.lynumfix) n = cmgtm.nynumval;
    else n = std::max(n, 5);
    const LinearTicks t = linearticks(lo, hi, n, cmgtm.lyincfix ? cmgtm.yincval : 0.0f, cmgem.yexpon);
    const float step = t.step * cmgtm.yscl;  // negative on a reversed world
    const int nminor = minorticks(t, step);
    const float dm = step / static_cast<float>(nminor + 1);
    const float first = t.first * cmgtm.yscl + cmgtm.yoff;
    // On a reversed world the ticks run down the viewport, so minor ticks are tested against both
    // ordered limits instead of one end.
    const float ylo = std::min(yvp[0], yvp[1]), yhi = std::max(yvp[0], yvp[1]);
    Kept kept;
    setlinestyle(1);
    // Labels are written horizontally and their widths decide the depth, so any angle left by the
    // caller is cleared first.
    settextangle(0.0);
    *depthleft = *depthright = 0.0f;
    for (int side = 0; side < 2; ++side) {
        const bool labels = side == 0 ? left : right;
        if (!labels && !(side == 0 ? tickleft : tickright)) continue;
        const float edge = side == 0 ? xvp[0] : xvp[1];
        const float in = side == 0 ? 1.0f : -1.0f;
        line(edge, yvp[0], edge, yvp[1]);
        for (int k = 1; k <= nminor; ++k) {
            const float v = first - static_cast<float>(k) * dm;
            if (v >= ylo && v <= yhi) line(edge, v, edge + in * 0.5f * w, v);
        }
        float widest = 0.0f;
        bool negative = false;
        settextjust(side == 0 ? "RIGHT" : "LEFT", "CENTER");
        for (int i = 0; i < t.count; ++i) {
            const float v = first + static_cast<float>(i) * step;
            line(edge, v, edge + in * w, v);
            if (labels) {
                const std::string s = ticklabel(t, i);
                widest = std::max(widest, strwidth(s));
                float x = side == 0 ? xvp[0] - 0.1f * w : xvp[1] + 0.1f * w;
                if (side == 1) {
                    // Ticks run in rising world value, so negative labels come first. Once one has
                    // been seen, the later labels on the right side move out by one character
                    // width to line their digits up past the minus sign: with -2, 0 and 2, the 0
                    // and the 2 are shifted.
                    if (tickvalue(t, i) < 0.0f) negative = true;
                    else if (negative) x += w;
                }
                write(s, x, v);
            }
            for (int k = 1; k <= nminor; ++k) {
                const float m = v + static_cast<float>(k) * dm;
                if (m >= ylo && m <= yhi) line(edge, m, edge + in * 0.5f * w, m);
            }
        }
        float depth = labels ? widest + 0.1f * w : 0.0f;
        if (labels && t.usepower) {
            // Turned text reads upwards from the lower end of the axis. Its top then faces left
            // and its bottom right, so the justification on each side makes x the outermost reach
            // of the text, which is what the depth needs.
            settextangle(90.0);
            float x;
            if (side == 0) {
                settextjust("LEFT", "TOP");
                x = std::max(xvp[0] - widest - 1.2f * h, 0.1f * h);
                depth = xvp[0] - x;
            } else {
                settextjust("LEFT", "BOTTOM");
                x = std::min(xvp[1] + widest + 1.2f * w, vspaceright() - 0.1f * h);
                depth = x - xvp[1];
            }
            write(t.powertext, x, yvp[0]);
            // The labels of the next side are written after this and must be horizontal again.
            settextangle(0.0);
        }
        (side == 0 ? *depthleft : *depthright) = depth;
    }
    if (cmgem.ygridon) {
        setlinestyle(cmgem.iygridsty);
        for (int i = 0; i < t.count; ++i) {
            const float v = first + static_cast<float>(i) * step;
            line(xvp[0], v, xvp[1], v);
        }
    }
}

LogScale logscale(float wlo, float whi, float vlo, float vhi, float round, float digitroom, float h) {
    LogScale a;
    logdecades(wlo, whi, round, &a.d1, &a.d2);
    // Up to 7 decades are all labelled; 8 to 11 are labelled every second one and 12 to 15 every
    // third.
    a.stride = std::max(1, (a.d2 - a.d1 + 1) / 4);
    // World units are logarithms here, so this is the viewport length of one decade.
    const float len = std::fabs(vhi - vlo) / (whi - wlo);
    a.ticks = len > 4.0f * h && a.stride == 1;
    a.digits = len > digitroom && a.stride == 1 && cmgem.logminor;
    // With a step of 2 only the digits 2, 4, 6 and 8 are written.
    a.digitstep = len > 16.0f * h ? 1 : 2;
    return a;
}

float xlogside(const LogScale& a, const LogSide& s, const float* fac, float (*view)(double), float vlo, float vhi) {
    const float w = s.w, h = s.h, edge = s.edge;
    const bool low = s.side == 0;
    logpositions(a, fac, view, vlo, vhi, [&](float v, int j, bool, int d) {
        if (j == 1) {
            if (s.labels) {
                // "10" and its exponent are written at the same point, one ending there and the
                // other starting there. The differing vertical justification raises the exponent
                // by half a text height. On either side the pair reaches 2.2 h from the edge,
                // which is the depth returned.
                const float y = low ? edge - 1.2f * h : edge + 1.2f * h;
                settextjust("RIGHT", low ? "TOP" : "CENTER");
                s.write("10", v, y);
                settextjust("LEFT", low ? "CENTER" : "BOTTOM");
                s.write(inttext(d), v, y);
            }
            line(v, edge, v, edge + s.in * w);
            return;
        }
        if (s.labels && a.digits && j % a.digitstep == 0) {
            settextjust("CENTER", low ? "TOP" : "BOTTOM");
            s.write(std::string(1, s.digits[j - 1]), v, low ? edge - 0.1f * h : edge + 0.1f * h);
        }
        if (a.ticks) line(v, edge, v, edge + s.in * 0.5f * w);
    });
    return s.labels ? 2.2f * h : 0.0f;
}

DecadeWidths decadewidths(const LogScale& a) {
    DecadeWidths widths;
    // Visits exactly the decades that get a label, using the text size in force, so the size must
    // not change between this and the drawing of the labels.
    for (int d = a.d1; d <= a.d2; d += a.stride) widths.widest = std::max(widths.widest, strwidth(inttext(d)));
    widths.ten = strwidth("10");
    return widths;
}

float ylogside(const LogScale& a, const LogSide& s, const DecadeWidths& widths, const float* fac,
               float (*view)(double), float vlo, float vhi) {
    const float w = s.w, edge = s.edge;
    logpositions(a, fac, view, vlo, vhi, [&](float v, int j, bool belowfirst, int d) {
        if (j == 1) {
            if (s.labels) {
                // The meeting point of "10" and exponent is set so that the pair starts or ends
                // 0.2 w from the edge. On the left the widest exponent fits between that point and
                // the edge; on the right "10" does. Both sides therefore reach equally far out.
                const float x = s.side == 0 ? edge - 0.2f * w - widths.widest : edge + 0.2f * w + widths.ten;
                settextjust("RIGHT", "CENTER");
                s.write("10", x, v);
                settextjust("LEFT", "BOTTOM");
                s.write(inttext(d), x, v);
            }
            line(edge, v, edge + s.in * w, v);
            return;
        }
        if (s.labels && a.digits && j % a.digitstep == 0) {
            const std::string digit(1, s.digits[j - 1]);
            if (s.side == 1) {
                // Digits stand closer to the edge than the decade labels. On the left, those below
                // the first labelled decade end 0.1 w from the edge, and the others start one
                // character width from it.
                settextjust("LEFT", "CENTER");
                s.write(digit, edge + 0.1f * w, v);
            } else if (belowfirst) {
                settextjust("RIGHT", "CENTER");
                s.write(digit, edge - 0.1f * w, v);
            } else {
                settextjust("LEFT", "CENTER");
                s.write(digit, edge - w, v);
            }
        }
        if (a.ticks) line(edge, v, edge + s.in * 0.5f * w, v);
    });
    return s.labels ? 0.2f * w + widths.widest + widths.ten : 0.0f;
}

namespace {

// The transform layer's text at a place, for the logarithmic axis sides.
void writeat(const std::string& s, float x, float y) { write(s, x, y); }

}  // namespace

void xlogaxis(int below, int above, int tickbelow, int tickabove, float* depthbelow, float* depthabove) {
    float w, h;
    gettextsize(&w, &h);
    const float* xvp = cmgtm.xvp;
    const float* yvp = cmgtm.yvp;
    // The rounding of 0.999 lets a range starting just past a decade keep it: 1.0005 gives 1.9995
    // and so decade 1, whereas the 0.9999999 of ylogaxis would give decade 2.
    const LogScale a = logscale(cmgtm.xwc[0], cmgtm.xwc[1], xvp[0], xvp[1], 0.999f, 8.0f * w, h);
    // The lambda captures nothing, which lets it convert to the plain function pointer that view
    // has to be; it reads the scale from cmgtm at each call.
    auto vx = [](double world) { return static_cast<float>(world * cmgtm.xscl + cmgtm.xoff); };
    Kept kept;
    setlinestyle(1);
    *depthbelow = *depthabove = 0.0f;
    for (int side = 0; side < 2; ++side) {
        const bool labels = side == 0 ? below : above;
        if (!labels && !(side == 0 ? tickbelow : tickabove)) continue;
        const float edge = side == 0 ? yvp[0] : yvp[1];
        line(xvp[0], edge, xvp[1], edge);
        const LogSide s{side, labels, edge, side == 0 ? 1.0f : -1.0f, w, h, kmgtm.kdecdig, writeat};
        (side == 0 ? *depthbelow : *depthabove) = xlogside(a, s, cmgtm.decfac, vx, xvp[0], xvp[1]);
    }
    if (cmgem.xgridon) {
        setlinestyle(cmgem.ixgridsty);
        // Grid lines go to the intermediate positions as well as the decades, whether or not there
        // was room for minor ticks.
        logpositions(a, cmgtm.decfac, vx, xvp[0], xvp[1], [&](float v, int, bool, int) { line(v, yvp[0], v, yvp[1]); });
    }
}

void ylogaxis(int left, int right, int tickleft, int tickright, float* depthleft, float* depthright) {
    float w, h;
    gettextsize(&w, &h);
    const float* xvp = cmgtm.xvp;
    const float* yvp = cmgtm.yvp;
    // Digits are stacked along a y axis, so the room they need is measured in text heights and not
    // in widths as in xlogaxis.
    const LogScale a = logscale(cmgtm.ywc[0], cmgtm.ywc[1], yvp[0], yvp[1], 0.9999999f, 8.0f * h, h);
    auto vy = [](double world) { return static_cast<float>(world * cmgtm.yscl + cmgtm.yoff); };
    const DecadeWidths widths = decadewidths(a);
    Kept kept;
    setlinestyle(1);
    *depthleft = *depthright = 0.0f;
    for (int side = 0; side < 2; ++side) {
        const bool labels = side == 0 ? left : right;
        if (!labels && !(side == 0 ? tickleft : tickright)) continue;
        const float edge = side == 0 ? xvp[0] : xvp[1];
        line(edge, yvp[0], edge, yvp[1]);
        const LogSide s{side, labels, edge, side == 0 ? 1.0f : -1.0f, w, h, kmgtm.kdecdig, writeat};
        (side == 0 ? *depthleft : *depthright) = ylogside(a, s, widths, cmgtm.decfac, vy, yvp[0], yvp[1]);
    }
    if (cmgem.ygridon) {
        setlinestyle(cmgem.iygridsty);
        logpositions(a, cmgtm.decfac, vy, yvp[0], yvp[1], [&](float v, int, bool, int) { line(xvp[0], v, xvp[1], v); });
    }
}

namespace {

// An axis and its title: the axis drawn logarithmic or linear as `scale`
// says (lab and tic: 1 the near side, 2 the far side, 3 both), then the
// title centred along it 0.75 h beyond the labels, on the far side when
// only that side is labelled; a y title reads upwards.
void axiswithtitle(bool y, const char* scale, int lab, int tic, const char* title, int titlelen) {
    float nearside = 0.0f, farside = 0.0f;
    const bool log = key2(scale, "LO");
    // The four axis routines share one signature, so a single call serves them all. A scale that
    // does not begin with "LO", null included, gives a linear axis.
    auto draw = y ? (log ? ylogaxis : ylinaxis) : (log ? xlogaxis : xlinaxis);
    draw(lab & 1, lab & 2, tic & 1, tic & 2, &nearside, &farside);
    // A blank title ends the work after the axis is drawn; with a titlelen of 0 the title pointer
    // is never read.
    const int n = lastnonblank(title, titlelen);
    if (n == 0) return;
    float w, h;
    gettextsize(&w, &h);
    Kept kept;
    settextjust("CENTER", "CENTER");
    const float* along = y ? cmgtm.yvp : cmgtm.xvp;
    const float* across = y ? cmgtm.xvp : cmgtm.yvp;
    const float middle = (along[0] + along[1]) / 2.0f;
    // The title is centred on this line. With plain linear labels below, the depth is 1.1 h and
    // the title's centre lies 1.85 h under the edge; with no labels the depth is 0 and it lies
    // 0.75 h under it.
    const float beyond = lab == 2 ? across[1] + farside + 0.75f * h : across[0] - nearside - 0.75f * h;
    if (y) settextangle(90.0);
    if (y) move(beyond, middle);
    else move(middle, beyond);
    text(title, titlelen, n);
    if (y) settextangle(0.0);
}

}  // namespace

void xaxis(const char* scale, const char* labels, const char* ticks, const char* title, int titlelen) {
    // Two letters are compared because "BE" and "BO" share their first one; an unknown or null
    // keyword gives 0, meaning neither side.
    const int lab = key2(labels, "AB") ? 2 : key2(labels, "BE") ? 1 : key2(labels, "BO") ? 3 : 0;
    const int tic = key2(ticks, "AB") ? 2 : key2(ticks, "BE") ? 1 : key2(ticks, "BO") ? 3 : 0;
    axiswithtitle(false, scale, lab, tic, title, titlelen);
}

void yaxis(const char* scale, const char* labels, const char* ticks, const char* title, int titlelen) {
    // One letter is enough for the y sides, in either case.
    auto sides = [](const char* s) {
        const char c = key1(s);
        return c == 'L' ? 1 : c == 'R' ? 2 : c == 'B' ? 3 : 0;
    };
    axiswithtitle(true, scale, sides(labels), sides(ticks), title, titlelen);
}

}  // namespace keb
