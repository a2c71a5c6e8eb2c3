/*
 * Holds the plot settings in one live and one saved copy, gives them their defaults and steps
 * through the attribute lists. inigem fills the live copy section by section and also sets text
 * type, world and viewport in the device and transform layers, so it reaches beyond its own
 * structures. A plot command brackets its work with plsave and plrest, which copy the whole state
 * out and back under the flag lgems. incat works only on what its caller passes in and so serves
 * lists of different attributes.
 */
#include "graphics/gem.h"

#include <cstring>

#include "graphics/gdm.h"
#include "graphics/gtm.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"

namespace keb {

// Saving and restoring copy these structures byte by byte, so their members must stay plain data
// with no owning objects.
CmGem cmgem, cmgemsav;
KmGem kmgem, kmgemsav;

namespace {

// The graphics environment, of the graphics environment's and the plot
// commands (the text sizes and waits beside it are held with it).
const HoldSettings gemheld{{{4, 0}, {5, 0}}, {settingsof(cmgem), settingsof(kmgem), settingsof(lgems)}};
}  // namespace
int lgems = 0;

void inilin(int* list, int* count) {
    for (int i = 0; i < 4; ++i) list[i] = i + 1;
    *count = 4;
}

// Fills symbols 2 to 16; the caller's array needs room for 15 entries.
void inisym(int* list, int* count) {
    for (int i = 0; i < 15; ++i) list[i] = i + 2;
    *count = 15;
}

void inicol(int* list, int* count) {
    for (int i = 0; i < 6; ++i) list[i] = i + 1;
    *count = 6;
}

// Unlike the other list routines it writes straight into cmgem, and it fills the width list to its
// full capacity.
void iniwidth() {
    for (int i = 0; i < MWIDLIST; ++i) cmgem.iiwidth[i] = i + 1;
    cmgem.nwidlist = MWIDLIST;
}

// The order matters: the codes come first because later sections copy them as line styles, label
// locations, scales and widths, and the text sizes come before the titles and labels that take
// txdef.
void inigem() {
    CmGem& g = cmgem;
    KmGem& k = kmgem;
    // 1. Codes.
    g.ilinear = 0;
    g.ilogarithm = 1;
    g.isolid = 1;
    g.ithin = 1;
    g.idotted = 2;
    g.vertangle = 90.0f;
    g.horzangle = 0.0f;
    g.iloctop = 1;
    g.ilocbot = 2;
    g.ilocright = 3;
    g.ilocleft = 4;
    // 2. Text.
    static const float dtx[4] = {0.015f, 0.02f, 0.03f, 0.04f};
    static const float otx[4] = {0.01046f, 0.01379f, 0.01739f, 0.02818f};
    std::memcpy(g.dtxsiz, dtx, sizeof dtx);
    std::memcpy(g.otxsiz, otx, sizeof otx);
    g.dtxratio = 0.6667f;
    g.otxratio = 1.0f;
    g.txratio = g.dtxratio;
    std::memcpy(g.txsiz, g.dtxsiz, sizeof g.txsiz);
    // The default is the second size, SMALL, which is 0.02 here; axis, title and label sizes below
    // start from it.
    g.txdef = g.txsiz[1];
    static const char* const sizes[4] = {"TINY", "SMALL", "MEDIUM", "LARGE"};
    static const char* const locs[4] = {"TOP", "BOTTOM", "RIGHT", "LEFT"};
    for (int i = 0; i < 4; ++i) {
        setfield(k.ksize[i], 9, sizes[i]);
        setfield(k.kloc[i], 9, locs[i]);
    }
    g.txhstart = g.txdef;
    setfield(k.ktxtype, 9, "SOFTWARE");
    // Changes the device manager's text mode as well, so the field and the mode actually used
    // agree.
    settexttype(k.ktxtype);
    cmgdm.lforcehw = 0;  // GTEXT FORCE
    g.itxfont = 1;
    // 3. Limits and viewport.
    g.xfixed = 0;
    g.xfixlo = 0.0f;
    g.xfixhi = 1.0f;
    g.yfixed = 0;
    g.yfixlo = 0.0f;
    g.yfixhi = 1.0f;
    g.xvpfrlo = 0.1f;
    g.xvpfrhi = 0.9f;
    g.yvpfrlo = 0.15f;
    g.yvpfrhi = 0.9f;
    setworld(0.0, 1.0, 0.0, 1.0);
    // The same limits as the viewport fractions stored just above; change the two together.
    setvport(0.1, 0.9, 0.15, 0.9);
    // 4. View space, widening, scales, divisions, annotation, ticks.
    g.xvsp[0] = 0.0f;
    g.xvsp[1] = 1.0f;
    g.yvsp[0] = 0.0f;
    g.yvsp[1] = 0.75f;
    g.xwidenon = 1;
    g.xwiden = 0.03f;
    g.ywidenon = 1;
    g.ywiden = 0.03f;
    g.xaxrev = 0;
    g.yaxrev = 0;
    g.ixscal = g.ilinear;
    g.iyscal = g.ilinear;
    g.xdecround = 1;
    g.ydecround = 1;
    g.logminor = 1;
    g.xincon = 0;
    g.xinc = 1.0f;
    g.xnumon = 0;
    g.nxnum = 10;
    g.yincon = 0;
    g.yinc = 1.0f;
    g.ynumon = 0;
    g.nynum = 10;
    g.xexpon = 1;
    g.yexpon = 1;
    g.annotop = 0;
    g.annobot = 1;
    g.annoright = 0;
    g.annoleft = 1;
    g.ticktop = g.tickbot = g.tickright = g.tickleft = 1;
    g.xeven = 0;
    g.xeven0 = 0.0f;
    g.xevenstep = 1.0f;
    g.yeven = 0;
    g.yeven0 = 0.0f;
    g.yevenstep = 1.0f;
    g.usedtop = g.usedbot = g.usedright = g.usedleft = 0.0f;
    g.axtxsize = g.txdef;
    // 5. Floor, decimation, null gaps, border, grids.
    g.flooron = 1;
    g.floorval = 1e-10f;
    g.qdpterm = 1;
    g.nqdpterm = 500;
    g.qdpkgf = 1;
    g.nqdpkgf = 1000;
    g.nullon = 0;
    g.nullval = 0.0f;
    g.borderon = 0;
    g.xgridon = 0;
    g.ixgridsty = g.idotted;
    g.ygridon = 0;
    g.iygridsty = g.idotted;
    // 6. Title and axis labels.
    g.titleon = 0;
    g.ntitle = 0;
    g.titlesize = g.txdef;
    g.ititleloc = g.iloctop;
    g.xlabon = 0;
    g.nxlab = 0;
    g.xlabsize = g.txdef;
    g.ixlabloc = g.ilocbot;
    g.ylabon = 0;
    g.nylab = 0;
    g.ylabsize = g.txdef;
    g.iylabloc = g.ilocleft;
    setfield(k.ktitle, MTITLE, "");
    setfield(k.kxlab, MTITLE, "");
    setfield(k.kylab, MTITLE, "");
    // 7. Plot labels.
    g.iplabcur = 0;
    // Sizes and angles have an extra entry 0, so this loop runs through MPLAB; the flags and texts
    // below hold MPLAB entries and their loop stops one earlier.
    for (int n = 0; n <= MPLAB; ++n) {
        g.plabsize[n] = g.txdef;
        g.plabangle[n] = 0.0f;
    }
    for (int n = 0; n < MPLAB; ++n) {
        g.lplab[n] = 0;
        g.lplabl[n] = 1;
        setfield(k.kplab[n], MTITLE, "");
    }
    g.xplabpos[0] = g.xplabpos[1] = 0.15f;
    g.yplabpos[0] = g.yplabpos[1] = 0.2f;
    // 8. Line and symbol.
    g.lineon = 1;
    inilin(g.iiline, &g.nlinelist);
    g.lineincon = 0;
    g.jlinelist = 1;
    // The current style must match the list entry that jlinelist points to, counted from 1.
    g.ilinesty = g.iiline[0];
    g.symon = 0;
    inisym(g.iisym, &g.nsymlist);
    g.symincon = 0;
    g.jsymlist = 1;
    g.symsize = 0.01f;
    g.symgap = 0.0f;
    // 9. Width and colour.
    g.widthon = 0;
    g.iwidcur = g.iwidsave = g.isymwid = g.iskelwid = g.iskelwidsave = g.ithin;
    g.jwidlist = 1;
    g.widunit = 1.0f;
    iniwidth();
    g.widincon = 0;
    g.coloron = 0;
    inicol(g.iicol, &g.ncollist);
    g.colincon = 0;
    g.jcollist = 1;
    // The largest 32-bit integer; passed to setcolor, it would be limited to the highest index,
    // nctmax.
    g.icolcur = 2147483647;
    g.iskelcol = 2147483647;
    g.ibackcol = 0;
    // 10. Frames, save area, logarithm digits, printing.
    g.autoframe = 1;
    // Drops a pending saved copy, so a later plrest cannot bring back settings from before this
    // reset.
    lgems = 0;
    // Common logarithms of 1 to 9, in step with the digits in kfac: entry 1 is 0.301 for the digit
    // 2.
    static const float fac[9] = {0.0f, 0.301f, 0.4771f, 0.6021f, 0.699f, 0.7782f, 0.8451f, 0.9031f, 0.9542f};
    std::memcpy(g.fac, fac, sizeof fac);
    // Nine digits fill the field exactly, leaving no terminator, so kfac must not be used as a C
    // string.
    std::memcpy(k.kfac, "123456789", 9);
    g.printreq = 0;
    g.printtemp = 0;
    std::memset(k.kprinter, 0, sizeof k.kprinter);
}

// Advances a 1-based position and wraps at the end: in a list of four, position 4 goes to 1. An
// empty list returns the current value and leaves the position alone.
void incat(int current, const int* list, int count, int* position, int* next) {
    if (count < 1) {
        *next = current;
        return;
    }
    // An invalid position is first found from the current value. With list 1, 2, 3, 4 and current
    // value 2, it becomes 2 and then steps to 3; a value not in the list gives count + 1, which
    // wraps to the first entry.
    if (*position < 1 || *position > count) {
        int j = 1;
        while (j <= count && list[j - 1] != current) ++j;
        *position = j;
    }
    if (*position < count) ++*position;
    else *position = 1;
    *next = list[*position - 1];
}

// There is one save area, not a stack: a second call before plrest replaces the first copy.
void plsave() {
    std::memcpy(&cmgemsav, &cmgem, sizeof cmgem);
    std::memcpy(&kmgemsav, &kmgem, sizeof kmgem);
    lgems = 1;
}

void plrest() {
    // Without a pending copy the live settings stay as they are; clearing the flag below makes
    // each save good for one restore.
    if (!lgems) return;
    std::memcpy(&cmgem, &cmgemsav, sizeof cmgem);
    std::memcpy(&kmgem, &kmgemsav, sizeof kmgem);
    lgems = 0;
}

// Reads the device manager's height, so it follows settextsize and not the sizes stored in cmgem.
float gem_textheight() { return cmgdm.txhgt; }

}  // namespace keb
