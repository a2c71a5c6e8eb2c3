#include "signal/spe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "cmdline/commandlists.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/read_engine.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/convert.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "signal/correlation.h"
#include "signal/eachfile.h"
#include "signal/liberr.h"
#include "signal/prewhiten.h"
#include "runtime/heldsettings.h"

namespace keb {

CmSpe cmspe;
KmSpe kmspe;

namespace {

// The sub-process's options, not its file, blocks or what they hold.
const HoldSettings speheld{11, 0, {settingsspan(cmspe, &CmSpe::ispewin, &CmSpe::nspewinlen),
                                   settingsspan(cmspe, &CmSpe::lspenwin, &CmSpe::nspeprew), settingsof(cmspe.nspespc),
                                   settingsspan(cmspe, &CmSpe::ispepdswin, &CmSpe::lspepds),
                                   settingsspan(cmspe, &CmSpe::speconfhi, &CmSpe::nspemax), settingsof(kmspe.kspescale),
                                   settingsof(kmspe.kspecorf), settingsof(kmspe.kspespcf)}};

// The file taken, its blocks, what was computed and with what, the tables
// of names.
const NotSettings spestate{{settingsspan(cmspe, &CmSpe::lspefile, &CmSpe::ispewin), settingsof(cmspe.nspewinlen),
                            settingsspan(cmspe, &CmSpe::nspeprew, &CmSpe::nspespc), settingsof(cmspe.lspespc),
                            settingsof(cmspe.lspepds), settingsfrom(cmspe, &CmSpe::nspemax),
                            settingsspan(kmspe, &KmSpe::kspewin, &KmSpe::kspecorf), settingsof(kmspe.kspeerr)}};
}  // namespace
SpeHooks spehooks;
namespace {
const NotSettings spehooksset{{settingsof(spehooks)}};  // set at start-up, by no command
}  // namespace

namespace {

constexpr int NSTART = 2048;  // the sub-process FFT size outside it
constexpr int MAXPREW = 12;

void usecomlist(int n) {
    if (spehooks.setcomlist) spehooks.setcomlist(n);
}

// The correlation COR computed, in double: what the spectra and the
// prediction-error curve are computed from.
std::vector<double> correlationheld;

// Releases the work blocks that are held.
void releaseblocks(int* nerr) {
    *nerr = 0;
    // The correlation and the spectrum go with their blocks.
    std::vector<double>().swap(correlationheld);
    cmspe.lspecor = cmspe.lspespc = 0;
    for (int* slot : {&cmspe.ndxspecor, &cmspe.ndxspepe, &cmspe.ndxspespc, &cmspe.ndxspewrk}) {
        if (*slot == 0) continue;
        relamb(&cmmem, *slot, nerr);
        if (*nerr != 0) return;
        *slot = 0;
    }
}

}  // namespace

float* speblock(int slot, int* nerr) { return ownblock(slot, nerr); }

float spestep() { return cmspe.spesrate / static_cast<float>(cmspe.nspespcheld); }

const double* specorrelation() { return correlationheld.data(); }

void inispe() {
    CmSpe& c = cmspe;
    KmSpe& k = kmspe;
    c = CmSpe{};
    k = KmSpe{};
    c.ispewin = 1;
    c.nspewin = 10;
    c.spewinlen = 10.0f;
    c.nspeprewset = 6;
    c.nspespc = 1024;
    c.ispepdswin = 1;
    c.nspememord = 25;
    c.nspemlmord = 25;
    c.lspeannot = 1;
    c.nspeplttyp = 3;
    c.ispeplttyp = 1;
    c.nspemax = NSTART;
    setfield(k.kspescale, sizeof k.kspescale, "STOCHASTIC");
    std::memcpy(k.kspewin, kspewinnames, sizeof k.kspewin);
    const char* scales[3] = {"POWER", "LOG", "AMPLITUD"};
    for (int i = 0; i < 3; ++i) setfield(k.kspeplt[i], 9, scales[i]);
    setfield(k.kspecorf, SPENAMELEN, "cor");
    setfield(k.kspespcf, SPENAMELEN, "spe");
    setfield(k.kspeerr, SPEERRLEN, "");
    setfield(k.kspemeth, 17, "");
    setfield(k.kspelags, 17, "");
    setfield(k.kspetype, 17, "");
}

// The sub-process's READ reads as READ does: it holds memory and the
// workset while it runs.
const HoldWork spereadwork{{{11, 4}}};

void xspec(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
    case 1:
        // SPE takes no words: one is a mistake, refused before the
        // sub-process is entered.
        if (nooptions(nerr)) xspe(1, nerr);
        return;
    case 2: xcor(nerr); return;
    case 3: xpcor(nerr); return;
    case 4: {
        // The sub-process estimates from one file: a read of more is
        // refused with memory as it was. A READ that fails gives memory
        // back as it was (the rule of every command that may reconcile),
        // and the sub-process keeps its file; one whose new file the
        // sub-process cannot take fails before the sub-process lets go of
        // what it holds.
        readbound = {1, 5002};
        xr(nerr);
        readbound = {};
        const bool read = *nerr == 0;
        bool taken = false;  // the sub-process took the new file
        if (read) {
            vflist(nerr);
            if (*nerr == 0 && cmdfm.ndfl > 1) {
                *nerr = 5002;
                setmsg("ERROR", *nerr);
            }
            if (*nerr == 0) vfeven(nerr);
            if (*nerr == 0) {
                xspe(0, nerr);
                taken = true;
            }
        }
        if (*nerr != 0 && (taken || (!read && failurestood()))) {
            // What the sub-process held belongs to no file it can keep (its
            // blocks went with a new file it could not take, or memory was
            // deleted as READERR MEMORY DELETE asks): nothing is left to
            // estimate from.
            cmspe.lspefile = cmspe.lspecor = cmspe.lspespc = 0;
        }
        return;
    }
    case 5: xppe(nerr); return;
    case 6: xpds(nerr); return;
    case 7: xmlm(nerr); return;
    case 8: xmem(nerr); return;
    case 9: xpspe(nerr); return;
    case 10: xclog(&cmspe.lspeannot, nerr); return;
    case 11: xwcor(nerr); return;
    case 12: xwspe(nerr); return;
    case 13: xrcor(nerr); return;
    case 14: xquitspe(nerr); return;
    case 15: xwhiten(nerr); return;
    default:
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in XSPEC");
        return;
    }
}

void xspe(int first, int* nerr) {
    *nerr = 0;
    vflist(nerr);
    if (*nerr == 0 && cmdfm.ndfl > 1) {
        *nerr = 5002;
        setmsg("ERROR", *nerr);
    }
    if (*nerr == 0) vfeven(nerr);
    if (*nerr != 0) {
        cmspe.lspefile = 0;
        return;
    }
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(1, 1, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;

    int n = NSTART;
    while (n < nlen) n *= 2;
    cmspe.nspemax = n;
    // A spectrum never has more points than the blocks of this file hold.
    cmspe.nspespc = std::min(cmspe.nspespc, n);
    releaseblocks(nerr);
    if (*nerr != 0) return;
    const struct {
        int* slot;
        int size;
    } blocks[4] = {{&cmspe.ndxspecor, 2 * n}, {&cmspe.ndxspepe, SPEPE}, {&cmspe.ndxspespc, n},
                   {&cmspe.ndxspewrk, 5 * n}};
    for (const auto& blk : blocks) {
        allamb(&cmmem, blk.size, blk.slot, nerr);
        if (*nerr != 0) {
            *blk.slot = 0;
            return;
        }
    }
    if (first) {
        setmsg("OUTPUT", 5001);
        outmsg();
        clrmsg();
        usecomlist(SPELIST);
        setprompt("KEB/SPE>", 9);
    }
    cmspe.ndxspedta = ndx1;
    cmspe.nspedta = nlen;
    cmspe.spesrate = static_cast<float>(1.0 / static_cast<double>(*delta));
    cmspe.lspefile = 1;
    cmspe.lspecor = 0;
    cmspe.lspespc = 0;
}

void xcor(int* nerr) {
    *nerr = 0;
    CmSpe& c = cmspe;
    while (lcmore(nerr)) {
        if (lklogi("NUMBER$", 7, &c.lspenwin, &c.nspewin)) {
        } else if (lkreal("LENGTH$", 7, &c.spewinlen)) {
        } else if (lklist("TYPE$", 5, kmspe.kspewin[0], 9, NSPEWIN, &c.ispewin)) {
        } else if (lklogi("PREWHITEN$", 10, &c.lspeprew, &c.nspeprewset)) {
        } else if (lckey("STOCHASTIC$", 11)) {
            setfield(kmspe.kspescale, sizeof kmspe.kspescale, "STOCHASTIC");
        } else if (lckey("TRANSIENT$", 10)) {
            setfield(kmspe.kspescale, sizeof kmspe.kspescale, "TRANSIENT");
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    if (!c.lspefile) {
        *nerr = 5006;
        setmsg("ERROR", *nerr);
        return;
    }
    // Every check runs before anything changes: a refused COR keeps the
    // samples and the correlation and spectrum computed before.
    // A sample that is not a finite number makes every lag of the
    // correlation, and every spectrum from it, not a number.
    if (!spefinite("AUTCOR", nerr)) return;
    if (c.lspeprew && c.nspeprewset < 1) {
        seterrtext(kmspe.kspeerr, SPEERRLEN, "*** PREWIT  -  Predictor order out of bounds (1-12) ***");
        speerror(nerr);
        return;
    }
    const float* data = cmmem.kebmem[c.ndxspedta];
    const int order = c.lspeprew ? std::min(c.nspeprewset, MAXPREW) : 0;
    const int n = c.nspedta - order;
    // The windows are checked before prewhitening changes the samples.
    const int winlen = clampcount(static_cast<double>(c.spesrate) * c.spewinlen + 0.5, 0, std::max(n, 0));
    if (winlen < 1) {
        // No window of a sample or more fits: nothing to correlate. The
        // lags of the correlation held stay, for it to be written.
        seterrtext(kmspe.kspeerr, SPEERRLEN, "AUTCOR *** Illegal window length ***");
        speerror(nerr);
        return;
    }
    // A NUMBER given: from 1 to the samples (each window costs a
    // transform, and more windows than samples only take the same ones
    // again).
    if (c.lspenwin && !(c.nspewin >= 1 && c.nspewin <= n)) {
        *nerr = 5008;
        setmsg("ERROR", *nerr);
        apimsg(c.nspewin);
        apimsg(n);
        return;
    }
    // From here the samples or the correlation change.
    c.lspecor = 0;
    if (c.lspeprew) {
        // Prewhitening changes the file's samples in place.
        float* own = writablesamples(c.ndxspedta, nerr);
        if (*nerr != 0) return;
        data = own;
        prewit(own, c.nspedta, order, c.speprewfil, "", kmspe.kspeerr, SPEERRLEN);
        if (liberror(kmspe.kspeerr, SPEERRLEN)) {
            speerror(nerr);
            return;
        }
    }
    c.nspeprew = order;
    c.nspewinlen = winlen;
    if (!c.lspenwin) c.nspewin = n / c.nspewinlen;
    const int t = c.ispewin >= 1 && c.ispewin <= NSPEWIN ? c.ispewin : 1;
    float* cor = speblock(c.ndxspecor, nerr);
    if (*nerr != 0) return;
    // In double throughout: the block holds the correlation rounded, to
    // plot and write.
    autcorD(data + order, 1.0 / static_cast<double>(c.spesrate), n, c.nspewin, c.nspewinlen,
            kmspe.kspewin[t - 1], kmspe.kspescale, correlationheld, &c.nspefft, &c.nspelags, kmspe.kspeerr,
            SPEERRLEN, 1.0e-5);
    if (liberror(kmspe.kspeerr, SPEERRLEN)) {
        speerror(nerr);
        return;
    }
    std::transform(correlationheld.begin(), correlationheld.end(), cor,
                   [](double v) { return static_cast<float>(v); });
    c.lspecor = 1;
    c.lspespc = 0;
    // PDS's default lags: those of the window used, which a file shorter
    // than LENGTH cuts to the file.
    c.nspepdslag = std::min(clampcount(wholeifnear(static_cast<double>(c.spewinlen) * c.spesrate)), winlen);
    c.nspecorwin = c.nspewin;
    c.specorwinlen = c.spewinlen;
    c.ispecorwin = t;
    c.nspecorprew = order;
    std::copy(std::begin(c.speprewfil), std::end(c.speprewfil), std::begin(c.specorprewfil));
}

void xrcor(int* nerr) {
    *nerr = 1115;
    setmsg("ERROR", *nerr);
    apcmsg("READCOR");
}

void xquitspe(int* nerr) {
    // QUITSPE takes no words: with one the line is refused and the
    // sub-process stays, with what it computed.
    if (!nooptions(nerr)) return;
    usecomlist(STDLIST);
    setprompt("KEB>", 5);
    cmspe.nspemax = NSTART;
    releaseblocks(nerr);
}

}  // namespace keb
