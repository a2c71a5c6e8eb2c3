#include "command/report.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/exm.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "plot/gam.h"
#include "plot/pickfiles.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/smm.h"

namespace keb {

namespace {

constexpr int MREPITEMS = 30;  // items one selection holds

// The label's text before its "$".
std::string_view labeltext(const char* label, int len) {
    int n = 0;
    while (n < len && label[n] != '$' && label[n] != '\0') ++n;
    return std::string_view(label, static_cast<size_t>(n));
}

std::string head(const char* label, int len) { return "   " + std::string(labeltext(label, len)) + " is "; }

std::string format(const char* fmt, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

std::string format(const char* fmt, long value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

std::string significant(const char* text, int textlen) {
    int n = textlen > 0 ? indexb(text, textlen) : 0;
    return std::string(text, static_cast<size_t>(n < 0 ? 0 : n));
}

// The item routines in the order of the item words. A module adds its
// items here when it is built; until then its words are accepted and print
// nothing.
using ReportItem = void (*)();
constexpr ReportItem kitems[] = {
    qhpf,     // HPF: the HYPO pick file of event analysis
    qapf,     // APF: the alphanumeric pick file of event analysis
    qcolor,   // COLOR: graphics environment
    qfid,     // FILEID: plot commands
    qpicks,   // PICKS: plot commands
    qtitle,   // TITLE: graphics environment
    qxlabl,   // XLABEL: graphics environment
    qylabl,   // YLABEL: graphics environment
    qcut,     // CUT: data-file tables
    qxlim,    // XLIM: plot commands
    qam,      // MEMORY
    qdevices, // DEVICES: graphics devices
    qline,    // LINE: graphics environment
    qsymbol,  // SYMBOL: graphics environment
    qgtext,   // GTEXT: graphics environment
    qylim,    // YLIM: plot commands
    qmtw,     // MTW: measurement window
    qwidth,   // WIDTH: graphics environment
};
static_assert(sizeof kitems / sizeof kitems[0] == 18);

}  // namespace

void replv(const char* label, int len, int flag) { aplmsg(head(label, len) + (flag ? "ON" : "OFF")); }

void repiv(const char* label, int len, int value) { aplmsg(head(label, len) + format("%5ld", static_cast<long>(value))); }

void reprv(const char* label, int len, double value) { aplmsg(head(label, len) + format("%12.5g", value)); }

void repav(const char* label, int len, const char* text, int textlen) {
    aplmsg(head(label, len) + significant(text, textlen));
}

void repkv(const char* label, int len, const char* text, int textlen) {
    aplmsg(head(label, len) + "'" + significant(text, textlen) + "'");
}

void repivl(const char* label, int len, const int* values, int count) {
    aplmsg("   " + std::string(labeltext(label, len)) + " is:");
    for (int i = 0; i < count; i += 5) {
        std::string line(11, ' ');
        for (int j = i; j < count && j < i + 5; ++j) line += format("%5ld", static_cast<long>(values[j]));
        aplmsg(line);
    }
}

void reprtw(const char* label, int len, int flag, const char* kstart, const char* kstop, double start,
            double stop) {
    replv(label, len, flag);
    if (!flag) return;
    // Every digit the offset holds: a window of a long file set to the
    // hundredth of a second must not read as whole seconds.
    aplmsg("   Start is " + std::string(kstart, 2) + heldgtext(start, 12, 5));
    aplmsg("   Stop  is " + std::string(kstop, 2) + heldgtext(stop, 12, 5));
}

void qcut() {
    reprtw("CUT option$", 11, cmdfm.lcut, kmdfm.kcut[0], kmdfm.kcut[1], cmdfm.ocut[0], cmdfm.ocut[1]);
}

void qam() {}

void qhpf() {
    const std::string name = hpfname();
    repav("HYPO pick file$", 15, name.c_str(), static_cast<int>(name.size()) + 1);
}

void qapf() {
    const std::string name = apfname();
    repav("Alphanumeric pick file$", 23, name.c_str(), static_cast<int>(name.size()) + 1);
}

void qfid() {
    const CmGam& g = cmgam;
    replv("FILEID display$", 15, g.lfidshow);
    const bool typeok = g.ifidtype >= 1 && g.ifidtype <= 4, locok = g.ifidloc >= 1 && g.ifidloc <= 4;
    repav("Fileid display TYPE$", 20, typeok ? kmgam.kfidtype[g.ifidtype - 1] : "", typeok ? 9 : 0);
    repav("Fileid display LOCATION$", 24, locok ? kmgam.kfidloc[g.ifidloc - 1] : "", locok ? 9 : 0);
}

void qpicks() {
    const CmGam& g = cmgam;
    replv("PICK display$", 13, g.lpkshow);
    repav("Type of each pick display$", 26, "", 0);
    for (int i = 1; i <= MPICKS; ++i) {
        const std::string label = "  " + std::string(kmgam.kpkname[i - 1], 2) + "$";
        const int t = Ipktyp(i);
        const bool ok = t >= 1 && t <= 3;
        repav(label.c_str(), static_cast<int>(label.size()), ok ? kmgam.kpktype[t - 1] : "", ok ? 9 : 0);
    }
    reprv("WIDTH of pick lines$", 20, g.pkwidth);
    reprv("HEIGHT of pick lines$", 21, g.pkheight);
}

void qxlim() {
    reprtw("XLIM option$", 12, cmgam.lxlimon, kmgam.kxlimref[0], kmgam.kxlimref[1], cmgam.ortwxl[0],
           cmgam.ortwxl[1]);
}

void qylim() {
    aplmsg("   YLIM option(s) are:");
    bool all = false;
    for (int n = 1; n <= cmgam.nylim && n <= MYLIM; ++n) {
        const std::string mode(kmgam.kylim[n - 1], 4);
        std::string line = "     " + mode;
        if (mode == "ON  ") {
            line += format("%12.5g", static_cast<double>(cmgam.ylimrng[n - 1][0]));
            line += format("%12.5g", static_cast<double>(cmgam.ylimrng[n - 1][1]));
        }
        if (mode == "ALL ") all = true;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        aplmsg(line);
    }
    if (all)
        aplmsg("   Range of dependent variable is:" + format("%12.5g", static_cast<double>(cmgam.ylimrng[MYLIM][0])) +
               format("%12.5g", static_cast<double>(cmgam.ylimrng[MYLIM][1])));
}

void qmtw() {
    reprtw("MTW option$", 11, cmsmm.lmtw, kmsmm.kmtw[0], kmsmm.kmtw[1], Omtw(1), Omtw(2));
}

namespace {

// The name of the colour drawn for colour number n: as the drawing core
// does, a number beyond the device colour table is its last colour (the
// start value of the data and skeleton colours) and a negative one its
// first. Colour 0 has a name in the table though the name look-up by
// number starts at 1.
std::string colourname(int n) {
    const int drawn = n < 0 ? 0 : (n > cmgdm.nctmax ? cmgdm.nctmax : n);
    if (drawn == 0) return significant(kmgdm.kctnam[0], MCTNAME);
    char name[MCTNAME];
    convcolornum(drawn, name, sizeof name);
    return significant(name, sizeof name);
}

// The four lines of a title or axis label.
void replabel(const char* option, int optionlen, const char* textlabel, int textlen, const char* sizelabel,
              int sizelen, const char* loclabel, int loclen, int on, const char* text, float size, int location) {
    replv(option, optionlen, on);
    repkv(textlabel, textlen, text, MTITLE);
    reprv(sizelabel, sizelen, size);
    const char* name = location >= 1 && location <= 4 ? kmgem.kloc[location - 1] : "";
    repav(loclabel, loclen, name, location >= 1 && location <= 4 ? 9 : 0);
}

}  // namespace

void qcolor() {
    const CmGem& g = cmgem;
    replv("COLOR option$", 13, g.coloron);
    const std::string data = colourname(g.icolcur);
    repav("DATA color$", 11, data.c_str(), static_cast<int>(data.size()) + 1);
    replv("INCREMENT data color$", 21, g.colincon);
    const std::string skeleton = colourname(g.iskelcol);
    repav("SKELETON color$", 15, skeleton.c_str(), static_cast<int>(skeleton.size()) + 1);
    const std::string background = colourname(g.ibackcol);
    repav("BACKGROUND color$", 17, background.c_str(), static_cast<int>(background.size()) + 1);
}

void qtitle() {
    replabel("TITLE option$", 13, "Text of title$", 14, "SIZE of title$", 14, "LOCATION of title$", 18, cmgem.titleon,
             kmgem.ktitle, cmgem.titlesize, cmgem.ititleloc);
}

void qxlabl() {
    replabel("XLABEL option$", 14, "Text of xlabel$", 15, "SIZE of xlabel$", 15, "LOCATION of xlabel$", 19,
             cmgem.xlabon, kmgem.kxlab, cmgem.xlabsize, cmgem.ixlabloc);
}

void qylabl() {
    replabel("YLABEL option$", 14, "Text of ylabel$", 15, "SIZE of ylabel$", 15, "LOCATION of ylabel$", 19,
             cmgem.ylabon, kmgem.kylab, cmgem.ylabsize, cmgem.iylabloc);
}

void qline() {
    const CmGem& g = cmgem;
    replv("LINE option$", 12, g.lineon);
    if (!g.lineon) return;
    repiv("Current linestyle$", 18, g.ilinesty);
    replv("Line INCREMENT option$", 22, g.lineincon);
    if (g.lineincon) repivl("Line increment LIST$", 20, g.iiline, g.nlinelist);
}

void qsymbol() {
    const CmGem& g = cmgem;
    replv("SYMBOL option$", 14, g.symon);
    if (!g.symon) return;
    repiv("Current SYMBOL$", 15, g.isymcur);
    reprv("Symbol SIZE$", 12, g.symsize);
    reprv("Symbol SPACING$", 15, g.symgap);
    replv("Symbol INCREMENT option$", 24, g.symincon);
    if (g.symincon) repivl("Symbol increment LIST$", 22, g.iisym, g.nsymlist);
}

void qgtext() {
    // The text kind GTEXT chose: hardware text, or else software text.
    const bool hardware = std::string_view(kmgem.ktxtype, 8) == "HARDWARE";
    aplmsg(hardware ? "   HARDWARE text being used." : "   SOFTWARE text being used.");
    repiv("Text FONT$", 10, cmgem.itxfont);
    reprv("Text SIZE$", 10, cmgem.txdef);
}

void qwidth() {
    const CmGem& g = cmgem;
    replv("WIDTH option$", 13, g.widthon);
    if (!g.widthon) return;
    replv("WIDTH INCREMENT option$", 23, g.widincon);
    repiv("Current WIDTH value$", 20, g.iwidcur);
    repiv("Current SKELETON WIDTH value$", 29, g.iskelwid);
    if (g.widincon) repivl("WIDTH increment LIST:$", 22, g.iiwidth, g.nwidlist);
}

void qdevices() {
    aplmsg("   Available graphics devices are:");
    int count = 0;
    getmaxdevices(&count);
    for (int n = 1; n <= count; ++n) {
        char name[13];
        getdevicename(n, name, sizeof name);
        const std::string text = significant(name, sizeof name);
        if (!text.empty()) aplmsg(text);
    }
}

void xreport(int* nerr) {
    *nerr = 0;
    // Items typed replace the selection; none repeats the last report.
    if (cmcom.ntok >= cmcom.itok) cmexm.nrepitems = 0;
    while (lcmore(nerr)) {
        int index = 0;
        if (lclist(kmexm.krepwords[0], 9, cmexm.nrepwords, &index)) {
            // The selection holds MREPITEMS items; later ones are dropped.
            if (index > 0 && cmexm.nrepitems < MREPITEMS) cmexm.irep[cmexm.nrepitems++] = index;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    autooutmsg(1);
    setmsg("OUTPUT", 99);
    for (int i = 0; i < cmexm.nrepitems; ++i) {
        const int index = cmexm.irep[i];
        if (index >= 1 && index <= static_cast<int>(sizeof kitems / sizeof kitems[0]) && kitems[index - 1])
            kitems[index - 1]();
    }
    // A report without lines prints nothing.
    if (cmmsg.nmsglines <= 1 && indexb(kmmsg.kmsglines[0], MCMSG + 1) == 0) clrmsg();
    autooutmsg(0);
}

}  // namespace keb
