/*
 * Holds the plot settings shared by the plotting commands, the handlers that change them, and the
 * drawing of file labels, pick marks and time-series plots. The command handlers parse words into
 * cmgam and kmgam; getxlm, getylm, dispid and the pick code later read those blocks while a file
 * is being plotted. inigam has to run first, since it fills the name tables that the handlers
 * match against and installs the hooks through which other modules reach this code. Most drawing
 * works on the current file, so getfil must have selected one before limits, labels or picks are
 * asked for.
 */
#include "plot/gam.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/hdrformat.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "datafile/readtable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/gtm.h"
#include "graphics/pl2d.h"
#include "graphics/plalpha.h"
#include "plot/plotc.h"
#include "plot/plotcmds.h"
#include "plot/plotshared.h"
#include "plot/fitxy.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/heldsettings.h"

namespace keb {

CmGam cmgam;
KmGam kmgam;

namespace {

const HoldSettings gamheld{5, 0, {settingsof(cmgam), settingsof(kmgam)}};
}  // namespace

namespace {

// Length of a fixed text up to its last non-blank.
int textlen(const char* s, int size) {
    // Inner blanks count and trailing ones do not: "KZ D  " has length 4, and a text of blanks has
    // length 0.
    int n = 0;
    for (int i = 0; i < size && s[i] != '\0'; ++i)
        if (s[i] != ' ') n = i + 1;
    return n;
}

std::string trimmed(const char* s, int size) { return std::string(s, static_cast<size_t>(textlen(s, size))); }

// Folds the extremes of the files in memory into row MYLIM of ylimrng, one past the per-file rows,
// from which getylm serves the ALL mode. The starting values are reversed so that the first file
// replaces both. The last file visited is left current.
void setrng_plot() {
    float lo = 3.40282e+38f;
    float hi = -3.40282e+38f;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0, nerr = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, &nerr);
        if (nerr != 0) {
            // The range stops at the first file that cannot be made current.
            clrmsg();
            break;
        }
        float flo = 0.0f, fhi = 0.0f;
        plotextremes(&flo, &fhi);
        if (flo < lo) lo = flo;
        if (fhi > hi) hi = fhi;
    }
    cmgam.ylimrng[MYLIM][0] = lo;
    cmgam.ylimrng[MYLIM][1] = hi;
}

void dispid_hook(int n) { dispid(cmgam.lfilnum, n); }

// Time of pick i (1..13) of the current header and its label field.
float picktime(int i) {
    // The table holds addresses rather than times, so a call reads what the header holds at that
    // moment. It is built once, on the first call, and i must lie in 1 to MPICKS because nothing
    // here checks it.
    static float* const times[MPICKS] = {o, a, t0, t0 + 1, t0 + 2, t0 + 3, t0 + 4, t0 + 5,
                                         t0 + 6, t0 + 7, t0 + 8, t0 + 9, f};
    return *times[i - 1];
}
std::string picklabel(int i) {
    static char* const labels[MPICKS] = {ko, ka, kt0, kt1, kt2, kt3, kt4, kt5, kt6, kt7, kt8, kt9, kf};
    // A label that is blank or holds the undefined text "-12345" gives way to the pick's own name,
    // so a T3 without a label is marked "T3".
    std::string l = trimmed(labels[i - 1], 8);
    if (l == "-12345" || l.empty()) l = trimmed(kmgam.kpkname[i - 1], 9);
    return l;
}

// The sample of an unevenly spaced current file whose x (second
// component) lies nearest to t, when t lies within the file's x values;
// the sample index does not follow from B and DELTA there.
bool unevensampleat(double t, float* value) {
    const int n = cmdfm.idflc;
    // A second component is required, because it carries the x values; the checks on block indices
    // come before the pointers are taken from kebmem.
    if (n > cmdfm.ndfl || n > MDFL || Ncomp[n] < 2) return false;
    const int ys = Ndxdta(n, 1), xs = Ndxdta(n, 2), npts = Nlndta[n];
    if (ys < 1 || xs < 1 || ys >= cmmem.nallocated || xs >= cmmem.nallocated || npts < 1) return false;
    const float* y = cmmem.kebmem[ys];
    const float* x = cmmem.kebmem[xs];
    if (x == nullptr || y == nullptr) return false;
    int best = -1;
    double lo = x[0], hi = x[0], gap = 0.0;
    for (int i = 0; i < npts; ++i) {
        lo = std::min(lo, static_cast<double>(x[i]));
        hi = std::max(hi, static_cast<double>(x[i]));
        const double d = std::fabs(x[i] - t);
        // The strict comparison keeps the earlier sample on a tie: with x of 0, 1 and 4 and t of
        // 2.5, samples 1 and 2 are both 1.5 away and sample 1 is taken.
        if (best < 0 || d < gap) {
            best = i;
            gap = d;
        }
    }
    // The range is tested after the loop because the x values need not be in order, so the least
    // and greatest are known only once all have been seen.
    if (t < lo || t > hi) return false;
    *value = y[best];
    return true;
}

// The sample of the current file's first component at time t, when t lies
// within the file's samples.
bool sampleat(double t, float* value) {
    if (cmdfm.idflc < 1) return false;
    if (!*leven) return unevensampleat(t, value);
    if (*delta == 0.0f) return false;
    // Half an interval is added so that a time counts as inside when it is within half a sample of
    // either end. With b 10, delta 0.5 and 100 samples, times from 9.75 up to but not including
    // 59.75 are accepted.
    const double idx = (t - *b + *delta / 2.0) / *delta;
    if (idx < 0.0 || idx >= static_cast<double>(*npts)) return false;
    getyw(t, value);
    return true;
}

// The callers pair this with normallinewidth, so a mark takes the current width when widths are on
// while the label after it is written thin.
void marklinewidth() { setlinewidth(cmgem.widthon ? cmgem.iwidcur : cmgem.ithin); }
void normallinewidth() { setlinewidth(cmgem.ithin); }

}  // namespace

void inigam() {
    CmGam& g = cmgam;
    KmGam& k = kmgam;
    // Both blocks are cleared before any default is set, so a second call discards whatever the
    // commands had changed.
    g = CmGam{};
    k = KmGam{};
    g.labsp2 = 1;
    g.lp1perpl = 0;
    g.np1perpl = 3;
    g.lp1rel = 0;
    g.lpkshow = 1;
    for (int i = 1; i <= MPICKS; ++i) Ipktyp(i) = 1;
    g.pkwidth = 0.1f;
    g.pkheight = 0.1f;
    g.lfidshow = 1;
    g.lfilnum = 0;
    g.nfidtype = 4;
    // Choices such as this are one-based positions in the name tables filled below: location 1 is
    // UR, and format 3 is NONAMES.
    g.ifidtype = 1;
    g.nfidloc = 4;
    g.ifidloc = 1;
    // The counts of 4 and 3 stop the option search before the UNUSED entries of the name tables,
    // so those cannot be chosen.
    g.nfidstd = 4;
    g.ifidfmt = 3;
    g.nfidfmt = 3;
    for (int i = 0; i < 4; ++i) g.ifidlocs[i] = i + 1;
    g.lxlimon = 0;
    g.nylim = 1;
    g.lppkperpl = 0;
    g.nppkperpl = 1;
    g.lppkgmt = 1;
    g.lppkref = 0;
    g.ppkref = 0.1f;
    g.lppkall = 0;
    g.lppksave = 0;
    inippk();
    const char* picks[MPICKS] = {"O", "A", "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "F"};
    for (int i = 0; i < MPICKS; ++i) setfield(k.kpkname[i], 9, picks[i]);
    const char* types[3] = {"VERTICAL", "HORIZONT", "CROSS"};
    for (int i = 0; i < 3; ++i) setfield(k.kpktype[i], 9, types[i]);
    const char* fidtypes[5] = {"DEFAULT", "STD", "NAME", "LIST", "UNUSED"};
    const char* fidlocs[5] = {"UR", "UL", "LR", "LL", "UNUSED"};
    const char* fidfmts[5] = {"EQUALS", "COLONS", "NONAMES", "UNUSED", "UNUSED"};
    for (int i = 0; i < 5; ++i) {
        setfield(k.kfidtype[i], 9, fidtypes[i]);
        setfield(k.kfidloc[i], 9, fidlocs[i]);
        setfield(k.kfidfmt[i], 9, fidfmts[i]);
    }
    const char* std4[4] = {"KEVNM", "KSTCMP", "KZDATE", "KZTIME"};
    for (int i = 0; i < MFIDFLD; ++i) {
        setfield(k.kfidstd[i], 9, i < 4 ? std4[i] : "UNUSED");
        // The standard fields are copied into the active list as well, so a plot made before any
        // FID command shows them. xfid copies them again when the type goes back to the standard
        // one.
        std::memcpy(k.kfidfld[i], k.kfidstd[i], 9);
        setfield(k.kfidline[i], MFIDLINE, "");
    }
    g.nfidfld = g.nfidstd;
    setfield(k.kxlimref[0], 9, "B");
    setfield(k.kxlimref[1], 9, "E");
    for (int i = 0; i < MYLIM; ++i) setfield(k.kylim[i], 9, "OFF");
    // Settings of this module that the graphics layer reads.
    lwaitfr = 1;
    lwaitlast = 0;
    // The sizes take the text size the graphics block holds at this moment, or 0.02 if it holds
    // none; a later change of txdef does not reach them.
    pktxsize = fidtxsize = cmgem.txdef > 0.0f ? cmgem.txdef : 0.02f;
    icolmode = 0;
    bellON = 1;
    setfield(kdefdev, sizeof kdefdev, "");
    inipc();

    // From here on other modules reach this code through function pointers. A change to the
    // signature of one of these functions has to be matched in the hook's declaration.
    dfmhooks.setrng = setrng_plot;
    plothooks.getxlm = getxlmwide;
    plothooks.getylm = getylm;
    plothooks.dispid = dispid_hook;
    plothooks.disppk = disppk;
    rtabplot = tableplot;
}

namespace {

// XLIM: the relative window read into copies, which become the setting
// only when the command is taken whole. A window whose two ends count from
// the same reference must end after it begins; one that does not is
// refused (the display points at its end) and the window in force stays.
void xxlim(int* nerr) {
    int on = cmgam.lxlimon;
    char refs[2][9];
    std::memcpy(refs, kmgam.kxlimref, sizeof refs);
    double offsets[2] = {cmgam.ortwxl[0], cmgam.ortwxl[1]};
    xcrtw(&on, refs[0], 9, offsets, nerr);
    if (*nerr != 0) return;
    // The ends are compared only when the window is on and differs from the one in force. Offsets
    // 10 and 5 both counted from B are refused, as are two equal ones; 10 from B and 5 from E
    // pass, since their order depends on the file.
    const bool changed = std::memcmp(refs, kmgam.kxlimref, sizeof refs) != 0 || offsets[0] != cmgam.ortwxl[0] ||
                         offsets[1] != cmgam.ortwxl[1];
    if (on && changed && std::memcmp(refs[0], refs[1], 9) == 0 && !(offsets[1] > offsets[0])) {
        cmcom.itok = cmcom.ntok;
        cfmt("OUTSIDE ALLOWED RANGE:$", 23);
        std::printf(" The window must end after it begins: the stop above %g\n", offsets[0]);
        cresp();
        *nerr = 1001;
        return;
    }
    cmgam.lxlimon = on;
    std::memcpy(kmgam.kxlimref, refs, sizeof refs);
    cmgam.ortwxl[0] = offsets[0];
    cmgam.ortwxl[1] = offsets[1];
}

}  // namespace

void xgamc(int index, int* nerr) {
    *nerr = 0;
    // The cases do not stand in numerical order, and 1 to 17 are all taken, so a new command needs
    // a number beyond them.
    switch (index) {
    case 1: xp(nerr); return;
    case 5: xpc(nerr); return;
    case 2: xp1(nerr); return;
    case 4: xppk(nerr); return;
    case 3: xp2(nerr); return;
    case 6: xfid(nerr); return;
    case 7: xpicks(nerr); return;
    case 8: xplotpm(nerr); return;
    case 9: xsetdevice(nerr); return;
    case 10: xxlim(nerr); return;
    case 11: xylim(nerr); return;
    case 12: xplotxy(nerr); return;
    case 14: xplotdy(nerr); return;
    case 15: xplotalpha(nerr); return;
    case 13: xfitxy(nerr); return;
    case 16: xfilenumber(nerr); return;
    case 17: xprint(nerr); return;
    default:
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in XGAMC");
        return;
    }
}

void xsetdevice(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int idx = 0;
        if (lclist(kmgdm.kgdnam[0], MGDNAME, MGDSLOTS, &idx)) {
            // The list search gives a one-based position. When several devices are named the last
            // one stands, and a command without any leaves the default as it was.
            setfield(kdefdev, sizeof kdefdev, trimmed(kmgdm.kgdnam[idx - 1], 8));
        } else {
            illegaloption();
        }
    }
}

void xfilenumber(int* nerr) {
    *nerr = 0;
    // A bare command turns the file number off, since the flag starts at 0 and is stored whether
    // or not a word was read.
    int flag = 0;
    while (lcmore(nerr)) {
        if (!lclog(&flag)) illegaloption();
    }
    cmgam.lfilnum = flag;
}

void xylim(int* nerr) {
    *nerr = 0;
    CmGam& g = cmgam;
    // j is the one-based entry that the next setting goes to; it advances only after an entry has
    // been accepted, so entry j applies to file j.
    int j = 1;
    bool failed = false;
    while (lcmore(nerr)) {
        if (j > MYLIM) {
            // Entries beyond the 100th have no place to go.
            illegaloption();
            failed = true;
            break;
        }
        char* mode = kmgam.kylim[j - 1];
        float v = 0.0f, lo = 0.0f, hi = 0.0f;
        // ON by itself changes the mode alone, so the entry takes up the limits it already holds.
        if (lckey("ON$", 3)) {
            setfield(mode, 9, "ON");
        } else if (lckey("OF$", 3)) {
            setfield(mode, 9, "OFF");
        } else if (lckey("A$", 2)) {
            setfield(mode, 9, "ALL");
        } else if (lckey("+-$", 3) || lckey("PM$", 3)) {
            // The number is read before the mode is set. A bad one therefore leaves the entry
            // unchanged, and since j has not moved, the next setting takes its place.
            if (!lcreal(&v)) {
                // Shown like any other bad token, so the error is not silent.
                illegaloption();
                continue;
            }
            setfield(mode, 9, "ON");
            // The sign typed does not matter: 3 and -3 both give limits of -3 to 3.
            g.ylimrng[j - 1][0] = -std::abs(v);
            g.ylimrng[j - 1][1] = std::abs(v);
        } else if (lcreal(&lo) && lcreal(&hi)) {
            setfield(mode, 9, "ON");
            g.ylimrng[j - 1][0] = lo;
            g.ylimrng[j - 1][1] = hi;
            // Taken as given; the reader is told that the axis runs down.
            if (hi < lo) {
                char text[96];
                std::snprintf(text, sizeof text, "YLIM %g %g: the y axis runs downward, the larger values below", lo, hi);
                setmsg("WARNING", 0);
                apcmsg(text);
                outmsg();
                clrmsg();
            }
        } else {
            illegaloption();
            continue;
        }
        ++j;
    }
    if (failed || *nerr != 0) {
        if (*nerr == 0) *nerr = 1001;
        return;
    }
    // With no entries the command is a reset: all modes go to OFF, though the stored limits stay
    // for a later ON.
    if (j == 1) {
        for (int i = 0; i < MYLIM; ++i) setfield(kmgam.kylim[i], 9, "OFF");
        g.nylim = 1;
        return;
    }
    g.nylim = j - 1;
    // The last entry given is repeated through the rest of the table. After three entries, files 4
    // to 100 use the third, and getylm can index by file number without looking at nylim.
    for (int i = j; i <= MYLIM; ++i) {
        std::memcpy(kmgam.kylim[i - 1], kmgam.kylim[g.nylim - 1], 9);
        g.ylimrng[i - 1][0] = g.ylimrng[g.nylim - 1][0];
        g.ylimrng[i - 1][1] = g.ylimrng[g.nylim - 1][1];
    }
}

void xfid(int* nerr) {
    *nerr = 0;
    CmGam& g = cmgam;
    KmGam& k = kmgam;
    while (lcmore(nerr)) {
        int idx = 0;
        // The branch is empty because lclog has already stored the answer in the setting.
        if (lclog(&g.lfidshow)) {
        } else if (lklist("TYPE$", 5, k.kfidtype[0], 9, g.nfidtype, &idx)) {
            g.ifidtype = idx;
            // Types 1 and 2, DEFAULT and STD, have the same effect: the standard field names
            // overwrite the active list, which a NAME or LIST may have replaced.
            if (idx == 1 || idx == 2) {
                for (int i = 0; i < MFIDFLD; ++i) std::memcpy(k.kfidfld[i], k.kfidstd[i], 9);
                g.nfidfld = g.nfidstd;
            } else if (idx == 3) {
                setfield(k.kfidfld[0], 9, "FILENAME");
                g.nfidfld = 1;
            } else {
                g.nfidfld = 0;
                char name[9];
                int isnum = 0;
                float value = 0.0f;
                // The list runs on to the end of the command without testing for option words, so
                // a LOCATION or FORMAT typed after LIST is read as a field name.
                while (lcmore(nerr)) {
                    if (g.nfidfld >= MFIDFLD) {
                        cfmt("TOO MANY FIELDS IN LIST:$", 25);
                        cresp();
                        break;
                    }
                    if (!lctok(name, 9, &isnum, &value)) break;
                    ++cmcom.itok;  // the name is taken whatever it holds
                    // Header field names are upper case, however typed.
                    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    setfield(k.kfidfld[g.nfidfld], 9, trimmed(name, 8));
                    ++g.nfidfld;
                }
            }
        } else if (lklist("LOCATION$", 9, k.kfidloc[0], 9, g.nfidloc, &idx)) {
            g.ifidloc = idx;
        } else if (lklist("FORMAT$", 7, k.kfidfmt[0], 9, g.nfidfmt, &idx)) {
            g.ifidfmt = idx;
        } else {
            illegaloption();
        }
    }
}

void xpicks(int* nerr) {
    *nerr = 0;
    CmGam& g = cmgam;
    while (lcmore(nerr)) {
        int pick = 0, type = 0;
        if (lclog(&g.lpkshow)) {
        } else if (lkrrc("W$", 2, 0.0, 1.0, &g.pkwidth)) {
        } else if (lkrrc("H$", 2, 0.0, 1.0, &g.pkheight)) {
        } else if (lclist(kmgam.kpkname[0], 9, MPICKS, &pick)) {
            // A pick name has to be followed by its type. "T1 CROSS" stores 3 for that pick; an
            // unknown type is reported and the old one stays. pickmarks draws 1 as a long line, 2
            // as a bar and 3 as a cross.
            if (lclist(kmgam.kpktype[0], 9, 3, &type)) {
                Ipktyp(pick) = type;
            } else {
                cfmt("ILLEGAL PICK TYPE:$", 19);
                cresp();
            }
        } else {
            illegaloption();
        }
    }
}

// The x window in double, as the plots' x world takes it: a window of a
// long file (a day at 200 samples a second) rounded to single precision
// would start or stop most of a sample away from where it was asked.
void getxlmwide(int* on, double* start, double* stop) {
    *on = cmgam.lxlimon;
    if (*on) {
        int nofset = 0, nlnwin = 0, nerr = 0;
        getatwwide(kmgam.kxlimref[0], 9, cmgam.ortwxl, start, stop, &nofset, &nlnwin, &nerr);
        // A window that cannot be placed in this file, for example, does not stop the plot: the
        // message is cleared, the whole file is used, and the setting is kept for the next file.
        if (nerr != 0) {
            clrmsg();
            *on = 0;
        }
    }
    if (!*on) {
        // An evenly spaced file ends at its last sample's time, which E
        // holds only to single precision.
        *start = *b;
        *stop = *leven ? evenendexact() : *e;
    }
}

void getxlm(int* on, float* start, float* stop) {
    // The work is left to getxlmwide, so the single-precision window follows the same choices and
    // differs from the wide one only by rounding.
    double a = 0.0, z = 0.0;
    getxlmwide(on, &a, &z);
    *start = static_cast<float>(a);
    *stop = static_cast<float>(z);
}

void plotextremes(float* lo, float* hi) {
    const int n = cmdfm.idflc;
    *lo = *depmin;
    *hi = *depmax;
    // The header's extremes are already in place, so a file without a first component still yields
    // a range; otherwise the samples themselves are passed to keepfinite along with it.
    if (n >= 1 && n <= cmdfm.ndfl && Ncomp[n] > 0) keepfinite(cmmem.kebmem[Ndxdta(n, 1)], 1, Nlndta[n], lo, hi);
}

void getylm(int* on, float* minimum, float* maximum) {
    // Files above the 100th follow the last entry.
    const int n = std::clamp(cmdfm.idflc, 1, MYLIM);
    const char* mode = kmgam.kylim[n - 1];
    // Eight characters are compared, blanks included, so the modes must be padded as setfield
    // leaves them. A mode that matches neither text is taken as OFF.
    if (std::strncmp(mode, "ON      ", 8) == 0) {
        *on = 1;
        *minimum = cmgam.ylimrng[n - 1][0];
        *maximum = cmgam.ylimrng[n - 1][1];
    } else if (std::strncmp(mode, "ALL     ", 8) == 0) {
        *on = 1;
        *minimum = cmgam.ylimrng[MYLIM][0];
        *maximum = cmgam.ylimrng[MYLIM][1];
    } else {
        *on = 0;
        // Even with the limits off the caller receives the file's own extremes, with on at 0 to
        // tell that they were not asked for.
        plotextremes(minimum, maximum);
    }
}

void dispid(int shownumber, int n) {
    CmGam& g = cmgam;
    KmGam& k = kmgam;
    const float h = fidtxsize;
    const float w = h * cmgem.txratio;
    settextsize(w, h);
    g.fidinset = h;
    const float inset = g.fidinset;
    const float xpmin = std::min(cmgem.xvplo, cmgem.xvphi), xpmax = std::max(cmgem.xvplo, cmgem.xvphi);
    const float ypmin = std::min(cmgem.yvplo, cmgem.yvphi), ypmax = std::max(cmgem.yvplo, cmgem.yvphi);
    int loc = g.ifidloc;
    // A location outside the four corners is drawn as 2, the upper left.
    if (loc < 1 || loc > 4) loc = 2;
    const bool right = loc == 1 || loc == 3, top = loc == 1 || loc == 2;
    // A hidden label still leaves a position behind, reckoned as if the block were 16 characters
    // wide. The return also skips the file number, whatever shownumber says.
    if (!g.lfidshow) {
        g.xfidpos = right ? xpmax - inset - 16.0f * w : xpmin + inset;
        g.yfidpos = top ? ypmax - inset - h : ypmin + inset + 4.0f * h;
        settextjust("LEFT", "BOTTOM");
        return;
    }
    g.nfidline = 0;
    for (int i = 0; i < g.nfidfld; ++i) {
        int err = 0;
        char line[MFIDLINE];
        formhv(k.kfidfld[i], textlen(k.kfidfld[i], 9), g.ifidfmt, line, MFIDLINE, &err);
        // A field that cannot be formatted is left out without a gap, because nfidline moves on
        // only when a line is stored. If none succeeds, the file name is shown instead.
        if (err != 0) continue;
        std::memcpy(k.kfidline[g.nfidline++], line, MFIDLINE);
    }
    if (g.nfidline == 0) {
        int err = 0;
        formhv("FILENAME", 8, g.ifidfmt, k.kfidline[0], MFIDLINE, &err);
        g.nfidline = 1;
    }
    const int nl = g.nfidline;
    // y is the base of the first line. At the bottom it starts high enough for the last line to
    // rest on the inset: with ypmin 0.1, inset and h 0.02 and four lines it is 0.18, and the lines
    // fall to 0.12.
    float y = top ? ypmax - inset - h : ypmin + inset + static_cast<float>(nl - 1) * h;
    float x = 0.0f;
    if (g.ifidfmt == 1) {
        float wl = 0.0f, wr = 0.0f;
        for (int i = 0; i < nl; ++i) {
            const char* line = k.kfidline[i];
            const int len = textlen(line, MFIDLINE - 1);
            const char* eq = static_cast<const char*>(std::memchr(line, '=', static_cast<size_t>(len)));
            // split counts the characters up to and including the equals sign: "A = 5" gives 3. A
            // line without one gives 0 and is placed wholly on the value side.
            const int split = eq ? static_cast<int>(eq - line) + 1 : 0;
            float ww = 0.0f;
            getstringsize(line, split, &ww);
            wl = std::max(wl, ww);
            getstringsize(line + split, std::min(len - split + 1, MFIDLINE - 1 - split), &ww);
            wr = std::max(wr, ww);
        }
        // x is the shared column where names end and values begin. On the right the widest value
        // reaches the inset, and on the left the widest name starts at it, so the equals signs
        // line up.
        x = right ? xpmax - inset - wr : xpmin + inset + wl;
        for (int i = 0; i < nl; ++i, y -= h) {
            const char* line = k.kfidline[i];
            const int len = textlen(line, MFIDLINE - 1);
            const char* eq = static_cast<const char*>(std::memchr(line, '=', static_cast<size_t>(len)));
            const int split = eq ? static_cast<int>(eq - line) + 1 : 0;
            move(x, y);
            settextjust("RIGHT", "BOTTOM");
            if (split > 0) text(line, split, split);
            move(x, y);
            settextjust("LEFT", "BOTTOM");
            text(line + split, MFIDLINE - split, len - split);
        }
    } else {
        float wmax = 0.0f;
        for (int i = 0; i < nl; ++i) {
            float ww = 0.0f;
            getstringsize(k.kfidline[i], textlen(k.kfidline[i], MFIDLINE - 1), &ww);
            wmax = std::max(wmax, ww);
        }
        x = right ? xpmax - inset - wmax : xpmin + inset;
        settextjust("LEFT", "BOTTOM");
        for (int i = 0; i < nl; ++i, y -= h) {
            move(x, y);
            text(k.kfidline[i], MFIDLINE, textlen(k.kfidline[i], MFIDLINE - 1));
        }
    }
    // pickmarks sets no justification of its own and is called after dispid in xp, so its labels
    // depend on this setting.
    settextjust("LEFT", "BOTTOM");
    g.xfidpos = x;
    // y has dropped once per line drawn, so the stored position is the next free line below the
    // block.
    g.yfidpos = y;
    if (shownumber) {
        float tw = 0.0f, th = 0.0f;
        gettextsize(&tw, &th);
        // If either dimension is under its floor both are replaced, which keeps the number legible
        // and its proportions fixed.
        if (th < 0.0111866f || tw < 0.007458103f) settextsize(0.007458103, 0.0111866);
        char num[16];
        const int len = std::snprintf(num, sizeof num, "%d", n);
        // Adding h back brings the number level with the last label line; it starts 92 percent of
        // the way across the viewspace.
        move(cmgem.xvsp[0] + 0.92 * (cmgem.xvsp[1] - cmgem.xvsp[0]), g.yfidpos + h);
        text(num, sizeof num, len);
    }
}

namespace {

// The pick marks of the current file along the time axis of the viewport:
// x when portrait, y when landscape ("along"); the values lie across it.
void pickmarks(double offset, bool landscape) {
    if (!cmgam.lpkshow) return;
    const CmGem& ge = cmgem;
    const float h = pktxsize;
    settextsize(h * ge.txratio, h);
    const float xpmin = std::min(ge.xvplo, ge.xvphi), xpmax = std::max(ge.xvplo, ge.xvphi);
    const float ypmin = std::min(ge.yvplo, ge.yvphi), ypmax = std::max(ge.yvplo, ge.yvphi);
    // From here on "a" runs along the time axis and "c" across it. Landscape swaps the limits,
    // multipliers and log flags as a set; mixing the two would place marks on the wrong axis.
    const float amin = landscape ? ypmin : xpmin, amax = landscape ? ypmax : xpmax;
    const float cmin = landscape ? xpmin : ypmin, cmax = landscape ? xpmax : ypmax;
    const double tmul = landscape ? ge.ywvmul : ge.xwvmul, tadd = landscape ? ge.ywvadd : ge.xwvadd;
    const double vmul = landscape ? ge.xwvmul : ge.ywvmul, vadd = landscape ? ge.xwvadd : ge.ywvadd;
    // A logarithmic axis maps the decimal logarithm, as the curve does; a
    // value at or below 0 has no place on it.
    const bool tlog = (landscape ? ge.iyscal : ge.ixscal) == ge.ilogarithm;
    const bool vlog = (landscape ? ge.ixscal : ge.iyscal) == ge.ilogarithm;
    auto onaxis = [](double v, bool logarithmic, double* w) {
        if (!logarithmic) {
            *w = v;
            return true;
        }
        // Written as a negated test so that a NaN is turned away together with zero and negative
        // values.
        if (!(v > 0.0)) return false;
        *w = std::log10(v);
        return true;
    };
    auto moveto = [&](double a, double c) { landscape ? move(c, a) : move(a, c); };
    auto drawto = [&](double a, double c) { landscape ? draw(c, a) : draw(a, c); };
    const float dc = cmax - cmin;
    // A full line stops 5 percent short of both edges: with a viewport from 0.1 to 0.9 it runs
    // from 0.86 down to 0.14.
    const float chigh = cmax - 0.05f * dc, clow = cmin + 0.05f * dc;
    for (int i = 1; i <= MPICKS; ++i) {
        const float t = picktime(i);
        if (t == UNDEF || Ipktyp(i) <= 0) continue;
        double tw = 0.0;
        // The offset shifts the pick on the plot alone. sampleat below gets the unshifted time,
        // because it looks into the file's own samples.
        if (!onaxis(static_cast<double>(t) + offset, tlog, &tw)) continue;
        const double a = tmul * tw + tadd;
        // Picks beyond the viewport are dropped before anything is drawn, so neither mark nor
        // label spills outside along the time axis.
        if (a < amin || a > amax) continue;
        const std::string label = picklabel(i);
        const int n = static_cast<int>(label.size());
        if (Ipktyp(i) == 1) {
            marklinewidth();
            moveto(a, chigh);
            drawto(a, clow);
            normallinewidth();
            moveto(a + 0.005, clow + 0.005);
            text(label.c_str(), n, n);
            continue;
        }
        float value = 0.0f;
        // A pick outside the file's samples has no sample to mark.
        double vw = 0.0;
        if (!sampleat(t, &value) || !onaxis(value, vlog, &vw)) continue;
        const double c = vmul * vw + vadd;
        marklinewidth();
        // The ends are held to the viewport. With pkwidth 0.1 a mark at 0.5 runs from 0.45 to
        // 0.55, while one nearer an edge is cut short there.
        moveto(std::max<double>(amin, a - cmgam.pkwidth / 2), c);
        drawto(std::min<double>(amax, a + cmgam.pkwidth / 2), c);
        if (Ipktyp(i) == 3) {
            moveto(a, std::max<double>(cmin, c - cmgam.pkheight / 2));
            drawto(a, std::min<double>(cmax, c + cmgam.pkheight / 2));
        }
        normallinewidth();
        // In the upper half the label goes above the mark and in the lower half below it, by the
        // text height and a small gap.
        moveto(a, c - cmin > dc / 2 ? c + 0.005 : c - h - 0.005);
        text(label.c_str(), n, n);
    }
}

}  // namespace

void disppk(double offset) { pickmarks(offset, false); }

void disppkLandscape(double offset) { pickmarks(offset, true); }

// Draws one vertical line per track from first to last at the same x, with the label to its right.
// Tracks are numbered from 1 at the top, and both pointers of the range are inclusive.
void markvert(int first, int last, const float* x, double ytop, double dy, const char* label, int labellen,
              int offset) {
    settextjust("LEFT", "TOP");
    float w = 0.0f, h = 0.0f;
    gettextsize(&w, &h);
    const int len = textlen(label, labellen);
    for (int s = first; s <= last; ++s) {
        // The line covers the middle 90 percent of its track. With ytop 0.9 and dy 0.2, track 2
        // spans 0.7 to 0.5 and its line runs from 0.69 to 0.51.
        const double y1 = ytop - (s - 1 + 0.05) * dy;
        const double y2 = y1 - 0.9 * dy;
        marklinewidth();
        move(*x, y1);
        draw(*x, y2);
        normallinewidth();
        if (len > 0) {
            // offset counts text heights down from the top, so labels of marks that lie close
            // together can be set on separate lines.
            move(*x + 0.005, y1 - (offset * h + 0.005));
            text(label, labellen, len);
        }
    }
    settextjust("LEFT", "BOTTOM");
}

void markwf(int first, int last, const float* x1, const float* x2, double ytop, double dy, const char* label,
            int labellen) {
    settextjust("RIGHT", "TOP");
    const int len = textlen(label, labellen);
    for (int s = first; s <= last; ++s) {
        // The same 90 percent of the track as in markvert, held in floats because rectangle takes
        // their addresses; y2 is the lower edge.
        const float y1 = static_cast<float>(ytop - (s - 1 + 0.05) * dy);
        const float y2 = static_cast<float>(y1 - 0.9 * dy);
        rectangle(x1, x2, &y2, &y1);
        if (len > 0) {
            move(*x2 - 0.005, y1 - 0.005);
            text(label, labellen, len);
        }
    }
    settextjust("LEFT", "BOTTOM");
}

// Finds, in one-based sample numbers, the last sample before a crossing of level, then alternately
// an extreme and the last sample before the next crossing. For level 0, samples -1, 1, 3, 2, -1,
// -2, -1, 1, start 2 and count 5, the points are 1, 3, 4, 6 and 7. ok becomes 1 only when the
// whole set is found in order.
void wavfrm(const float* y, int start, int n, double level, int count, int* points, int* ok) {
    auto Y = [y](int i) { return static_cast<double>(y[i - 1]); };
    for (int j = 0; j < count; ++j) points[j] = 0;
    *ok = 0;
    // A start of 1 has no sample before it to give the first slope.
    if (start < 2 || start > n || count < 1) return;
    // sigma is chosen so that the product with (Y - level) is positive on the side opposite to the
    // current half cycle; it flips after each crossing.
    double sigma = Y(start) > level ? -1.0 : 1.0;
    for (int i = start; i >= 1; --i) {
        if (sigma * (Y(i) - level) > 0.0) {
            points[0] = i;
            break;
        }
    }
    int p = 1;
    int k = start;
    bool complete = true;
    for (int pair = 0; pair < (count - 1) / 2; ++pair) {
        double prev = Y(k) - Y(k - 1);
        int i = k + 1;
        for (; i <= n; ++i) {
            const double d = Y(i) - Y(i - 1);
            // A change of slope sign ends the run, and so does a flat step, whose product is 0;
            // the sample before it is taken as the extreme.
            if (d * prev <= 0.0) break;
            prev = d;
        }
        if (i > n) {
            complete = false;
            break;
        }
        points[p++] = i - 1;
        int c = i - 1;
        for (; c <= n; ++c)
            if (sigma * (Y(c) - level) > 0.0) break;
        if (c > n) {
            complete = false;
            break;
        }
        points[p++] = c - 1;
        k = std::max(2, c);
        sigma = -sigma;
    }
    if (!complete || points[0] < 1) return;
    // Entries not filled are still 0 and fail this test, so an even count, which leaves its last
    // entry unpaired, is not accepted.
    for (int j = 1; j < count; ++j)
        if (points[j] < points[j - 1]) return;
    *ok = 1;
}

void xp(int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    // The loop below overwrites both settings for its own use. The returns before the loop come
    // ahead of any change, and the loop is left by break alone, so one restore at the end is
    // enough.
    const int xeven = g.xeven, autoframe = g.autoframe;
    auto restore = [&] {
        g.xeven = xeven;
        g.autoframe = autoframe;
    };
    int print = 0;
    if (lcmore(nerr)) {
        if (lckeyExact("PRINT#$", 7)) {
            // With a frame already open PRINT is answered by a warning, and the plot goes ahead
            // unprinted.
            if (cmgdm.lframe) {
                setmsg("WARNING", 2403);
                outmsg();
                clrmsg();
            } else {
                print = 1;
                char name[MPRINTER];
                int nchar = 0;
                if (lcchar(MPRINTER - 1, name, MPRINTER, &nchar)) setfield(kmgem.kprinter, MPRINTER, trimmed(name, nchar));
            }
        } else {
            illegaloption();
            if (*nerr == 0) *nerr = 1001;
            return;
        }
    }
    const std::string printer = trimmed(kmgem.kprinter, MPRINTER - 1);
    if (!timeplotready(nerr)) return;
    bool waiting = waitbetweenframes();
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) break;
        if (*leven) {
            g.xeven = 1;
            g.xeven0 = *b;
            g.xevenstep = *delta;
        } else {
            g.xeven = 0;
        }
        // Limits are asked for after getfil, since both calls work from the current file; they are
        // renewed for each file because windows and y entries can differ.
        getxlmwide(&g.xfixed, &g.xfixlo, &g.xfixhi);
        getylm(&g.yfixed, &g.yfixlo, &g.yfixhi);
        if (autoframe) {
            // Every printed frame goes to the printer named on the command.
            if (print) setfield(kmgem.kprinter, MPRINTER, printer);
            beginframe(print, nerr);
            if (*nerr != 0) break;
            getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
        }
        // This loop opens and closes the frames itself, so the flag is off while pl2d draws; the
        // saved copy decides about frames here.
        g.autoframe = 0;
        const float* ys = cmmem.kebmem[ndx1];
        // For an even file, or one without a second component, the y array merely fills the
        // argument; an even file's x comes from xeven0 and xevenstep.
        const float* xs = ndx2 > 0 && !*leven ? cmmem.kebmem[ndx2] : ys;
        pl2d(xs, ys, nlen, 1, 1, nerr);
        if (*nerr != 0) break;
        dispid(cmgam.lfilnum, n);
        disppk(0.0);
        plhome();
        flushbuffer(nerr);
        if (*nerr != 0) break;
        if (autoframe) {
            endframe(1, nerr);
            if (*nerr != 0) break;
        }
        // The prompt follows the last file only when lwaitlast is set. A nonzero answer ends the
        // loop, and waiting is passed by address so that the prompt can switch off later ones.
        if (waiting && (n < cmdfm.ndfl || lwaitlast) && waitprompt(&waiting)) break;
    }
    restore();
}

}  // namespace keb
