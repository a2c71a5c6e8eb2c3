#include "signal/iir_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"
#include "signal/eachfile.h"
#include "signal/iir.h"
#include "signal/sam.h"

namespace keb {

namespace {

// Two reals after CORNERS, each within 0 .. REALMAX, kept in the order
// given. False (settings unchanged) when a value is missing or out of range.
bool readcorners(float* low, float* high) {
    float v[2];
    for (float& value : v) {
        char text[9];
        int isnum = 0;
        float peek = 0.0f;
        if (!lctok(text, sizeof text, &isnum, &peek) || !isnum) {
            cfmt("NEED A REAL VARIABLE:$", 22);
            cresp();
            return false;
        }
        if (peek < 0.0f || peek > REALMAX) {
            cfmt("OUTSIDE ALLOWED RANGE:$", 23);
            cresp();
            return false;
        }
        lcreal(&value);
    }
    *low = v[0];
    *high = v[1];
    return true;
}

void readoptions(const FilterSettings& s, int* nerr) {
    while (lcmore(nerr)) {
        if (filteroption(s)) continue;
        illegaloption();
    }
}

void filter(const FilterSettings& s, int* nerr) {
    *nerr = 0;
    readoptions(s, nerr);
    if (*nerr != 0) return;

    if (!filesready(vfeven, nerr)) return;
    // A recursive filter carries a NaN or an infinity to every later
    // sample, and the second pass to every earlier one.
    vffinite(1, nerr);
    if (*nerr != 0) return;

    const bool lowpass = std::strcmp(s.type, "LP") == 0;
    const bool highpass = std::strcmp(s.type, "HP") == 0;
    const double fl = lowpass ? 0.0 : *s.corner1;
    const double fh = lowpass ? *s.corner1 : highpass ? 0.0 : *s.corner2;
    const char* proto = kmsam.kproto[*s.iproto - 1];

    // A design that cannot be made is refused before any file changes.
    const std::string fault = designfault(s.type, proto, *s.atten, fl, fh);
    if (!fault.empty()) {
        // The settings stay as they were (the dispatch puts them back), so
        // that the next command without options filters as before rather
        // than meeting the same refusal.
        *nerr = 1612;
        setmsg("ERROR", *nerr);
        apcmsg(fault);
        return;
    }

    // Every file's Nyquist frequency is checked before any file changes,
    // and before the corners are placed against it (a corner at a multiple
    // of the Nyquist frequency meets a zero of the pre-warping).
    const bool fits = eachheader([&](int) {
        const float nyquist = static_cast<float>(0.5 / *delta);
        const float corners[2] = {*s.corner1, s.corner2 ? *s.corner2 : 0.0f};
        for (int k = 0; k < (s.corner2 ? 2 : 1); ++k) {
            if (corners[k] > nyquist) {
                *nerr = 1611;
                setmsg("ERROR", *nerr);
                apfmsg(corners[k]);
                apfmsg(nyquist);
                return false;
            }
        }
        return true;
    }, nerr);
    if (!fits) return;

    // A corner so low against a file's sampling interval that its
    // pre-warped frequency vanishes beside 1 in double precision cannot be
    // placed: the design would filter every sample to nearly 0 (or pass
    // it untouched). Checked for every file before any changes.
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        for (const double corner : {fl, fh}) {
            if (corner == 0.0) continue;
            const double w = std::tan(3.141592653589793 * corner * static_cast<double>(*delta));
            if (1.0 + w * w != 1.0) continue;
            char text[96];
            std::snprintf(text, sizeof text, "the corner frequency %g is too low for DELTA %g of", corner,
                          static_cast<double>(*delta));
            *nerr = 1612;
            setmsg("ERROR", *nerr);
            apcmsg(text);
            apcmsg(dflname(n));
            return;
        }
    }

    eachfile([&](int, int nlen, int ndx1, int) {
        float* data = ownblock(ndx1, nerr);
        if (data == nullptr) return;
        xapiir(data, nlen, proto, *s.tranbw, *s.atten, *s.npoles, s.type, fl, fh, *delta, *s.npass);
        extrma(data, 1, nlen, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

}  // namespace

bool filteroption(const FilterSettings& s) {
    const bool band = s.corner2 != nullptr;
    if (!band && lkrrc("CORNER$", 7, 0.0, REALMAX, s.corner1)) return true;
    if (band && lckey("CORNERS$", 8)) {
        readcorners(s.corner1, s.corner2);
        return true;
    }
    int index = 0;
    if (lclist(kmsam.kproto[0], 9, 4, &index)) {
        *s.iproto = index;
        return true;
    }
    if (lkirc("NPOLES$", 7, 1, 10, s.npoles)) return true;
    // Beyond these widths the Chebyshev designs lose the corner: at 0 the
    // pass-band ripple equals the attenuation, far above it the ripple
    // factor vanishes (the design passes everything) or overflows.
    if (lkrrc("TRANBW$", 7, 0.01, 10.0, s.tranbw)) return true;
    if (lkrrc("ATTEN$", 6, 1.0, REALMAX, s.atten)) return true;
    if (lkirc("PASSES$", 7, 1, 2, s.npass)) return true;
    return false;
}

FilterSettings filtersettings(const char* type) {
    if (std::strcmp(type, "HP") == 0)
        return {"HP", &cmsam.iprotohp, &cmsam.npoleshp, &cmsam.cornerhp, nullptr, &cmsam.npasshp,
                &cmsam.tranbwhp, &cmsam.attenhp};
    if (std::strcmp(type, "BP") == 0)
        return {"BP", &cmsam.iprotobp, &cmsam.npolesbp, &cmsam.corner1bp, &cmsam.corner2bp,
                &cmsam.npassbp, &cmsam.tranbwbp, &cmsam.attenbp};
    if (std::strcmp(type, "BR") == 0)
        return {"BR", &cmsam.iprotobr, &cmsam.npolesbr, &cmsam.corner1br, &cmsam.corner2br,
                &cmsam.npassbr, &cmsam.tranbwbr, &cmsam.attenbr};
    return {"LP", &cmsam.iprotolp, &cmsam.npoleslp, &cmsam.cornerlp, nullptr, &cmsam.npasslp,
            &cmsam.tranbwlp, &cmsam.attenlp};
}

void xlp(int* nerr) { filter(filtersettings("LP"), nerr); }
void xhp(int* nerr) { filter(filtersettings("HP"), nerr); }
void xbp(int* nerr) { filter(filtersettings("BP"), nerr); }
void xbr(int* nerr) { filter(filtersettings("BR"), nerr); }

}  // namespace keb
