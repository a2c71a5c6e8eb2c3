#include "analysis/gmtmap.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/gmtshape.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/gem.h"
#include "runtime/beside.h"
#include "runtime/blackboard.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/strformat.h"
#include "runtime/textfile.h"
#include "runtime/heldsettings.h"

extern char** environ;

namespace keb {

CmGmt cmgmt;

namespace {

const HoldSettings gmtheld{18, 4, {settingsof(cmgmt)}};
}  // namespace

namespace {

constexpr float NOPLACE = -1000.0f;  // no station, no event
constexpr float NOVALUE = -1.0e38f;  // no value
constexpr size_t EVENTLINE = 127;    // characters of an event-file line read
const char* const SCRIPT = "gmt.csh";
const char* const MAP = "gmt.ps";

struct Entry {
    float stla = NOPLACE, stlo = NOPLACE;
    std::string kstnm;  // KSTNM, 8 characters; none for an event-file line
    float evla = NOPLACE, evlo = NOPLACE;
    float value = NOVALUE;
    bool station() const { return stla != NOPLACE || stlo != NOPLACE; }
    bool event() const { return evla != NOPLACE || evlo != NOPLACE; }
    bool hasvalue() const { return value != NOVALUE; }
};

bool samestation(const Entry& a, const Entry& b) { return a.stla == b.stla && a.stlo == b.stlo; }
bool sameevent(const Entry& a, const Entry& b) { return a.evla == b.evla && a.evlo == b.evlo; }

// Options of one command; the lasting ones go to a copy of cmgmt that is
// kept only when every option was good.
struct Options {
    int topo = 0;  // TOPOGRAPHY asked for
    bool size = false, residual = false, rmean = false, scaled = false;
    float lower = 0.0f, upper = 0.0f;
    std::string eventfile;
};

int keylen(const char* k) { return static_cast<int>(std::strlen(k)); }
bool key(const char* k) { return lckey(k, keylen(k)) != 0; }
bool realkey(const char* k, float* bound, int* given) {
    float v = 0.0f;
    if (!lkreal(k, keylen(k), &v)) return false;
    *bound = v;
    *given = 1;
    return true;
}

// Marks the keyword at token `at` as clashing with one given before it.
void exclusive(int at) {
    cmcom.itok = at;
    const char m[] = "MUTUALLY EXCLUSIVE OPTIONS: SIZE and RESIDUALS:$";
    cfmt(m, static_cast<int>(sizeof m - 1));
    cresp();
}

bool readoptions(CmGmt& next, Options& o, int* nerr) {
    while (lcmore(nerr)) {
        const int at = cmcom.itok;
        char name[129] = {};
        int nchar = 0;
        if (realkey("W#EST$", &next.user_west, &next.luser_west)) {
        } else if (realkey("E#AST$", &next.user_east, &next.luser_east)) {
        } else if (realkey("N#ORTH$", &next.user_north, &next.luser_north)) {
        } else if (realkey("S#OUTH$", &next.user_south, &next.luser_south)) {
        } else if (key("MER#CATOR$")) {
            next.projection = GmtProjection::mercator;
        } else if (key("AZ#IM_EQUIDIST$")) {
            next.projection = GmtProjection::azimequidist;
        } else if (key("ROB#INSON$")) {
            next.projection = GmtProjection::robinson;
        } else if (key("EQ#UIDISTANT$")) {
            next.projection = GmtProjection::equidistant;
        } else if (key("LAM#BERT$")) {
            next.projection = GmtProjection::lambert;
        } else if (key("UTM$")) {
            next.projection = GmtProjection::utm;
        } else if (lklog("TOPO#GRAPHY$", 12, &o.topo)) {
        } else if (lklog("STAN#AMES$", 10, &next.lstanames)) {
        } else if (lkname("EV#ENTFILE$", 11, 128, name, sizeof name, &nchar)) {
            o.eventfile.assign(name, static_cast<size_t>(nchar));
        } else if (lkrrcp("SC#ALED$", 8, -100.0, 100.0, &o.lower, &o.upper)) {
            o.scaled = true;
        } else if (key("SI#ZE$") || key("MAG#NITUDE$")) {
            if (o.residual) exclusive(at);
            else o.size = true;
        } else if (key("RE#SIDUAL$")) {
            if (o.size) exclusive(at);
            else o.residual = true;
        } else if (key("RM#EAN_RESIDUAL$")) {
            if (o.size) exclusive(at);
            else o.residual = o.rmean = true;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return false;
    if (o.scaled && !o.size && !o.residual) o.size = true;
    return true;
}

// The lines of the event file, each cut to its first 127 characters;
// false when it cannot be opened.
bool readlines(const std::string& path, std::vector<std::string>* lines) {
    FILE* f = fopenlines(path.c_str());
    std::string text;
    if (f == nullptr || !readwhole(f, &text)) return false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > EVENTLINE) line.resize(EVENTLINE);
        lines->push_back(line);
    }
    return true;
}

// Up to three decimal reals at the head of a line, separated by blanks.
int linefields(const std::string& line, double v[3]) {
    const char* p = line.c_str();
    int n = 0;
    while (n < 3) {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        // Numbers are kept as floats: one beyond their range is no number.
        if (end == p || !(std::fabs(x) <= FLT_MAX)) break;
        v[n++] = x;
        p = end;
    }
    return n;
}

struct Bounds {
    double lowlat = 1000.0, highlat = -1000.0, lowlon = 1000.0, highlon = -1000.0;
    void widen(double lat, double lon) {
        lowlat = std::min(lowlat, lat);
        highlat = std::max(highlat, lat);
        lowlon = std::min(lowlon, lon);
        highlon = std::max(highlon, lon);
    }
};

// Everything the script is written from.
struct Map {
    std::vector<Entry> entries;
    int nstations = 0, nevents = 0;
    bool anyvalue = false;
    double mean = 0.0;
    double vmin = 1.0e38, vmax = -1.0e38;
    int nneg = 0, npos = 0;
    double negmin = 1.0e38, negmax = -1.0e38, posmin = 1.0e38, posmax = -1.0e38;
    double W = 0, E = 0, S = 0, N = 0, dlon = 0, dlat = 0;
    double lonint = 0, latint = 0;
    bool large = false;
    double slope = 0.0, offset = 0.0;
    double width = 0.0, height = 0.0;  // of the map, in inches
    // The region before the aspect adjustment (margins and clamps only).
    double W0 = 0, E0 = 0, S0 = 0, N0 = 0;
    bool given = false;     // a bound was given, now or before
    bool measured = false;  // region shaped on the map, not in degrees:
                            // ASPECT as high as wide
    MapBox box;             // the map in the units of the projection
    GmtShapeProjection shape;
    std::string projection, region;
    // Decimals of the longitudes and latitudes in the script: three for a
    // map a degree or more across, one more for each tenth of that, so
    // that a point is written within a thousandth of the map's extent.
    int digits = 3;
    // Left edge of the map on the page and the room its latitude
    // annotations take beside either side, in inches; how far the legend
    // moves right to clear the annotations.
    double left = 0.75, annotations = 0.0, legendshift = 0.0;
    int reference = -1;       // entry of the reference station; -1: none
    std::string bazim;        // BBFK_BAZIM, 9 characters; empty: none
};

void region(Map& m) {
    const CmGmt& g = cmgmt;
    Bounds b;
    for (const Entry& e : m.entries) {
        if (e.station()) b.widen(e.stla, e.stlo);
        if (e.event()) b.widen(e.evla, e.evlo);
    }
    double dlon = std::fabs(b.highlon - b.lowlon), dlat = std::fabs(b.highlat - b.lowlat);
    double W = g.luser_west ? g.user_west : b.lowlon - 0.1 * dlon;
    double E = g.luser_east ? g.user_east : b.highlon + 0.1 * dlon;
    double S = g.luser_south ? g.user_south : b.lowlat - 0.1 * dlat;
    double N = g.luser_north ? g.user_north : b.highlat + 0.1 * dlat;
    auto clamplon = [&] {
        W = std::max(W, -180.0);
        E = std::min(E, 180.0);
    };
    auto clamplat = [&] {
        S = std::max(S, -89.0);
        N = std::min(N, 89.0);
    };
    clamplon();
    clamplat();
    dlat = std::fabs(N - S);
    dlon = std::fabs(E - W);
    m.W0 = W, m.E0 = E, m.S0 = S, m.N0 = N;
    m.given = g.luser_west || g.luser_east || g.luser_south || g.luser_north;
    if (!m.given) {
        if (dlat < 0.75 * dlon) {
            const double d = (0.75 * dlon - dlat) / 2.0;
            S -= d;
            N += d;
            clamplat();
            dlat = N - S;
        } else if (dlat > 0.75 * dlon) {
            const double d = (1.3333 * dlat - dlon) / 2.0;
            W -= d;
            E += d;
            clamplon();
            dlon = E - W;
        }
    }
    m.W = W, m.E = E, m.S = S, m.N = N, m.dlon = dlon, m.dlat = dlat;
    m.lonint = gmtinterval(dlon);
    m.latint = gmtinterval(dlat);
}

// Height the map may take on the page, in inches, below the title.
constexpr double MAXHEIGHT = 8.5;
// Widths the map may take on the A4 page right of its 0.75-inch margin:
// room is left for the annotations of its right side, and with a legend
// for the legend's symbols and labels (the usual width of 5.6 inches).
constexpr double MAXWIDTH = 6.9, MAXWIDTHLEGEND = 5.6;
// Height over width of an automatic region.
constexpr double ASPECT = 0.75;
// Height of the title's foot above the map's top: room for the top
// annotations.
constexpr double TITLEGAP = 0.45;
// Width of the A4 page in inches; the legend's largest circle begins this
// far right of the map and its labels end this far beyond that; the gap
// between the right annotations and the legend.
constexpr double PAGEWIDTH = 8.26, LEGENDSTART = 0.45, LEGENDWIDTH = 1.15, LEGENDGAP = 0.05;

int utmzone(double centre) { return std::clamp(static_cast<int>(std::trunc((centre + 180.0) / 6.0)) + 1, 1, 60); }

// Lambert's standard parallels: a quarter and three quarters of S + N
// while both are latitudes; past 90 degrees (S + N beyond 120 either way)
// a sixth of the way in from each edge of the map's latitude range.
void lambertparallels(double S, double N, double* p1, double* p2) {
    *p1 = (S + N) / 4.0;
    *p2 = 3.0 * (S + N) / 4.0;
    if (std::fabs(*p1) < 90.0 && std::fabs(*p2) < 90.0) return;
    *p1 = S + (N - S) / 6.0;
    *p2 = N - (N - S) / 6.0;
}

// The projection of a map of the region W, E, S, N.
GmtShapeProjection shapeof(const Map& m, double W, double E, double S, double N) {
    GmtShapeProjection p;
    p.kind = cmgmt.projection;
    p.lon0 = (W + E) / 2.0;
    p.lat0 = (S + N) / 2.0;
    switch (p.kind) {
        case GmtProjection::lambert: lambertparallels(S, N, &p.parallel1, &p.parallel2); break;
        case GmtProjection::utm: p.lon0 = 6.0 * utmzone(p.lon0) - 183.0; break;
        case GmtProjection::azimequidist: {
            // Centred on the first station, or on the first event when only
            // an event file is mapped.
            const Entry& first = m.entries.front();
            const bool st = first.station();
            p.lon0 = st ? first.stlo : first.evlo;
            p.lat0 = st ? first.stla : first.evla;
            break;
        }
        default: break;
    }
    return p;
}

// Height over width of the map of a region; 0 when it cannot be drawn.
double aspectof(const Map& m, double W, double E, double S, double N) {
    MapBox b;
    return gmtregionbox(shapeof(m, W, E, S, N), W, E, S, N, &b) ? b.height() / b.width() : 0.0;
}

// The margin region widened, along latitude or along longitude, until
// its map is ASPECT as high as wide in the projection drawn.
void widenonmap(Map& m) {
    double W = m.W0, E = m.E0, S = m.S0, N = m.N0;
    const double a = aspectof(m, W, E, S, N);
    if (a <= 0.0) return;
    const bool lat = a < ASPECT;
    auto at = [&](double d, bool keep) {
        const double w = lat ? W : std::max(W - d, -180.0), e = lat ? E : std::min(E + d, 180.0);
        const double s = lat ? std::max(S - d, -89.0) : S, n = lat ? std::min(N + d, 89.0) : N;
        if (keep) m.W = w, m.E = e, m.S = s, m.N = n;
        return aspectof(m, w, e, s, n);
    };
    // The first widening, in half-degree steps, that reaches the aspect
    // (in a conic or transverse map the aspect need not change one way
    // all along), then refined between the steps; the closest when none
    // reaches it.
    const double most = lat ? 180.0 : 360.0, step = 0.5;
    double lo = 0.0, hi = -1.0, best = 0.0, bestmiss = std::fabs(a - ASPECT);
    for (double d = step; d <= most; d += step) {
        const double r = at(d, false);
        if (r <= 0.0) continue;
        if (lat ? r >= ASPECT : r <= ASPECT) {
            hi = d;
            break;
        }
        lo = d;
        if (std::fabs(r - ASPECT) < bestmiss) bestmiss = std::fabs(r - ASPECT), best = d;
    }
    if (hi < 0.0) {
        lo = best;
    } else {
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2.0, r = at(mid, false);
            if (r > 0.0 && (lat ? r >= ASPECT : r <= ASPECT)) hi = mid;
            else lo = mid;
        }
    }
    at(lo, true);
    m.dlon = m.E - m.W;
    m.dlat = m.N - m.S;
    m.lonint = gmtinterval(m.dlon);
    m.latint = gmtinterval(m.dlat);
    m.measured = true;
}

// The map of an azimuthal projection is the rectangle of the map that
// holds every station and event with margins of 10 % of its sides,
// widened to ASPECT as the region of a geographic map is; it is given to
// GMT by its lower left and upper right corners.
void azimuthalregion(Map& m) {
    const GmtShapeProjection& p = m.shape;
    MapBox b{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    auto add = [&](double lon, double lat) {
        double x = 0.0, y = 0.0;
        if (!gmtforward(p, {lon, lat}, &x, &y)) return;
        b.xmin = std::min(b.xmin, x), b.xmax = std::max(b.xmax, x);
        b.ymin = std::min(b.ymin, y), b.ymax = std::max(b.ymax, y);
    };
    for (const Entry& e : m.entries) {
        if (e.station()) add(e.stlo, e.stla);
        if (e.event()) add(e.evlo, e.evla);
    }
    double w = b.width(), h = b.height();
    b.xmin -= 0.1 * w, b.xmax += 0.1 * w, b.ymin -= 0.1 * h, b.ymax += 0.1 * h;
    w = b.width(), h = b.height();
    // One place only: a map a degree across.
    if (w <= 0.0 && h <= 0.0) {
        const double r = M_PI / 360.0;
        b = {b.xmin - r, b.xmax + r, b.ymin - r, b.ymax + r};
        w = h = 2.0 * r;
    }
    if (h < ASPECT * w) {
        const double d = (ASPECT * w - h) / 2.0;
        b.ymin -= d, b.ymax += d;
    } else if (h > ASPECT * w) {
        const double d = (1.3333 * h - w) / 2.0;
        b.xmin -= d, b.xmax += d;
    }
    // The corners stay on the hemisphere's side of the antipode.
    constexpr double LIMIT = 2.2;
    b = {std::max(b.xmin, -LIMIT), std::min(b.xmax, LIMIT), std::max(b.ymin, -LIMIT), std::min(b.ymax, LIMIT)};
    const GeoPoint sw = gmtazimuthalinverse(p, b.xmin, b.ymin), ne = gmtazimuthalinverse(p, b.xmax, b.ymax);
    m.W = sw.lon, m.S = sw.lat, m.E = ne.lon, m.N = ne.lat;
    gmtazimuthalspans(p, b, &m.dlon, &m.dlat);
    m.lonint = gmtinterval(m.dlon);
    m.latint = gmtinterval(m.dlat);
    m.box = b;
    m.measured = true;
}

// The shape of the map: an azimuthal map's rectangle, and a region in
// degrees whose map would not fit the page at its width made again on
// the map (a Mercator map near a pole). False when the region has no
// map in the projection (GMT is left to say so).
bool shape(Map& m) {
    m.shape = shapeof(m, m.W, m.E, m.S, m.N);
    if (cmgmt.projection == GmtProjection::azimequidist) {
        if (!m.given) {
            azimuthalregion(m);
            return true;
        }
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!gmtforward(m.shape, {m.W, m.S}, &x0, &y0) || !gmtforward(m.shape, {m.E, m.N}, &x1, &y1)) return false;
        m.box = {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
        return m.box.width() > 0.0 && m.box.height() > 0.0;
    }
    if (!gmtregionbox(m.shape, m.W, m.E, m.S, m.N, &m.box)) return false;
    const double width = m.dlat < 1.33 * m.dlon ? std::fabs(7.5 * m.dlat / m.dlon) : 5.5;
    if (!m.given && m.box.height() / m.box.width() * width > MAXHEIGHT) {
        widenonmap(m);
        m.shape = shapeof(m, m.W, m.E, m.S, m.N);
        if (!gmtregionbox(m.shape, m.W, m.E, m.S, m.N, &m.box)) return false;
    }
    return true;
}

// Decimals that write every point within a thousandth of the map's
// larger extent in degrees: 0.001 degree (111 m) is too coarse for an
// array a few hundred metres across.
int coorddigits(double extent) {
    int d = 3;
    for (double e = extent; d < 9 && e < 1.0; e *= 10.0) ++d;
    return d;
}

// A longitude or latitude as the script writes it.
std::string degrees(const Map& m, double v) { return strprintf("%1.*f", m.digits, v); }

// Width in inches of the widest latitude annotation GMT writes beside the
// map, with the frame and the gap before it: 12-point Helvetica, degrees,
// minutes and whole seconds as the interval written in the script needs
// them, a minus sign south of the equator.
double annotationroom(const Map& m) {
    const double interval = std::atof(strprintf("%1.3f", m.latint).c_str());
    auto whole = [](double x) { return std::fabs(x - std::round(x)) < 1e-6; };
    const int parts = whole(interval) ? 0 : whole(interval * 60.0) ? 1 : 2;
    // Glyph widths in thousandths of the font size.
    constexpr double DIGIT = 556, DEGREE = 400, MINUS = 584, MINUTE = 222, SECOND = 355;
    double widest = 0.0;
    for (const double lat : {m.S, m.N}) {
        double w = (lat < 0.0 ? MINUS : 0.0) + (std::fabs(lat) >= 10.0 ? 2 : 1) * DIGIT + DEGREE;
        if (parts >= 1) w += 2 * DIGIT + MINUTE;
        if (parts == 2) w += 2 * DIGIT + SECOND;
        widest = std::max(widest, w);
    }
    return widest / 1000.0 * 12.0 / 72.0 + 0.15;
}

void projection(Map& m, bool legend, bool drawn) {
    m.digits = coorddigits(std::max(m.dlon, m.dlat));
    // Annotations in seconds are wider than the 0.75 inch left of the
    // map: the map moves right, its width leaves room for them right of
    // it on the page, and the legend moves beyond them.
    m.annotations = annotationroom(m);
    double most = legend ? MAXWIDTHLEGEND : MAXWIDTH;
    if (m.annotations > m.left) {
        m.left = std::ceil(m.annotations * 20.0) / 20.0;
        if (legend) m.legendshift = std::max(0.0, m.annotations + LEGENDGAP - LEGENDSTART);
        most = std::min(most, PAGEWIDTH - m.left - (legend ? LEGENDSTART + m.legendshift + LEGENDWIDTH : m.annotations));
    }
    double width = m.dlat < 1.33 * m.dlon ? std::fabs(7.5 * m.dlat / m.dlon) : 5.5;
    if (m.measured) width = 7.5 * ASPECT;
    const double ratio = drawn ? m.box.height() / m.box.width() : (m.dlon > 0.0 ? m.dlat / m.dlon : 1.0);
    if (ratio * width > MAXHEIGHT) width = MAXHEIGHT / ratio;
    // A region far taller than wide still gets a map the script can give
    // (one decimal).
    width = std::clamp(width, 0.1, most);
    const std::string w = strprintf("%1.1f", width);
    m.width = std::atof(w.c_str());
    m.height = m.width * ratio;
    const GmtShapeProjection& p = m.shape;
    const double centre = (m.W + m.E) / 2.0;
    switch (cmgmt.projection) {
        case GmtProjection::mercator: m.projection = "-JM" + w; break;
        case GmtProjection::equidistant: m.projection = "-JQ" + degrees(m, centre) + "/" + w; break;
        case GmtProjection::robinson: m.projection = "-JN" + degrees(m, centre) + "/" + w; break;
        case GmtProjection::azimequidist:
            m.projection = "-JE" + degrees(m, p.lon0) + "/" + degrees(m, p.lat0) + "/" + w;
            break;
        case GmtProjection::lambert:
            m.projection = "-JL" + degrees(m, centre) + "/" + degrees(m, (m.S + m.N) / 2.0) + "/" +
                           degrees(m, p.parallel1) + "/" + degrees(m, p.parallel2) + "/" + w;
            break;
        case GmtProjection::utm: m.projection = strprintf("-JU%d/", utmzone(centre)) + w; break;
    }
    // An azimuthal map is given by its lower left and upper right corners:
    // GMT 6 takes west, east, south and north with this projection as the
    // whole globe.
    m.region = cmgmt.projection == GmtProjection::azimequidist
                   ? " -R" + degrees(m, m.W) + "/" + degrees(m, m.S) + "/" + degrees(m, m.E) + "/" + degrees(m, m.N) + "r"
                   : " -R" + degrees(m, m.W) + "/" + degrees(m, m.E) + "/" + degrees(m, m.S) + "/" + degrees(m, m.N);
}

// Value ranges and symbol sizes.
void scales(Map& m, const Options& o) {
    for (const Entry& e : m.entries) {
        if (!e.hasvalue()) continue;
        const double v = e.value;
        if (o.size) {
            m.vmin = std::min(m.vmin, v);
            m.vmax = std::max(m.vmax, v);
        } else if (o.residual) {
            m.vmin = std::min(m.vmin, std::fabs(v));
            m.vmax = std::max(m.vmax, std::fabs(v));
            if (v < 0.0) {
                ++m.nneg;
                m.negmin = std::min(m.negmin, -v);
                m.negmax = std::max(m.negmax, -v);
            } else {
                ++m.npos;
                m.posmin = std::min(m.posmin, v);
                m.posmax = std::max(m.posmax, v);
            }
        }
    }
    if (o.scaled) {
        // The sizes span the values SCALED lets through: from the lower to
        // the upper bound, or for residuals, sized by their magnitude, up to
        // the larger magnitude of the two bounds (a lower bound of -5 with
        // an upper one of 0.5 lets through residuals down to -5, which
        // would be drawn inches across on a scale that ends at 0.5).
        if (o.size) m.vmin = o.lower;
        m.vmax = o.size ? o.upper : std::max(std::fabs(o.lower), std::fabs(o.upper));
        m.negmax = std::fabs(o.lower);
        m.posmax = std::fabs(o.upper);
    }
    const double mids = (cmgmt.minscale + cmgmt.maxscale) / 2.0;
    const double ranges = cmgmt.maxscale - cmgmt.minscale;
    const double rangev = m.vmax - m.vmin;
    // One value, or every value the same: every symbol at the middle size.
    m.slope = m.anyvalue && rangev != 0.0 ? ranges / rangev : 0.0;
    m.offset = m.anyvalue ? mids - m.slope * (m.vmin + m.vmax) / 2.0 : mids;
}

double symbolsize(const Map& m, double v) { return m.slope * v + m.offset; }

// Depth of the scale bar under the map's foot, in inches: below the
// bottom annotations, above the page's edge one inch under the map.
constexpr double SCALEDROP = 0.55;

// Length of the scale bar in kilometres: 100 per degree of the latitude
// interval, cut to a round length when that is more than half the map's
// width at the scale's latitude (near a pole a degree of longitude is
// short). A map less than about 3 km high has a latitude interval below
// 0.01 degrees, which makes that length 0, and GMT draws no map at all
// with a scale of no length: its bar gets the round length (down to a
// metre) that fits half its width.
double scalelength(const Map& m) {
    double km = static_cast<int>(100.0 * m.latint);
    const double slat = m.S + m.dlat / 2.0, centre = (m.W + m.E) / 2.0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (m.box.width() <= 0.0 || !gmtforward(m.shape, {centre - 0.5, slat}, &x0, &y0) ||
        !gmtforward(m.shape, {centre + 0.5, slat}, &x1, &y1))
        return km;
    const double inches = std::hypot(x1 - x0, y1 - y0) * m.width / m.box.width();
    const double most = 0.5 * m.width * 6371.0 * std::cos(slat * M_PI / 180.0) * (M_PI / 180.0) / inches;
    if (km > 0.0 && !(km > most)) return km;
    if (!(most >= (km > 0.0 ? 1.0 : 0.001))) return km;
    const double decade = std::pow(10.0, std::floor(std::log10(most)));
    for (double f : {5.0, 2.0, 1.0})
        if (f * decade <= most) return f * decade;
    return km;
}

// Offset of a station's name from the station, and the width of a
// character of the name, about a capital of 10-point Helvetica, in inches.
constexpr double NAMEOFFSET = 0.15, NAMECHAR = 0.75 * 10.0 / 72.0;

// Whether the name beside a station would run on over the map's east edge.
bool runsover(const Map& m, const Entry& e) {
    double x = 0.0, y = 0.0;
    if (m.box.width() <= 0.0 || !gmtforward(m.shape, {e.stlo, e.stla}, &x, &y)) return false;
    const size_t end = e.kstnm.find_last_not_of(' ');
    const double chars = end == std::string::npos ? 0.0 : static_cast<double>(end + 1);
    return (x - m.box.xmin) / m.box.width() * m.width + NAMEOFFSET + chars * NAMECHAR > m.width;
}

void coastblock(const Map& m, std::string& s) {
    const bool final = m.nstations == 0 && m.nevents == 0;
    s += strprintf(final ? "pscoast -X%1.2f -Y1.0 -P " : "pscoast -K -X%1.2f -Y1.0 -P ", m.left);
    s += m.projection + m.region;
    s += strprintf(" -Ba%1.3ff%1.3f/a%1.3ff%1.3f", m.lonint, m.lonint, m.latint, m.latint);
    const GmtProjection p = cmgmt.projection;
    const int area = p == GmtProjection::robinson || p == GmtProjection::azimequidist
                         ? 10000
                         : static_cast<int>(m.dlon * m.dlat + 1.0);
    if (p != GmtProjection::azimequidist) {
        s += m.dlat > 100.0 && m.dlon > 100.0 ? " -N1 -W -Dc -A" : " -N1 -N2 -W -Dl -A";
        s += strprintf("%1d", area);
        // The scale bar stands centred under the map and its annotations
        // (given in inches, "x"), where it hides no coast, station or event.
        s += " -G250/250/200 -Lfx";
        s += strprintf("%1.3f/%1.3f/%1.3f/%1.3f", m.width / 2.0, -SCALEDROP, m.S + m.dlat / 2.0, scalelength(m));
    } else {
        s += " -N1 -W -Dc -A" + strprintf("%1d", area) + " -G250/250/200 -S220/240/250";
    }
    s += " > gmt.ps \n";
}

std::string script(const Map& m, const Options& o) {
    const std::string& J = m.projection;
    const std::string triangles =
        m.large ? " -R -St.1 -G0/0/0 <<eof >> gmt.ps \n" : " -R -St.25 -G0/0/0 <<eof >> gmt.ps \n";
    const bool events = m.nevents > 0;
    // Every GMT call but the last keeps the plot open (-K). With events
    // the event symbols come last; without them the station symbols do,
    // unless the back-azimuth arrow or the title follows.
    const bool arrow = m.reference >= 0 && !m.bazim.empty();
    const bool title = cmgem.titleon != 0;
    // A data line's longitude and latitude, each followed by a blank.
    auto place = [&m](double lon, double lat) { return degrees(m, lon) + " " + degrees(m, lat) + " "; };
    std::string s = "#!/bin/csh -f\n#\n#\n";
    coastblock(m, s);

    if (cmgmt.lstanames) {
        s += "#Add station location labels.  Input are longitude, ";
        s += "latitude, and name.\n#\n";
        // Names are not clipped at the frame: one that would run on over
        // the east edge stands left of its station instead, in a block of
        // its own offset to the left.
        const std::string tail =
            m.large ? " -R -N -St.1 -G0/0/0 <<eof >> gmt.ps \n" : " -R -N -St.25 -G0/0/0 <<eof >> gmt.ps \n";
        std::string west;
        s += "pstext -K -O -D.15 " + J + tail;
        for (size_t i = 0; i < m.entries.size(); ++i) {
            const Entry& e = m.entries[i];
            if (!e.station() || (i > 0 && samestation(e, m.entries[i - 1])) || e.kstnm.rfind("-12345", 0) == 0)
                continue;
            if (runsover(m, e)) west += place(e.stlo, e.stla) + " 10 0 0 BR  " + gmtscripttext(e.kstnm) + " \n";
            else s += place(e.stlo, e.stla) + " 10 0 0 BL  " + gmtscripttext(e.kstnm) + " \n";
        }
        s += "eof\n";
        if (!west.empty()) s += "pstext -K -O -D-.15/.15 " + J + tail + west + "eof\n";
    }

    s += "#Add station locations.  Input are longitude latitude.\n#\n";
    s += (events || arrow || title ? "psxy -K -O " : "psxy -O ") + J + triangles;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        const Entry& e = m.entries[i];
        if (e.station() && (i == 0 || !samestation(e, m.entries[i - 1]))) s += place(e.stlo, e.stla) + "\n";
    }
    s += "eof\n";

    if (arrow) {
        const Entry& r = m.entries[static_cast<size_t>(m.reference)];
        s += "#Draw a great circle path along the back azimuth.\n";
        s += "#Input are longitude latitude azimuth size in inches.\n#\n";
        s += (events || title ? "psxy -K -O " : "psxy -O ") + J + " -R -SV0.025/.2/.2 -G125 <<eof >> gmt.ps \n";
        s += place(r.stlo, r.stla) + gmtscripttext(m.bazim) + " 1 \n";
        s += "eof\n";
        // Without an event of its own the reference station has no line.
        if (r.event()) {
            s += "#Draw a line from reference station to event.\n";
            s += (events ? "psxy -K -O " : "psxy -O ") + J + " -R <<eof >> gmt.ps \n";
            s += place(r.stlo, r.stla) + "\n";
            s += place(r.evlo, r.evla) + "\n";
            s += "eof\n";
        }
    }

    const std::string paper = " -Jx1 -R0/1/0/1 -N";
    if (title) {
        const int n = std::clamp(cmgem.ntitle, 0, MTITLE - 1);
        const std::string text(kmgem.ktitle, strnlen(kmgem.ktitle, static_cast<size_t>(n)));
        // Centred above the map and its annotations, placed in inches from
        // the map's lower left corner: a latitude above the map lies off
        // the page near a pole in some projections, beyond 90 in others.
        s += "#Add Title.\n#\n";
        s += (events ? "pstext -K -O" : "pstext -O") + paper + " <<eof >> gmt.ps \n";
        s += strprintf("%1.3f %1.3f 18 0 5 2 %s \n", m.width / 2.0, m.height + TITLEGAP, gmtscripttext(text).c_str());
        s += "eof\n";
    }

    // The legend stands right of the map and of its annotations, placed in
    // inches from the map's lower left corner (whatever the projection), in
    // rows 0.6 inch apart: the largest symbol is 0.5 inch. Its blocks change
    // the region, so the event blocks after them give theirs again.
    const std::string legend = "#Add Legend for size, magnitude, residuals.\n#\n";
    const std::string circles = paper + " -Sc -W10/0/0/0 <<eof >> gmt.ps \n";
    const std::string labels = paper + " <<eof >> gmt.ps \n";
    const char* sizeline = "%1.3f %1.3f %1.3f \n";
    const char* labelline = "%1.3f %1.3f 14 0 5 5 %1.3f \n";
    const double xs = m.width + m.legendshift + 0.7, xl = m.width + m.legendshift + 1.05;
    auto row = [](int k) { return 0.3 + 0.6 * k; };
    bool legendmade = false;
    // No value accepted: nothing to explain, no legend.
    if (events && o.size && m.anyvalue) {
        s += legend;
        s += "psxy -K -O" + circles;
        // The circles of the least and the largest value as the events
        // get them: the ends of the size range; one circle of the middle
        // size when every value is the same.
        const bool one = m.vmin == m.vmax;
        s += strprintf(sizeline, xs, row(3), symbolsize(m, m.vmin));
        if (!one) s += strprintf(sizeline, xs, row(4), symbolsize(m, m.vmax));
        s += "eof\n";
        s += "pstext -K -O" + labels;
        s += strprintf(labelline, xl, row(3), m.vmin);
        if (!one) s += strprintf(labelline, xl, row(4), m.vmax);
        s += "eof\n";
        legendmade = true;
    }
    if (events && o.residual && m.anyvalue) {
        if (m.nneg > 0) {
            s += legend;
            s += "psxy -K -O" + circles;
            s += strprintf(sizeline, xs, row(2), symbolsize(m, m.negmin));
            s += strprintf(sizeline, xs, row(1), symbolsize(m, m.negmax));
            s += "eof\n";
        }
        if (m.npos > 0) {
            s += legend;
            s += "psxy -K -O" + paper + " -Sx -W10/255/0/0 <<eof >> gmt.ps \n";
            s += strprintf(sizeline, xs, row(3), symbolsize(m, m.posmin));
            s += strprintf(sizeline, xs, row(4), symbolsize(m, m.posmax));
            s += "eof\n";
        }
        s += legend;
        s += "pstext -K -O" + labels;
        if (m.nneg > 0) {
            s += strprintf(labelline, xl, row(1), -m.negmax);
            s += strprintf(labelline, xl, row(2), -m.negmin);
        }
        if (m.npos > 0) {
            s += strprintf(labelline, xl, row(3), m.posmin);
            s += strprintf(labelline, xl, row(4), m.posmax);
        }
        if (o.rmean)
            s += strprintf("%1.3f %1.3f 14 0 5 5 Mean = %1.3f \n", m.width + m.legendshift + 0.45, row(0), m.mean);
        s += "eof\n";
        legendmade = true;
    }
    const std::string R = legendmade || title ? m.region : std::string(" -R");

    if (events) {
        std::vector<const Entry*> taken;
        for (size_t i = 0; i < m.entries.size(); ++i) {
            const Entry& e = m.entries[i];
            if (e.event() && (i == 0 || !sameevent(e, m.entries[i - 1]))) taken.push_back(&e);
        }
        const std::string comment = "#Input are longitude latitude.\n#\n";
        if (o.size) {
            s += "#Add event locations.\n" + comment;
            s += "psxy -O " + J + R + " -Sc -W10/0/0/0 <<eof >> gmt.ps \n";
            for (const Entry* e : taken)
                if (e->hasvalue()) s += place(e->evlo, e->evla) + strprintf("%1.3f \n", symbolsize(m, e->value));
            s += "eof\n";
        } else if (o.residual) {
            s += "#Add event locations with positive residuals.\n" + comment;
            s += "psxy -K -O " + J + R + " -Sx -W10/255/0/0 <<eof >> gmt.ps \n";
            for (const Entry* e : taken)
                if (e->hasvalue() && e->value >= 0.0f)
                    s += place(e->evlo, e->evla) + strprintf("%1.3f \n", symbolsize(m, e->value));
            s += "eof\n";
            s += "#Add event locations with negative residuals.\n" + comment;
            s += "psxy -O " + J + R + " -Sc -W10/0/0/0 <<eof >> gmt.ps \n";
            for (const Entry* e : taken)
                if (e->hasvalue() && e->value < 0.0f)
                    s += place(e->evlo, e->evla) + strprintf("%1.3f \n", std::fabs(m.slope * e->value - m.offset));
            s += "eof\n";
        } else {
            s += "#Add event locations.\n" + comment;
            s += "psxy -O " + J + R +
                 (m.large ? " -Sc.1 -W10/0/0/0 <<eof >> gmt.ps \n" : " -Sc.25 -W10/0/0/0 <<eof >> gmt.ps \n");
            for (const Entry* e : taken) s += place(e->evlo, e->evla) + "\n";
            s += "eof\n";
        }
    }
    return s;
}

// Writes the script beside an older one and puts it in place when whole
// (a symbolic link of its name is refused, 102, never written through), with
// mode 0777 filtered by the umask, or the older file's mode, made
// executable as far as the umask allows, like "chmod +x". A failure leaves
// error 101 or 115 naming the script and the system's reason.
bool writescript(const std::string& text, int* nerr) {
    struct stat st;
    if (::lstat(SCRIPT, &st) == 0 && S_ISLNK(st.st_mode)) {
        *nerr = 102;
        setmsg("ERROR", *nerr);
        apcmsg(SCRIPT);
        return false;
    }
    BesideFile file;
    if (!file.open(SCRIPT, nerr, 0777, false)) return false;
    if (::fstat(file.fd(), &st) == 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(file.fd(), (st.st_mode & 07777) | (0111 & ~mask));
    }
    return file.write(text.data(), text.size(), nerr) && file.commit(nerr);
}

// A private scratch folder under $TMPDIR (or /tmp), made by mkdtemp, in
// which the script runs, and removed with what GMT left in it.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/keb-gmtmap-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        else error_ = errno;
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    std::string path_;
    int error_ = 0;
};

// Runs the script with the GMT-4 program names of the auxiliary directory
// first on its PATH, in the scratch folder: the map and GMT's own state
// files (gmt.history) go there, never over the user's files of those names.
// csh stops it at the first program that fails. True when it ran to its end.
bool runscript(const std::string& folder) {
    const std::string bin = auxpath("gmt/bin");
    std::vector<std::string> env;
    bool path = false;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("PATH=", 0) == 0) {
            v = "PATH=" + bin + ":" + v.substr(5);
            path = true;
        }
        env.push_back(v);
    }
    if (!path) env.push_back("PATH=" + bin + ":/usr/local/bin:/usr/bin:/bin");
    std::error_code ec;
    const std::string script = std::filesystem::absolute(SCRIPT, ec).string();
    if (ec) return false;
    std::vector<std::string> argv = {"csh", "-f", "-e", script};
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::fflush(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether PostScript text is a whole document: it begins as PostScript and
// its last line is the "%%EOF" that GMT writes when it ends the map. A map
// cut short (a full disk, a size limit, a program stopped) is not.
bool wholeps(const std::string& ps) {
    if (ps.rfind("%!PS", 0) != 0) return false;
    size_t end = ps.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return false;
    const std::string eof = "%%EOF";
    if (end + 1 < eof.size()) return false;
    const size_t at = end + 1 - eof.size();
    return ps.compare(at, eof.size(), eof) == 0 && (at == 0 || ps[at - 1] == '\n' || ps[at - 1] == '\r');
}

// Whether a file of `size` bytes reached the file-size limit of the
// process (which the programs it starts share).
bool atsizelimit(size_t size) {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           static_cast<rlim_t>(size) >= limit.rlim_cur;
}

// Error 115 naming gmt.ps: "File too large" when the map reached the size
// limit of the process, else incomplete.
void mapcutshort(bool atlimit, int* nerr) {
    *nerr = 115;
    setmsg("ERROR", *nerr);
    apcmsg(MAP);
    if (atlimit) apsysmsg(EFBIG);
    else apcmsg("(GMT's map is incomplete)");
}

// The map the script wrote in the scratch folder, when it is whole; else
// error 115 naming gmt.ps (with the reason "File too large" when it reached
// the size limit of the process).
bool wholemap(const std::string& folder, std::string* ps, int* nerr) {
    std::ifstream in(folder + "/" + MAP, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    *ps = text.str();
    if (in && wholeps(*ps)) return true;
    mapcutshort(atsizelimit(ps->size()), nerr);
    return false;
}

// Starts the viewer on the map in the background.
void view() {
    const char* viewer = std::getenv("KEBPSVIEWER");
    std::istringstream words(viewer ? viewer : "ghostview -magstep -2");
    std::vector<std::string> argv;
    for (std::string w; words >> w;) argv.push_back(w);
    if (argv.empty()) return;
    argv.push_back("gmt.ps");
    zspawndetached(argv);
}

const char* projectionname(GmtProjection p) {
    switch (p) {
        case GmtProjection::mercator: return "MERCATOR";
        case GmtProjection::azimequidist: return "AZIM_EQUIDIST";
        case GmtProjection::robinson: return "ROBINSON";
        case GmtProjection::equidistant: return "EQUIDISTANT";
        case GmtProjection::lambert: return "LAMBERT";
        case GmtProjection::utm: return "UTM";
    }
    return "";
}

}  // namespace

// Whether PostScript text holds a number printed from a failed
// computation ("nan", "inf", with or without a sign), which no
// PostScript interpreter can read: GMT writes such numbers, and ends
// without error, for a map its projection cannot give. Comments, strings
// and hexadecimal strings are passed over.
bool gmtpsnonfinite(const std::string& ps) {
    size_t i = 0;
    const size_t n = ps.size();
    auto delimiter = [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || std::strchr("()<>[]{}/%", c) != nullptr;
    };
    while (i < n) {
        const char c = ps[i];
        if (c == '%') {
            while (i < n && ps[i] != '\n' && ps[i] != '\r') ++i;
        } else if (c == '(') {
            int depth = 0;
            for (; i < n; ++i) {
                if (ps[i] == '\\') ++i;
                else if (ps[i] == '(') ++depth;
                else if (ps[i] == ')' && --depth == 0) break;
            }
            ++i;
        } else if (c == '<' && i + 1 < n && ps[i + 1] == '<') {
            i += 2;
        } else if (c == '<') {
            while (i < n && ps[i] != '>') ++i;
            ++i;
        } else if (c == '/') {
            // A name: "/nan" is a name, not a number.
            for (++i; i < n && ps[i] == '/'; ++i) {
            }
            while (i < n && !delimiter(ps[i])) ++i;
        } else if (delimiter(c)) {
            ++i;
        } else {
            const size_t start = i;
            while (i < n && !delimiter(ps[i])) ++i;
            std::string token = ps.substr(start, i - start);
            if (token[0] == '-' || token[0] == '+') token.erase(0, 1);
            for (char& t : token) t = static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
            if (token == "nan" || token == "inf" || token == "infinity") return true;
        }
    }
    return false;
}

std::string gmtscripttext(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
        if (c == '$' || c == '`' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

double gmtinterval(double d) {
    static const double rows[][2] = {{300, 100}, {150, 50}, {90, 30}, {60, 20},   {30, 10},   {15, 5},    {9, 3},
                                     {6, 2},     {3, 1},    {1.5, 0.5}, {0.9, 0.3}, {0.6, 0.2}, {0.3, 0.1}, {0.15, 0.05}};
    for (const auto& r : rows)
        if (d > r[0]) return r[1];
    return d / 3.0;
}

void xgmtmap(int* nerr) {
    *nerr = 0;
    Options o;
    if (!readoptions(cmgmt, o, nerr)) return;
    // The relief grid comes from a program GMT 6 no longer has and from
    // data this system lacks; without it the relief programs leave a map
    // Ghostscript cannot render. Refused before anything is written, and
    // none of this command's settings are kept (the dispatch puts them
    // back).
    if (o.topo) {
        *nerr = 5310;
        setmsg("ERROR", *nerr);
        return;
    }

    if (cmdfm.ndfl <= 0 && o.eventfile.empty()) {
        vflist(nerr);
        return;
    }
    std::vector<std::string> lines;
    if (!o.eventfile.empty() && !readlines(o.eventfile, &lines)) {
        *nerr = 108;
        setmsg("ERROR", *nerr);
        apcmsg(o.eventfile);
        return;
    }

    Map m;
    try {
        m.entries.reserve(static_cast<size_t>(std::max(cmdfm.ndfl, 0)) + lines.size());
    } catch (const std::bad_alloc&) {
        *nerr = 1302;
        setmsg("ERROR", *nerr);
        return;
    }
    double sum = 0.0;
    int naccepted = 0;
    auto accept = [&](Entry& e, double v) {
        if (o.scaled && !(v > o.lower && v < o.upper)) return;
        e.value = static_cast<float>(v);
        sum += v;
        ++naccepted;
    };

    bool samereference = true;
    std::string kuser1;
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const std::string k = hdrtext(kmhdr.khdr[0], 19);
        if (i == 1) {
            kuser1 = k;
            if (k.rfind("-12345", 0) == 0) samereference = false;
        } else if (k != kuser1) {
            samereference = false;
        }
        if (*stla == UNDEF || *stlo == UNDEF) {
            *nerr = 5301;
            setmsg("ERROR", *nerr);
            return;
        }
        Entry e;
        e.stla = *stla;
        e.stlo = *stlo;
        e.kstnm = hdrtext(kmhdr.khdr[0], 1);
        ++m.nstations;
        if (*evla != UNDEF && *evlo != UNDEF) {
            e.evla = *evla;
            e.evlo = *evlo;
            ++m.nevents;
        }
        if (*user0 != UNDEF) accept(e, *user0);
        m.entries.push_back(e);
    }
    for (const std::string& line : lines) {
        double v[3];
        const int n = linefields(line, v);
        if (n < 2) continue;
        Entry e;
        e.evla = static_cast<float>(v[0]);
        e.evlo = static_cast<float>(v[1]);
        ++m.nevents;
        if (n == 3) accept(e, v[2]);
        m.entries.push_back(e);
    }
    if (m.entries.empty()) {
        // An empty event file and no data file: nothing to map.
        *nerr = 1301;
        setmsg("ERROR", *nerr);
        return;
    }

    m.anyvalue = naccepted > 0;
    if (m.anyvalue) {
        m.mean = sum / naccepted;
        if (o.rmean) {
            const std::string text = strprintf("%1.2f", m.mean);
            int berr = 0;
            setbbv("MEAN_RESIDUAL", text.c_str(), &berr, 13, static_cast<int>(text.size()));
            for (Entry& e : m.entries)
                if (e.hasvalue()) e.value = static_cast<float>(e.value - m.mean);
        }
    }

    region(m);
    m.large = cmgmt.projection == GmtProjection::azimequidist || (m.dlat > 100.0 && m.dlon > 100.0);
    if (m.large) {
        cmgmt.minscale = 0.1f;
        cmgmt.maxscale = 0.3f;
    }
    const bool drawn = shape(m);
    // The legend is drawn for events with values shown by SIZE or RESIDUAL.
    projection(m, m.nevents > 0 && (o.size || o.residual) && m.anyvalue, drawn);
    if (o.size || o.residual) scales(m, o);

    if (cmdfm.ndfl > 0) {
        char value[10] = {};
        int berr = 0;
        getbbv("BBFK_BAZIM", value, &berr, 10, 9);
        if (berr == 0) {
            m.bazim.assign(value, 9);
            m.bazim.resize(9, ' ');
            m.reference = 0;
            if (samereference)
                for (size_t i = 0; i < static_cast<size_t>(cmdfm.ndfl); ++i)
                    if (m.entries[i].kstnm == kuser1) {
                        m.reference = static_cast<int>(i);
                        break;
                    }
        }
    }

    if (!writescript(script(m, o), nerr)) return;
    ScratchFolder scratch;
    if (scratch.path().empty()) {
        *nerr = 102;
        setmsg("ERROR", *nerr);
        apcmsg(MAP);
        apsysmsg(scratch.error());
        return;
    }
    // The map goes in place only when the script ran to its end and left a
    // whole map that PostScript can draw; otherwise an older gmt.ps stays.
    if (!runscript(scratch.path())) {
        // A program of the script ended by the size limit (the programs the
        // session starts take SIGXFSZ at its default action) leaves the map
        // at the limit: said as such, not as a map GMT cannot draw.
        struct stat st {};
        if (::stat((scratch.path() + "/" + MAP).c_str(), &st) == 0 && atsizelimit(static_cast<size_t>(st.st_size))) {
            mapcutshort(true, nerr);
            return;
        }
        *nerr = 5311;
        setmsg("ERROR", *nerr);
        apcmsg(projectionname(cmgmt.projection));
        return;
    }
    std::string ps;
    if (!wholemap(scratch.path(), &ps, nerr)) return;
    if (gmtpsnonfinite(ps)) {
        *nerr = 5311;
        setmsg("ERROR", *nerr);
        apcmsg(projectionname(cmgmt.projection));
        return;
    }
    // Written beside an older map, which it replaces only when whole.
    BesideFile file;
    if (!file.open(MAP, nerr) || !file.write(ps.data(), ps.size(), nerr) || !file.commit(nerr)) return;
    view();
}

}  // namespace keb
