#include "graphics/plaxes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/axes.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/plframe.h"

namespace keb {

namespace {

void write(const std::string& s, float x, float y) {
    pltext(s.c_str(), static_cast<int>(s.size()) + 1, x, y);
    setlinewidth(cmgem.iskelwid);
}

float strwidth(const std::string& s) {
    float w = 0.0f;
    getstringsize(s.c_str(), static_cast<int>(s.size()), &w);
    return w;
}

// Where a text written now at (x, y) lies: its width and the text height
// in force, placed by the justification in force.
struct Box {
    float x0, x1, y0, y1;
    bool overlaps(const Box& b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
};

Box textbox(const std::string& s, float x, float y) {
    const float w = strwidth(s), h = cmgdm.txhgt;
    const float left = x - (cmgdm.ihjust == 2 ? w / 2.0f : cmgdm.ihjust == 3 ? w : 0.0f);
    const float low = y - (cmgdm.ivjust == 2 ? h / 2.0f : cmgdm.ivjust == 3 ? h : 0.0f);
    return {left, left + w, low, low + h};
}

// The labels the last x axis wrote, with the frame they belong to. The y
// axis drawn next on the same frame keeps its labels clear of them: the
// first labels of both axes meet at a corner when both start there.
struct XLabels {
    float frame[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<Box> boxes;
} xlabels;

void startxlabels() {
    const CmGem& g = cmgem;
    xlabels.frame[0] = g.xvplo, xlabels.frame[1] = g.xvphi, xlabels.frame[2] = g.yvplo, xlabels.frame[3] = g.yvphi;
    xlabels.boxes.clear();
}

void writex(const std::string& s, float x, float y) {
    if (cmgdm.txang == 0.0f) xlabels.boxes.push_back(textbox(s, x, y));
    write(s, x, y);
}

// A horizontal y label that would run into an x label below (above) the
// frame stands on (hangs from) its tick instead of being centred on it:
// its place stays the tick's, only its vertical justification changes.
void writey(const std::string& s, float x, float y) {
    const CmGem& g = cmgem;
    const bool sameframe = xlabels.frame[0] == g.xvplo && xlabels.frame[1] == g.xvphi &&
                           xlabels.frame[2] == g.yvplo && xlabels.frame[3] == g.yvphi;
    const char* vertical = nullptr;
    if (sameframe && cmgdm.txang == 0.0f && cmgdm.ivjust == 2) {
        const float bottom = std::min(g.yvplo, g.yvphi), top = std::max(g.yvplo, g.yvphi);
        const Box b = textbox(s, x, y);
        for (const Box& xb : xlabels.boxes) {
            if (!b.overlaps(xb)) continue;
            if (xb.y1 <= bottom) vertical = "BOTTOM";
            else if (xb.y0 >= top) vertical = "TOP";
            break;
        }
    }
    if (!vertical) {
        write(s, x, y);
        return;
    }
    const char* horizontal = cmgdm.ihjust == 1 ? "LEFT" : cmgdm.ihjust == 2 ? "CENTER" : "RIGHT";
    settextjust(horizontal, vertical);
    write(s, x, y);
    settextjust(horizontal, "CENTER");
}

// Lengthening of a frame line at each end so that wide lines meet at the
// corners.
float extension() {
    if (cmgem.iskelwid <= cmgem.ithin) return 0.0f;
    const float e = cmgem.widunit * ((cmgtm.yvp[1] - cmgtm.yvp[0]) / (cmgtm.xvp[1] - cmgtm.xvp[0]));
    return static_cast<float>(cmgem.iskelwid) * e;
}

void axisline(float x1, float y1, float x2, float y2) {
    setlinestyle(cmgem.isolid);
    setlinewidth(cmgem.iskelwid);
    const float e = extension();
    if (y1 == y2) {
        const float lo = std::min(x1, x2) - e, hi = std::max(x1, x2) + e;
        line(lo, y1, hi, y2);
    } else {
        const float lo = std::min(y1, y2) - e, hi = std::max(y1, y2) + e;
        line(x1, lo, x2, hi);
    }
}

float xview(double world) { return static_cast<float>(cmgem.xwvmul * world + cmgem.xwvadd); }
float yview(double world) { return static_cast<float>(cmgem.ywvmul * world + cmgem.ywvadd); }

bool within(float v, float a, float b, float slack) { return v >= std::min(a, b) - slack && v <= std::max(a, b) + slack; }

// One side of an axis (0: bottom or left, 1: top or right): whether it is
// annotated and ticked, the room its annotation takes, its edge of the
// viewport and the sign of inward. A side not annotated takes no room; a
// side annotated or ticked has its axis line drawn.
struct AxisSide {
    bool anno, tick;
    float& depth;
    float edge, in;
};

AxisSide xside(int side) {
    CmGem& g = cmgem;
    AxisSide s{(side == 0 ? g.annobot : g.annotop) != 0, (side == 0 ? g.tickbot : g.ticktop) != 0,
               side == 0 ? g.usedbot : g.usedtop, side == 0 ? g.yvplo : g.yvphi, side == 0 ? 1.0f : -1.0f};
    if (!s.anno) s.depth = 0.0f;
    if (s.anno || s.tick) axisline(g.xvplo, s.edge, g.xvphi, s.edge);
    return s;
}

AxisSide yside(int side) {
    CmGem& g = cmgem;
    AxisSide s{(side == 0 ? g.annoleft : g.annoright) != 0, (side == 0 ? g.tickleft : g.tickright) != 0,
               side == 0 ? g.usedleft : g.usedright, side == 0 ? g.xvplo : g.xvphi, side == 0 ? 1.0f : -1.0f};
    if (!s.anno) s.depth = 0.0f;
    if (s.anno || s.tick) axisline(s.edge, g.yvplo, s.edge, g.yvphi);
    return s;
}

// Automatic ticks that leave room between their labels: with labels wider
// (along the axis) than a step less a character's gap, fewer divisions,
// until they fit or one step is left. extent gives a label's size along the
// axis; mul is the axis' scale (viewport units per world unit).
template <typename Extent>
LinearTicks roomyticks(double lo, double hi, int n, bool power, double mul, float gap, Extent extent) {
    LinearTicks t = linearticks(lo, hi, n, 0.0f, power);
    while (n > 1 && t.count > 1) {
        float need = 0.0f;
        for (int i = 0; i < t.count; ++i) need = std::max(need, extent(ticklabel(t, i)));
        need += gap;
        const double step = std::fabs(t.step * mul);
        if (need <= step) break;
        // The divisions the labels have room for, fewer each time.
        const int room = static_cast<int>(std::fabs((hi - lo) * mul) / need);
        n = std::max(1, std::min(n - 1, room));
        t = linearticks(lo, hi, n, 0.0f, power);
    }
    return t;
}

bool insideends = false;

}  // namespace

void ylabelsinside(bool on) { insideends = on; }

void xlinax() {
    CmGem& g = cmgem;
    const float w = g.txwcur, h = g.txhcur;
    settextangle(g.horzangle);
    int n = g.nxnum;
    if (!g.xnumon) n = std::max(5, static_cast<int>(std::fabs(g.xvphi - g.xvplo) / (5.0f * h) + 0.001f));
    const LinearTicks t = g.xnumon || g.xincon
                              ? linearticks(g.xwldlo, g.xwldhi, n, g.xincon ? g.xinc : 0.0f, g.xexpon)
                              : roomyticks(g.xwldlo, g.xwldhi, n, g.xexpon, g.xwvmul, w, strwidth);
    const float step = t.step * g.xwvmul;
    const int nminor = minorticks(t, step);
    const float dm = step / static_cast<float>(nminor + 1);
    const float first = xview(t.first);
    startxlabels();
    for (int side = 0; side < 2; ++side) {
        auto [anno, tick, depth, edge, in] = xside(side);
        if (!anno && !tick) continue;
        if (anno) depth = 1.1f * h;
        if (anno && t.usepower) {
            float y;
            if (side == 0) {
                y = std::max(g.yvplo - 2.2f * h, 0.1f * h);
                depth = g.yvplo - y;
            } else {
                y = std::min(g.yvphi + 2.2f * h, g.yvsp[1] - 0.1f * h);
                depth = y - g.yvphi;
            }
            settextjust(g.xaxrev ? "RIGHT" : "LEFT", side == 0 ? "BOTTOM" : "TOP");
            writex(t.powertext, g.xvplo, y);
        }
        for (int k = 1; k <= nminor; ++k) {
            const float v = first - static_cast<float>(k) * dm;
            if (within(v, g.xvplo, g.xvphi, 0.0f)) line(v, edge, v, edge + in * 0.5f * w);
        }
        for (int i = 0; i < t.count; ++i) {
            const float v = first + static_cast<float>(i) * step;
            line(v, edge, v, edge + in * w);
            if (anno) {
                settextjust("CENTER", side == 0 ? "TOP" : "BOTTOM");
                writex(ticklabel(t, i), v, side == 0 ? g.yvplo - 0.1f * h : g.yvphi + 0.1f * h);
            }
            for (int k = 1; k <= nminor; ++k) {
                const float m = v + static_cast<float>(k) * dm;
                if (within(m, g.xvplo, g.xvphi, 0.0f)) line(m, edge, m, edge + in * 0.5f * w);
            }
        }
    }
    if (g.xgridon) {
        setlinestyle(g.ixgridsty);
        setlinewidth(g.ithin);
        for (int i = 0; i < t.count; ++i) {
            const float v = first + static_cast<float>(i) * step;
            line(v, g.yvplo, v, g.yvphi);
        }
        setlinewidth(g.iskelwid);
    }
    setlinestyle(g.isolid);
}

void ylinax() {
    CmGem& g = cmgem;
    const float w = g.txwcur, h = g.txhcur;
    settextangle(g.horzangle);
    int n = g.nynum;
    if (!g.ynumon) n = std::max(5, static_cast<int>((g.yvphi - g.yvplo) / (5.0f * h)));
    const LinearTicks t = g.ynumon || g.yincon
                              ? linearticks(g.ywldlo, g.ywldhi, n, g.yincon ? g.yinc : 0.0f, g.yexpon)
                              : roomyticks(g.ywldlo, g.ywldhi, n, g.yexpon, g.ywvmul, 0.2f * h,
                                           [h](const std::string&) { return h; });
    const float step = t.step * g.ywvmul;
    const int nminor = minorticks(t, step);
    const float dm = step / static_cast<float>(nminor + 1);
    const float first = yview(t.first);
    bool gridwidth = false;
    for (int side = 0; side < 2; ++side) {
        auto [anno, tick, depth, edge, in] = yside(side);
        if (!anno && !tick) continue;
        for (int k = 1; k <= nminor; ++k) {
            const float v = first - static_cast<float>(k) * dm;
            if (within(v, g.yvplo, g.yvphi, 0.0f)) line(edge, v, edge + in * 0.5f * w, v);
        }
        // Labels wider than the room between the frame and the page's
        // edge are written smaller, whole, rather than cut at the edge.
        float scale = 1.0f;
        if (anno) {
            float need = 0.0f;
            bool anynegative = false;
            for (int i = 0; i < t.count; ++i) {
                need = std::max(need, strwidth(ticklabel(t, i)));
                anynegative = anynegative || tickvalue(t, i) < 0.0;
            }
            const float room = side == 0 ? g.xvplo - g.xvsp[0] - 0.2f * w
                                         : g.xvsp[1] - g.xvphi - 0.2f * w - (anynegative ? w : 0.0f);
            if (need > room && room > 0.0f) scale = room / need;
        }
        if (scale < 1.0f) settextsize(w * scale, h * scale);
        float widest = 0.0f;
        bool negative = false;
        for (int i = 0; i < t.count; ++i) {
            const float v = first + static_cast<float>(i) * step;
            line(edge, v, edge + in * w, v);
            if (anno) {
                const std::string s = ticklabel(t, i);
                widest = std::max(widest, strwidth(s));
                float x = side == 0 ? g.xvplo - 0.1f * w : g.xvphi + 0.1f * w;
                if (side == 1) {
                    // Once a negative label is written the later ones move
                    // over its sign, so that the digits line up.
                    if (tickvalue(t, i) < 0.0) negative = true;
                    else if (negative) x += w * scale;
                }
                const float half = 0.5f * h * scale, low = std::min(g.yvplo, g.yvphi), high = std::max(g.yvplo, g.yvphi);
                const char* vertical = !insideends ? "CENTER" : v - half < low ? "BOTTOM" : v + half > high ? "TOP" : "CENTER";
                settextjust(side == 0 ? "RIGHT" : "LEFT", vertical);
                if (vertical[0] == 'C') writey(s, x, v);
                else write(s, x, v);
            }
            for (int k = 1; k <= nminor; ++k) {
                const float m = v + static_cast<float>(k) * dm;
                if (within(m, g.yvplo, g.yvphi, 0.0f)) line(edge, m, edge + in * 0.5f * w, m);
            }
        }
        if (scale < 1.0f) settextsize(w, h);
        if (anno) depth = widest + 0.1f * w;
        if (anno && t.usepower) {
            settextangle(g.vertangle);
            float x;
            if (side == 0) {
                x = std::max(g.xvplo - widest - 1.2f * h, 0.1f * h);
                depth = g.xvplo - x;
                settextjust("LEFT", "TOP");
            } else {
                x = std::min(g.xvphi + widest + 1.2f * w, g.xvsp[1] - 0.1f * h);
                depth = x - g.xvphi;
                settextjust("LEFT", "BOTTOM");
            }
            write(t.powertext, x, g.yvplo);
            settextangle(g.horzangle);
        }
    }
    if (g.ygridon) {
        setlinestyle(g.iygridsty);
        setlinewidth(g.ithin);
        for (int i = 0; i < t.count; ++i) {
            const float v = first + static_cast<float>(i) * step;
            line(g.xvplo, v, g.xvphi, v);
        }
        gridwidth = true;
    }
    setlinestyle(g.isolid);
    if (gridwidth) setlinewidth(g.iwidcur);
    xlabels.boxes.clear();
}

void xlogax() {
    CmGem& g = cmgem;
    const float w = g.txwcur, h = g.txhcur;
    settextangle(g.horzangle);
    const LogScale a = logscale(g.xwldlo, g.xwldhi, g.xvplo, g.xvphi, 0.999f, 8.0f * w, h);
    startxlabels();
    for (int side = 0; side < 2; ++side) {
        auto [anno, tick, depth, edge, in] = xside(side);
        if (!anno && !tick) continue;
        const LogSide s{side, anno, edge, in, w, h, kmgem.kfac, writex};
        depth = xlogside(a, s, g.fac, xview, g.xvplo, g.xvphi);
    }
    if (g.xgridon) {
        setlinestyle(g.ixgridsty);
        setlinewidth(g.ithin);
        logpositions(a, g.fac, xview, g.xvplo, g.xvphi, [&](float v, int, bool, int) { line(v, g.yvplo, v, g.yvphi); });
        setlinestyle(g.isolid);
        setlinewidth(g.iwidcur);
    }
    setlinestyle(g.isolid);
}

void ylogax() {
    CmGem& g = cmgem;
    const float w = g.txwcur, h = g.txhcur;
    const LogScale a = logscale(g.ywldlo, g.ywldhi, g.yvplo, g.yvphi, 0.9999999f, 8.0f * h, h);
    const DecadeWidths widths = decadewidths(a);
    for (int side = 0; side < 2; ++side) {
        auto [anno, tick, depth, edge, in] = yside(side);
        if (!anno && !tick) continue;
        const LogSide s{side, anno, edge, in, w, h, kmgem.kfac, writey};
        depth = ylogside(a, s, widths, g.fac, yview, g.yvplo, g.yvphi);
    }
    if (g.ygridon) {
        setlinestyle(g.iygridsty);
        setlinewidth(g.ithin);
        logpositions(a, g.fac, yview, g.yvplo, g.yvphi, [&](float v, int, bool, int) { line(g.xvplo, v, g.xvphi, v); });
        setlinestyle(g.isolid);
        setlinewidth(g.iwidcur);
    }
    setlinestyle(g.isolid);
    xlabels.boxes.clear();
}

}  // namespace keb
