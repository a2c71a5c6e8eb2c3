/*
 * Brings the program to its start state and ties modules together through function pointers.
 * Control runs from initkeb through the one-time values, the messages and the common module setup,
 * then graphics, the date and system texts, and the remaining modules. The sequence can be run
 * again: two flags in this file keep the one-time values and the banner to the first run.
 */
#include "command/startup.h"

#include <cstdlib>
#include <cstring>

#include "analysis/module_init.h"
#include "analysis/sss.h"
#include "bridges/extcom.h"
#include "bridges/mat3cset.h"
#include "cmdline/cmdstack.h"
#include "command/comlists.h"
#include "command/lookup.h"
#include "runtime/exm.h"
#include "command/site.h"
#include "command/substitute.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/kgf.h"
#include "plot/gam.h"
#include "plot/pickfiles.h"
#include "plot/picks.h"
#include "plot/spectrogram.h"
#include "plot/xyz.h"
#include "response/icm.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/convert.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/tokscan.h"
#include "runtime/vars.h"
#include "runtime/wildcard.h"
#include "signal/module_init.h"
#include "dbselect/respdb_hooks.h"
#include "dbselect/tvdbdata.h"
#include "formats/kebtrace.h"
#include "signal/fft.h"
#include "signal/levinson.h"
#include "signal/measure.h"
#include "signal/filterdesign.h"
#include "signal/prewhiten.h"
#include "signal/writenn.h"
#include "signal/correlation.h"
#include "signal/spe.h"
#include "signal/spectra.h"
#include "workset/kvi.h"
#include "workset/timefuncs.h"

namespace keb {

namespace {
bool first_start = true;
bool first_blkdata = true;
}  // namespace

// Later calls return at once, so a repeated start does not reset these counts and flags here. The
// first call has to come before initcommon, whose endgraphics would otherwise run before
// cmgdm.lginit is set.
void initblkdata() {
    if (!first_blkdata) return;
    first_blkdata = false;
    cmextcom.nfiles = 0;
    cmgdm.lginit = 0;
    cmdfm.ndsflcnt = 0;
    cmicnv = 0;
    cmvars.lvarsinit = 0;
    cmgetvlist.nlevelsgt = 0;
    cmvars.nlevelscp = 0;
    cmvars.nlevelspr = 0;
    std::memcpy(kmvars.varsidcode, "VARS", 5);
}

void initcommon() {
    int nerr = 0;
    endgraphics(&nerr);

    inibom();
    inicom();
    inicsf();
    inicpf();
    inidfm();
    inieam();
    iniexm();
    inifks();
    inigem();
    inigam();
    inihdr();
    inilhf();
    inisam();
    iniscm();
    inispe();
    spehooks.setcomlist = setcomlist;
    // The label location is switched to 1 for this one call and then put back, so the setting in
    // force stays as it was. The position is read from cmgam after dispid has run.
    spehooks.dispidupperright = [](int n, float* x, float* y) {
        const int loc = cmgam.ifidloc;
        cmgam.ifidloc = 1;  // upper right
        dispid(cmgam.lfilnum, n);
        cmgam.ifidloc = loc;
        *x = cmgam.xfidpos;
        *y = cmgam.yfidpos;
    };
    initok();
    inisss();
    ssshooks.setcomlist = setcomlist;
    iniuom();
    ininnm();
    inisnf();
    inimat3c();

    // Clears what endgraphics may have left, so that the test below sees only an error of
    // initcomlists. Code 901 ends the process with status 1; any other code lets the start go on.
    nerr = 0;
    initcomlists(&nerr);
    if (nerr == 901) std::exit(1);

    initsite();
    inismm();
    measurehooks.ptppick = ptppickline;
    inibbs();
    iniicm();
    // Both lambdas work on cmicm.lprewfd when called, not on a copy taken here, so they follow
    // later changes of the flag. It is an integer: nonzero reads as on, and on is stored as 1.
    prewhitenhooks.filterdesign = [] { return cmicm.lprewfd != 0; };
    prewhitenhooks.setfilterdesign = [](bool on) { cmicm.lprewfd = on ? 1 : 0; };
    fdhooks.findcommand = findcommand;
    fdhooks.getepochtime = tmGetEpochTime;
    fdhooks.decodeepochtime = tmDecodeEpochTime;
    icmhooks.drfft = drfft;
    icmhooks.dirfft = dirfft;
    icmhooks.prewit = prewit;
    icmhooks.dewit = dewit;
    icmhooks.fdnamefits = fdnamefits;
    inivars();
    inixyz();
    spghooks.autcor = autcorD;
    spghooks.mem = mem;
    spghooks.mlm = mlm;
    spghooks.windownames = kspewinnames;
    // The count belongs to the name table set just above; the two have to stay in step.
    spghooks.nwindownames = NSPEWIN;
    initcontattr();

    iniam(&cmmem);
    createbbs(&nerr);
    // The command separator (one entry) and the four quote characters.
    delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
    wildch('?', '*', "[]");
}

void initkeb() {
    initblkdata();
    inimsg();
    initcommon();
    int nerr = 0;
    begingraphics(&nerr);
    // The KGF settings outlive graphics begun again, but not INITIALIZE.
    kgfstartvalues();
    zinfo(kmexm.ktime, 9, kmexm.kdate, 9, kmexm.ksystem, 9);
    zgetgd(kdefdev, 9);
    if (first_start) {
        first_start = false;
        xabout();
    }
    iniformats();
    inikvi();
    inidbselect();
    inirespdb();
}

void gkeb(int, char**) {}

void xabout() {
    setmsg("OUTPUT", 99);
    apcmsg("KEB [2026-12-14] (Version 0.1.0)");
    aplmsg("Seismic time-series analysis. Type HELP for the commands, QUIT to leave.");
    // The message is printed before it is cleared, so its lines do not carry over into the next
    // output.
    outmsg();
    clrmsg();
}

}  // namespace keb
