/*
 * Turns files two by two onto new directions and rewrites both headers to match. xrotate first
 * reads the options into cmscm and kmscm, then takes each pair through its checks, the choice of
 * an angle, rotate and two header updates. Names such as cmpaz stand for the header fetched last,
 * so the order of the getfil and putfil calls decides which file is read or written. The samples
 * of a pair change only after the checks on that pair have passed.
 */
#include "signal/rotate.h"

#include <cmath>
#include <cstring>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/distaz.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/correction.h"
#include "signal/scm.h"

namespace keb {

namespace {

// Whether the command still has tokens and no error is pending (after a
// correction).
bool again() {
    int e = 0;
    return lcmore(&e) != 0;
}

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Whether a pair whose second component lies d degrees from the first is
// in normal order (90 degrees clockwise); false with *ok cleared when the
// two are not orthogonal.
bool normalorder(double d, bool* ok) {
    *ok = true;
    // The difference is not reduced to one turn first, so each order has two forms. Azimuths 350
    // and 80 give d = -270, which is normal; 90 and 0 give d = -90, which is reversed.
    if (within(d, 89.99, 90.01) || within(-d, 269.99, 270.01)) return true;
    if (within(-d, 89.99, 90.01) || within(d, 269.99, 270.01)) return false;
    *ok = false;
    return false;
}

float azimuth(double v) {
    v = std::fmod(v, 360.0);
    if (v < 0.0) v += 360.0;
    float r = static_cast<float>(v);
    // Needed after the rounding to single precision: -1e-9 becomes 359.999999999 above, which
    // rounds to 360 and has to end as 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

// The result lies above -180 and at most at 180: 270 becomes -90, and -180 becomes 180.
float incidence(double v) {
    v = std::fmod(v, 360.0);
    if (v <= -180.0) v += 360.0;
    if (v > 180.0) v -= 360.0;
    return static_cast<float>(v);
}

void pairerror(int number, int i, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
    apcmsg(dflname(i));
    apcmsg(dflname(i + 1));
}

// Compares only as many characters as word has, so whatever follows it in krottyp is ignored. No
// mode word may therefore be the start of another; USRAZ and USRANG part at the fifth letter.
bool mode(const char* word) { return std::strncmp(kmscm.krottyp, word, std::strlen(word)) == 0; }

void setmode(const char* word) { setfield(kmscm.krottyp, sizeof kmscm.krottyp, word); }

}  // namespace

void rotate(const float* xi, const float* xj, int n, double angle, int lnpi, int lnpo, float* yi,
            float* yj) {
    const double theta = angle / 57.2957795;
    const float co = static_cast<float>(std::cos(theta));
    const float si = static_cast<float>(std::sin(theta));
    float a11 = co, a12 = si, a21 = -si, a22 = co;
    if (!lnpi) {
        a12 = -a12;
        a22 = -a22;
    }
    // With both flags false a22 is turned twice and is co again, while a12 and a21 have changed
    // sign: a reversed pair that stays reversed is turned by the opposite angle.
    if (!lnpo) {
        a21 = -a21;
        a22 = -a22;
    }
    for (int k = 0; k < n; ++k) {
        // Both inputs are read before either output is written, which is what lets the outputs be
        // the inputs.
        const float u = xi[k], v = xj[k];
        yi[k] = a11 * u + a12 * v;
        yj[k] = a21 * u + a22 * v;
    }
}

void xrotate(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("TO$", 3)) {
            // GCP or an angle; a mended command is read again.
            for (;;) {
                float v = 0.0f;
                if (lckey("G$", 2)) {
                    setmode("HDRGCP");
                } else if (lcreal(&v)) {
                    cmscm.rotang = v;
                    setmode("USRAZ");
                } else {
                    cfmt("NEED \"GCP\" OR AN ANGLE:$", 24);
                    cresp();
                    // Tokens left after the correction are tried again as GCP or an angle; with
                    // none left, TO changes neither the mode nor rotang.
                    if (again()) continue;
                }
                break;
            }
            continue;
        }
        float v = cmscm.rotthrough;
        if (lkreal("TH$", 3, &v)) {
            // The angle and the mode change together, and only while no token error is pending.
            if (cmcom.ntokerr == 0) {
                cmscm.rotthrough = v;
                setmode("USRANG");
            }
            continue;
        }
        if (lclog2("N$", 2, "R$", 2, &cmscm.lrotnorm)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;
    if (cmdfm.ndfl % 2 != 0) {
        *nerr = 2001;
        setmsg("ERROR", *nerr);
        return;
    }
    for (int i = 1; i < cmdfm.ndfl; i += 2) {
        int nlen2 = 0, ndxj = 0, ndx2 = 0;
        // The second file is fetched first so that the first one's header is the current one after
        // rotate. Azimuth and incidence are copied at once, because the next getfil makes cmpaz
        // and cmpinc refer to the other file.
        getfil(i + 1, 1, &nlen2, &ndxj, &ndx2, nerr);
        if (*nerr != 0) return;
        const float az2 = *cmpaz, inc2 = *cmpinc;
        int nlen1 = 0, ndxi = 0;
        getfil(i, 1, &nlen1, &ndxi, &ndx2, nerr);
        if (*nerr != 0) return;
        const float az1 = *cmpaz, inc1 = *cmpinc;
        if (nlen1 != nlen2) {
            pairerror(2010, i, nerr);
            return;
        }
        double target = cmscm.rotang;
        if (mode("HDRGCP")) {
            const float undef = cmhdr.fundef;
            if (*stla == undef || *stlo == undef || *evla == undef || *evlo == undef) {
                *nerr = 2004;
                setmsg("ERROR", *nerr);
                apcmsg(dflname(i));
                return;
            }
            float dist = -1.0f, az = -1.0f, bazv = 0.0f, gcarc = -1.0f;
            distaz(*evla, *evlo, stla, stlo, 1, &dist, &az, &bazv, &gcarc, nerr);
            if (*nerr != 0) return;
            target = static_cast<double>(bazv) + 180.0;
        }
        // Unless both components lie within 0.01 degrees of horizontal, the turn is made in
        // incidence, and only THROUGH is accepted for that.
        const bool horizontal = within(inc1, 89.99, 90.01) && within(inc2, 89.99, 90.01);
        bool ok = true;
        bool lnormal = false, lpol = false;
        double angle = 0.0;
        if (horizontal) {
            lnormal = normalorder(static_cast<double>(az2) - az1, &ok);
            if (!ok) {
                pairerror(2002, i, nerr);
                return;
            }
            if (mode("USRANG")) {
                angle = cmscm.rotthrough;
                lpol = lnormal;
            } else {
                // The first component lands on the target: az1 = 20 with target 65 gives 45. A
                // negative angle needs no care here, since azimuth reduces the sum.
                angle = target - az1;
                lpol = cmscm.lrotnorm != 0;
            }
        } else {
            if (!mode("USRANG")) {
                pairerror(2003, i, nerr);
                return;
            }
            lnormal = normalorder(static_cast<double>(inc2) - inc1, &ok);
            if (!ok) {
                pairerror(2002, i, nerr);
                return;
            }
            angle = cmscm.rotthrough;
            lpol = lnormal;
        }
        float* xi = writablesamples(ndxi, nerr);
        float* xj = *nerr == 0 ? writablesamples(ndxj, nerr) : nullptr;
        if (*nerr != 0) return;
        rotate(xi, xj, nlen1, angle, lnormal, lpol, xi, xj);

        if (horizontal) *cmpaz = azimuth(az1 + angle);
        else *cmpinc = incidence(inc1 + angle);
        setfield(kcmpnm, 9, "-12345");
        *lpspol = 1;
        // The extremes and mean must follow rotate and come before putfil, while this file's
        // header is current.
        extrma(xi, 1, nlen1, depmin, depmax, depmen);
        putfil(i, nerr);
        if (*nerr != 0) return;

        // Makes the second header current; the samples are still reached through xj, with nlen1
        // points.
        getfil(i + 1, 0, &nlen2, &ndxj, &ndx2, nerr);
        if (*nerr != 0) return;
        // A change of order puts the second component on the opposite side. From azimuths 0 and 90
        // turned by 30 to reversed polarity, it gets 90 + 30 + 180 = 300, which is 90 degrees
        // before the first one's 30.
        if (horizontal) {
            *cmpaz = azimuth(az2 + angle + (lnormal != lpol ? 180.0 : 0.0));
            *lpspol = lpol ? 1 : 0;
        } else {
            *cmpinc = incidence(inc2 + angle);
            *lpspol = 1;
        }
        setfield(kcmpnm, 9, "-12345");
        extrma(xj, 1, nlen1, depmin, depmax, depmen);
        putfil(i + 1, nerr);
        if (*nerr != 0) return;
    }
    setrng();
}

}  // namespace keb
