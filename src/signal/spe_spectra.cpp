// The spectrum commands of the spectral-estimation sub-process: PDS (the
// lag-windowed periodogram), MEM (maximum entropy) and MLM (maximum
// likelihood), each from the correlation COR left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/convert.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "signal/liberr.h"
#include "signal/spe.h"
#include "signal/spectra.h"
#include "runtime/linefit.h"

namespace keb {

namespace {

enum class Method { pds, mem, mlm };

// NUMBER: 512 .. N, rounded up to a power of two.
bool lknumber() {
    if (!lkirc("NUMBER$", 7, 512, cmspe.nspemax, &cmspe.nspespc)) return false;
    cmspe.nspespc = next2(cmspe.nspespc);
    return true;
}

void setannotation(Method m, int order) {
    CmSpe& c = cmspe;
    KmSpe& k = kmspe;
    char text[32];
    if (m == Method::pds) {
        setfield(k.kspemeth, 17, "PDS");
        std::snprintf(text, sizeof text, "SECONDS %5.1f", static_cast<double>(order) / c.spesrate);
        setfield(k.kspelags, 17, text);
        setfield(k.kspetype, 17, "TYPE " + fieldtext(k.kspewin[c.ispepdswin - 1], 9));
    } else {
        setfield(k.kspemeth, 17, m == Method::mem ? "MEM" : "MLM");
        std::snprintf(text, sizeof text, "LAGS: %5ld", static_cast<long>(order));
        setfield(k.kspelags, 17, text);
        setfield(k.kspetype, 17, "");
    }
}

void estimate(Method m, int* nerr) {
    CmSpe& c = cmspe;
    while (lcmore(nerr)) {
        float seconds = 0.0f;
        if (lknumber()) {
        } else if (m == Method::pds && lkreal("SECONDS$", 8, &seconds)) {
            c.nspepdslag = clampcount(wholeifnear(static_cast<double>(seconds) * c.spesrate));
        } else if (m == Method::pds && lkint("LAGS$", 5, &c.nspepdslag)) {
        } else if (m == Method::pds && lklist("TYPE$", 5, kmspe.kspewin[0], 9, NSPEWIN, &c.ispepdswin)) {
        } else if (m == Method::mem && lkint("ORDER$", 6, &c.nspememord)) {
        } else if (m == Method::mlm && lkint("ORDER$", 6, &c.nspemlmord)) {
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;
    if (!c.lspecor) {
        *nerr = 5003;
        setmsg("ERROR", *nerr);
        return;
    }
    int* order = m == Method::pds ? &c.nspepdslag : m == Method::mem ? &c.nspememord : &c.nspemlmord;
    const char* name = m == Method::pds ? "PDS" : m == Method::mem ? "MEM" : "MLM";
    if (m == Method::pds && *order < 0) {
        // A negative length is no lag window (0 is used as 1, as every
        // even length as the next odd one); one longer than the
        // correlation the estimator refuses.
        char text[SPEERRLEN];
        std::snprintf(text, sizeof text, "PDS *** The lag window must lie between 0 and %d lags ***", c.nspelags);
        setfield(kmspe.kspeerr, SPEERRLEN, text);
        speerror(nerr);
        return;
    }
    if (m != Method::pds) {
        // The estimators read order lags of the correlation and write as
        // many values into the spectrum: both must hold them.
        const int most = std::min(c.nspewinlen, c.nspespc);
        if (*order < 1 || *order > most) {
            char text[SPEERRLEN];
            std::snprintf(text, sizeof text, "%s *** ORDER must lie between 1 and %d ***", name, most);
            setfield(kmspe.kspeerr, SPEERRLEN, text);
            speerror(nerr);
            return;
        }
    }
    const char* wtype = m == Method::pds ? kmspe.kspewin[c.ispepdswin - 1] : " ";
    float* spec = speblock(c.ndxspespc, nerr);
    if (*nerr != 0) return;
    // The estimate is made apart and takes the block only when it stands:
    // one that fails keeps the spectrum computed before.
    std::vector<float> fresh(static_cast<std::size_t>(c.nspespc));
    // The correction is for the prewhitening of the correlation's own
    // samples, not for a WHITEN that came after it.
    spectr(specorrelation(), c.nspefft, c.nspelags, name, order, c.nspespc, wtype, c.specorprewfil,
           c.nspecorprew, fresh.data(), kmspe.kspeerr, SPEERRLEN);
    // The values PLOTSPE draws and WRITESPE writes must be numbers.
    if (!liberror(kmspe.kspeerr, SPEERRLEN) && !allfinite(fresh.data(), c.nspespc / 2 + 1)) {
        setfield(kmspe.kspeerr, SPEERRLEN, std::string(name) + " *** Spectrum not finite ***");
    }
    if (liberror(kmspe.kspeerr, SPEERRLEN)) {
        speerror(nerr);
        return;
    }
    std::copy(fresh.begin(), fresh.end(), spec);
    c.lspespc = 1;
    c.nspespcheld = c.nspespc;
    c.lspepds = m == Method::pds;
    setannotation(m, *order);
}

}  // namespace

void xpds(int* nerr) {
    *nerr = 0;
    estimate(Method::pds, nerr);
}

void xmem(int* nerr) {
    *nerr = 0;
    estimate(Method::mem, nerr);
}

void xmlm(int* nerr) {
    *nerr = 0;
    estimate(Method::mlm, nerr);
}

}  // namespace keb
