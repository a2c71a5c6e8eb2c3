/*
 * Keeps the settings of the signal-correction commands, gives them their start-up values and calls
 * the command that belongs to a number. iniscm must run before the first command, since the
 * commands take whatever an option does not give from cmscm and kmscm.
 */
#include "signal/scm.h"

#include <cstring>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/correction.h"
#include "signal/decimation.h"
#include "signal/linefit.h"
#include "runtime/heldsettings.h"

namespace keb {

CmScm cmscm;
KmScm kmscm;

namespace {

const HoldSettings scmheld{10, 0, {settingsof(cmscm), settingsof(kmscm)}};
}  // namespace

namespace {

template <std::size_t N>
void put(char (&field)[N], const char* text) {
    fstrncpy(field, N - 1, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

void iniscm() {
    cmscm = CmScm{};
    kmscm = KmScm{};
    cmscm.rotang = 0.0f;
    cmscm.rotthrough = 0.0f;
    cmscm.lrotnorm = 1;
    // Without options ROTATE therefore turns to the great-circle direction with normal polarity;
    // rotang and rotthrough are not used in this mode.
    put(kmscm.krottyp, "HDRGCP");
    cmscm.rqq = 1.0f;
    cmscm.rqr = 0.0f;
    cmscm.rqc = 1.0f;
    cmscm.intdelta = 0.025f;
    cmscm.inteps = 0.0001f;
    cmscm.lintbeg = 0;
    cmscm.intbeg = 0.0f;
    cmscm.lintnpts = 0;
    cmscm.intnpts = 1;
    // Four gains are in use, 128, 32, 8 and 1, and Iqgain(1) is the 128. The fifth entry is the 1
    // that must follow the last gain in use.
    const int gains[MQGAIN + 1] = {128, 32, 8, 1, 1, 1, 1, 1, 1};
    for (int k = 0; k <= MQGAIN; ++k) cmscm.iqgain[k] = gains[k];
    cmscm.nqgain = 4;
    cmscm.qlevel = 1e-05f;
    cmscm.nqmant = 14;
    cmscm.nstretch = 2;
    cmscm.lstretchfilt = 1;
    cmscm.lsmean = 1;
    cmscm.nhalfw = 1;
    cmscm.iglitchtyp = 1;
    cmscm.iglitchmeth = 2;
    cmscm.glitchthresh = 1e10f;
    cmscm.lrglwin = 0;
    cmscm.orglwin[0] = 0.0f;
    cmscm.orglwin[1] = 0.0f;
    cmscm.ndecim = 2;
    cmscm.ldecimfilt = 1;
    // The order is part of the meaning: iglitchtyp counts from 1, so its default 1 is LINEAR,
    // stored at index 0.
    put(kmscm.kglitchtyp[0], "LINEAR");
    put(kmscm.kglitchtyp[1], "ZERO");
    put(kmscm.kglitchmeth[0], "ABSOLUTE");
    put(kmscm.kglitchmeth[1], "POWER");
    put(kmscm.kglitchmeth[2], "RUNAVG");
    put(kmscm.krglwin[0], "B");
    put(kmscm.krglwin[1], "E");
}

void xscmc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
    case 1: xrq(nerr); return;
    // Answered here so that this number gets its own message and not the 901 of an unknown index.
    case 2:
        *nerr = 1013;
        setmsg("ERROR", *nerr);
        apcmsg("TRANSFER with the VORQ instrument type.");
        return;
    case 3: xrglitches(nerr); return;
    case 4: xrtr(nerr); return;
    case 5: xrmean(nerr); return;
    case 6: xtaper(nerr); return;
    case 7: xrotate(nerr); return;
    case 8: xinterpolate(nerr); return;
    case 9: xquantize(nerr); return;
    case 10: xstretch(nerr); return;
    case 11: xreverse(nerr); return;
    case 12: xsmooth(nerr); return;
    case 13: xdecimate(nerr); return;
    case 14: xlinefit(nerr); return;
    default:
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in XSCMC");
        return;
    }
}

}  // namespace keb
