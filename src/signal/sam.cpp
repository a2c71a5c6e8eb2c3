/*
 * Holds the settings of the spectral commands, fills them with start-up values and sends a command
 * number to the function that carries it out. inisam clears both structures before it sets single
 * fields, so it has to run before any command reads them, and a later call discards what commands
 * have stored. xsamc does no work on the data itself; it passes nerr on to the function it picks.
 */
#include "signal/sam.h"

#include <cstring>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/filterdesign.h"
#include "signal/freqops.h"
#include "signal/iir_commands.h"
#include "signal/spe.h"
#include "signal/spfiles.h"
#include "signal/spectral.h"
#include "signal/timefilters.h"
#include "signal/unwrap.h"
#include "signal/wiener.h"
#include "runtime/heldsettings.h"

namespace keb {

CmSam cmsam;
KmSam kmsam;

namespace {

// Every setting of the module; WRITESP's names only for WRITESP. TAPER,
// of the signal-correction module, sets its width and type here too.
const HoldSettings samheld{6, 0, {settingsof(cmsam), settingsspan(kmsam, &KmSam::kfirfile, &KmSam::kwspfl),
                                  settingsfrom(kmsam, &KmSam::kwspsuf)}};
// The numbers follow the dispatchers: 6, 4 is case 4 of xsamc and 10, 6 below is case 6 of xscmc.
// If a case is renumbered, the entry here has to change with it.
const HoldSettings writespheld{6, 4, {settingsof(kmsam.kwspfl)}};
const HoldSettings taperheld{10, 6, {settingsof(cmsam.itaptyp), settingsof(cmsam.tapwidth)}};
}  // namespace

namespace {

// N comes from the field itself, so each call gets its own width, less one byte: 8 for a char[9]
// and 3 for the names in kfdresp, which DAM fills completely.
template <std::size_t N>
void put(char (&field)[N], const char* text) {
    fstrncpy(field, N - 1, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

void inisam() {
    // Fields that are not set one by one below keep the zero given here, so these two lines must
    // stay first.
    cmsam = CmSam{};
    kmsam = KmSam{};
    // The two signs must be opposite for the inverse transform to undo the forward one.
    cmsam.ifwdsign = -1;
    cmsam.iinvsign = 1;
    cmsam.lrlim = 0;
    cmsam.lwmean = 1;
    put(kmsam.kfirfile, "FIR");
    cmsam.lfirdirect = 0;
    cmsam.iprotolp = 1, cmsam.npoleslp = 2, cmsam.cornerlp = 0.4f, cmsam.npasslp = 1;
    cmsam.tranbwlp = 0.3f, cmsam.attenlp = 30.0f;
    cmsam.iprotohp = 1, cmsam.npoleshp = 2, cmsam.cornerhp = 0.2f, cmsam.npasshp = 1;
    cmsam.tranbwhp = 0.3f, cmsam.attenhp = 30.0f;
    cmsam.iprotobp = 1, cmsam.npolesbp = 2, cmsam.corner1bp = 0.1f, cmsam.corner2bp = 0.4f;
    cmsam.npassbp = 1, cmsam.tranbwbp = 0.3f, cmsam.attenbp = 30.0f;
    cmsam.iprotobr = 1, cmsam.npolesbr = 2, cmsam.corner1br = 0.1f, cmsam.corner2br = 0.4f;
    cmsam.npassbr = 1, cmsam.tranbwbr = 0.3f, cmsam.attenbr = 30.0f;
    cmsam.ncoeffwn = 30;
    cmsam.lmuauto = 0;
    cmsam.lepsfixed = 0;
    cmsam.muwn = 0.0f;
    cmsam.epswn = 0.0f;
    // With both references at B, the default WIENER window runs from B to 10 after it.
    cmsam.owinwn[0] = 0.0f;
    cmsam.owinwn[1] = 10.0f;
    // This count, like ntaptyp = 3 further down, is not derived from the table of names. A new
    // name means changing the array size, the loop that fills it and the count together.
    cmsam.nspfmt = 8;
    cmsam.lrspamph = 1, cmsam.lrspspe = 0, cmsam.lwspover = 1, cmsam.nwspfl = 0;
    cmsam.lwsptoamph = 0, cmsam.lwsptorlim = 0, cmsam.lwsp1 = 1, cmsam.lwsp2 = 1;
    cmsam.lpsptoamph = 0, cmsam.lpsptorlim = 0, cmsam.lpsp1 = 1, cmsam.lpsp2 = 1;
    cmsam.ipspxscal = 1, cmsam.ipspyscal = 1;  // scale code 1: logarithmic
    cmsam.tapwidth = 0.05f;
    cmsam.lwinwn = 1;
    cmsam.lfillunwr = 0;
    cmsam.nfillunwr = 0;
    cmsam.intthr = 1.5f;
    cmsam.pvthr = 0.5f;
    cmsam.ntaptyp = 3;
    cmsam.itaptyp = 2;
    cmsam.fckhron = 2.0f;
    cmsam.nwincor = 1;
    cmsam.llencor = 0;
    cmsam.wlencor = 0.0f;
    // Counted from 1, so this is kwintype[3], the fourth name copied from kspewinnames.
    cmsam.iwincor = 4;
    cmsam.imastcor = 1;
    cmsam.fddelta = 0.025f;

    const char* protos[4] = {"BUTTER", "BESSEL", "C1", "C2"};
    for (int i = 0; i < 4; ++i) put(kmsam.kproto[i], protos[i]);
    const char* resp[6] = {"AM", "PH", "GD", "DAM", "DPH", "DGD"};
    for (int i = 0; i < 6; ++i) put(kmsam.kfdresp[i], resp[i]);
    put(kmsam.kwinwn[0], "B");
    put(kmsam.kwinwn[1], "B");
    const char* fmts[8] = {"ASIS", "RLIM", "AMPH", "RL", "IM", "AM", "PH", "POWER"};
    for (int i = 0; i < 8; ++i) put(kmsam.kspfmt[i], fmts[i]);
    for (auto& s : kmsam.krspsuf) put(s, "");
    put(kmsam.kwspfmt, "ASIS");
    put(kmsam.kwspfl, "");
    for (auto& s : kmsam.kwspsuf) put(s, "");
    put(kmsam.kpspfmt, "ASIS");
    for (auto& s : kmsam.kpsplab) put(s, "");
    const char* taps[3] = {"COSINE", "HANNING", "HAMMING"};
    for (int i = 0; i < 3; ++i) put(kmsam.ktaptyp[i], taps[i]);
    // The memcpy takes the whole table in one piece, so a change in the number or width of the
    // names on one side alone has to stop the build.
    static_assert(sizeof kmsam.kwintype == sizeof kspewinnames);
    std::memcpy(kmsam.kwintype, kspewinnames, sizeof kmsam.kwintype);
}

void xsamc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
    case 1: xdft(nerr); return;
    case 2: xidft(nerr); return;
    case 3: xpsp(nerr); return;
    case 4: xwsp(nerr); return;
    case 5: xrsp(nerr); return;
    case 6: xlp(nerr); return;
    case 7: xhp(nerr); return;
    case 8: xbp(nerr); return;
    case 9: xbr(nerr); return;
    case 10: xwnr(nerr); return;
    case 11: xfir(nerr); return;
    case 12: xhan(nerr); return;
    case 13: xunwr(nerr); return;
    case 14: xcorrelate(nerr); return;
    case 15: xkhronhite(nerr); return;
    case 16: xbenioff(nerr); return;
    case 17: xdivomega(nerr); return;
    case 18: xmulomega(nerr); return;
    case 19: xhilbert(nerr); return;
    case 20: xenvelope(nerr); return;
    case 21: filterdesign(nerr); return;
    case 22: xkeepam(nerr); return;
    case 23: xconvolve(nerr); return;
    // The added text tells this 901 from the same number set by the other dispatchers.
    default:
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in XSAMC");
        return;
    }
}

}  // namespace keb
