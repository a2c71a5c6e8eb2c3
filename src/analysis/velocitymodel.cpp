/*
 * Completes the two velocity models from their distance and time points, turns model 1 into a
 * delay for each file, and parses the commands that set all this. The parsers only store values,
 * flags and points in the shared blocks; nothing is computed until stackmodeldelays runs vmcalc
 * and then vmdly. That order matters, since vmdly reads the velocity and intercept time that
 * vmcalc may just have stored.
 */
#include "analysis/velocitymodel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "analysis/sss.h"
#include "analysis/traveltime.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "plot/gam.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// A model's square root: false when the square is not positive.
bool root(float square, float* value) {
    // A zero or NaN square fails as a negative one does, and value is left as it was.
    if (!(static_cast<double>(square) > 0.0)) return false;
    *value = static_cast<float>(std::sqrt(static_cast<double>(square)));
    return true;
}

}  // namespace

void vmcalc(int n, int* nerr) {
    *nerr = 0;
    if (n < 1 || n > 2) {
        stackerror(901, nerr);
        apcmsg("VMCALC #1");
        return;
    }
    const bool cv = Lcvapp[n] != 0, ct = Lct0vm[n] != 0;
    // With neither value flagged the model stands as typed, so its type and points are not tested.
    if (!cv && !ct) return;
    const int type = Ivm[n];
    if (type != cmsss.ivmnmo && type != cmsss.ivmrefr) {
        stackerror(901, nerr);
        apcmsg("VMCALC #2");
        return;
    }
    // Two unknowns need two points, one unknown needs one.
    const bool enough = cv && ct ? Ndvm[n] >= 2 && Ntvm[n] >= 2 : Ndvm[n] >= 1 && Ntvm[n] >= 1;
    if (!enough) {
        stackerror(5112, nerr);
        apimsg(Ndvm[n]);
        apimsg(Ntvm[n]);
        return;
    }
    const float d1 = Dvm(n, 1), d2 = Dvm(n, 2), t1 = Tvm(n, 1), t2 = Tvm(n, 2);
    if (type == cmsss.ivmnmo) {
        if (cv && ct) {
            // Here t squared is t0 squared plus d squared over v squared, so subtracting two
            // points removes t0. Points (8, 5) and (0, 3) give v squared 64/16 = 4, so v is 2;
            // then t0 squared is 25 - 64/4 = 9, so t0 is 3.
            const float den = t1 * t1 - t2 * t2;
            float v = 0.0f;
            if (den == 0.0f || !root((d1 * d1 - d2 * d2) / den, &v)) return stackerror(5111, nerr);
            Vapp[n] = v;
            float t0 = 0.0f;
            if (!root(t1 * t1 - d1 * d1 / (v * v), &t0)) return stackerror(5111, nerr);
            T0vm[n] = t0;
        } else if (ct) {
            const float v = Vapp[n];
            float t0 = 0.0f;
            // The square is tested, not v, because a tiny non-zero velocity can underflow to zero
            // when squared.
            if (v * v == 0.0f || !root(t1 * t1 - d1 * d1 / (v * v), &t0)) return stackerror(5111, nerr);
            T0vm[n] = t0;
        } else {
            const float t0 = T0vm[n];
            const double den = static_cast<double>(t1) * t1 - static_cast<double>(t0 * t0);
            float v = 0.0f;
            if (den == 0.0 || !root(static_cast<float>(static_cast<double>(d1 * d1) / den), &v))
                return stackerror(5111, nerr);
            Vapp[n] = v;
        }
    } else {
        if (cv && ct) {
            // The refraction model is the line t = t0 + d/v. Points (8, 5) and (4, 4) give v = 4/1
            // = 4 and t0 = 5 - 8/4 = 3. Equal distances give a velocity of zero, refused before it
            // divides.
            if (t1 == t2) return stackerror(5111, nerr);
            const float v = (d1 - d2) / (t1 - t2);
            if (v == 0.0f) return stackerror(5111, nerr);
            Vapp[n] = v;
            T0vm[n] = t1 - d1 / v;
        } else if (ct) {
            const float v = Vapp[n];
            if (v == 0.0f) return stackerror(5111, nerr);
            T0vm[n] = t1 - d1 / v;
        } else {
            const float t0 = T0vm[n];
            if (t1 == t0) return stackerror(5111, nerr);
            Vapp[n] = d1 / (t1 - t0);
        }
    }
}

void vmdly(int* nerr) {
    *nerr = 0;
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        if (Dst[i] != UNDEF) continue;
        // The error is raised at the first file without a distance; later files only add their
        // names to it.
        if (*nerr == 0) stackerror(5104, nerr);
        apcmsg(dflname(i));
    }
    if (*nerr != 0) return;
    const int type = Ivm[1];
    if (type != cmsss.ivmnmo && type != cmsss.ivmrefr) {
        stackerror(5110, nerr);
        apimsg(type);
        return;
    }
    const float v = Vapp[1], t0 = T0vm[1];
    // A velocity of zero gives no arrival at any distance but zero.
    if (v == 0.0f) return stackerror(5111, nerr);
    // Delays are relative to the first time point of model 1. With 5 there, v 2 and t0 3, the
    // square-root model gives a file at distance 8 an arrival of 5 and delay 0, and one at
    // distance 0 an arrival of 3 and delay 2.
    const double reference = Tvm(1, 1);
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        const float x = Dst[i];
        if (type == cmsss.ivmnmo) {
            const float square = t0 * t0 + x * x / (v * v);
            Dlyvm[i] = static_cast<float>(reference - std::sqrt(static_cast<double>(square)));
        } else {
            // The absolute value makes the sign of the distance irrelevant, as squaring does in
            // the other branch.
            Dlyvm[i] = static_cast<float>((reference - static_cast<double>(t0)) -
                                          std::fabs(static_cast<double>(x)) / static_cast<double>(v));
        }
    }
}

void stackmodeldelays(int* nerr) {
    *nerr = 0;
    if (!Lvm[1]) return;
    vmcalc(1, nerr);
    if (*nerr == 0) vmdly(nerr);
}

void xvelocitymode(int* nerr) {
    int n = 0;
    while (lcmore(nerr)) {
        const int j = cmcom.itok;
        if (optisnum(j)) {
            const int v = optint(Flnum(j));
            if (v == 1 || v == 2) {
                n = v;
                ++cmcom.itok;
                break;
            }
        }
        cfmt("MODEL NUMBER MISSING$", 21);
        cresp();
    }
    // Without a model number nothing is changed.
    if (n == 0) return;

    while (lcmore(nerr)) {
        int type = 0;
        int count = 0;
        float values[2] = {0.0f, 0.0f};
        float value = 0.0f;
        if (lclog(&Lvm[n])) {
        } else if (lclist(kmsss.kvmtyp[0], 9, cmsss.nvmtyp, &type)) {
            // Naming a type also turns the model on.
            Ivm[n] = type == 1 ? cmsss.ivmrefr : cmsss.ivmnmo;
            Lvm[n] = 1;
        } else if (lckey("FLIP$", 5)) {
            // Both models are exchanged whatever n is, and n keeps its number, so options after
            // FLIP change what was the other model. A new per-model field must be swapped here
            // too.
            CmSss& c = cmsss;
            std::swap(c.lvm[0], c.lvm[1]);
            std::swap(c.ivm[0], c.ivm[1]);
            std::swap(c.vapp[0], c.vapp[1]);
            std::swap(c.t0vm[0], c.t0vm[1]);
            std::swap(c.vappi[0], c.vappi[1]);
            std::swap(c.t0vmi[0], c.t0vmi[1]);
            std::swap(c.ntvm[0], c.ntvm[1]);
            std::swap(c.ndvm[0], c.ndvm[1]);
            std::swap(c.lcvapp[0], c.lcvapp[1]);
            std::swap(c.lct0vm[0], c.lct0vm[1]);
            std::swap(c.tvm[0], c.tvm[1]);
            std::swap(c.dvm[0], c.dvm[1]);
        } else if (lkreal("VAPPI#$", 7, &Vappi[n])) {
            // The increments are typed in full and tested first: a typed
            // word that begins with a whole keyword matches it, so VAPPI
            // would be taken for VAPP, and VAPP for a leading part of VAPPI.
        } else if (lkreal("T0VMI#$", 7, &T0vmi[n])) {
        } else if (lckey("VAPP$", 5)) {
            if (lckey("CALCULATE$", 10)) {
                Lcvapp[n] = 1;
            } else if (lcreal(&value)) {
                Vapp[n] = value;
                // A typed value clears the flag, or the next vmcalc would overwrite it.
                Lcvapp[n] = 0;
            } else {
                illegaloption();
            }
        } else if (lckey("T0VM$", 5)) {
            if (lckey("CALCULATE$", 10)) {
                Lct0vm[n] = 1;
            } else if (lcreal(&value)) {
                T0vm[n] = value;
                Lct0vm[n] = 0;
            } else {
                illegaloption();
            }
        } else if (lkra("DVM$", 4, 1, 2, values, &count)) {
            if (count >= 1) {
                for (int k = 1; k <= count; ++k) Dvm(n, k) = values[k - 1];
                // A single value lowers the count to 1 even when two were held, so calculating
                // both unknowns then fails with 5112.
                Ndvm[n] = count;
            }
        } else if (lkra("TVM$", 4, 1, 2, values, &count)) {
            if (count >= 1) {
                for (int k = 1; k <= count; ++k) Tvm(n, k) = values[k - 1];
                Ntvm[n] = count;
            }
        } else {
            illegaloption();
        }
    }
}

void xvelocityrose(int* nerr) {
    while (lcmore(nerr)) {
        int corner = 0;
        if (lclog(&cmsss.lvrose)) {
        } else if (lclist(kmgam.kfidloc[0], 9, 4, &corner)) {
            cmsss.ivroseloc = corner;
        } else {
            illegaloption();
        }
    }
}

void xphase(int* nerr) {
    int count = 0;
    while (lcmore(nerr)) {
        char name[9];
        int nchar = 0;
        if (!lcchar(8, name, sizeof name, &nchar)) break;
        // The list holds MTTCURVE names; the ones past it are not kept.
        if (count < MTTCURVE) {
            ++count;
            // Only the first 5 characters are kept, so PKIKPX is stored as PKIKP.
            setfield(Kttphase(count), 6, std::string(name, static_cast<size_t>(std::min(nchar, 5))));
        }
    }
    // The new list replaces the old one, so PHASE without names empties it.
    cmtt.nttph = count;
}

}  // namespace keb
