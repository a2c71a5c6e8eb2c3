// QUANTIZE: every sample becomes what a gain-ranging digitiser records, an
// integer mantissa times the step of the highest gain at which it fits.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "signal/correction.h"
#include "signal/eachfile.h"
#include "signal/scm.h"

namespace keb {

namespace {

constexpr int kMaxGain = 999999999;  // shown in the nine digits of the range display

// GAINS: one to eight gains of at least 1.
void readgains() {
    int gains[MQGAIN];
    int count = 0;
    for (;;) {
        while (count < MQGAIN && optisnum(cmcom.itok) && cmcom.ntokerr == 0) {
            int value = 0;
            lcirc(1, kMaxGain, &value);
            if (cmcom.ntokerr != 0 || value < 1) return;
            gains[count++] = value;
        }
        if (count > 0) break;
        cfmt("NEED A INTEGER VARIABLE:$", 25);
        cresp();
        int e = 0;
        if (!lcmore(&e)) return;  // given up; a mended command is read again
    }
    for (int k = 0; k < count; ++k) cmscm.iqgain[k] = gains[k];
    cmscm.iqgain[count] = 1;
    cmscm.nqgain = count;
}

}  // namespace

void xquantize(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("GAINS$", 6)) {
            readgains();
            continue;
        }
        if (lkrrc("LEVEL$", 6, REALMIN, REALMAX, &cmscm.qlevel)) continue;
        if (lkirc("MANTISS$", 8, 2, 31, &cmscm.nqmant)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;
    const int ng = cmscm.nqgain;
    for (int k = 2; k <= ng; ++k) {
        if (Iqgain(k) >= Iqgain(k - 1)) {
            *nerr = 2006;
            setmsg("ERROR", *nerr);
            return;
        }
    }
    const long long maxmant = ((1LL << cmscm.nqmant) - 1) / 2;
    const float q = cmscm.qlevel * static_cast<float>(Iqgain(1));
    eachfile([&](int n, int nlen, int ndx1, int) {
        float* y = ownblock(ndx1, nerr);
        if (y == nullptr) return;
        long long clipped = 0;
        for (int i = 0; i < nlen; ++i) {
            const float v = y[i];
            // A NaN or an infinity has no mantissa at any gain: it is left
            // as it is, not clipped.
            if (!std::isfinite(v)) continue;
            const double half = v < 0.0f ? -0.5 : 0.5;
            double iq = 0.0;
            int gain = 0;
            for (int k = 1; k <= ng; ++k) {
                const float scaled = v * static_cast<float>(Iqgain(k)) / q;
                const double r = std::trunc(half + scaled);
                if (std::fabs(r) <= static_cast<double>(maxmant)) {
                    iq = r;
                    gain = Iqgain(k);
                    break;
                }
            }
            if (gain == 0) {
                iq = static_cast<double>(maxmant + 1) * (v < 0.0f ? -1.0 : 1.0);
                gain = Iqgain(ng + 1);
                ++clipped;
            }
            y[i] = static_cast<float>(iq) * q / static_cast<float>(gain);
        }
        if (clipped > 0) {
            setmsg("WARNING", 1);
            apcmsg(std::to_string(clipped));
            apcmsg("data point(s) clipped in file:");
            apcmsg(dflname(n));
            wrtmsg(stdout);
            std::fflush(stdout);
            clrmsg();
        }
        extrma(y, 1, nlen, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

}  // namespace keb
