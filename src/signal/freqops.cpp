#include "signal/freqops.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/correlation.h"
#include "signal/eachfile.h"
#include "signal/liberr.h"
#include "signal/sam.h"

namespace keb {

namespace {

// DIVOMEGA (divide) and MULOMEGA (multiply) of every spectral file by i omega.
void omega(bool divide, int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vfspec, nerr)) return;
    const float halfpi = 3.14159265f * 0.5f;
    constexpr double twopi = 2.0 * 3.141592653589793;
    eachfile([&](int, int, int ndx1, int ndx2) {
        float* c1 = ownblock(ndx1, nerr);
        if (c1 == nullptr) return;
        float* c2 = ownblock(ndx2, nerr);
        if (c2 == nullptr) return;
        const int nn = *npts;
        const int half = nn / 2;
        // omega = 2 pi k DELTA worked out for each bin in double: stepped
        // by addition in single precision it drifts across a long spectrum.
        const double df = *delta;
        auto omegaof = [&](int k) { return twopi * (k * df); };
        if (*iftype == *irlim) {
            c1[0] = 0.0f;
            c2[0] = 0.0f;
            for (int k = 1; k <= half; ++k) {
                const double w = omegaof(k);
                const double x = c1[k], y = c2[k];
                if (divide) {
                    c1[k] = static_cast<float>(y / w);
                    c2[k] = static_cast<float>(-x / w);
                } else {
                    c1[k] = static_cast<float>(-y * w);
                    c2[k] = static_cast<float>(x * w);
                }
                if (k < half) {
                    c1[nn - k] = c1[k];
                    c2[nn - k] = -c2[k];
                }
            }
        } else {
            c1[0] = 0.0f;
            c2[0] += divide ? halfpi : -halfpi;
            for (int k = 1; k <= half; ++k) {
                const double w = omegaof(k);
                if (divide) {
                    c1[k] = static_cast<float>(c1[k] / w);
                    c2[k] -= halfpi;
                } else {
                    c1[k] = static_cast<float>(c1[k] * w);
                    c2[k] += halfpi;
                }
                if (k < half) {
                    c1[nn - k] = c1[k];
                    c2[nn - k] = -c2[k];
                }
            }
        }
        extrma(c1, 1, nn, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

// MASTER followed by a file number or a file name.
void readmaster() {
    char text[9];
    int isnum = 0;
    float value = 0.0f;
    if (!lctok(text, sizeof text, &isnum, &value)) {
        cfmt("NEED A FILE NAME OR A NUMBER:$", 30);
        cresp();
        return;
    }
    if (isnum) {
        lcirc(1, cmdfm.ndfl, &cmsam.imastcor);
        return;
    }
    const int saved = cmcom.itok;
    char name[129];
    int nchar = 0;
    lcchar(128, name, sizeof name, &nchar);
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        const std::string file = dflname(n);
        if (std::strncmp(name, file.c_str(), file.size()) == 0 &&
            (static_cast<int>(file.size()) <= nchar)) {
            cmsam.imastcor = n;
            return;
        }
    }
    cmcom.itok = saved;
    cfmt("BAD FILE NAME:$", 15);
    cresp();
}

// Window length for a file of `length` samples (the longest file's length
// when the windows are counted) and sampling interval dt.
int windowlength(int nmax, float dt) {
    if (cmsam.llencor) {
        // Longer than an int counts is longer than any file: held at the
        // largest int, which the windows' check refuses.
        const double w = static_cast<double>(cmsam.wlencor) / dt + 0.1;
        return w < INT_MAX ? static_cast<int>(w) : INT_MAX;
    }
    return cmsam.nwincor >= 1 ? nmax / cmsam.nwincor : 0;
}

// CORRELATE (convolve false) and CONVOLVE.
void correlate(bool convolve, int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lckey("MASTER$", 7)) {
            readmaster();
            continue;
        }
        if (lkint("NUMBER$", 7, &cmsam.nwincor)) continue;
        const int lengthtoken = cmcom.itok;
        int lengthon = cmsam.llencor;
        float length = cmsam.wlencor;
        if (lklogr("LENGTH$", 7, &lengthon, &length)) {
            // A length is 0 (the same as OFF) or more seconds.
            if (length < 0.0f) {
                cmcom.itok = lengthtoken + 1;
                cfmt("OUTSIDE ALLOWED RANGE:$", 23);
                showrange(0.0, 3.40282e38, 12);
                cresp();
                continue;
            }
            cmsam.llencor = length <= 0.0f ? 0 : lengthon;
            cmsam.wlencor = length;
            continue;
        }
        if (lklist("TYPE$", 5, kmsam.kwintype[0], 9, 5, &cmsam.iwincor)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;
    // Every lag takes every sample of both files: one that is not finite
    // makes a whole result NaN (every file's, in the master).
    vffinite(1, nerr);
    if (*nerr != 0) return;
    if (cmsam.imastcor < 1 || cmsam.imastcor > cmdfm.ndfl) {
        // The master was chosen when more files were in memory.
        *nerr = 1310;
        setmsg("ERROR", *nerr);
        apimsg(cmsam.imastcor);
        return;
    }

    int nmax = 0, wmax = 0;
    float masterdelta = 0.0f;
    {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(cmsam.imastcor, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        masterdelta = *delta;
    }
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (*npts > nmax) nmax = *npts;
        // Sample by sample only at one sampling interval, within the
        // tolerance of the binary operations.
        const float r = (*delta - masterdelta) / masterdelta;
        if (!(r >= -1e-06f && r <= 1e-06f)) {
            *nerr = 1801;
            setmsg("ERROR", *nerr);
            apcmsg("DELTA");
            apcmsg(dflname(n));
            apcmsg(dflname(cmsam.imastcor));
            return;
        }
    }
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        const int w = windowlength(*npts, *delta);
        if (w > wmax) wmax = w;
    }
    // A LENGTH whose windows are longer than the longest file fits no
    // window: refused before anything is taken.
    if (cmsam.llencor && wmax > nmax) {
        *nerr = 2025;
        setmsg("ERROR", *nerr);
        apcmsg("AUTCOR *** Illegal window length ***");
        char length[32];
        std::snprintf(length, sizeof length, "%g", static_cast<double>(cmsam.wlencor));
        aplmsg("LENGTH " + std::string(length) + " makes windows of more samples than the " + std::to_string(nmax) +
               " of the longest file.");
        return;
    }

    int master = 0, output = 0;
    float* masterwords = allamb(&cmmem, nmax, &master, nerr);
    if (*nerr != 0) return;
    int nfft = 8;
    while (nfft < 2 * wmax - 1) nfft *= 2;
    float* ccf = allamb(&cmmem, nfft, &output, nerr);
    if (*nerr != 0) {
        int rerr = 0;
        relamb(&cmmem, master, &rerr);
        *nerr = 919;
        setmsg("ERROR", *nerr);
        return;
    }

    // The correlation's work array, one for every file; when it cannot be
    // had here, the correlation routine tries for itself and reports.
    std::unique_ptr<float[]> work(new (std::nothrow) float[static_cast<std::size_t>(nfft)]);
    if (work) advisehuge(work.get(), static_cast<std::size_t>(nfft) * sizeof(float));

    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(cmsam.imastcor, 1, &nlen, &ndx1, &ndx2, nerr);
    const int nm = *npts;
    const float bmaster = *b;
    if (*nerr == 0) {
        const float* m = block(ndx1);
        for (int j = 0; j < nm; ++j) masterwords[j] = convolve ? m[nm - 1 - j] : m[j];
    }

    for (int n = 1; n <= cmdfm.ndfl && *nerr == 0; ++n) {
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) break;
        const int ni = *npts;
        const int nout = ni + nm - 1;
        int slot = 0;
        float* data = allamb(&cmmem, 2 * nmax, &slot, nerr);
        if (*nerr != 0) break;
        const float* old = block(ndx1);
        for (int i = 0; i < ni; ++i) data[i] = old[i];

        const int w = windowlength(nmax, *delta);
        char err[132];
        int nf = 0;
        const char* type = kmsam.kwintype[cmsam.iwincor - 1];
        if (work) crscor(block(master), data, nmax, cmsam.nwincor, w, type, ccf, &nf, err, sizeof err, work.get());
        else crscor(block(master), data, nmax, cmsam.nwincor, w, type, ccf, &nf, err, sizeof err);
        if (liberror(err, sizeof err)) {
            // The file keeps its samples: the new block goes.
            int rerr = 0;
            relamb(&cmmem, slot, &rerr);
            // The windows NUMBER makes do not fit the files: named with
            // the numbers rather than the library's bare text.
            *nerr = 2025;
            setmsg("ERROR", *nerr);
            apcmsg(fieldtext(err, sizeof err));
            if (cmsam.nwincor < 1)
                aplmsg("NUMBER " + std::to_string(cmsam.nwincor) + ": at least one window is needed.");
            else
                aplmsg("NUMBER " + std::to_string(cmsam.nwincor) + " makes windows of " + std::to_string(w) +
                       " samples of the " + std::to_string(nmax) + " of the longest file.");
            break;
        }
        int rerr = 0;
        relamb(&cmmem, Ndxdta(n, 1), &rerr);
        Ndxdta(n, 1) = slot;
        Nlndta[n] = nout;
        // Lag L = j - (nm - 1) sits at ccf[L mod nf]; lags the transform
        // cannot hold (|L| >= nf/2) would wrap around and are zero.
        for (int j = 0; j < nout; ++j) {
            const int lag = j - (nm - 1);
            if (2 * std::abs(lag) >= nf) data[j] = 0.0f;
            else data[j] = ccf[lag >= 0 ? lag : nf + lag];
        }
        // The block came zero-filled and held only the ni <= nout samples:
        // what follows the result is zero already.

        *npts = nout;
        if (!convolve) {
            *b = *b - bmaster - static_cast<float>(nm - 1) * *delta;
            *nzyear = cmhdr.nundef;
            *nzhour = cmhdr.nundef;
        }
        *e = static_cast<float>(sampletime(*b, nout - 1, *delta));
        extrma(data, 1, nout, depmin, depmax, depmen);
        putfil(n, nerr);
    }
    int rerr = 0;
    relamb(&cmmem, master, &rerr);
    relamb(&cmmem, output, &rerr);
    setrng();
}

}  // namespace

void xdivomega(int* nerr) { omega(true, nerr); }
void xmulomega(int* nerr) { omega(false, nerr); }
void xcorrelate(int* nerr) { correlate(false, nerr); }
void xconvolve(int* nerr) { correlate(true, nerr); }

void xhan(int* nerr) {
    if (!nooptions(nerr)) return;
    if (!filesready(vfeven, nerr)) return;
    // Each smoothed sample takes the one before it as already smoothed: a
    // NaN or an infinity would run on to the end of the file.
    vffinite(1, nerr);
    if (*nerr != 0) return;
    eachfile([&](int, int, int ndx1, int) {
        float* y = ownblock(ndx1, nerr);
        if (y == nullptr) return;
        const int nn = *npts;
        // A one-sample file has no neighbours to smooth with: it stays.
        if (nn >= 2) {
            for (int k = 1; k < nn - 1; ++k)
                y[k] = static_cast<float>(0.25 * y[k - 1] + 0.5 * y[k] + 0.25 * y[k + 1]);
            y[0] = y[1];
            y[nn - 1] = y[nn - 2];
        }
        extrma(y, 1, nn, depmin, depmax, depmen);
    }, nerr);
    if (*nerr == 0) setrng();
}

}  // namespace keb
