#include "graphics/gemcmd.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdline/cmdstack.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/symbols.h"
#include "runtime/charlist.h"
#include "runtime/exm.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

int lwaitfr = 1;
int lwaitlast = 0;
float pktxsize = 0.02f;
float fidtxsize = 0.02f;

namespace {

const HoldSettings gemcmdheld{{{4, 0}, {5, 0}},
                              {settingsof(pktxsize), settingsof(fidtxsize), settingsof(lwaitfr), settingsof(lwaitlast)}};
}  // namespace

namespace {

void xfloor(int* nerr);

// After a recogniser that reads a checked value: false when the user gave
// up on a bad value (the error is pending and the value was not read).
bool valueok() { return cmcom.ntokerr == 0; }

// A side word (TOP, BOTTOM, RIGHT, LEFT): its code 1..4.
int sideword(int* code) { return lclist(kmgem.kloc[0], 9, 4, code); }

// A size word after the keyword (TINY .. LARGE): the text height it stands
// for.
int sizeafter(const char* keyword, int len, float* size) {
    int index = 0;
    if (!lklist(keyword, len, kmgem.ksize[0], 9, 4, &index)) return 0;
    if (index >= 1 && index <= 4) *size = cmgem.txsiz[index - 1];
    return 1;
}

// TICKS and AXES: the four side switches in the order top, bottom, right,
// left.
void sideswitches(int* sw[4], int* nerr) {
    int v = 1;
    while (lcmore(nerr)) {
        int flag = 0, side = 0;
        if (lckey("ONL#$", 5)) {
            for (int i = 0; i < 4; ++i) *sw[i] = 0;
            v = 1;
        } else if (lclog(&flag)) {
            v = flag;
        } else if (sideword(&side)) {
            *sw[side - 1] = v;
        } else if (lckey("A$", 2)) {
            for (int i = 0; i < 4; ++i) *sw[i] = v;
        } else {
            illegaloption();
        }
    }
}

// TITLE, XLABEL and YLABEL. anytext: a token no option takes is the text.
void labeloptions(int* on, int* count, float* size, int* location, char* text, bool anytext, int* nerr) {
    while (lcmore(nerr)) {
        int flag = 0, side = 0, n = 0;
        // The field holds MTITLE - 1 characters: a longer text is refused,
        // not cut.
        int chars = 0, span = 0;
        if (optquoted(cmcom.itok, "'\"#", &chars, &span) && chars > MTITLE - 1) {
            cfmt("TEXT LONGER THAN 144 CHARACTERS:$", 33);
            cresp();
            continue;
        }
        if (lclog(&flag)) {
            *on = flag;
        } else if (lcquot(MTITLE - 1, text, MTITLE, &n)) {
            *count = n;
            *on = 1;
        } else if (sizeafter("S$", 2, size)) {
        } else if (lckey("L$", 2)) {
            if (sideword(&side)) *location = side;
            else illegaloption();
        } else if (anytext && lcchar(MTITLE - 1, text, MTITLE, &n)) {
            *count = n;
            *on = 1;
        } else {
            illegaloption();
        }
    }
}

// XDIV and YDIV.
void divisions(int* incon, float* inc, int* numon, int* num, int* expon, int* nerr) {
    while (lcmore(nerr)) {
        float value = 0.0f;
        int n = 0;
        if (lckey("NI$", 3)) {
            *incon = 0;
            *numon = 0;
        } else if (lkrrc("I$", 2, 1e-30, 3.40282e38, &value)) {
            // A step of 0 or below puts no division on the axis.
            if (!valueok()) continue;
            *inc = value;
            *incon = 1;
            *numon = 0;
        } else if (lkirc("NU$", 3, 1, 100, &n)) {
            if (!valueok()) continue;
            *num = n;
            *incon = 0;
            *numon = 1;
        } else if (lklog("P$", 2, expon)) {
        } else {
            illegaloption();
        }
    }
}

// XGRID and YGRID.
void onegrid(int* on, int* style, int* nerr) {
    while (lcmore(nerr)) {
        int flag = 0;
        if (lclog(&flag)) {
            *on = flag;
        } else if (lckey("S$", 2)) {
            *style = cmgem.isolid;
            *on = 1;
        } else if (lckey("D$", 2)) {
            *style = cmgem.idotted;
            *on = 1;
        } else {
            illegaloption();
        }
    }
}

// The widths a line may have: thinnest to the widest of the standard list.
constexpr int MINWIDTH = 1, MAXWIDTH = 10;

// A number at the current token read as a colour or a width: its integer
// part when that lies in low..high. Outside it the token is refused with
// the allowed range and the correction step; false while the refusal
// stands (the error is pending and the setting keeps its value), else the
// corrected token is read again. False too when the token is no number.
bool rangedinteger(int low, int high, int* value) {
    for (;;) {
        char text[MCPTXT + 1];
        int lnumber = 0;
        float v = 0.0f;
        if (!lctok(text, sizeof text, &lnumber, &v) || !lnumber) return false;
        const double whole = std::trunc(static_cast<double>(v) + 0.1);
        if (whole >= low && whole <= high) {
            *value = static_cast<int>(whole);
            ++cmcom.itok;
            return true;
        }
        cfmt("OUTSIDE ALLOWED RANGE:$", 23);
        showrange(static_cast<long>(low), static_cast<long>(high));
        cresp();
        int e = 0;
        if (!lcmore(&e)) return false;
    }
}

// A colour at the current token: a number (its integer part, an index of
// the device colour table), or the name of a colour of that table.
// Advances past it when it is one.
bool colourtoken(int* colour) {
    char text[MCPTXT + 1];
    int lnumber = 0;
    float value = 0.0f;
    if (!lctok(text, sizeof text, &lnumber, &value)) return false;
    if (lnumber) return rangedinteger(0, cmgdm.nctmax, colour);
    std::string word = fieldtext(text, sizeof text);
    int index = 0;
    convcolorname(word.c_str(), &index);
    // The look-up answers the last index both for a word that names no
    // colour and for the name of the last colour itself (BLACK in the
    // default table): only the latter is a colour.
    if (index == cmgdm.nctmax) {
        char last[MCTNAME];
        convcolornum(cmgdm.nctmax, last, sizeof last);
        if (uppertext(word) != fieldtext(last, sizeof last)) return false;
    }
    *colour = index;
    ++cmcom.itok;
    return true;
}

// A width at the current token: the integer part of a number.
bool widthtoken(int* width) { return rangedinteger(MINWIDTH, MAXWIDTH, width); }

// The printer name after PRINT: the next token, when there is one, with
// trailing blanks removed, into name (MPRINTER bytes).
void printername(char* name) {
    int e = 0;
    if (!lcmore(&e)) return;
    char text[MPRINTER];
    int n = 0;
    lcchar(MPRINTER - 1, text, MPRINTER, &n);
    while (n > 0 && text[n - 1] == ' ') --n;
    std::memcpy(name, text, static_cast<size_t>(n));
    name[n] = '\0';
}

constexpr int MCTDIR = 129;    // LOADCTABLE's directory: 128 characters
constexpr int MCTLIST = 2001;  // the name list it reads

// The image colour tables LOADCTABLE knows by number.
const char* const kctables[17] = {
    "bw.linear",         "16.level",        "16.level.II",         "blu.grn.red.yellow",
    "blue.red",          "blue.white",      "green.pink",          "grn.red.blu.wht",
    "grn.white.linear",  "grn.wht.exponential", "prism",           "red.purple",
    "red.temperature",   "std.gamma.II",    "steps",               "wave.special",
    "color.tbl1.keb",
};

}  // namespace

void xgemc(int index, int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    // The axis-scale commands (XLIN .. LOGLOG) take no words.
    if (index >= 1 && index <= 8) {
        while (lcmore(nerr)) illegaloption();
        if (*nerr != 0) return;
    }
    switch (index) {
    case 1: g.ixscal = g.ilinear; return;
    case 2: g.ixscal = g.ilogarithm; return;
    case 3: g.iyscal = g.ilinear; return;
    case 4: g.iyscal = g.ilogarithm; return;
    case 5: g.ixscal = g.ilinear; g.iyscal = g.ilinear; return;
    case 6: g.ixscal = g.ilinear; g.iyscal = g.ilogarithm; return;
    case 7: g.ixscal = g.ilogarithm; g.iyscal = g.ilinear; return;
    case 8: g.ixscal = g.ilogarithm; g.iyscal = g.ilogarithm; return;
    case 9: xclog(&g.xdecround, nerr); return;
    case 10: xclog(&g.ydecround, nerr); return;
    case 11: case 12: case 31: case 48: return;
    case 13:
        xcrrcp(0.0, 1.0, &g.xvpfrlo, &g.xvpfrhi, nerr);
        setvport(g.xvpfrlo, g.xvpfrhi, g.yvpfrlo, g.yvpfrhi);
        return;
    case 14:
        xcrrcp(0.0, 1.0, &g.yvpfrlo, &g.yvpfrhi, nerr);
        setvport(g.xvpfrlo, g.xvpfrhi, g.yvpfrlo, g.yvpfrhi);
        return;
    case 15: xxdiv(nerr); return;
    case 16: xydiv(nerr); return;
    case 17: xgrid(nerr); return;
    case 18: xclog(&g.borderon, nerr); return;
    case 19: xaxes(nerr); return;
    case 20: xticks(nerr); return;
    case 21: xclog(&g.logminor, nerr); return;
    case 22: xclogr(&g.xwidenon, &g.xwiden, nerr); return;
    case 23: xclogr(&g.ywidenon, &g.ywiden, nerr); return;
    case 24: xtitle(nerr); return;
    case 25: xxlab(nerr); return;
    case 26: xylab(nerr); return;
    case 27: xqdp(nerr); return;
    case 28: xfloor(nerr); return;
    case 29: xwait(nerr); return;
    case 30: xline(nerr); return;
    case 32: xsym(nerr); return;
    case 33: xbeginframe(nerr); return;
    case 34: xendframe(nerr); return;
    case 35: xgt(nerr); return;
    case 36: xcolor(nerr); return;
    case 37: xxgrid(nerr); return;
    case 38: xygrid(nerr); return;
    case 39: xplab(nerr); return;
    case 40: xtsize(nerr); return;
    case 41: xwindow(nerr); return;
    case 42: xbeginwindow(nerr); return;
    case 43: xclog(&g.xaxrev, nerr); return;
    case 44: xclog(&g.yaxrev, nerr); return;
    case 45: xclogr(&g.nullon, &g.nullval, nerr); return;
    case 46: xwidth(nerr); return;
    case 47: xlct(nerr); return;
    default:
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in XGEMC");
        return;
    }
}

void xxdiv(int* nerr) {
    *nerr = 0;
    divisions(&cmgem.xincon, &cmgem.xinc, &cmgem.xnumon, &cmgem.nxnum, &cmgem.xexpon, nerr);
}

void xydiv(int* nerr) {
    *nerr = 0;
    divisions(&cmgem.yincon, &cmgem.yinc, &cmgem.ynumon, &cmgem.nynum, &cmgem.yexpon, nerr);
}

void xgrid(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    while (lcmore(nerr)) {
        int flag = 0;
        if (lclog(&flag)) {
            g.xgridon = g.ygridon = flag;
        } else if (lckey("S$", 2)) {
            g.ixgridsty = g.iygridsty = g.isolid;
            g.xgridon = g.ygridon = 1;
        } else if (lckey("D$", 2)) {
            g.ixgridsty = g.iygridsty = g.idotted;
            g.xgridon = g.ygridon = 1;
        } else {
            illegaloption();
        }
    }
}

void xxgrid(int* nerr) {
    *nerr = 0;
    onegrid(&cmgem.xgridon, &cmgem.ixgridsty, nerr);
}

void xygrid(int* nerr) {
    *nerr = 0;
    onegrid(&cmgem.ygridon, &cmgem.iygridsty, nerr);
}

void xaxes(int* nerr) {
    *nerr = 0;
    int* sw[4] = {&cmgem.annotop, &cmgem.annobot, &cmgem.annoright, &cmgem.annoleft};
    sideswitches(sw, nerr);
}

void xticks(int* nerr) {
    *nerr = 0;
    int* sw[4] = {&cmgem.ticktop, &cmgem.tickbot, &cmgem.tickright, &cmgem.tickleft};
    sideswitches(sw, nerr);
}

void xtitle(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    labeloptions(&g.titleon, &g.ntitle, &g.titlesize, &g.ititleloc, kmgem.ktitle, true, nerr);
}

void xxlab(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    labeloptions(&g.xlabon, &g.nxlab, &g.xlabsize, &g.ixlabloc, kmgem.kxlab, false, nerr);
}

void xylab(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    labeloptions(&g.ylabon, &g.nylab, &g.ylabsize, &g.iylabloc, kmgem.kylab, false, nerr);
}

namespace {

// FLOOR: ON, OFF or a value above 0 (a floor of 0 or below keeps nothing
// off a logarithmic axis); the line's settings go in place when it is read
// whole.
void xfloor(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    int on = g.flooron;
    float value = g.floorval;
    while (lcmore(nerr)) {
        if (lclog(&on)) continue;
        const int token = cmcom.itok;
        float v = 0.0f;
        if (lcreal(&v)) {
            if (!(v >= 1e-30f)) {
                cmcom.itok = token;
                cfmt("OUTSIDE ALLOWED RANGE:$", 23);
                showrange(1e-30, 3.40282e38, 12);
                cresp();
                continue;
            }
            value = v;
            on = 1;
            continue;
        }
        cfmt("ILLEGAL OPTION:$", 16);
        cresp();
    }
    if (*nerr != 0) return;
    g.flooron = on;
    g.floorval = value;
}

}  // namespace

void xqdp(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    while (lcmore(nerr)) {
        int flag = 0, n = 0;
        if (lclog(&flag)) {
            g.qdpterm = g.qdpkgf = flag;
        } else if (optisnum(cmcom.itok)) {
            // A number of points is 1 or more.
            if (lcirc(1, INT_MAX, &n) && valueok()) {
                g.nqdpterm = g.nqdpkgf = n;
                g.qdpterm = g.qdpkgf = 1;
            }
        } else if (lckey("TERM$", 5)) {
            if (optisnum(cmcom.itok)) {
                if (lcirc(1, INT_MAX, &n) && valueok()) {
                    g.nqdpterm = n;
                    g.qdpterm = 1;
                }
            } else if (!lclog(&g.qdpterm)) {
                cfmt("NEED AN \"ON\", AN \"OFF\", OR AN INTEGER:$", 39);
                cresp();
            }
        } else if (lckey("KGF$", 4)) {
            if (optisnum(cmcom.itok)) {
                if (lcirc(1, INT_MAX, &n) && valueok()) {
                    g.nqdpkgf = n;
                    g.qdpkgf = 1;
                }
            } else if (!lclog(&g.qdpkgf)) {
                cfmt("NEED AN \"ON\", AN \"OFF\", OR AN INTEGER:$", 39);
                cresp();
            }
        } else {
            illegaloption();
        }
    }
}

void xwait(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int flag = 1;
        if (lklog("TEXT$", 5, &flag)) {
            settextwait(flag ? "ON" : "OFF");
            continue;
        }
        const bool plots = lckey("PLOTS$", 6) != 0;
        if (lclog(&flag)) {
            lwaitfr = flag;
            lwaitlast = 0;
        } else if (lckey("EVERY$", 6)) {
            lwaitfr = lwaitlast = 1;
        } else if (!plots) {
            illegaloption();
        }
    }
}

// A line style is any integer the setting holds: a number beyond it (1e30)
// is refused rather than stored as the nearest integer. A refused line
// leaves the settings as they were.
void xline(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    const CmGem kept = g;
    auto style = [](int* n) { return lcirc(-INT_MAX, INT_MAX, n); };
    auto refused = [&] {
        if (valueok()) return false;
        g = kept;
        return true;
    };
    if (lcmore(nerr)) {
        int n = 0;
        if (lclog(&g.lineon)) {
        } else if (style(&n)) {
            if (refused()) return;
            g.ilinesty = n;
            g.lineon = 1;
        }
    }
    while (lcmore(nerr)) {
        if (lklog("I$", 2, &g.lineincon)) {
            g.lineon = 1;
            g.jlinelist = 0;
        } else if (lckey("S$", 2)) {
            g.ilinesty = g.isolid;
            g.lineon = 1;
        } else if (lckey("D$", 2)) {
            g.ilinesty = g.idotted;
            g.lineon = 1;
        } else if (lckey("L$", 2)) {
            if (lckey("S$", 2)) {
                inilin(g.iiline, &g.nlinelist);
                continue;
            }
            int count = 0, n = 0;
            bool warned = false;
            while (style(&n)) {
                if (refused()) return;
                if (count < MLINELIST) {
                    g.iiline[count++] = n;
                } else if (!warned) {
                    setmsg("WARNING", 1);
                    apcmsg("Maximum length of linestyle list is");
                    apimsg(MLINELIST);
                    aplmsg("Will ignore remaining entries in list.");
                    outmsg();
                    clrmsg();
                    warned = true;
                }
            }
            if (count == 0) inilin(g.iiline, &g.nlinelist);
            else g.nlinelist = count;
            g.ilinesty = g.iiline[0];
            g.lineon = 1;
            g.jlinelist = 0;
        } else {
            illegaloption();
        }
    }
}

void xsym(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    // The devices are told only when the whole line is taken.
    bool number = false, size = false, gap = false;
    if (lcmore(nerr)) {
        int n = 0;
        if (lclog(&g.symon)) {
        } else if (lcirc(1, 16, &n) && valueok()) {
            g.isymcur = n;
            number = true;
            g.symon = 1;
        }
    }
    while (lcmore(nerr)) {
        float value = 0.0f;
        if (lkrrc("SI$", 3, 0.0, 1.0, &value)) {
            if (!valueok()) continue;
            g.symsize = value;
            size = true;
        } else if (lkrrc("WI$", 3, 0.0, 10.0, &value)) {
            if (!valueok()) continue;
            g.isymwid = static_cast<int>(value + 0.1f);
            g.widthon = 1;
        } else if (lkrrc("SP$", 3, 0.0, 1.0, &value)) {
            if (!valueok()) continue;
            g.symgap = value;
            gap = true;
        } else if (lklog("I$", 2, &g.symincon)) {
            g.symon = 1;
            g.jsymlist = 0;
        } else if (lckey("L$", 2)) {
            if (lckey("S$", 2)) {
                inisym(g.iisym, &g.nsymlist);
                continue;
            }
            // At most MSYMLIST symbols: a longer list is refused whole.
            int list[MSYMLIST];
            int count = 0, n = 0;
            bool toolong = false;
            while (optisnum(cmcom.itok)) {
                if (count == MSYMLIST) {
                    cfmt("LIST LONGER THAN 20 SYMBOLS:$", 29);
                    cresp();
                    toolong = true;
                    break;
                }
                lcint(&n);
                list[count++] = n;
            }
            if (toolong) continue;
            if (count == 0) {
                inisym(g.iisym, &g.nsymlist);
            } else {
                std::copy(list, list + count, g.iisym);
                g.nsymlist = count;
            }
            g.isymcur = g.iisym[0];
            number = true;
            g.symon = 1;
            g.jsymlist = 0;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0 || cmcom.ntokerr != 0) return;
    if (number) setsymbolnum(g.isymcur);
    if (size) setsymbolsize(g.symsize);
    if (gap) setsymbolgap(g.symgap);
}

void xbeginframe(int* nerr) {
    *nerr = 0;
    int print = 0;
    char printer[MPRINTER] = "";
    while (lcmore(nerr)) {
        if (lckey("PRINT#$", 7)) {
            print = 1;
            printername(printer);
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    // A frame still open is ended first (and that clears the printer name:
    // the name is stored once the new frame has begun); said, so that a
    // BEGINFRAME without its ENDFRAME is not taken for one frame.
    if (cmgdm.lframe) {
        setmsg("WARNING", 2408);
        outmsg();
        clrmsg();
    }
    beginframe(print, nerr);
    if (*nerr != 0) return;
    if (print) std::memcpy(kmgem.kprinter, printer, sizeof printer);
    getvspace(&cmgem.xvsp[0], &cmgem.xvsp[1], &cmgem.yvsp[0], &cmgem.yvsp[1]);
    cmgem.autoframe = 0;
}

void xendframe(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("PRINT#$", 7)) {
            if (Lgdon(2)) {
                cmgem.printreq = 1;
                printername(kmgem.kprinter);
            } else {
                setmsg("WARNING", 2402);
                outmsg();
                clrmsg();
            }
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    if (!cmgdm.lframe) {
        // Said, so that an ENDFRAME too many is not taken for a frame made.
        setmsg("WARNING", 2409);
        outmsg();
        clrmsg();
        cmgem.autoframe = 1;
        return;
    }
    endframe(0, nerr);
    if (*nerr != 0) return;
    cmgem.autoframe = 1;
}

void xgt(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    // The devices are told only when the whole line is taken.
    bool typed = false, force = false;
    while (lcmore(nerr)) {
        int flag = 0, n = 0;
        float size = 0.0f;
        if (lclog2("HARDWARE$", 9, "SOFTWARE$", 9, &flag)) {
            setfield(kmgem.ktxtype, 9, flag ? "HARDWARE" : "SOFTWARE");
            typed = true;
        } else if (lkirc("FONT$", 5, 1, 8, &n)) {
            if (valueok()) g.itxfont = n;
        } else if (lckey("FOR#CE$", 7)) {
            force = true;
            setfield(kmgem.ktxtype, 9, "HARDWARE");
            typed = true;
        } else if (sizeafter("SI#ZE$", 6, &size)) {
            g.txdef = size;
            g.axtxsize = g.titlesize = g.xlabsize = g.ylabsize = g.plabsize[0] = size;
            pktxsize = fidtxsize = size;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0 || cmcom.ntokerr != 0) return;
    if (force) cmgdm.lforcehw = 1;
    if (typed) settexttype(kmgem.ktxtype);
}

void xcolor(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    // The devices are told the colour only when the whole line is taken.
    int current = -1;
    if (lcmore(nerr)) {
        int colour = 0;
        if (lclog(&g.coloron)) {
        } else if (colourtoken(&colour)) {
            g.icolcur = colour;
            g.coloron = 1;
            current = colour;
        }
    }
    while (lcmore(nerr)) {
        int colour = 0;
        const bool skeleton = lckey("SK$", 3) != 0;
        if (skeleton || lckey("BA$", 3)) {
            if (colourtoken(&colour)) {
                (skeleton ? g.iskelcol : g.ibackcol) = colour;
            } else if (cmcom.ntokerr == 0) {
                cfmt("NEED NAME OF A COLOR:$", 22);
                cresp();
            }
        } else if (lckey("L$", 2)) {
            if (lckey("S$", 2)) {
                inicol(g.iicol, &g.ncollist);
                continue;
            }
            // The list is replaced only when every colour of it is taken.
            int list[MCOLLIST], count = 0;
            while (colourtoken(&colour)) {
                // Entries beyond the last overwrite it.
                list[count < MCOLLIST ? count : MCOLLIST - 1] = colour;
                if (count < MCOLLIST) ++count;
            }
            if (cmcom.ntokerr != 0) continue;
            if (count == 0) inicol(g.iicol, &g.ncollist);
            else std::copy(list, list + count, g.iicol), g.ncollist = count;
            g.icolcur = g.iicol[0];
            g.coloron = 1;
            g.jcollist = 0;
        } else if (lklog("I$", 2, &g.colincon)) {
            g.coloron = 1;
            g.jcollist = 0;
        } else {
            illegaloption();
        }
    }
    if (current >= 0 && *nerr == 0 && cmcom.ntokerr == 0) setcolor(current);
}

void xwidth(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    if (lcmore(nerr)) {
        int flag = 0, width = 0;
        if (lclog(&flag)) {
            if (flag) {
                g.widthon = 1;
                g.iwidcur = g.iwidsave;
                g.iskelwid = g.iskelwidsave;
            } else {
                // The devices go back to the thinnest line; the widths in
                // force are kept for WIDTH ON.
                g.widthon = 1;
                setlinewidth(g.ithin);
                g.widthon = 0;
                g.iwidsave = g.iwidcur;
                g.iskelwidsave = g.iskelwid;
            }
        } else if (widthtoken(&width)) {
            g.iwidcur = width;
            g.widthon = 1;
        }
    }
    while (lcmore(nerr)) {
        int width = 0;
        if (lckey("SK$", 3) || lckey("BO$", 3)) {
            if (widthtoken(&width)) {
                g.iskelwid = width;
                g.widthon = 1;
            } else if (cmcom.ntokerr == 0) {
                cfmt("NEED SKELETON WIDTH VALUE:$", 27);
                cresp();
            }
        } else if (lckey("L$", 2)) {
            if (lckey("S$", 2)) {
                iniwidth();
                continue;
            }
            int list[MWIDLIST], count = 0;
            while (widthtoken(&width)) {
                list[count < MWIDLIST ? count : MWIDLIST - 1] = width;
                if (count < MWIDLIST) ++count;
            }
            if (cmcom.ntokerr != 0) continue;
            if (count == 0) iniwidth();
            else std::copy(list, list + count, g.iiwidth), g.nwidlist = count;
            g.iwidcur = g.iiwidth[0];
            g.widthon = 1;
            g.jwidlist = 0;
        } else if (lklog("I$", 2, &g.widincon)) {
            g.widthon = 1;
            g.jwidlist = 0;
        } else {
            illegaloption();
        }
    }
}

void xplab(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    int n = 0;
    if (lcmore(nerr) && lcirc(1, MPLAB, &n)) {
        if (!lcmore(nerr) && *nerr != 0) return;
        g.iplabcur = n;
    } else {
        g.iplabcur = std::min(MPLAB, g.iplabcur + 1);
    }
    n = g.iplabcur;
    // A label not given yet goes below the one before it.
    char* text = kmgem.kplab[n - 1];
    if (indexb(text, 9) == 0) {
        g.lplabl[n - 1] = 1;
        g.plabsize[n] = g.plabsize[n - 1];
    }
    while (lcmore(nerr)) {
        int flag = 0, count = 0;
        float values[3] = {0.0f, 0.0f, 0.0f};
        if (lclog(&flag)) {
            g.lplab[n - 1] = flag;
        } else if (lcquot(MTITLE - 1, text, MTITLE, &count)) {
            g.lplab[n - 1] = 1;
        } else if (sizeafter("S$", 2, &g.plabsize[n])) {
        } else if (lkra("P$", 2, 2, 3, values, &count)) {
            if (!valueok()) continue;
            g.xplabpos[n] = values[0];
            g.yplabpos[n] = values[1];
            g.plabangle[n] = count == 3 ? values[2] : 0.0f;
            g.lplabl[n - 1] = 0;
        } else if (lckey("B$", 2)) {
            g.lplabl[n - 1] = 1;
        } else {
            illegaloption();
        }
    }
}

void xtsize(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    static const char* const words[4] = {"TINY$", "SMALL$", "MEDIUM$", "LARGE$"};
    while (lcmore(nerr)) {
        float value = 0.0f;
        bool taken = false;
        if (lckey("OLD$", 4)) {
            std::memcpy(g.txsiz, g.otxsiz, sizeof g.txsiz);
            g.txratio = g.otxratio;
            continue;
        }
        if (lckey("NEW$", 4)) {
            std::memcpy(g.txsiz, g.dtxsiz, sizeof g.txsiz);
            g.txratio = g.dtxratio;
            continue;
        }
        for (int i = 0; i < 4 && !taken; ++i)
            if (lkrrc(words[i], static_cast<int>(std::strlen(words[i])), 0.0, 1.0, &value)) {
                taken = true;
                if (valueok()) g.txsiz[i] = value;
            }
        if (taken) continue;
        // Width over height: 0 or below would draw every text mirrored or
        // as a line.
        if (lkrrc("RATIO$", 6, 0.01, 100.0, &value)) {
            if (valueok()) g.txratio = value;
        } else {
            illegaloption();
        }
    }
}

void xwindow(int* nerr) {
    *nerr = 0;
    int w = 1;
    while (lcmore(nerr)) {
        int n = 0;
        float lo = 0.0f, hi = 0.0f;
        const bool xsize = lkrrcp("XSIZE$", 6, 0.0, 1.0, &lo, &hi) != 0;
        if (xsize || lkrrcp("YSIZE$", 6, 0.0, 1.0, &lo, &hi)) {
            if (!valueok()) continue;
            // A rectangle without width or height would ask for a window of
            // no size: the pair is refused and the rectangle stays.
            if (!(lo < hi)) {
                // Back to the keyword, so that a corrected command reads
                // the whole option again.
                ictok(-3);
                cfmt("OUTSIDE ALLOWED RANGE:$", 23);
                std::printf(" Allowed range is: %16.5g%16.5g, the first below the second\n", 0.0, 1.0);
                cresp();
                continue;
            }
            if (xsize) {
                Xwindowmin(w) = lo;
                Xwindowmax(w) = hi;
            } else {
                Ywindowmin(w) = lo;
                Ywindowmax(w) = hi;
            }
        } else if (lcirc(1, MWINDOWS, &n)) {
            if (valueok()) w = n;
        } else {
            illegaloption();
        }
    }
}

void xbeginwindow(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int n = 0;
        if (lcirc(1, MWINDOWS, &n)) {
            if (valueok()) cmgdm.iwindow = n;
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    beginwindow(cmgdm.iwindow, nerr);
}

void xlct(int* nerr) {
    *nerr = 0;
    std::string name = "color.tbl1.keb";
    std::string dir;
    while (lcmore(nerr)) {
        char text[MCTDIR];
        int nchar = 0;
        if (lkname("DIR#$", 5, MCTDIR - 1, text, MCTDIR, &nchar)) {
            if (cmcom.ntokerr != 0) continue;  // too long: refused whole (916)
            std::string d(text, static_cast<size_t>(nchar));
            if (d.compare(0, 7, "CURRENT") == 0 || d.compare(0, 7, "current") == 0) dir.assign(1, ' ');
            else dir = d.empty() || d.back() == '/' ? d : d + "/";
        } else {
            char list[MCTLIST];
            int count = 0;
            lcdfl(list, MCTLIST, &count);
            // The table name: the first name of the list, of at most 20
            // characters; a longer one is refused whole (916), not cut to
            // another table's name.
            std::string first;
            int a = 0, b = 0;
            if (lnxtcl(list, MCTLIST, &a, &b)) first.assign(list + a - 1, static_cast<size_t>(b - a + 1));
            if (!madenamefits(first, 20, nerr)) return;
            // A name that reads wholly as a number chooses a built-in table.
            errno = 0;
            char* end = nullptr;
            const long number = first.empty() ? 0 : std::strtol(first.c_str(), &end, 0);
            if (!first.empty() && end != nullptr && *end == '\0') {
                if (errno != 0 || number < 1 || number > 17) {
                    *nerr = 1040;
                    setmsg("ERROR", *nerr);
                    apcmsg(first);
                    return;
                }
                name = kctables[number - 1];
            } else if (!first.empty()) {
                name = first;
            }
        }
    }
    if (*nerr != 0) return;
    loadctable(name.c_str(), dir.c_str(), &cmgdm.npsct, nerr);
}

}  // namespace keb
