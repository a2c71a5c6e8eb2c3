// PLOTPK's pick keys: the header markers they write, the marks on the
// plot, the pick lines of the alphanumeric pick file and the phase cards
// of the HYPO pick file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "plot/gam.h"
#include "plot/picker.h"
#include "plot/pickfiles.h"
#include "plot/picks.h"
#include "plot/plotpk.h"
#include "runtime/blockmem.h"
#include "runtime/dates.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/convert.h"

namespace keb {

namespace {

const char* const UNDEFTEXT = "-12345  ";

bool dated(const PpkRun& r) { return r.dated[static_cast<size_t>(r.file)] != 0; }

// The mark of a pick over the marking range at the cursor.
void mark(PpkRun& r, const char* label, bool counted) {
    markvert(r.sfirst, r.slast, &r.x, r.top, r.slot, label, static_cast<int>(std::strlen(label)),
             counted ? r.nlabels : 0);
    if (counted) ++r.nlabels;
}

// A marker into every file of the marking range. The header in memory may
// hold changes not yet stored (@), which the marker routine would lose
// when it makes the file current again: it is stored first.
void markfiles(PpkRun& r, const char* marker, double time, const char* label, int* nerr) {
    putfil(r.current, nerr);
    if (*nerr != 0) return;
    markhdr(r.current, r.mfirst, r.mlast, marker, time, label);
}

// The identifier of a P or S pick.
std::string descriptor(char phase) {
    return std::string{ppkkept.ktype, phase, ppkkept.kdir, ppkkept.kqual};
}

// The samples of the file under the cursor.
const float* samples(PpkRun& r, int* n, int* nerr) {
    int ndx1 = 0, ndx2 = 0;
    getfil(r.current, 1, n, &ndx1, &ndx2, nerr);
    return *nerr == 0 ? cmmem.kebmem[ndx1] : nullptr;
}

void ppick(PpkRun& r, int* nerr) {
    const std::string id = descriptor('P');
    setfield(kmeam.kpkid, 9, id);
    markfiles(r, "A", r.t, kmeam.kpkid, nerr);
    if (*nerr != 0) return;
    mark(r, kmeam.kpkid, true);
    if (cmeam.lhpfop && dated(r)) {
        setfield(kmeam.khcp, 9, id);
        r.tp = r.t;
        r.newcard = 0;
        cmeam.lhcp = 1;
        r.written[static_cast<size_t>(r.file)] = 0;
        r.lhltrm = 1;
    }
}

// C: the onset at the cursor described by the picker, then the end of
// the event when the picker finds one.
void cpick(PpkRun& r, int* nerr) {
    int n = 0;
    const float* y = samples(r, &n, nerr);
    if (*nerr != 0) return;
    const int k = clampcount((static_cast<double>(r.t) - *b) / *delta + 0.9, -1, INT_MAX - 1) + 1;
    if (k < 2 || k > n - 1) {
        // The frame's window spans all files: the cursor may lie beyond
        // this file's samples.
        setmsg("OUTPUT", 1502);
        apfmsg(r.x);
        apfmsg(r.y);
        ppkmessage(r);
        return;
    }
    const double dt = *delta;
    pkchar(y, n, dt, k, &ppkkept.ktype, &ppkkept.kdir, &ppkkept.kqual);
    int iend = 0;
    pkeval(y, n, dt, k, &iend);
    ppick(r, nerr);
    if (*nerr != 0 || iend <= 0) return;
    const double tf = r.t + dt * iend;
    const float x = ppkxview(r, tf);
    markhdr(r.current, r.mfirst, r.mlast, "F", tf, UNDEFTEXT);
    if (x <= r.right) markvert(r.sfirst, r.slast, &x, r.top, r.slot, "F", 1, 0);
    r.x = x;
    if (cmeam.lhpfop && dated(r)) {
        r.tf = static_cast<float>(tf);
        r.newcard = 0;
        cmeam.lhcf = 1;
        r.lhltrm = 1;
    }
}

void spick(PpkRun& r, int* nerr) {
    const std::string id = descriptor('S');
    setfield(kmeam.kpkid, 9, id);
    markfiles(r, "T0", r.t, kmeam.kpkid, nerr);
    if (*nerr != 0) return;
    mark(r, kmeam.kpkid, false);
    if (cmeam.lhpfop && dated(r)) {
        setfield(kmeam.khcs, 9, std::string{id[0], id[1], 'N', ppkkept.kqual});
        r.ts = r.t;
        r.newcard = 0;
        cmeam.lhcs = 1;
        r.lhltrm = 1;
    }
}

void fpick(PpkRun& r, int* nerr) {
    setfield(kmeam.kpkid, 9, "FINI");
    markfiles(r, "FINI", r.t, UNDEFTEXT, nerr);
    if (*nerr != 0) return;
    mark(r, "FINI", false);
    if (cmeam.lhpfop && dated(r)) {
        r.tf = r.t;
        r.newcard = 0;
        cmeam.lhcf = 1;
        r.lhltrm = 1;
    }
}

void card(PpkRun& r, bool write) {
    if (!cmeam.lhpfop) {
        setmsg("OUTPUT", 1908);
        ppkmessage(r);
    } else if (r.written[static_cast<size_t>(r.file)]) {
        setmsg("OUTPUT", 1907);
        ppkmessage(r);
    } else if (dated(r)) {
        if (write) {
            r.lhlhyp = 1;
            r.newcard = 1;
        } else {
            r.lhltrm = 1;
        }
    }
}

// W, M, V: the five points of one cycle about the level under the cursor.
void waveform(PpkRun& r, int* nerr) {
    int n = 0;
    const float* y = samples(r, &n, nerr);
    if (*nerr != 0) return;
    const double d = *delta, level = r.amp;
    const double s = (r.t - *b) / d;
    int p[5] = {};
    int ok = 0;
    // The search starts at the sample after the one under the cursor; on
    // the first sample (or before it) there is no slope to start from.
    if (s >= 1.0 && s < n) wavfrm(y, static_cast<int>(s) + 2, n, level, 5, p, &ok);
    if (!ok) {
        setmsg("OUTPUT", 1909);
        ppkmessage(r);
        return;
    }
    auto Y = [y](int i) { return static_cast<double>(y[i - 1]); };
    // The crossing after sample q by linear interpolation.
    auto cross = [&](int q) { return Y(q) == Y(q + 1) ? 0.0 : d * (Y(q) - level) / (Y(q) - Y(q + 1)); };
    const double f0 = cross(p[0]);
    Dtwf(1) = 0.0f;
    Awf(1) = static_cast<float>(level);
    Dtwf(2) = static_cast<float>(d * (p[1] - p[0]) - f0);
    Awf(2) = static_cast<float>(Y(p[1]));
    Dtwf(3) = static_cast<float>(cross(p[2]) - f0 + d * (p[2] - p[0]));
    Awf(3) = static_cast<float>(level);
    Dtwf(4) = static_cast<float>(d * (p[3] - p[0]) - f0);
    Awf(4) = static_cast<float>(Y(p[3]));
    Dtwf(5) = static_cast<float>(cross(p[4]) - f0 + d * (p[4] - p[0]));
    Awf(5) = static_cast<float>(level);
    r.t = *b + d * (p[0] - 1) + f0;
    const float x1 = ppkxview(r, r.t), x2 = ppkxview(r, r.t + Dtwf(5));
    const char label[2] = {r.key, '\0'};
    markwf(r.kslot + 1, r.kslot + 1, &x1, &x2, r.top, r.slot, label, 1);
    setfield(kmeam.kpkid, 9, r.key == 'W' ? "WF" : r.key == 'V' ? "WAWF" : "MWF");
    if (r.key == 'M' && cmeam.lhpfop) {
        cmeam.hcamp = std::fabs(Awf(2) - Awf(4));
        cmeam.hcper = Dtwf(5);
        cmeam.lhcamp = 1;
        r.lhltrm = 1;
    }
}

// A horizontal line from x1 to x2 at y, labelled just right of it.
void hline(float x1, float x2, float y, const char* label) {
    settextjust("LEFT", "CENTER");
    move(x1, y);
    draw(x2, y);
    const int len = static_cast<int>(std::strlen(label));
    move(x2 + 0.005, y);
    text(label, len, len);
    settextjust("LEFT", "BOTTOM");
}

void noiselevel(PpkRun& r) {
    setfield(kmeam.kpkid, 9, "NL");
    setlinewidth(cmgem.widthon ? cmgem.iwidcur : cmgem.ithin);
    const float x1 = std::max(r.x - 0.05f, r.left), x2 = std::min(r.x + 0.05f, r.right);
    settextjust("LEFT", "CENTER");
    move(x1, r.y);
    draw(x2, r.y);
    setlinewidth(cmgem.ithin);
    move(x2 + 0.005, r.y);
    text("NL", 2, 2);
    settextjust("LEFT", "BOTTOM");
}

void zeroline(PpkRun& r) {
    setfield(kmeam.kpkid, 9, "ZERO");
    hline(r.left, r.right, r.y, "ZERO");
    if (cmgam.lppkref) {
        const double range = r.ymax[static_cast<size_t>(r.file)] - r.ymin[static_cast<size_t>(r.file)];
        const float dv = range > 0.0 ? static_cast<float>(cmgam.ppkref * r.slot / range) : 0.0f;
        hline(r.left, r.right, r.y + dv, "REF");
        hline(r.left, r.right, r.y - dv, "REF");
    }
}

void deletepicks(PpkRun& r) {
    r.newcard = 1;
    ppkclearcard();
    *a = *t0 = *f = UNDEF;
    setfield(ka, 9, UNDEFTEXT);
    setfield(kt0, 9, UNDEFTEXT);
    setfield(kf, 9, UNDEFTEXT);
    setfield(kmeam.kpkid, 9, "DEL");
}

// The card fields from the header's picks (P, S and F items).
struct HeaderCard {
    bool p = false, s = false, f = false;
};
HeaderCard headercard(bool isdated) {
    HeaderCard c;
    c.p = *a != UNDEF && ka[1] == 'P' && isdated;
    c.s = *t0 != UNDEF && kt0[1] == 'S';
    c.f = *f != UNDEF;
    return c;
}

// The card of the current file from the card state, cut to 80 columns.
std::string formcard(double tp, double ts, double tf) {
    setcardtime(tp);
    setfield(kmeam.khcsta, 9, std::string(kstnm, strnlen(kstnm, 8)));
    if (cmeam.lhcs) cmeam.hcssec = static_cast<float>((cmeam.hcpsec - tp) + ts);
    if (cmeam.lhcf) cmeam.hcdur = static_cast<float>(tf - tp);
    char buf[MHPFCARD];
    whpf1(buf, MHPFCARD);
    std::string s(buf);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

void ppkclearcard() {
    cmeam.lhcp = cmeam.lhcs = cmeam.lhcf = cmeam.lhcamp = 0;
}

void ppkloadcard(PpkRun& r) {
    // A card belongs to one station: the state of the file left behind
    // does not carry over.
    ppkclearcard();
    const HeaderCard c = headercard(dated(r));
    const char* from = c.p ? ka : c.s ? kt0 : nullptr;
    if (from == nullptr) return;
    ppkkept.ktype = from[0];
    ppkkept.kdir = from[2];
    ppkkept.kqual = from[3];
    r.newcard = 0;
    if (c.p) {
        r.tp = *a;
        setfield(kmeam.khcp, 9, std::string(ka, strnlen(ka, 8)));
        cmeam.lhcp = 1;
    }
    if (c.s) {
        r.ts = *t0;
        setfield(kmeam.khcs, 9, std::string(kt0, strnlen(kt0, 8)));
        cmeam.lhcs = 1;
    }
    if (c.f) {
        r.tf = *f;
        cmeam.lhcf = 1;
    }
}

void ppkframecard(PpkRun& r, int i) {
    if (!cmeam.lhpfop) return;
    const HeaderCard c = headercard(r.dated[static_cast<size_t>(i)] != 0);
    if (!c.p) return;
    // The card being built stays as it is.
    const CmEam saved = cmeam;
    const KmEam ksaved = kmeam;
    setfield(kmeam.khcp, 9, std::string(ka, strnlen(ka, 8)));
    setfield(kmeam.khcs, 9, std::string(kt0, strnlen(kt0, 8)));
    cmeam.lhcp = 1;
    cmeam.lhcs = c.s;
    cmeam.lhcf = c.f;
    cmeam.lhcamp = 0;
    const std::string line = formcard(*a, *t0, *f);
    cmeam = saved;
    kmeam = ksaved;
    if (r.written[static_cast<size_t>(i)]) {
        settextsize(r.txw, r.txh);
        move(r.xtext - r.txw, r.ytext);
        text("*", 1, 1);
    }
    ppktext(r, line);
}

void ppkdigit(PpkRun& r) {
    if (r.key < '0' || r.key > '9') {
        setmsg("WARNING", 1905);
        ppkmessage(r);
        return;
    }
    const char id[3] = {'T', r.key, '\0'};
    setfield(kmeam.kpkid, 9, id);
    int nerr = 0;
    markfiles(r, id, r.t, UNDEFTEXT, &nerr);
    if (nerr == 0) mark(r, id, false);
    else clrmsg();
    r.lint = 0;
}

bool ppkpickkey(PpkRun& r, int* nerr) {
    const char k = r.key;
    switch (k) {
    case 'A':
        markfiles(r, "A", r.t, kmeam.kpkid, nerr);
        if (*nerr == 0) mark(r, kmeam.kpkid, true);
        return true;
    case 'T':
        r.lint = 1;
        return true;
    case 'D':
    case 'U':
    case ' ':
    case '+':
    case '-':
        ppkkept.kdir = k;
        return true;
    case 'I':
    case 'E':
        ppkkept.ktype = k;
        return true;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
        ppkkept.kqual = k;
        return true;
    case 'P':
        ppick(r, nerr);
        return true;
    case 'C':
        cpick(r, nerr);
        return true;
    case 'S':
        spick(r, nerr);
        return true;
    case 'F':
        fpick(r, nerr);
        return true;
    case 'G':
    case 'H':
        card(r, k == 'H');
        return true;
    case 'W':
    case 'M':
    case 'V':
        waveform(r, nerr);
        return true;
    case 'J':
        noiselevel(r);
        return true;
    case 'Z':
        zeroline(r);
        return true;
    case '@':
        deletepicks(r);
        return true;
    default:
        return false;
    }
}

void ppkafterkey(PpkRun& r) {
    if (!fieldtext(kmeam.kpkid, 9).empty() && cmeam.lapfop) {
        cmeam.lapfdate = dated(r) && cmgam.lppkgmt;
        cmeam.apftime = r.t;
        setfield(kmeam.kpksrc, 9, "M");
        setfield(kmeam.kpkqual, 9, "");
        cmeam.pkamp = r.amp;
        wapf();
    }
    setfield(kmeam.kpkid, 9, "");
    if ((r.lhltrm || r.lhlhyp) && dated(r)) {
        const std::string line = formcard(r.tp, r.ts, r.tf);
        if (r.lhlhyp && cmeam.lhcp) {
            char buf[MHPFCARD];
            whpf1(buf, MHPFCARD);
            writecard(buf);
            r.written[static_cast<size_t>(r.file)] = 1;
            settextsize(r.txw, r.txh);
            move(r.xtext - r.txw, r.ytext);
            text("*", 1, 1);
        }
        ppktext(r, line);
    }
    r.lhltrm = r.lhlhyp = 0;
}

}  // namespace keb
