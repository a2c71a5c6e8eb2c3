#include "analysis/arraymap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/fks.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/pl2d.h"
#include "plot/gam.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

struct Point {
    double x, y;
};

constexpr double YORIGIN = 0.05;  // world height of the offsets' origin
constexpr double REACH = 0.8;     // world distance of the farthest point
constexpr double NORTHY = 0.865;  // world height of NORTH's foot
constexpr float TEXTHEIGHT = 0.021f;  // height of the texts in the view space

void drawtext(const std::string& s) { text(s.c_str(), static_cast<int>(s.size()) + 1, static_cast<int>(s.size())); }

void textat(double x, double y, const std::string& s) {
    worldmove(x, y);
    drawtext(s);
}

// Element offsets of the files from file 1 up to the first file that is
// not a time series. An element whose USER7 or USER8 is undefined has no
// place on the map: drawn at the undefined value it would lie thousands
// of kilometres out and shrink the array to a dot. Error 5304 with the
// file's name.
std::vector<Point> elements(int* nerr) {
    std::vector<Point> e;
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return {};
        if (*iftype != *itime) break;
        if (*user7 == cmhdr.fundef || *user8 == cmhdr.fundef) {
            *nerr = 5304;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(i));
            return {};
        }
        e.push_back({*user7, *user8});
    }
    return e;
}

std::vector<Point> mappoints(const std::vector<Point>& e, bool coarray) {
    if (!coarray) return e;
    std::vector<Point> p;
    p.reserve(e.size() * e.size());
    for (const Point& a : e)
        for (const Point& b : e) p.push_back({a.x - b.x, a.y - b.y});
    return p;
}

}  // namespace

double mapbarlength(double rmax) {
    double s = 0.001;
    while (10.0 * s <= rmax && s <= 9.999) s *= 10.0;
    return s;
}

const char* mapbarlabel(double s) {
    if (s < 0.0011) return "1 METER";
    if (s < 0.011) return "10 METERS";
    if (0.099 < s && s < 0.101) return "100 METERS";
    if (0.999 < s && s < 1.001) return "1 KILOMETER";
    return "10 KILOMETERS";
}

void xmap(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("A#RRAY$", 7)) setfield(cmfks.kmaptype, 9, "ARRAY");
        else if (lckey("C#OARRY$", 8)) setfield(cmfks.kmaptype, 9, "COARRAY");
        else illegaloption();
    }
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;

    const bool coarray = std::strncmp(cmfks.kmaptype, "COARRAY", 7) == 0;
    const std::vector<Point> points = mappoints(elements(nerr), coarray);
    if (*nerr != 0) return;
    double rmax = 0.0;
    for (const Point& p : points) rmax = std::max(rmax, std::hypot(p.x, p.y));
    // Every point at the origin (rmax 0): a 10 m bar, drawn as if the
    // farthest point lay that far out.
    const double s = rmax > 0.0 ? mapbarlength(rmax) : 0.01;
    const double scale = REACH / (rmax > 0.0 ? rmax : s);

    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    int fullsave = 0;
    float ratiosave = 0.0f;
    getvspacetype(&fullsave, &ratiosave);
    plsave();
    setvspacetype(0, 1.0);
    calvspace();
    auto restore = [&] {
        plrest();
        settextjust("LEFT", "BOTTOM");
        setvspacetype(fullsave, ratiosave);
        calvspace();
    };
    if (cmgem.autoframe) {
        beginframe(0, nerr);
        if (*nerr != 0) {
            restore();
            return;
        }
    }
    float vxmin = 0.0f, vxmax = 0.0f, vymin = 0.0f, vymax = 0.0f;
    getvspace(&vxmin, &vxmax, &vymin, &vymax);
    setvport(vxmin, vxmax, vymin, vymax);
    setworld(-1.2, 1.2, -1.2, 1.2);

    setcolor(3);
    worldline(-0.85, YORIGIN, 0.85, YORIGIN);
    worldline(0.0, -0.8, 0.0, 0.9);
    const double h = 0.5 * s * scale;
    worldline(-h, -0.9, h, -0.9);
    worldline(h, -0.91, h, -0.89);
    worldline(-h, -0.91, -h, -0.89);

    settextsize(0.014, TEXTHEIGHT);
    settextfont(2);
    settexttype("SOFTWARE");
    settextjust("LEFT", "BOTTOM");
    setcolor(2);
    textat(0.03, NORTHY, "NORTH");
    textat(0.88, 0.0285, "EAST");
    settextjust("CENTER", "CENTER");
    textat(0.0, -1.0, mapbarlabel(s));
    // The title stands clear of NORTH by three quarters of a text height:
    // the text keeps its size in the view space, so in world units it
    // grows as the square the map is drawn in shrinks (a wide window).
    const double texthigh = TEXTHEIGHT * 2.4 / std::max(vymax - vymin, 1e-6f);
    textat(0.0, std::max(0.985, NORTHY + 2.25 * texthigh),
           coarray ? "MAP OF COARRAY SAMPLE LOCATIONS" : "MAP OF ARRAY ELEMENT LOCATIONS");

    setcolor(1);
    for (const Point& p : points) worldsector(p.x * scale, p.y * scale + YORIGIN, 0.01, 0.0, 360.0, 5.0);

    plhome();
    if (cmgem.autoframe) endframe(0, nerr);
    restore();
}

}  // namespace keb
