#include "signal/iir_commands.h"

#include <cstring>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "signal/iir.h"
#include "signal/sam.h"

namespace keb {

namespace {

constexpr double kFloatMax = 3.40282e+38;

// The settings of one filter type inside cmsam.
struct FilterSettings {
    const char* type;  // "LP", "HP", "BP", "BR"
    int* iproto;
    int* npoles;
    float* corner1;    // the corner (LP, HP) or the low corner
    float* corner2;    // the high corner (BP, BR); null for LP, HP
    int* npass;
    float* tranbw;
    float* atten;
};

// Two reals after CORNERS, each within 0 .. kFloatMax, kept in the order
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
        if (peek < 0.0f || peek > kFloatMax) {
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
    const bool band = s.corner2 != nullptr;
    while (lcmore(nerr)) {
        if (!band && lkrrc("CORNER$", 7, 0.0, kFloatMax, s.corner1)) continue;
        if (band && lckey("CORNERS$", 8)) {
            readcorners(s.corner1, s.corner2);
            continue;
        }
        int index = 0;
        if (lclist(kmsam.kproto[0], 9, 4, &index)) {
            *s.iproto = index;
            continue;
        }
        if (lkirc("NPOLES$", 7, 1, 10, s.npoles)) continue;
        if (lkrrc("TRANBW$", 7, 0.0, kFloatMax, s.tranbw)) continue;
        if (lkrrc("ATTEN$", 6, 1.0, kFloatMax, s.atten)) continue;
        if (lkirc("PASSES$", 7, 1, 2, s.npass)) continue;
        cfmt("ILLEGAL OPTION:$", 16);
        cresp();
    }
}

void filter(const FilterSettings& s, int* nerr) {
    *nerr = 0;
    readoptions(s, nerr);
    if (*nerr != 0) return;

    vflist(nerr);
    if (*nerr != 0) return;
    vfeven(nerr);
    if (*nerr != 0) return;

    const bool lowpass = std::strcmp(s.type, "LP") == 0;
    const bool highpass = std::strcmp(s.type, "HP") == 0;
    const double fl = lowpass ? 0.0 : *s.corner1;
    const double fh = lowpass ? *s.corner1 : highpass ? 0.0 : *s.corner2;
    const char* proto = kmsam.kproto[*s.iproto - 1];

    // A design that cannot be made is refused before any file changes.
    const std::string fault = designfault(s.type, proto, *s.atten, fl, fh);
    if (!fault.empty()) {
        *nerr = 1612;
        setmsg("ERROR", *nerr);
        apcmsg(fault);
        return;
    }

    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const float nyquist = static_cast<float>(0.5 / *delta);
        const float corners[2] = {*s.corner1, s.corner2 ? *s.corner2 : 0.0f};
        for (int k = 0; k < (s.corner2 ? 2 : 1); ++k) {
            if (corners[k] > nyquist) {
                *nerr = 1611;
                setmsg("ERROR", *nerr);
                apfmsg(corners[k]);
                apfmsg(nyquist);
                return;
            }
        }
        float* data = cmmem.kebmem[ndx1];
        xapiir(data, nlen, proto, *s.tranbw, *s.atten, *s.npoles, s.type, fl, fh, *delta, *s.npass);
        extrma(data, 1, nlen, depmin, depmax, depmen);
        putfil(n, nerr);
        if (*nerr != 0) return;
    }
    setrng();
}

}  // namespace

void xlp(int* nerr) {
    filter({"LP", &cmsam.iprotolp, &cmsam.npoleslp, &cmsam.cornerlp, nullptr, &cmsam.npasslp,
            &cmsam.tranbwlp, &cmsam.attenlp},
           nerr);
}

void xhp(int* nerr) {
    filter({"HP", &cmsam.iprotohp, &cmsam.npoleshp, &cmsam.cornerhp, nullptr, &cmsam.npasshp,
            &cmsam.tranbwhp, &cmsam.attenhp},
           nerr);
}

void xbp(int* nerr) {
    filter({"BP", &cmsam.iprotobp, &cmsam.npolesbp, &cmsam.corner1bp, &cmsam.corner2bp,
            &cmsam.npassbp, &cmsam.tranbwbp, &cmsam.attenbp},
           nerr);
}

void xbr(int* nerr) {
    filter({"BR", &cmsam.iprotobr, &cmsam.npolesbr, &cmsam.corner1br, &cmsam.corner2br,
            &cmsam.npassbr, &cmsam.tranbwbr, &cmsam.attenbr},
           nerr);
}

}  // namespace keb
