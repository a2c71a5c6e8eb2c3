// PLOTPK: the data files as stacked traces, a frame of files at a time,
// and a loop that reads keys at the graphics cursor to page, zoom, list
// and place picks (the pick keys are in plotpk_keys.cpp).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/pl2d.h"
#include "graphics/plaxes.h"
#include "graphics/plframe.h"
#include "graphics/pltmsg.h"
#include "plot/gam.h"
#include "plot/picks.h"
#include "plot/plotpk.h"
#include "plot/plotshared.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

PpkKept ppkkept;

namespace {

// PLOTPK's time alignment and bell; what its cursor left is no setting.
const HoldSettings ppkheld{5, 4, {settingsof(ppkkept.lppkabs), settingsof(bellON)}};
const NotSettings ppkstate{{settingsfrom(ppkkept, &PpkKept::nsavelocs)}};
}  // namespace

void inippk() {
    ppkkept = PpkKept{};
    ppkkept.lppkabs = 1;
    ppkkept.nsavelocs = 0;
    ppkkept.ktype = 'I';
    ppkkept.kdir = 'U';
    ppkkept.kqual = '0';
    setfield(ppkkept.kndate, sizeof ppkkept.kndate, "");
    setfield(ppkkept.kntime, sizeof ppkkept.kntime, "");
}

void ppktext(PpkRun& r, const std::string& line) {
    settextsize(r.txw, r.txh);
    settextjust("LEFT", "BOTTOM");
    move(r.xtext, r.ytext);
    text(line.c_str(), static_cast<int>(line.size()), static_cast<int>(line.size()));
    r.ytext -= r.txh;
}

void ppkmessage(PpkRun& r) {
    outmsg();
    settextsize(r.txw, r.txh);
    settextjust("LEFT", "BOTTOM");
    pltmsg(&r.xtext, &r.ytext);
    r.ytext -= r.txh;
    clrmsg();
}

float ppkxview(const PpkRun& r, double t) {
    // The mapping the traces were drawn with (it also holds when the
    // window has no width and the plot library opened it).
    return static_cast<float>(r.xmul * (t + r.toff[static_cast<size_t>(r.file)]) + r.xadd);
}

namespace {

// The options. PERPLOT (PP) takes ON, OFF or a count of at least 1.
void parse(int* nerr) {
    CmGam& g = cmgam;
    while (lcmore(nerr)) {
        if (lckey("PERPLOT$", 8) || lckey("PP$", 3)) {
            lcperplot(&g.lppkperpl, &g.nppkperpl);
            continue;
        }
        int bellcount = 0;
        if (lklogi("BELL$", 5, &bellON, &bellcount)) continue;
        if (lckey("ABSOLUTE$", 9)) {
            ppkkept.lppkabs = 1;
            continue;
        }
        if (lckey("RELATIVE$", 9)) {
            ppkkept.lppkabs = 0;
            continue;
        }
        if (lckey("GMT$", 4)) {
            g.lppkgmt = 1;
            continue;
        }
        if (lckey("ZERO$", 5)) {
            g.lppkgmt = 0;
            continue;
        }
        if (lklogr("REF#ERENCE$", 11, &g.lppkref, &g.ppkref)) continue;
        if (lklog("MARKALL$", 8, &g.lppkall)) continue;
        if (lklog("SAVELOCS$", 9, &g.lppksave)) continue;
        illegaloption();
    }
}

// Time offsets and the time window of all files.
void align(PpkRun& r, int* nerr) {
    r.toff.assign(static_cast<size_t>(r.nfiles + 1), 0.0);
    r.dated.assign(static_cast<size_t>(r.nfiles + 1), 0);
    r.ymin.assign(static_cast<size_t>(r.nfiles + 1), 0.0f);
    r.ymax.assign(static_cast<size_t>(r.nfiles + 1), 1.0f);
    r.written.assign(static_cast<size_t>(r.nfiles + 1), 0);
    int ref[6] = {};
    bool haveref = false;
    double lo = 0.0, hi = 0.0;
    for (int i = 1; i <= r.nfiles; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const bool dated = ldttm(nzdttm) != 0;
        r.dated[static_cast<size_t>(i)] = dated;
        double off = 0.0;
        if (dated && !haveref) {
            haveref = refdatetime(ref);
        } else if (dated && ppkkept.lppkabs) {
            off = refoffset(ref, true);
        }
        r.toff[static_cast<size_t>(i)] = off;
        int on = 0;
        double start = 0.0, stop = 0.0;
        getxlmwide(&on, &start, &stop);
        if (i == 1 || start + off < lo) lo = start + off;
        if (i == 1 || stop + off > hi) hi = stop + off;
    }
    if (std::fabs(hi - lo) > 2147483647.0) {
        *nerr = 1504;
        setmsg("ERROR", *nerr);
        return;
    }
    r.xmin = lo;
    r.xmax = hi;
    r.level = 1;
    r.stack[1][0] = r.xmin;
    r.stack[1][1] = r.xmax;
}

void drawframe(PpkRun& r, int* nerr) {
    CmGem& g = cmgem;
    beginframe(0, nerr);
    if (*nerr != 0) return;
    // The traces share this frame: ending the last one (endframe) turned
    // automatic framing on again, and each trace would erase the others.
    g.autoframe = 0;
    float xvsmin = 0.0f, xvsmax = 0.0f, yvsmin = 0.0f, yvsmax = 0.0f;
    getvspace(&xvsmin, &xvsmax, &yvsmin, &yvsmax);
    r.yvsmax = yvsmax;
    r.top = 0.8f * yvsmax;
    r.slot = 0.7f / static_cast<float>(r.per) * yvsmax;
    r.txh = g.txdef;
    r.txw = g.txdef * g.txratio;
    r.xtext = xvsmin + g.xvpfrlo * (xvsmax - xvsmin);
    r.ytext = yvsmax - 1.1f * r.txh;
    const float lowered = std::min(g.txdef, (yvsmax - yvsmin) / (8.0f * static_cast<float>(r.per)));
    g.txdef = g.axtxsize = lowered;
    pktxsize = fidtxsize = lowered;

    g.xfixed = 1;
    g.xfixlo = r.xmin;
    g.xfixhi = r.xmax;
    g.annobot = 0;
    g.tickbot = 0;
    g.ticktop = 1;
    r.first = (r.frame - 1) * r.per + 1;
    r.last = std::min(r.nfiles, r.frame * r.per);
    const float frac = 0.7f / static_cast<float>(r.per);
    float top = 0.8f;
    std::vector<float> shifted;
    for (int i = r.first; i <= r.last; ++i) {
        g.yvpfrhi = top;
        g.yvpfrlo = top - frac;
        g.tickbot = i == r.last;
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        getylm(&g.yfixed, &g.yfixlo, &g.yfixhi);
        const double off = r.toff[static_cast<size_t>(i)];
        const float* ys = cmmem.kebmem[ndx1];
        const float* xs = ys;
        if (*leven) {
            g.xeven = 1;
            g.xevenstep = *delta;
            g.xeven0 = static_cast<double>(*b) + off;
        } else {
            g.xeven = 0;
            // Stored x values move by the file's offset, like its picks.
            if (ndx2 > 0) xs = shiftedx(cmmem.kebmem[ndx2], nlen, off, &shifted);
        }
        pl2d(xs, ys, nlen, 1, 1, nerr);
        if (*nerr != 0) return;
        dispid(cmgam.lfilnum, i);
        disppk(off);
        r.ymin[static_cast<size_t>(i)] = g.ywldlo;
        r.ymax[static_cast<size_t>(i)] = g.ywldhi;
        ppkframecard(r, i);
        top -= frac;
    }
    // Drawing made each file of the frame current in turn: the file the
    // keys work on (stored back before the frame was drawn) becomes
    // current again, so that the next key changes its header and no other.
    if (r.current > 0) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(r.current, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
    }
    r.left = g.xvplo;
    r.right = g.xvphi;
    r.xmul = g.xwvmul;
    r.xadd = g.xwvadd;
    r.xlog = g.ixscal == g.ilogarithm;

    g.annobot = 1;
    g.ticktop = 0;
    if (!r.xlog) xlinax();
    g.txhcur = g.axtxsize;
    g.txwcur = g.txratio * g.axtxsize;
    if (r.titleon) {
        // The title belongs to the whole stack, not to the last trace.
        g.yvphi = r.top;
        g.yvplo = 0.1f * yvsmax;
        centxt(kmgem.ktitle, MTITLE, g.ntitle, g.ititleloc, g.titlesize);
    }

    if (cmgam.lppkall) {
        r.mfirst = r.first;
        r.mlast = r.last;
        r.sfirst = 1;
        r.slast = r.last - r.first + 1;
    }
    r.nlabels = 0;
    r.x = r.left + 0.05f * (r.right - r.left);
    r.y = r.top - r.slot / 2.0f;
    settextjust("LEFT", "BOTTOM");
}

// Home, end the frame and store the current file back.
void leaveframe(PpkRun& r, int* nerr) {
    plhome();
    endframe(0, nerr);
    if (*nerr == 0 && r.current > 0) putfil(r.current, nerr);
}

// L: the time and amplitude under the cursor, on the plot and, with
// SAVELOCS, in the blackboard.
void listing(PpkRun& r, int* nerr) {
    char amptext[32];
    std::snprintf(amptext, sizeof amptext, "%15.5e", static_cast<double>(r.amp));
    std::string number;
    if (cmgam.lppksave) {
        ++ppkkept.nsavelocs;
        char count[16];
        std::snprintf(count, sizeof count, "%-9d", ppkkept.nsavelocs);
        setbbv("nlocs", count, nerr, 5, 9);
        if (*nerr != 0) return;
        number = std::to_string(ppkkept.nsavelocs);
        const std::string name = "yloc" + number;
        setbbv(name.c_str(), amptext, nerr, static_cast<int>(name.size()), static_cast<int>(std::strlen(amptext)));
        if (*nerr != 0) return;
    }
    std::string line, xloc;
    if (!r.dated[static_cast<size_t>(r.file)] || !cmgam.lppkgmt) {
        char ttext[32];
        std::snprintf(ttext, sizeof ttext, "%15.5e", r.t);
        line = std::string(ttext) + amptext;
        xloc = ttext;
    } else {
        int hour = 0, minute = 0, second = 0, msec = 0, ndays = 0, year = 0, doy = 0, err = 0;
        inctim(*nzhour, *nzmin, *nzsec, *nzmsec, r.t, &hour, &minute, &second, &msec, &ndays);
        incdat(*nzyear, *nzjday, ndays, &year, &doy);
        kadate(year, doy, 24, ppkkept.kndate, sizeof ppkkept.kndate, &err);
        katime(hour, minute, second, msec, 16, ppkkept.kntime, sizeof ppkkept.kntime, &err);
        if (err != 0) clrmsg();
        line = std::string(ppkkept.kndate) + ppkkept.kntime + amptext;
        xloc = std::string(ppkkept.kndate) + ppkkept.kntime;
    }
    if (cmgam.lppksave) {
        const std::string name = "xloc" + number;
        setbbv(name.c_str(), xloc.c_str(), nerr, static_cast<int>(name.size()), static_cast<int>(xloc.size()));
        if (*nerr != 0) return;
    }
    ppktext(r, line);
    setfield(kmeam.kpkid, 9, "LOC");
}

// The key with the cursor at (x, y) in the plot area: the file and time
// under it. False (message 1502 shown) outside the plot area or in an
// empty slot of the last frame.
bool locate(PpkRun& r) {
    const bool outside = r.x < r.left || r.x > r.right || r.y < 0.1f * r.yvsmax || r.y > r.top;
    int k = outside ? 0 : static_cast<int>((r.top - r.y) / r.slot);
    k = std::min(k, r.per - 1);
    if (outside || r.first + k > r.last) {
        setmsg("OUTPUT", 1502);
        apfmsg(r.x);
        apfmsg(r.y);
        ppkmessage(r);
        return false;
    }
    r.kslot = k;
    r.file = r.first + k;
    if (!cmgam.lppkall) {
        r.mfirst = r.mlast = r.file;
        r.sfirst = r.slast = k + 1;
    }
    const double w = (r.x - r.xadd) / r.xmul;
    r.t = r.xlog ? std::pow(10.0, w) : w - r.toff[static_cast<size_t>(r.file)];
    const double lo = r.ymin[static_cast<size_t>(r.file)], hi = r.ymax[static_cast<size_t>(r.file)];
    r.amp = static_cast<float>(hi - ((r.top - k * r.slot - r.y) * (hi - lo)) / r.slot);
    cmeam.pkamp = r.amp;
    return true;
}

// The second edge of a zoom, at the time under this key.
void zoom(PpkRun& r, int* nerr) {
    const double off = r.toff[static_cast<size_t>(r.file)];
    double e1 = r.edge, e2 = r.t + off;
    if (e2 < e1) std::swap(e1, e2);
    r.lnewxw = 0;
    // Both edges at one time make no window: the zoom is dropped.
    if (e1 == e2) return;
    r.level = std::min(5, r.level + 1);
    r.stack[r.level][0] = r.xmin;
    r.stack[r.level][1] = r.xmax;
    r.xmin = e1;
    r.xmax = e2;
    if (r.key == 'S') {
        // XLIM in the file's own time: Z plus both edges.
        const double a1 = e1 - off, a2 = e2 - off;
        cmgam.lxlimon = 1;
        setfield(kmgam.kxlimref[0], 9, "Z");
        setfield(kmgam.kxlimref[1], 9, "Z");
        cmgam.ortwxl[0] = a1;
        cmgam.ortwxl[1] = a2;
    }
    leaveframe(r, nerr);
    if (*nerr == 0) drawframe(r, nerr);
}

// Cursor input can still be read.
bool cursorgone() {
    int any = 0;
    getstatus("CURSOR", &any);
    return !any;
}

void cursorloop(PpkRun& r, int* nerr) {
    for (;;) {
        char key = r.key;
        cursor0(&r.x, &r.y, &key);
        if (cursorgone()) return;
        r.key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
        if (r.lint) {
            ppkdigit(r);
            ppkafterkey(r);
            continue;
        }
        // While the other window edge is awaited, every key marks it.
        switch (r.lnewxw ? '\0' : r.key) {
        case 'Q':
        case 'K':
            leaveframe(r, nerr);
            return;
        case 'N':
            leaveframe(r, nerr);
            if (*nerr != 0 || ++r.frame > r.nframes) return;
            drawframe(r, nerr);
            if (*nerr != 0) return;
            continue;
        case 'B':
            leaveframe(r, nerr);
            if (*nerr != 0) return;
            r.frame = std::max(1, r.frame - 1);
            drawframe(r, nerr);
            if (*nerr != 0) return;
            continue;
        case 'O':
            r.xmin = r.stack[r.level][0];
            r.xmax = r.stack[r.level][1];
            r.level = std::max(1, r.level - 1);
            leaveframe(r, nerr);
            if (*nerr != 0) return;
            drawframe(r, nerr);
            if (*nerr != 0) return;
            continue;
        default:
            break;
        }
        if (!locate(r)) continue;
        if (r.file != r.current) {
            if (r.current > 0) putfil(r.current, nerr);
            if (*nerr != 0) return;
            int nlen = 0, ndx1 = 0, ndx2 = 0;
            getfil(r.file, 1, &nlen, &ndx1, &ndx2, nerr);
            if (*nerr != 0) return;
            r.current = r.file;
            ppkloadcard(r);
        }
        if (r.newcard) {
            ppkclearcard();
            r.newcard = 0;
        }
        if (r.lnewxw) {
            zoom(r, nerr);
            if (*nerr != 0) return;
            continue;
        }
        if (r.key == 'X') {
            r.lnewxw = 1;
            r.edge = r.t + r.toff[static_cast<size_t>(r.file)];
            markvert(r.sfirst, r.slast, &r.x, r.top, r.slot, "X", 1, 0);
        } else if (r.key == 'L') {
            listing(r, nerr);
            if (*nerr != 0) return;
        } else if (!ppkpickkey(r, nerr)) {
            const char k[2] = {r.key, '\0'};
            setmsg("OUTPUT", 1503);
            apcmsg(k, 1);
            ppkmessage(r);
        }
        if (*nerr != 0) return;
        ppkafterkey(r);
    }
}

}  // namespace

void xppk(int* nerr) {
    *nerr = 0;
    parse(nerr);
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;
    vftime(nerr);
    if (*nerr != 0) return;
    begincursor("PLOTPK", nerr);
    if (*nerr != 0) return;

    CmGem& g = cmgem;
    plsave();
    const float pksize = pktxsize, fidsize = fidtxsize;
    g.annoleft = 1;
    g.annoright = g.annotop = g.annobot = 0;
    g.ticktop = g.tickleft = g.tickright = 1;
    g.tickbot = 0;
    g.autoframe = 0;
    PpkRun r;
    r.titleon = g.titleon;
    g.titleon = 0;
    g.yvpfrlo = 0.1f;
    g.yvpfrhi = 0.8f;
    g.xincon = 0;
    g.xnumon = 1;
    g.nxnum = 7;
    g.yincon = 0;
    g.ynumon = 1;
    g.nynum = 5;
    g.xwidenon = 0;

    r.nfiles = cmdfm.ndfl;
    r.per = cmgam.lppkperpl ? cmgam.nppkperpl : r.nfiles;
    r.nframes = (r.nfiles - 1) / r.per + 1;
    r.key = ' ';
    // The identifier names the pick line written after a key: one left by
    // APK, MARKPTP or a PLOTPK ended by an error is not this command's, and
    // would be written again, at the cursor, after the first key that
    // picks nothing.
    setfield(kmeam.kpkid, 9, "");
    align(r, nerr);
    const int previous = ppkkept.nsavelocs;
    if (*nerr == 0) {
        ppkkept.nsavelocs = 0;
        drawframe(r, nerr);
    }
    if (*nerr == 0) cursorloop(r, nerr);

    // Every way out: the environment and the devices as they were.
    plrest();
    cursoroff();
    pktxsize = pksize;
    fidtxsize = fidsize;
    if (cmgam.lppksave) {
        for (int n = ppkkept.nsavelocs + 1; n <= previous; ++n) {
            int err = 0;
            for (const char* base : {"xloc", "yloc"}) {
                const std::string name = base + std::to_string(n);
                unsetbbv(name.c_str(), &err, static_cast<int>(name.size()));
                if (err != 0) break;
            }
            if (err != 0) {
                if (*nerr == 0) *nerr = err;
                break;
            }
        }
    }
}

}  // namespace keb
