// Model curves of TRAVELTIME: the arrivals of KEB's tau-p evaluator at a
// series of distances, one curve per entry of the phase list.
#include <cstring>

#include "analysis/taup.h"
#include "analysis/traveltime.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"

namespace keb {

// Appends one curve per phase behind those already held. A first pass sets up the blocks, a second
// calls trtm once per distance and shares its arrivals among the curves. *first is moved along as
// the running distance and ends at its old value plus count steps.
void iaspmodel(double depth, float* first, double step, int count, int* nerr) {
    *nerr = 0;
    tabin(kmtt.kttmodel, 9, nerr);
    if (*nerr != 0) return;
    brnset(1, "all      ", 9, 0, 0, 1);
    float usrc[2];
    depset(depth, usrc);
    const float f = cmtt.ittunits == 2 ? KMPERDEG : 1.0f;

    // Curves beyond the block's 60 are not built.
    int nph = cmtt.nttph;
    bool dropped = false;
    // With 58 curves held and 5 phases asked for, nph becomes 2: the last three phases are left
    // out, and the error waits until the two are built.
    if (cmtt.nttcurve + nph > MTTCURVE) {
        nph = MTTCURVE - cmtt.nttcurve;
        dropped = true;
    }
    const int held = cmtt.nttcurve;
    for (int j = 1; j <= nph; ++j) {
        const int c = held + j;
        Ltteven[c] = 1;
        Xttfirst[c] = *first;
        Xttdel[c] = static_cast<float>(step * f);
        Nttpt[c] = count;
        int ty = 0, tx = 0, rerr = 0;
        allamb(&cmmem, count + 1, &ty, nerr);
        if (*nerr == 0) allamb(&cmmem, count + 1, &tx, nerr);
        if (*nerr != 0) {
            // Clean-up reports into rerr, so *nerr keeps the allocation error.
            relamb(&cmmem, ty, &rerr);
            // The curves set up before this one are released with it: none
            // of them is counted.
            for (int k = held + 1; k < c; ++k) {
                relamb(&cmmem, Ndxtty[k], &rerr);
                relamb(&cmmem, Ndxttx[k], &rerr);
                Ndxtty[k] = Ndxttx[k] = 0;
            }
            iaspcl(&rerr);
            return;
        }
        Ndxtty[c] = ty;
        Ndxttx[c] = tx;
        float* t = ownblock(ty, nerr);
        if (t == nullptr) return;
        float* x = ownblock(tx, nerr);
        if (x == nullptr) return;
        for (int k = 0; k <= count; ++k) {
            // -1 stays wherever no arrival of the phase is found. The loop runs to count because
            // the blocks have count + 1 elements; the last time is never filled.
            t[k] = -1.0f;
            x[k] = static_cast<float>(k) * Xttdel[c];
        }
        std::memcpy(Kttcurve(c), Kttphase(j), 6);
    }

    float tt[TAUPMAXARR], dtdd[TAUPMAXARR], dtdh[TAUPMAXARR], dddp[TAUPMAXARR];
    char names[TAUPMAXARR][9];
    for (int k = 1; k <= count; ++k) {
        int n = 0;
        trtm(*first, TAUPMAXARR, &n, tt, dtdd, dtdh, dddp, names, 9);
        for (int j = 1; j <= nph; ++j) {
            float* t = ownblock(Ndxtty[held + j], nerr);
            if (t == nullptr) return;
            // Where trtm lists a phase more than once at a distance, the last entry stands.
            for (int a = 0; a < n; ++a)
                if (std::memcmp(names[a], Kttphase(j), 5) == 0) t[k - 1] = tt[a];
        }
        *first += static_cast<float>(step);
    }
    // Counted only now, so an earlier return leaves the number of curves as it was.
    cmtt.nttcurve += nph;
    int cerr = 0;
    iaspcl(&cerr);
    // The curves that fitted stay counted although an error is returned.
    if (dropped) {
        *nerr = 5126;
        setmsg("ERROR", *nerr);
        apimsg(MTTCURVE);
    } else if (cmtt.nttcurve <= 0) {
        *nerr = 1301;
        setmsg("ERROR", *nerr);
    }
}

}  // namespace keb
