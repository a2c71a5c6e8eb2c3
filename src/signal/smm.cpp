/*
 * Stores the settings of the measurement commands, sets their start-up values and picks the
 * command for a number. inismm has to run before xsmmc, whose commands work from cmsmm and kmsmm.
 */
#include "signal/smm.h"

#include "cmdline/options.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/measure.h"
#include "runtime/heldsettings.h"

namespace keb {

CmSmm cmsmm;
KmSmm kmsmm;

namespace {

const HoldSettings smmheld{13, 0, {settingsof(cmsmm), settingsof(kmsmm)}};
}  // namespace

void inismm() {
    cmsmm = CmSmm{};
    kmsmm = KmSmm{};
    cmsmm.lmtw = 0;
    for (auto& k : kmsmm.kmtw) setfield(k, 9, "Z");
    cmsmm.omtw[0] = cmsmm.omtw[1] = 0.0f;
    // Only the first nvel entries count; the other five of MVEL stay 0.
    cmsmm.nvel = 5;
    const float vel[5] = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    for (int i = 0; i < 5; ++i) cmsmm.vel[i] = vel[i];
    cmsmm.ldistu = 0;
    cmsmm.loriginu = 0;
    cmsmm.loriggmt = 0;
    setfield(kmsmm.kmtmark, 9, "T0");
    cmsmm.valmark = 1.0f;
    cmsmm.lvalge = 1;
    setfield(kmsmm.kmvmark, 9, "T0");
    cmsmm.ptplen = 5.0f;
    setfield(kmsmm.kmpmark, 9, "T0");
    cmsmm.lnoisewin = 0;
    for (auto& k : kmsmm.knoisewin) setfield(k, 9, "Z");
    cmsmm.onoisemtw[0] = cmsmm.onoisemtw[1] = 0.0f;
    // Counted from 1, so results go to USER0.
    cmsmm.irmsto = 1;
}

void xsmmc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
    // The first name and the width 9 reach both references, which lie side by side; a new field
    // size must be changed here too.
    case 1: xcrtw(&cmsmm.lmtw, kmsmm.kmtw[0], 9, cmsmm.omtw, nerr); return;
    case 2: xmarkvalue(nerr); return;
    case 3: xmarktimes(nerr); return;
    case 4: xmarkptp(nerr); return;
    case 5: xrms(nerr); return;
    default:
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in XSMMC");
        return;
    }
}

}  // namespace keb
