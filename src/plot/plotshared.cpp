/*
 * Turns the tokens of a plot command into a print request and a list of file numbers, then draws
 * the legend and the frame that its curves share. Option readers return true when they have dealt
 * with the current token, even if its value was refused, so a caller tries them in turn. On the
 * drawing side the window limits are set first, beginoverlay maps them, legendlayout places the
 * legend, legendline steps down it once per entry, and endoverlay closes the frame. Much of the
 * state passes through the shared graphics environment, so the order of these calls matters.
 */
#include "plot/plotshared.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/hdrformat.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/gtm.h"
#include "graphics/pl2d.h"
#include "graphics/plframe.h"
#include "graphics/symbols.h"
#include "plot/gam.h"
#include "runtime/charlist.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"

namespace keb {

namespace {

// Two reference times further apart than this are taken as unrelated.
constexpr double MAXOFFSET = 172800.0;

// Cuts trailing blanks only: "AB C  " gives "AB C", since n moves on at each non-blank. An
// all-blank field gives an empty string.
std::string untilblank(const char* s, int size) {
    int n = 0;
    for (int i = 0; i < size && s[i] != '\0'; ++i)
        if (s[i] != ' ') n = i + 1;
    return std::string(s, static_cast<size_t>(n));
}

}  // namespace

bool lkprint(PrintRequest* request) {
    if (!lckey("PRINT#$", 7)) return false;
    if (cmgdm.lframe) {
        setmsg("WARNING", 2403);
        outmsg();
        clrmsg();
        request->print = 0;
        request->printer.clear();
        // The name that may follow is still read, and dropped.
        request->pending = true;
        return true;
    }
    request->print = 1;
    request->pending = true;
    return true;
}

bool lkkgfprint(PrintRequest* request) {
    if (!lkprint(request)) return false;
    if (request->print) {
        bool kgfalone = Lgdon(2) != 0;
        // Slot 2 must be on and each other slot off; one more active device is enough to refuse
        // printing.
        for (int n = 1; n <= MGDSLOTS; ++n)
            if (n != 2 && Lgdon(n)) kgfalone = false;
        if (!kgfalone) {
            setmsg("WARNING", 2404);
            outmsg();
            clrmsg();
            request->print = 0;
        }
    }
    // Still true after a refusal: the option was consumed, and pending stays set so that lcprinter
    // swallows a name that follows.
    return true;
}

bool lcprinter(PrintRequest* request) {
    if (!request->pending) return false;
    // Cleared before the read, so one PRINT claims at most one token and later words go on to the
    // file names.
    request->pending = false;
    char name[MPRINTER];
    int nchar = 0;
    if (!lcchar(MPRINTER - 1, name, MPRINTER, &nchar)) return false;
    if (request->print) request->printer = untilblank(name, nchar);
    return true;
}

void setprinter(const PrintRequest& request) {
    if (request.print) setfield(kmgem.kprinter, MPRINTER, request.printer);
}

bool lcfile(std::vector<int>* files, int* nerr) {
    int n = 0;
    if (optisnum(cmcom.itok)) {
        // Out of range: the range display; the pending error ends the loop.
        if (lcirc(1, cmdfm.ndfl, &n) && n >= 1) files->push_back(n);
        return true;
    }
    char name[MCPFN + 1];
    int nchar = 0;
    if (!lcchar(MCPFN, name, sizeof name, &nchar)) return false;
    int first = 0, last = 0;
    const int found = nfndcl(kmdfm.kdfl, sizeof kmdfm.kdfl, name, sizeof name, &first, &last);
    if (found < 1) {
        *nerr = 5106;
        setmsg("ERROR", *nerr);
        apcmsg(std::string(name, static_cast<size_t>(nchar)));
        return true;
    }
    // Duplicates are kept: a file named twice is listed twice, in the order given.
    files->push_back(found);
    return true;
}

void lcperplot(int* flag, int* count) {
    if (lclog(flag)) return;
    if (optisnum(cmcom.itok)) {
        int n = 0;
        if (lcirc(1, MDFL, &n) && n >= 1) {
            *count = n;
            *flag = 1;
        }
        return;
    }
    cfmt("NEED AN \"ON\", AN \"OFF\", OR AN INTEGER:$", 38);
    cresp();
}

bool refdatetime(int datetime[6]) {
    std::memcpy(datetime, nzdttm, 6 * sizeof(int));
    return ldttm(datetime) != 0;
}

double refoffset(const int ref[6], bool refusable) {
    int dt[6];
    if (!refusable || !refdatetime(dt)) return 0.0;
    const double diff = ddttmwide(dt, ref);
    // Exactly 172800 s is still applied; only a larger gap, in either direction, counts as
    // unrelated.
    return std::fabs(diff) > MAXOFFSET ? 0.0 : diff;
}

const float* shiftedx(const float* xs, int n, double offset, std::vector<float>* shifted) {
    // The result points either at xs or into shifted, so both must outlive its use, and shifted
    // must not be resized meanwhile.
    if (offset == 0.0 || n <= 0) return xs;
    shifted->resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) (*shifted)[static_cast<size_t>(i)] = static_cast<float>(xs[i] + offset);
    return shifted->data();
}

std::string legendentry(int n, bool withnumber) {
    if (cmgam.ifidtype == 4) {
        // A field that cannot be formed shows as "Undefined"; the plot goes on.
        char line[MFIDLINE];
        int err = 0;
        const std::string field = untilblank(kmgam.kfidfld[0], 9);
        formhv(field.c_str(), static_cast<int>(field.size()), cmgam.ifidfmt, line, MFIDLINE, &err);
        if (err != 0) return "Undefined";
        return untilblank(line, MFIDLINE - 1);
    }
    std::string name = dflname(n);
    if (withnumber) name += " - " + std::to_string(n);
    return name;
}

// Depends on the text size in force, which is why PLOTXY calls legendlayout once before measuring
// its entries and again with the widest one.
float textwidth(const std::string& s) {
    float w = 0.0f;
    getstringsize(s.c_str(), static_cast<int>(s.size()), &w);
    return w;
}

Legend legendlayout(int entries, float wmax, float keywidth) {
    const CmGem& g = cmgem;
    Legend l;
    l.h = fidtxsize;
    l.w = l.h * g.txratio;
    settextsize(l.w, l.h);
    cmgam.fidinset = l.h;
    const float inset = cmgam.fidinset;
    l.keywidth = keywidth;
    // The viewport limits may run in either direction, so they are ordered before left, right, top
    // and bottom are told apart.
    const float xpmin = std::min(g.xvplo, g.xvphi), xpmax = std::max(g.xvplo, g.xvphi);
    const float ypmin = std::min(g.yvplo, g.yvphi), ypmax = std::max(g.yvplo, g.yvphi);
    const int loc = cmgam.ifidloc;
    const bool right = loc == cmgam.ifidlocs[0] || loc == cmgam.ifidlocs[2];
    const bool lower = loc == cmgam.ifidlocs[2] || loc == cmgam.ifidlocs[3];
    l.x = right ? xpmax - inset - wmax : xpmin + inset + keywidth;
    // y is the bottom of the first line. In a lower corner it is raised so that the last line
    // lands one inset above the edge: with 3 entries and h = 0.01 the step is 0.013, so the first
    // line sits 0.036 above the edge and the last 0.01.
    l.y = lower ? ypmin + inset + static_cast<float>(entries - 1) * l.step() : ypmax - inset - l.h;
    settextjust("LEFT", "BOTTOM");
    return l;
}

void legendline(Legend* l, const std::string& entry) {
    const CmGem& g = cmgem;
    settextjust("LEFT", "BOTTOM");
    settextsize(l->w, l->h);
    if (g.colincon) setcolor(g.icolcur);
    setlinewidth(g.ithin);
    move(l->x, l->y);
    text(entry.c_str(), static_cast<int>(entry.size()), static_cast<int>(entry.size()));
    const float ykey = l->y + l->h / 2.0f;
    if (g.lineincon && g.ilinesty > 0) {
        setlinestyle(g.ilinesty);
        setlinewidth(g.iwidcur);
        line(l->x - l->w / 2.0f - l->keywidth, ykey, l->x - l->w / 2.0f, ykey);
        setlinestyle(g.isolid);
    }
    if (g.symon && g.isymcur > 0) {
        setlinewidth(g.isymwid);
        setsymbolnum(g.isymcur);
        const float xs = l->x - l->w / 2.0f - l->keywidth / 2.0f;
        symbol(&xs, &ykey, 1, 1);
    }
    if (g.colincon) setcolor(g.iskelcol);
    setlinewidth(g.iwidcur);
    // The caller's Legend carries the position from entry to entry; PLOTXY writes its base file's
    // name at the y left here.
    l->y -= l->step();
    cmgam.xfidpos = l->x;
    cmgam.yfidpos = l->y;
}

void beginoverlay(const PrintRequest& request, int* nerr) {
    CmGem& g = cmgem;
    settexttype(kmgem.ktxtype);
    settextfont(g.itxfont);
    setlinestyle(g.isolid);
    setcolor(g.iskelcol);
    setlinewidth(g.ithin);
    if (g.autoframe) {
        setprinter(request);
        beginframe(request.print, nerr);
        if (*nerr != 0) return;
    }
    // Cleared so that plotting calls do not begin another frame; callers save the switch
    // beforehand and hand it to endoverlay.
    g.autoframe = 0;
    getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
    // One dummy point is enough, because the callers have already fixed both windows.
    const float dummy = 0.0f;
    g.xeven = g.yeven = 0;
    plmap(&dummy, &dummy, 1, 1, 1, nerr);
}

void endoverlay(int autoframe, int* nerr) {
    plgrid(nerr);
    if (*nerr != 0) return;
    plhome();
    if (autoframe) endframe(0, nerr);
}

bool waitbetweenframes() {
    int active = 0;
    getstatus("ACTIVE", &active);
    return lwaitfr && active && pagepromptsallowed();
}

bool waitprompt(bool* waiting) {
    // Zeroed so that an empty reply matches neither letter and plotting goes on.
    char reply[129] = {};
    zgpmsg("Waiting$", 8, reply, sizeof reply);
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(reply[0])));
    if (c == 'K') return true;
    if (c == 'G') *waiting = false;
    return false;
}

bool timeplotready(int* nerr) {
    vflist(nerr);
    if (*nerr != 0) return false;
    vftime(nerr);
    if (*nerr != 0) {
        aplmsg("Use PLOTSP command to plot spectral data.");
        return false;
    }
    // Comes last, so that a refused plot begins no device.
    begindefaultdevice(nerr);
    return *nerr == 0;
}

}  // namespace keb
