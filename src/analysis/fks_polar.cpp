#include "analysis/fks_polar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/fks_kernels.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/pl2d.h"
#include "plot/gam.h"
#include "runtime/messages.h"

namespace keb {

namespace {

constexpr double RADIUS = 0.8;  // world radius of the largest wavenumber
constexpr double MARGIN = 0.07;

struct Point {
    double x, y;
};

void segment(Point a, Point b) {
    worldmove(a.x, a.y);
    worlddraw(b.x, b.y);
}

void drawtext(const std::string& s) { text(s.c_str(), static_cast<int>(s.size()) + 1, static_cast<int>(s.size())); }

// A rectangle in viewport coordinates; the empty one meets nothing.
struct Box {
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
    bool meets(const Box& o) const {
        return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
};

struct Circle {
    double cx, cy, r;
    // Whether the disc and the rectangle share a point.
    bool meets(const Box& b) const {
        if (b.empty()) return false;
        const double dx = std::max({b.x0 - cx, 0.0, cx - b.x1}), dy = std::max({b.y0 - cy, 0.0, cy - b.y1});
        return dx * dx + dy * dy < r * r;
    }
};

double textheight() {
    float w = 0.0f, h = 0.0f;
    gettextsize(&w, &h);
    return h;
}

// The rectangle a line of text takes at the current text size, placed at
// (x, y) with its middle height there and its left end (just 0) or its
// middle (just 1) at x.
Box textbox(const std::string& s, double x, double y, int just) {
    float w = 0.0f;
    getstringsize(s.c_str(), static_cast<int>(s.size()), &w);
    const double h = textheight();
    const double left = just == 0 ? x : x - w / 2.0;
    return Box{left, left + w, y - h / 2.0, y + h / 2.0};
}

}  // namespace

void cpolar(const float* grid, int nrad, int nrows, int nlevels, double lo, double hi) {
    setcolor(3);
    worldsector(0.0, 0.0, RADIUS, 0.0, 360.0, 1.0);
    setcolor(1);
    if (nlevels < 2 || nrad < 2 || nrows < 2 || !(hi > lo)) return;
    const double step = (hi - lo) / (nlevels - 1);
    // Levels are counted from lo in steps: an infinite range has no levels.
    if (!std::isfinite(step) || !(step > 0.0)) return;
    const int nx = nrows - 1;
    auto point = [&](int q, int r) {
        const double radius = r * RADIUS / (nrad - 1);
        const double az = polarrowazimuth(q, nx);
        return Point{radius * std::sin(az), radius * std::cos(az)};
    };
    for (int q = 1; q < nrows; ++q)
        for (int r = 1; r < nrad; ++r) {
            const double v[4] = {grid[(q - 1) * nrad + (r - 1)], grid[(q - 1) * nrad + r], grid[q * nrad + r],
                                 grid[q * nrad + (r - 1)]};
            const Point p[4] = {point(q - 1, r - 1), point(q - 1, r), point(q, r), point(q, r - 1)};
            double low = *std::min_element(v, v + 4), high = *std::max_element(v, v + 4);
            // A cell with a value that is not a number or infinite has no
            // level crossings to draw.
            if (!std::all_of(v, v + 4, [](double x) { return std::isfinite(x); })) continue;
            if (high < lo || low > hi || (v[0] == v[1] && v[1] == v[2] && v[2] == v[3])) continue;
            low = std::max(low, lo);
            high = std::min(high, hi);
            int first = static_cast<int>((low - lo) / step) + 1;
            if (low > lo + (first - 1) * step) ++first;
            const int last = static_cast<int>((high - lo) / step) + 1;
            for (int k = first; k <= last; ++k) {
                const double level = lo + (k - 1) * step;
                Point cross[4];
                int found = 0;
                for (int e = 0; e < 4; ++e) {
                    const int a = e, b = (e + 1) % 4;
                    if (v[a] == v[b]) continue;
                    const double f = (level - v[b]) / (v[a] - v[b]);
                    if (f < 0.0 || f > 1.0) continue;
                    if (found < 4) cross[found] = {f * p[a].x + (1.0 - f) * p[b].x, f * p[a].y + (1.0 - f) * p[b].y};
                    ++found;
                }
                if (found == 2) {
                    segment(cross[0], cross[1]);
                } else if (found == 4) {
                    const bool belowboth = level < v[0] && level < v[2];
                    const bool aboveboth = level > v[0] && level > v[2];
                    if (!belowboth && !aboveboth) std::swap(cross[1], cross[3]);
                    segment(cross[0], cross[1]);
                    segment(cross[2], cross[3]);
                }
            }
        }
}

void pltplr(float* grid, int nrows, int nrad, int nlevels, const char* kscale, int lprint, char* subtitle,
            int sublen, const char* title, int titlelen) {
    int nerr = 0;
    begindefaultdevice(&nerr);
    if (nerr != 0) {
        // The plot is left out; BBFK's numbers stand.
        outmsg();
        clrmsg();
        return;
    }
    plsave();
    int fullsave = 0;
    float ratiosave = 0.0f;
    getvspacetype(&fullsave, &ratiosave);
    setvspacetype(1, ratiosave);
    auto restore = [&] {
        plrest();
        settextjust("LEFT", "BOTTOM");
        setvspacetype(fullsave, ratiosave);
    };
    if (cmgem.autoframe) {
        beginframe(lprint, &nerr);
        if (nerr != 0) {
            outmsg();
            clrmsg();
            restore();
            return;
        }
    }
    float rho = 0.0f;
    getratio(&rho);
    double size = 0.0, x0 = 0.0, y0 = 0.0;
    if (rho <= 1.0f) {
        size = std::min(0.7 - 2 * MARGIN, rho - 2 * MARGIN);
        x0 = 0.3 + (0.7 - 2 * MARGIN - size) / 2.0;
        y0 = MARGIN + (rho - 2 * MARGIN - size) / 2.0;
    } else {
        size = std::min(1.0 - 2 * MARGIN, 0.7 * rho - 2 * MARGIN);
        x0 = MARGIN + (1.0 - 2 * MARGIN - size) / 2.0;
        y0 = MARGIN + (0.7 * rho - 2 * MARGIN - size) / 2.0;
    }
    setvport(x0, x0 + size, y0, y0 + size);
    setworld(-1.0, 1.0, -1.0, 1.0);

    const size_t count = static_cast<size_t>(nrows) * nrad;
    float vmax = 0.0f;
    for (size_t k = 0; k < count; ++k) vmax = std::max(vmax, grid[k]);
    const bool db = std::strncmp(kscale, "DB", 2) == 0;
    double lo = 0.0, hi = vmax;
    if (db) {
        if (vmax > 0.0f) {
            const float floor = vmax * 1e-06f;
            float vlow = std::numeric_limits<float>::max();
            for (size_t k = 0; k < count; ++k) {
                grid[k] = 10.0f * std::log10(std::max(grid[k], floor));
                vlow = std::min(vlow, grid[k]);
            }
            hi = 10.0 * std::log10(static_cast<double>(vmax));
            // The levels span the decibels the grid holds, at most 60 below
            // its peak. A power spectrum of n traces rises at most 10 log10 n
            // above its mean, so levels over a fixed 60 dB would leave it
            // with no contour at all.
            lo = std::max(hi - 60.0, static_cast<double>(vlow));
        } else {
            lo = hi = 0.0;  // nothing positive to show in decibels
        }
    }
    cpolar(grid, nrad, nrows, nlevels, lo, hi);

    setcolor(3);
    setlinestyle(cmgem.idotted);
    worldsector(0.0, 0.0, RADIUS / 3.0, 0.0, 360.0, 1.0);
    worldsector(0.0, 0.0, 2.0 * RADIUS / 3.0, 0.0, 360.0, 1.0);
    for (int a = 0; a < 360; a += 30) {
        const double rad = a * 3.14159265 / 180.0;
        worldmove(0.0, 0.0);
        worlddraw(RADIUS * std::sin(rad), RADIUS * std::cos(rad));
    }
    setlinestyle(cmgem.isolid);

    if (rho <= 1.0f) settextsize(0.014, 0.021);
    else settextsize(0.028, 0.042);
    settextfont(4);
    settexttype("SOFTWARE");
    setcolor(2);
    // World to viewport: the disc's square spans world -1 to 1.
    auto vx = [&](double wx) { return x0 + (wx + 1.0) * size / 2.0; };
    auto vy = [&](double wy) { return y0 + (wy + 1.0) * size / 2.0; };
    settextjust("CENTER", "BOTTOM");
    worldmove(0.0, 0.82);
    drawtext("NORTH");
    const Box north = textbox("NORTH", vx(0.0), vy(0.82) + textheight() / 2.0, 1);
    settextjust("LEFT", "CENTER");
    worldmove(0.82, 0.0);
    drawtext("EAST");
    const Box east = textbox("EAST", vx(0.82), vy(0.0), 0);

    setcolor(7);
    settextjust("CENTER", "CENTER");
    std::string t(title, strnlen(title, static_cast<size_t>(titlelen)));
    const size_t end = t.find('$');
    if (end != std::string::npos) t.resize(end);
    move(0.5, 0.9 * rho);
    drawtext(t);
    const Box titlebox = t.empty() ? Box{} : textbox(t, 0.5, 0.9 * rho, 1);
    // The explanatory lines: the subtitle's "$"-ended lines and the scale.
    std::vector<std::string> lines;
    const int used = static_cast<int>(strnlen(subtitle, static_cast<size_t>(sublen)));
    for (int k = 0, start = 0; k < used; ++k) {
        if (subtitle[k] != '$') continue;
        lines.emplace_back(subtitle + start, static_cast<size_t>(k - start));
        subtitle[k] = ' ';
        start = k + 1;
    }
    if (std::strncmp(kscale, "LINEAR", 6) == 0) lines.emplace_back("Linear contour spacing");
    else if (db) lines.emplace_back("Log contour spacing (dB)");

    // The block starts at its place beside (or above) the disc. Where a line
    // would run into the disc, its labels, the title or off the page, the
    // block is drawn smaller, lines and spacing alike, until none does.
    const bool beside = rho <= 1.0f;
    const double x = beside ? 0.1 : 0.5, y = 0.8 * rho;
    // Lines 0.04 apart for the text beside the disc; the text above it is
    // twice as high, and its lines twice as far apart.
    const double spacing = beside ? 0.04 : 0.08;
    const Circle disc{x0 + size / 2.0, y0 + size / 2.0, RADIUS * size / 2.0};
    float textw = 0.0f, texth = 0.0f;
    gettextsize(&textw, &texth);
    auto fits = [&](double f) {
        settextsize(textw * f, texth * f);
        for (size_t k = 0; k < lines.size(); ++k) {
            const Box line = textbox(lines[k], x, y - static_cast<double>(k) * spacing * f, beside ? 0 : 1);
            if (line.x0 < 0.0 || line.x1 > 1.0 || line.y0 < 0.0 || line.y1 > rho) return false;
            if (disc.meets(line) || line.meets(north) || line.meets(east) || line.meets(titlebox)) return false;
        }
        return true;
    };
    double scale = 1.0;
    while (scale > 0.3 && !fits(scale)) scale *= 0.95;
    settextsize(textw * scale, texth * scale);
    settextjust(beside ? "LEFT" : "CENTER", "CENTER");
    for (size_t k = 0; k < lines.size(); ++k) {
        move(x, y - static_cast<double>(k) * spacing * scale);
        drawtext(lines[k]);
    }

    plhome();
    if (cmgem.autoframe) endframe(0, &nerr);
    if (nerr != 0) {
        outmsg();
        clrmsg();
    }
    restore();
}

}  // namespace keb
