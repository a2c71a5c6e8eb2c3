#include "analysis/gmtmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/gem.h"
#include "runtime/blackboard.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/strformat.h"
#include "runtime/textfile.h"

extern char** environ;

namespace keb {

CmGmt cmgmt;

namespace {

constexpr float NOPLACE = -1000.0f;  // no station, no event
constexpr float NOVALUE = -1.0e38f;  // no value
constexpr float UNDEF = -12345.0f;
constexpr size_t EVENTLINE = 127;    // characters of an event-file line read
const char* const SCRIPT = "gmt.csh";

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
        } else if (lkchar("EV#ENTFILE$", 11, 128, name, sizeof name, &nchar)) {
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
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > EVENTLINE) line.resize(EVENTLINE);
        lines->push_back(line);
    }
    return !in.bad();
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
    double width = 0.0;  // of the map, in inches
    std::string projection, region;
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
    if (!g.luser_west && !g.luser_east && !g.luser_south && !g.luser_north) {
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

// Height over width of the map, exact for Mercator and the cylindrical
// equidistant projection, an estimate from the middle latitude for the
// others.
double aspect(const Map& m) {
    const double rad = M_PI / 180.0;
    switch (cmgmt.projection) {
        case GmtProjection::mercator:
            // Mercator stretches latitudes by 1/cos(latitude): the height is
            // the width times the span of asinh(tan(latitude)) over the span
            // of longitude in radians.
            return (std::asinh(std::tan(m.N * rad)) - std::asinh(std::tan(m.S * rad))) / (m.dlon * rad);
        case GmtProjection::equidistant:
        case GmtProjection::robinson: return m.dlat / m.dlon;
        default: return m.dlat / (m.dlon * std::max(std::cos((m.S + m.N) / 2.0 * rad), 0.1));
    }
}

void projection(Map& m, bool legend) {
    double width = m.dlat < 1.33 * m.dlon ? std::fabs(7.5 * m.dlat / m.dlon) : 5.5;
    if (m.dlon > 0.0) {
        const double ratio = aspect(m);
        if (ratio * width > MAXHEIGHT) width = MAXHEIGHT / ratio;
    }
    // A region far taller than wide still gets a map the script can give
    // (one decimal).
    width = std::clamp(width, 0.1, legend ? MAXWIDTHLEGEND : MAXWIDTH);
    const std::string w = strprintf("%1.1f", width);
    m.width = std::atof(w.c_str());
    const double centre = (m.W + m.E) / 2.0;
    switch (cmgmt.projection) {
        case GmtProjection::mercator: m.projection = "-JM" + w; break;
        case GmtProjection::equidistant: m.projection = strprintf("-JQ%1.3f/", centre) + w; break;
        case GmtProjection::robinson: m.projection = strprintf("-JN%1.3f/", centre) + w; break;
        case GmtProjection::azimequidist: {
            // Centred on the first station, or on the first event when only
            // an event file is mapped.
            const Entry& first = m.entries.front();
            const bool st = first.station();
            m.projection =
                strprintf("-JE%1.3f/%1.3f/", st ? first.stlo : first.evlo, st ? first.stla : first.evla) + w;
            break;
        }
        case GmtProjection::lambert:
            m.projection = strprintf("-JL%1.3f/%1.3f/%1.3f/%1.3f/", centre, (m.S + m.N) / 2.0, (m.S + m.N) / 4.0,
                               3.0 * (m.S + m.N) / 4.0) +
                           w;
            break;
        case GmtProjection::utm: {
            const int zone = std::clamp(static_cast<int>(std::trunc((centre + 180.0) / 6.0)) + 1, 1, 60);
            m.projection = strprintf("-JU%d/", zone) + w;
            break;
        }
    }
    // An azimuthal map is given by its lower left and upper right corners:
    // GMT 6 takes west, east, south and north with this projection as the
    // whole globe.
    m.region = cmgmt.projection == GmtProjection::azimequidist
                   ? strprintf(" -R%1.3f/%1.3f/%1.3f/%1.3fr", m.W, m.S, m.E, m.N)
                   : strprintf(" -R%1.3f/%1.3f/%1.3f/%1.3f", m.W, m.E, m.S, m.N);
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
        if (o.size) m.vmin = o.lower;
        m.vmax = o.upper;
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

void coastblock(const Map& m, std::string& s) {
    const bool final = m.nstations == 0 && m.nevents == 0;
    s += final ? "pscoast -X0.75 -Y1.0 -P " : "pscoast -K -X0.75 -Y1.0 -P ";
    s += m.projection + m.region;
    s += strprintf(" -Ba%1.3ff%1.3f/a%1.3ff%1.3f", m.lonint, m.lonint, m.latint, m.latint);
    const GmtProjection p = cmgmt.projection;
    const int area = p == GmtProjection::robinson || p == GmtProjection::azimequidist
                         ? 10000
                         : static_cast<int>(m.dlon * m.dlat + 1.0);
    if (p != GmtProjection::azimequidist) {
        s += m.dlat > 100.0 && m.dlon > 100.0 ? " -N1 -W -Dc -A" : " -N1 -N2 -W -Dl -A";
        s += strprintf("%1d", area);
        s += " -G250/250/200 -Lf";
        s += strprintf("%1.3f/%1.3f/%1.3f/%1.3f", m.W + 0.33 * m.dlon, m.S + 0.16 * m.dlat, m.S + m.dlat / 2.0,
                 static_cast<double>(static_cast<int>(100.0 * m.latint)));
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
    std::string s = "#!/bin/csh -f\n#\n#\n";
    coastblock(m, s);

    if (cmgmt.lstanames) {
        s += "#Add station location labels.  Input are longitude, ";
        s += "latitude, and name.\n#\n";
        s += "pstext -K -O -D.15 " + J + triangles;
        for (size_t i = 0; i < m.entries.size(); ++i) {
            const Entry& e = m.entries[i];
            if (!e.station() || (i > 0 && samestation(e, m.entries[i - 1])) || e.kstnm.rfind("-12345", 0) == 0)
                continue;
            s += strprintf("%1.3f %1.3f  10 0 0 BL  %s \n", e.stlo, e.stla, gmtscripttext(e.kstnm).c_str());
        }
        s += "eof\n";
    }

    s += "#Add station locations.  Input are longitude latitude.\n#\n";
    s += (events || arrow || title ? "psxy -K -O " : "psxy -O ") + J + triangles;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        const Entry& e = m.entries[i];
        if (e.station() && (i == 0 || !samestation(e, m.entries[i - 1]))) s += strprintf("%1.3f %1.3f \n", e.stlo, e.stla);
    }
    s += "eof\n";

    if (arrow) {
        const Entry& r = m.entries[static_cast<size_t>(m.reference)];
        s += "#Draw a great circle path along the back azimuth.\n";
        s += "#Input are longitude latitude azimuth size in inches.\n#\n";
        s += (events || title ? "psxy -K -O " : "psxy -O ") + J + " -R -SV0.025/.2/.2 -G125 <<eof >> gmt.ps \n";
        s += strprintf("%1.3f %1.3f ", r.stlo, r.stla) + gmtscripttext(m.bazim) + " 1 \n";
        s += "eof\n";
        // Without an event of its own the reference station has no line.
        if (r.event()) {
            s += "#Draw a line from reference station to event.\n";
            s += (events ? "psxy -K -O " : "psxy -O ") + J + " -R <<eof >> gmt.ps \n";
            s += strprintf("%1.3f %1.3f ", r.stlo, r.stla) + "\n";
            s += strprintf("%1.3f %1.3f \n", r.evlo, r.evla);
            s += "eof\n";
        }
    }

    if (title) {
        const int n = std::clamp(cmgem.ntitle, 0, MTITLE - 1);
        const std::string text(kmgem.ktitle, strnlen(kmgem.ktitle, static_cast<size_t>(n)));
        s += "#Add Title.\n#\n";
        s += (events ? "pstext -K -O " : "pstext -O ") + J + " -R -N <<eof >> gmt.ps \n";
        s += strprintf("%1.3f %1.3f 18 0 5 2 %s \n", (m.W + m.E) / 2.0, m.N + 0.09 * (m.N - m.S),
                       gmtscripttext(text).c_str());
        s += "eof\n";
    }

    // The legend stands right of the map and of its annotations, placed in
    // inches from the map's lower left corner (whatever the projection), in
    // rows 0.6 inch apart: the largest symbol is 0.5 inch. Its blocks change
    // the region, so the event blocks after them give theirs again.
    const std::string legend = "#Add Legend for size, magnitude, residuals.\n#\n";
    const std::string paper = " -Jx1 -R0/1/0/1 -N";
    const std::string circles = paper + " -Sc -W10/0/0/0 <<eof >> gmt.ps \n";
    const std::string labels = paper + " <<eof >> gmt.ps \n";
    const char* sizeline = "%1.3f %1.3f %1.3f \n";
    const char* labelline = "%1.3f %1.3f 14 0 5 5 %1.3f \n";
    const double xs = m.width + 0.7, xl = m.width + 1.05;
    auto row = [](int k) { return 0.3 + 0.6 * k; };
    bool legendmade = false;
    // No value accepted: nothing to explain, no legend.
    if (events && o.size && m.anyvalue) {
        s += legend;
        s += "psxy -K -O" + circles;
        s += strprintf(sizeline, xs, row(3), cmgmt.minscale);
        s += strprintf(sizeline, xs, row(4), cmgmt.maxscale);
        s += "eof\n";
        s += "pstext -K -O" + labels;
        s += strprintf(labelline, xl, row(3), m.vmin);
        s += strprintf(labelline, xl, row(4), m.vmax);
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
        if (o.rmean) s += strprintf("%1.3f %1.3f 14 0 5 5 Mean = %1.3f \n", m.width + 0.45, row(0), m.mean);
        s += "eof\n";
        legendmade = true;
    }
    const std::string R = legendmade ? m.region : std::string(" -R");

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
                if (e->hasvalue()) s += strprintf(sizeline, e->evlo, e->evla, symbolsize(m, e->value));
            s += "eof\n";
        } else if (o.residual) {
            s += "#Add event locations with positive residuals.\n" + comment;
            s += "psxy -K -O " + J + R + " -Sx -W10/255/0/0 <<eof >> gmt.ps \n";
            for (const Entry* e : taken)
                if (e->hasvalue() && e->value >= 0.0f) s += strprintf(sizeline, e->evlo, e->evla, symbolsize(m, e->value));
            s += "eof\n";
            s += "#Add event locations with negative residuals.\n" + comment;
            s += "psxy -O " + J + R + " -Sc -W10/0/0/0 <<eof >> gmt.ps \n";
            for (const Entry* e : taken)
                if (e->hasvalue() && e->value < 0.0f)
                    s += strprintf(sizeline, e->evlo, e->evla, std::fabs(m.slope * e->value - m.offset));
            s += "eof\n";
        } else {
            s += "#Add event locations.\n" + comment;
            s += "psxy -O " + J +
                 (m.large ? " -R -Sc.1 -W10/0/0/0 <<eof >> gmt.ps \n" : " -R -Sc.25 -W10/0/0/0 <<eof >> gmt.ps \n");
            for (const Entry* e : taken) s += strprintf("%1.3f %1.3f \n", e->evlo, e->evla);
            s += "eof\n";
        }
    }
    return s;
}

// Creates the script anew (never through a symbolic link) with mode 0777
// filtered by the umask, and makes it executable as far as the umask
// allows, like "chmod +x". False, with errno, when it cannot be written.
bool writescript(const std::string& text) {
    const int fd = ::open(SCRIPT, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0777);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    struct stat st;
    if (ok && ::fstat(fd, &st) == 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, (st.st_mode & 07777) | (0111 & ~mask));
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Runs the script with the GMT-4 program names of the auxiliary directory
// first on its PATH, then starts the viewer on the map in the background.
void runscript() {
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
    zspawnwait({std::string("./") + SCRIPT}, env);

    const char* viewer = std::getenv("KEBPSVIEWER");
    std::istringstream words(viewer ? viewer : "ghostview -magstep -2");
    std::vector<std::string> argv;
    for (std::string w; words >> w;) argv.push_back(w);
    if (argv.empty()) return;
    argv.push_back("gmt.ps");
    zspawndetached(argv);
}

}  // namespace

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
    CmGmt next = cmgmt;
    Options o;
    if (!readoptions(next, o, nerr)) return;
    // The relief grid comes from a program GMT 6 no longer has and from
    // data this system lacks; without it the relief programs leave a map
    // Ghostscript cannot render. Refused before anything is written, and
    // none of this command's settings are kept.
    if (o.topo) {
        *nerr = 5310;
        setmsg("ERROR", *nerr);
        return;
    }
    cmgmt = next;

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
    // The legend is drawn for events with values shown by SIZE or RESIDUAL.
    projection(m, m.nevents > 0 && (o.size || o.residual) && m.anyvalue);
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

    if (!writescript(script(m, o))) {
        *nerr = 102;
        setmsg("ERROR", *nerr);
        apcmsg(SCRIPT);
        return;
    }
    runscript();
}

}  // namespace keb
