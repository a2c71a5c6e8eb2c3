#include "signal/unwrap.h"

#include <cmath>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "datafile/read_engine.h"
#include "signal/eachfile.h"
#include "signal/fft.h"
#include "signal/phase.h"
#include "signal/sam.h"
#include "signal/spectral.h"

namespace keb {

namespace {

constexpr int kMaxFill = 16777216;

int pow2atleast(long n) {
    long p = 1;
    while (p < n) p *= 2;
    return static_cast<int>(p);
}

}  // namespace

void unwrap(const float* x, int n, int nfft, double pvthr, double intthr, float* work1,
            float* work2, float* work3, float* amp, float* phase, int* done, int* ok) {
    *ok = 1;
    *done = 0;
    cmunwr.unwthres = static_cast<float>(intthr);
    cmunwr.unwtol = static_cast<float>(pvthr);
    cmunwr.nunwfft = nfft;
    cmunwr.unwstep = static_cast<float>(3.141592654 / (4096.0 * nfft));

    for (int j = 0; j < n; ++j) work3[j] = x[j];
    for (int j = 0; j < nfft; ++j) {
        work1[j] = j < n ? static_cast<float>(j) * work3[j] : 0.0f;
        work2[j] = 0.0f;
        amp[j] = j < n ? work3[j] : 0.0f;
        phase[j] = 0.0f;
    }
    if (!cpft(work1, work2, nfft, 1, -1) || !cpft(amp, phase, nfft, 1, -1)) {
        *ok = 0;
        return;
    }
    const int nbins = nfft / 2 + 1;
    double sum = 0.0;  // over every bin: in single precision it drifts
    for (int k = 0; k < nbins; ++k) {
        const double xr = amp[k], xi = phase[k];
        const double p = xr * xr + xi * xi;
        const float d = -static_cast<float>((xr * work1[k] + xi * work2[k]) / p);
        work1[k] = static_cast<float>(p);
        work2[k] = d;
        sum += d;
    }
    cmunwr.unwtrend = static_cast<float>(((2.0 * sum - work2[0] - work2[nbins - 1]) * 2.0) / nfft);

    float prevphase = static_cast<float>(std::atan2(static_cast<double>(phase[0]), static_cast<double>(amp[0])));
    float prevderiv = work2[0];
    amp[0] = static_cast<float>(std::sqrt(static_cast<double>(work1[0])));
    phase[0] = prevphase;
    for (int k = 1; k < nbins; ++k) {
        const double pv = std::atan2(static_cast<double>(phase[k]), static_cast<double>(amp[k]));
        int good = 0;
        const float value = estpha(work3, n, k + 1, &prevphase, &prevderiv, pv, work2[k], &good);
        if (!good) {
            *done = k;
            *ok = 0;
            for (int r = k; r < nbins; ++r) {
                amp[r] = static_cast<float>(std::sqrt(static_cast<double>(work1[r])));
                phase[r] = work2[r];
            }
            return;
        }
        amp[k] = static_cast<float>(std::sqrt(static_cast<double>(work1[k])));
        phase[k] = value;
        prevphase = value;
        prevderiv = work2[k];
    }
    *done = nbins;
}

void xunwr(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        int fill = cmsam.nfillunwr;
        int flag = cmsam.lfillunwr;
        if (lklogi("FILL$", 5, &flag, &fill)) {
            cmsam.lfillunwr = flag;
            if (fill != cmsam.nfillunwr) {
                if (fill > kMaxFill) {
                    *nerr = 1606;
                    setmsg("ERROR", *nerr);
                    apimsg(kMaxFill);
                    return;
                }
                cmsam.nfillunwr = pow2atleast(fill < 1 ? 1 : fill);
            }
            continue;
        }
        if (lkreal("INTTHR$", 7, &cmsam.intthr)) continue;
        if (lkreal("PVTHR$", 6, &cmsam.pvthr)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;

    // FILL ON without a length pads each file to its own power of two.
    const bool fixed = cmsam.lfillunwr && cmsam.nfillunwr > 0;
    int nmax = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (fixed && *npts > cmsam.nfillunwr) {
            *nerr = 1605;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            return;
        }
        if (!intervalok(dflname(n), frequencystep(*delta, fixed ? cmsam.nfillunwr : pow2atleast(*npts)), nerr))
            return;
        if (*npts > nmax) nmax = *npts;
    }
    // Every bin of the transform takes every sample.
    vffinite(1, nerr);
    if (*nerr != 0) return;
    const int worklen = fixed ? cmsam.nfillunwr : pow2atleast(nmax);
    int w[3] = {0, 0, 0};
    float* work[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
        work[k] = allamb(&cmmem, worklen, &w[k], nerr);
        if (*nerr != 0) break;
    }

    for (int n = 1; n <= cmdfm.ndfl && *nerr == 0; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) break;
        const int nn = fixed ? cmsam.nfillunwr : pow2atleast(*npts);
        int s1 = 0, s2 = 0;
        if (!takepair(nn, &s1, &s2, nerr)) break;
        float* amp = ownblock(s1, nerr);
        float* ph = *nerr == 0 ? ownblock(s2, nerr) : nullptr;
        if (*nerr != 0) {
            releasepair(s1, s2);
            break;
        }
        const float* x = block(ndx1);
        for (int i = 0; i < *npts; ++i) amp[i] = x[i];
        int done = 0, ok = 0;
        unwrap(amp, *npts, nn, cmsam.pvthr, cmsam.intthr, work[0], work[1], work[2], amp,
               ph, &done, &ok);
        if (!ok) {
            // The file keeps its samples and header.
            releasepair(s1, s2);
            *nerr = 1610;
            setmsg("ERROR", *nerr);
            apimsg(done);
            apcmsg(dflname(n));
            break;
        }
        const float dt = *delta;
        const int half = nn / 2;
        amp[0] *= dt;
        if (half > 0) amp[half] *= dt;
        for (int k = 1; k < half; ++k) {
            amp[k] *= dt;
            amp[nn - k] = amp[k];
            ph[nn - k] = -ph[k];
        }
        setmsg("OUTPUT", 1607);
        apfmsg(ph[0] != 0.0f ? -amp[0] : amp[0]);
        outmsg();
        clrmsg();

        adoptpair(n, s1, s2, nn);
        *nsnpts = *npts;
        *npts = nn;
        *iftype = *iamph;
        *sb = *b;
        *sdelta = dt;
        *b = 0.0f;
        *delta = frequencystep(dt, nn);
        *e = *b + static_cast<float>(half) * *delta;
        putfil(n, nerr);
    }
    int rerr = 0;
    for (int slot : w) relamb(&cmmem, slot, &rerr);
    setrng();
}

}  // namespace keb
