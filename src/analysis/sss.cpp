#include "analysis/sss.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string>

#include "analysis/plotstack.h"
#include "analysis/recordsection.h"
#include "analysis/stacklist.h"
#include "analysis/stackwindows.h"
#include "analysis/sumstack.h"
#include "analysis/traveltime.h"
#include "analysis/velocitymodel.h"
#include "cmdline/commandlists.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/heldsettings.h"

namespace keb {

CmSss cmsss;
KmSss kmsss;

namespace {

// The stack's global settings, not the values of each file in it (they
// belong to the files in memory) nor the sum it holds.
const HoldSettings sssheld{12, 0, {settingsspan(cmsss, &CmSss::dlytg, &CmSss::ndxsum),
                                   settingsspan(cmsss, &CmSss::idistunit, &CmSss::lrsyldef), settingsof(cmsss.lrsyldef),
                                   settingsof(kmsss)}};

// The values of each file in the stack and the sum.
const NotSettings sssstate{{settingsspan(cmsss, &CmSss::wt, &CmSss::dlytg), settingsspan(cmsss, &CmSss::ndxsum, &CmSss::idistunit)}};
}  // namespace
SssHooks ssshooks;
namespace {
const NotSettings ssshooksset{{settingsof(ssshooks)}};  // set at start-up, by no command

// Which files of memory are in the stack, 1-based (what SSS and ADDSTACK
// made, not a setting).
bool made[MDFL + 1];
const NotSettings madeset{{settingsof(made)}};
}  // namespace

namespace {


void usecomlist(int n) {
    if (ssshooks.setcomlist) ssshooks.setcomlist(n);
}


// The command table compares 8 characters: DISTANCEAXIS arrives as
// DISTANCEWINDOW and VELOCITYROSE as VELOCITYMODEL. The word typed tells
// them apart.
int resolvedindex(int index) {
    if (index == 15 && commandword().rfind("DISTANCEA", 0) == 0) return 13;
    if (index == 18 && commandword().rfind("VELOCITYR", 0) == 0) return 16;
    return index;
}

}  // namespace

// True when two sampling intervals differ by more than the tolerance. The
// intervals are 32-bit values: a difference that is the tolerance as typed
// (0.01 against 0.010001) comes out a rounding step above it, so the
// rounding of the larger interval is allowed for.
bool stackdeltadiffers(float d1, float d2, float tolerance) {
    double diff = std::fabs(static_cast<double>(d1) - static_cast<double>(d2));
    double big = std::max(std::fabs(static_cast<double>(d1)), std::fabs(static_cast<double>(d2)));
    return diff > static_cast<double>(tolerance) + 2.0 * FLT_EPSILON * big;
}

void stackerror(int number, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
}

bool stackmade(int i) { return i >= 1 && i <= MDFL && made[i]; }

void setstackmade(int i, bool m) {
    if (i >= 1 && i <= MDFL) made[i] = m;
}

void shiftstackmade(int k, int last) {
    for (int j = std::max(k, 1); j < last && j < MDFL; ++j) made[j] = made[j + 1];
    if (last >= 1 && last <= MDFL) made[last] = false;
}

void stackcomplete(int* nerr) {
    *nerr = 0;
    for (int i = 1; i <= cmdfm.ndfl; ++i)
        if (!stackmade(i)) {
            stackerror(5116, nerr);
            apcmsg(dflname(i));
            return;
        }
}

void inisss() {
    CmSss& c = cmsss;
    // Every per-file entry is set when its file joins the stack; the first
    // ones hold the defaults.
    std::memset(&c, 0, sizeof c);
    std::memset(made, 0, sizeof made);
    c.wt[0] = 1.0f;
    c.lpol[0] = 1;
    c.dlytg = 0.0f;
    c.dlyng = 0.0f;
    c.wtg = 1.0f;
    c.lpolg = 1;
    c.dstg = -12345.0f;
    c.dlytig = 0.0f;
    c.dlynig = 0.0f;
    c.ldeltachk = 1;
    c.deltarnd = 1.0e-6f;
    c.ndxsum = 0;
    c.nlnsum = 0;
    c.idistunit = 1;
    c.idistwin = 1;
    c.distwidth = 10.0f;
    c.idistaxis = 1;
    c.distaxlen = 35.0f;
    c.distaxscale = 2.0f;
    c.stackdelta = 0.0f;
    c.ltimewin = 0;
    c.itimeaxis = 1;
    c.timeaxlen = 23.0f;
    c.timeaxscale = 2.0f;
    c.lnorm = 1;
    c.lnarrow = 1;
    c.lrslabels = 1;
    c.lrsweights = 1;
    c.lrspolarity = 1;
    c.lrsrefline = 1;
    c.lrsorigdef = 1;
    c.lrscursor = 0;
    c.lrsportrait = 1;
    c.rssize = 1.0f;
    c.rsmargin = 5.0f;
    c.lrsaspect = 0;
    c.lpsweights = 1;
    c.lpspolarity = 1;
    c.lpssum = 1;
    c.lpsperplot = 0;
    c.npsperplot = 3;
    c.lvrose = 0;
    c.ivroseloc = 4;
    c.nvmtyp = 3;
    c.ivmrefr = 1;
    c.ivmnmo = 2;
    for (int n = 1; n <= 2; ++n) {
        Lvm[n] = 0;
        Ivm[n] = c.ivmrefr;
        Vapp[n] = 5.6f;
        T0vm[n] = 6.0f;
        Vappi[n] = 0.0f;
        T0vmi[n] = 0.0f;
        Ntvm[n] = 1;
        Tvm(n, 1) = 33.784f;
        Tvm(n, 2) = 0.0f;
        Ndvm[n] = 1;
        Dvm(n, 1) = 200.0f;
        Dvm(n, 2) = 0.0f;
        Lcvapp[n] = 0;
        Lct0vm[n] = 0;
    }
    c.lrsxlabel = 1;
    c.lrsxldef = 1;
    c.lrsylabel = 1;
    c.lrsyldef = 1;

    KmSss& k = kmsss;
    setfield(k.kstackname, sizeof k.kstackname, "sum");
    const char* units[5] = {"KILOMETE", "DEGREES", "KM", "", ""};
    for (int i = 0; i < 5; ++i) setfield(k.kdwun[i], 9, units[i]);
    setfield(k.krslabel, sizeof k.krslabel, "FILENAME");
    const char* types[5] = {"REFRACTE", "NORMALMO", "NMO", "", ""};
    for (int i = 0; i < 5; ++i) setfield(k.kvmtyp[i], 9, types[i]);
    setfield(k.krsxlabel, sizeof k.krsxlabel, "");
    setfield(k.krsylabel, sizeof k.krsylabel, "");

    initt();
}

void xsssc(int index, int* nerr) {
    *nerr = 0;
    index = resolvedindex(index);
    switch (index) {
        case 1: xsss(nerr); break;
        case 2: xzerostack(nerr); break;
        case 3: xglobalstack(nerr); break;
        case 4: xaddstack(nerr); break;
        case 5: xdeletestack(nerr); break;
        case 6: xchangestack(nerr); break;
        case 7: xliststack(nerr); break;
        case 8: xincrementsta(nerr); break;
        case 9: xsumstack(nerr); break;
        case 10: xtimewindow(nerr); break;
        case 11: xplotstack(nerr); break;
        case 12: xdeltacheck(nerr); break;
        case 13: xdistanceaxis(nerr); break;
        case 14: xtimeaxis(nerr); break;
        case 15: xdistancewind(nerr); break;
        case 16: xvelocityrose(nerr); break;
        case 17: xplotrecords(nerr); break;
        case 18: xvelocitymode(nerr); break;
        case 19: xwritestack(nerr); break;
        case 20: xquitsss(nerr); break;
        case 21: xtraveltime(nerr); break;
        case 22: xphase(nerr); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XSSSC");
            return;
    }
    // The commands that change neither memory nor the workset keep ADDSTACK's
    // short way of mirroring open.
    switch (index) {
        case 1: case 3: case 6: case 7: case 8: case 9: case 10: case 12: case 13: case 14: case 15:
        case 11: case 16: case 17: case 18: case 22:
            stackmirrorunchanged();
            break;
        default: break;
    }
}

void xsss(int* nerr) {
    *nerr = 0;
    setmsg("OUTPUT", 5101);
    outmsg();
    clrmsg();
    usecomlist(SSSLIST);
    setprompt("KEB/SSS>", 9);

    // The stack is made from memory as it is now: until every file passes,
    // no file is in it and no entry changes.
    for (int i = 1; i <= MDFL; ++i) made[i] = false;
    float first = 0.0f;
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (!*leven) {
            *nerr = 1306;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(i));
            return;
        }
        if (*iftype != *itime && *iftype != *ixy) {
            *nerr = 1307;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(i));
            return;
        }
        if (i == 1) {
            first = *delta;
        } else if (cmsss.ldeltachk && stackdeltadiffers(*delta, first, cmsss.deltarnd)) {
            *nerr = 5109;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(i));
            return;
        }
    }
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (i == 1) cmsss.stackdelta = *delta;
        stackentryfromglobals(i);
        if (cmsss.dstg != cmhdr.fundef) Dst[i] = cmsss.dstg;
        else if (*dist != cmhdr.fundef) Dst[i] = *dist;
        else Dst[i] = cmhdr.fundef;
        Tbegin[i] = *b;
        Tend[i] = *e;
        made[i] = true;
    }
}

void xquitsss(int* nerr) {
    *nerr = 0;
    usecomlist(STDLIST);
    setprompt("KEB>", 5);
    if (cmsss.nlnsum > 0) {
        relamb(&cmmem, cmsss.ndxsum, nerr);
        cmsss.nlnsum = 0;
        cmsss.ndxsum = 0;
    }
}

}  // namespace keb
