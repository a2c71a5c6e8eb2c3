/*
 * Adds the files in memory into one trace over the time window, each shifted, weighted and given
 * its polarity, then plots that trace or writes it as a data file. The samples sit in a managed
 * memory block whose slot and length are in `cmsss`; their start time and interval are kept beside
 * it in `sumtimes`. `xsumstack` has `formstack` rebuild the sum before `plotsum` draws it.
 * `xwritestack` recomputes nothing, so it needs a sum formed earlier, and later changes to weights
 * or delays don't reach its file.
 */
#include "analysis/sumstack.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/sss.h"
#include "analysis/stackwindows.h"
#include "analysis/velocitymodel.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "datafile/libwriters.h"
#include "graphics/gem.h"
#include "graphics/pl2d.h"
#include "plot/gam.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// The sum held, to be read; null when there is none.
const float* sumblock() {
    const int slot = cmsss.ndxsum;
    return slot >= 1 && slot < cmmem.nallocated ? cmmem.kebmem[slot] : nullptr;
}

// Where the samples of the sum held lie in time.
struct SumTimes {
    double begin = 0.0;
    float delta = 0.0f;
};
SumTimes sumtimes;

// Clearing both the slot and the length makes `sumblock` return null and `formstack` allocate
// afresh. `sumtimes` is left alone, so its values mean something only while a sum is held.
void dropsum() {
    if (cmsss.ndxsum > 0) {
        int e = 0;
        relamb(&cmmem, cmsss.ndxsum, &e);
    }
    cmsss.ndxsum = 0;
    cmsss.nlnsum = 0;
}

// Draws the sum against delayed time, leaving the graphics environment as
// it was.
void plotsum(int* nerr) {
    // No return may come between this call and `plrest`; an error from `pl2d` still passes through
    // the restore.
    plsave();
    CmGem& g = cmgem;
    g.annobot = g.annoleft = 1;
    g.annotop = g.annoright = 0;
    g.ticktop = g.tickbot = g.tickright = g.tickleft = 1;
    g.titleon = 1;
    g.xlabon = 1;
    setfield(kmgem.kxlab, MTITLE, "Delayed time (sec)");
    g.nxlab = 18;
    g.ylabon = 1;
    setfield(kmgem.kylab, MTITLE, "Stacked Signal");
    g.nylab = 14;
    g.xeven = 1;
    g.xeven0 = sumtimes.begin;
    g.xevenstep = sumtimes.delta;
    g.xfixlo = Twlim[1];
    g.xfixhi = Twlim[2];
    g.autoframe = 1;
    const float* sum = sumblock();
    pl2d(sum, sum, cmsss.nlnsum, 1, 1, nerr);
    plrest();
}

}  // namespace

double stacksumbegin() { return sumtimes.begin; }
float stacksumdelta() { return sumtimes.delta; }

double stackshift(int i) {
    return static_cast<double>(Dlyt[i]) + static_cast<double>(Dlyn[i]) * cmsss.stackdelta + Dlyvm[i];
}

void stackaccumulate(float* sum, const float* y, int count, float w) {
    for (int k = 0; k < count; ++k) {
        // The separate float fixes the rounding; one fused multiply and add could change the last
        // bit of the sum.
        const float product = w * y[k];
        sum[k] += product;
    }
}

int stacklength() {
    if (!(cmsss.stackdelta > 0.0f)) return 0;
    const double span = (static_cast<double>(Twlim[2]) - Twlim[1]) / cmsss.stackdelta;
    // The negated test also turns away a NaN span, and the upper bound keeps the count, one more
    // than the span, within an int.
    if (!(span >= 0.0) || span >= 2147483520.0) return 0;
    return static_cast<int>(windowsamples(Twlim[1], Twlim[2], cmsss.stackdelta));
}

void formstack(int* nerr) {
    *nerr = 0;
    CmSss& c = cmsss;
    if (!c.ltimewin) return stackerror(5103, nerr);
    if (cmdfm.ndfl < 1) return stackerror(1301, nerr);
    if (!(c.stackdelta > 0.0f)) return stackerror(5115, nerr);

    // Weights 1, 1 and 2 give a factor of 0.25, so the third file enters at 0.5, or -0.5 with
    // reversed polarity. Polarity plays no part in the total, but weights of opposite sign can
    // cancel to 0, which is refused before the division.
    float factor = 1.0f;
    if (c.lnorm) {
        float weights = 0.0f;
        for (int i = 1; i <= cmdfm.ndfl; ++i) weights += Wt[i];
        if (weights == 0.0f) return stackerror(5114, nerr);
        factor = static_cast<float>(1.0 / static_cast<double>(weights));
    }

    const int length = stacklength();
    if (length < 1) {
        // A window far too long for the interval: no block can hold it.
        // The message names the window and the memory it would take.
        const double samples = std::floor((static_cast<double>(Twlim[2]) - Twlim[1]) / c.stackdelta) + 1.0;
        // The size is worked out in double because the sample count may not fit an int; each
        // sample takes 4 bytes.
        char bytes[48];
        std::snprintf(bytes, sizeof bytes, "%.4g bytes", 4.0 * samples);
        *nerr = 301;
        setmsg("ERROR", *nerr);
        apcmsg("stack window");
        apfmsg(Twlim[1]);
        apfmsg(Twlim[2]);
        apcmsg("at interval");
        apfmsg(c.stackdelta);
        apcmsg("needs");
        apcmsg(bytes);
        return;
    }
    // A block of the right length is reused. Otherwise the old one goes first, so a failed
    // allocation leaves no sum held.
    if (c.nlnsum < 1 || c.nlnsum != length || sumblock() == nullptr) {
        dropsum();
        int slot = 0;
        allamb(&cmmem, length, &slot, nerr);
        if (*nerr != 0) return;
        c.ndxsum = slot;
        c.nlnsum = length;
    }
    float* sum = ownblock(c.ndxsum, nerr);
    if (sum == nullptr) return;
    // A reused block still holds the previous stack, and the loop below only adds.
    for (int k = 0; k < length; ++k) sum[k] = 0.0f;
    sumtimes = {Twlim[1], c.stackdelta};

    // Must precede the loop, where `stackshift` reads the model delay of each file.
    stackmodeldelays(nerr);
    if (*nerr != 0) return;

    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        float w = Wt[i] * factor;
        if (!Lpol[i]) w = -w;
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const double shift = stackshift(i);
        int windowOffset = 0, fileOffset = 0, count = 0;
        // For a window of 10 to 20 s at 0.5 s and a file shifted to 12 to 30 s, the window offset
        // is 4, the file offset 0 and the count 17, which fills the window's 21 places to the end.
        definelimits(Twlim[1], Twlim[2], *b + shift, evenendexact() + shift, *delta, &windowOffset, &fileOffset, &count);
        // Neither past the sum nor past the file's samples (an end time
        // that promises more samples than the file holds).
        if (count > length - windowOffset) count = length - windowOffset;
        if (count > nlen - fileOffset) count = nlen - fileOffset;
        if (count < 1) continue;
        stackaccumulate(sum + windowOffset, cmmem.kebmem[ndx1] + fileOffset, count, w);
    }
}

void xsumstack(int* nerr) {
    while (lcmore(nerr)) {
        if (lklog("NORMALIZATION$", 14, &cmsss.lnorm)) {
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    // `formstack` makes these two checks as well; here they stop the command before a graphics
    // device is begun.
    if (!cmsss.ltimewin) return stackerror(5103, nerr);
    if (cmdfm.ndfl < 1) return stackerror(1301, nerr);
    stackcomplete(nerr);
    if (*nerr != 0) return;
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    formstack(nerr);
    if (*nerr != 0) return;
    plotsum(nerr);
}

// WRITESTACK reconciles memory with the workset: it holds both while it
// runs.
const HoldWork writestackwork{{{12, 19}}};

void xwritestack(int* nerr) {
    while (lcmore(nerr)) {
        if (lcreconcile()) {
        } else {
            char name[MCPFN + 1];
            int nchar = 0;
            // The name is stored during parsing, so it stays for a later WRITESTACK given without
            // one, even if this command then fails.
            if (lcname(MCPFN, name, sizeof name, &nchar)) setfield(kmsss.kstackname, sizeof kmsss.kstackname,
                                                                   std::string(name, static_cast<size_t>(nchar)));
            else illegaloption();
        }
    }
    if (*nerr != 0) return;
    // Tested before the current header is replaced, so a command with no sum to write leaves that
    // header alone.
    if (cmsss.ndxsum <= 0 || sumblock() == nullptr) return stackerror(5113, nerr);
    alignFiles(nerr);
    if (*nerr != 0) return;
    // The current header becomes the stack's: no data file may take it
    // for its own.
    forgetcurfile();
    newhdr();
    *iftype = *itime;
    *delta = sumtimes.delta;
    *npts = cmsss.nlnsum;
    *b = 0.0f;
    *e = static_cast<float>(sampletime(*b, *npts - 1, *delta));
    const float* sum = sumblock();
    // The extremes and mean go into the new header, so this has to come before the write.
    extrma(sum, 1, cmsss.nlnsum, depmin, depmax, depmen);
    const std::string name = fieldtext(kmsss.kstackname, sizeof kmsss.kstackname);
    // The error (101, 115) stays the current message for the command to report.
    writecurrent(name, sum, sum, nerr);
}

}  // namespace keb
