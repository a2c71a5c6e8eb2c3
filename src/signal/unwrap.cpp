#include "signal/unwrap.h"

#include <algorithm>
#include <cfloat>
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
            float* work2, float* work3, float* amp, float* phase, int* done, int* ok, int* why) {
    *ok = 1;
    *done = 0;
    if (why != nullptr) *why = 0;
    cmunwr.unwthres = static_cast<float>(intthr);
    cmunwr.unwtol = static_cast<float>(pvthr);
    cmunwr.nunwfft = nfft;
    cmunwr.unwstep = static_cast<float>(3.141592654 / (4096.0 * nfft));

    for (int j = 0; j < n; ++j) work3[j] = x[j];
    // The spectra of x and of j x in double, as one transform of
    // x + i j x: X_k = (Z_k + conj Z_(N-k)) / 2, Y_k = (Z_k - conj Z_(N-k)) / 2i.
    const int nbins = nfft / 2 + 1;
    std::vector<double> power(static_cast<size_t>(nbins)), deriv(static_cast<size_t>(nbins)),
        principal(static_cast<size_t>(nbins));
    double magnitude = 0.0;  // the sum of |x|
    {
        std::vector<double> zr(static_cast<size_t>(nfft), 0.0), zi(static_cast<size_t>(nfft), 0.0);
        for (int j = 0; j < n; ++j) {
            zr[static_cast<size_t>(j)] = work3[j];
            zi[static_cast<size_t>(j)] = static_cast<double>(j) * work3[j];
            magnitude += std::fabs(static_cast<double>(work3[j]));
        }
        if (!dcpft(zr.data(), zi.data(), nfft, 1, -1)) {
            *ok = 0;
            return;
        }
        for (int k = 0; k < nbins; ++k) {
            const size_t a = static_cast<size_t>(k), m = static_cast<size_t>((nfft - k) % nfft);
            const double xr = 0.5 * (zr[a] + zr[m]), xi = 0.5 * (zi[a] - zi[m]);
            const double yr = 0.5 * (zi[a] + zi[m]), yi = -0.5 * (zr[a] - zr[m]);
            const double p = xr * xr + xi * xi;
            power[a] = p;
            // A bin without power has no phase derivative.
            deriv[a] = p > 0.0 ? -(xr * yr + xi * yi) / p : 0.0;
            principal[a] = std::atan2(xi, xr);
        }
    }
    // Zero frequency with no more power than the rounding of the
    // single-precision samples' sum gives (a series whose mean was removed)
    // counts as without power.
    const double dcfloor = (FLT_EPSILON * magnitude) * (FLT_EPSILON * magnitude);
    // Twice the median of the derivative over the bins with power: a bin
    // beside a zero of the spectrum has a derivative without bound (a large
    // offset puts such zeros between most bins), which would make a mean
    // of no use as the trend and send every bin down to its smallest steps.
    std::vector<double> slopes;
    for (int k = 0; k < nbins; ++k) {
        if (!(power[static_cast<size_t>(k)] > 0.0) || (k == 0 && !(power[0] > dcfloor))) continue;
        slopes.push_back(deriv[static_cast<size_t>(k)]);
    }
    double median = 0.0;
    if (!slopes.empty()) {
        const size_t mid = slopes.size() / 2;
        std::nth_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(mid), slopes.end());
        median = slopes[mid];
        if (slopes.size() % 2 == 0)
            median = 0.5 * (median + *std::max_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(mid)));
    }
    cmunwr.unwtrend = static_cast<float>(2.0 * median);
    for (int k = 0; k < nbins; ++k) {
        work1[k] = static_cast<float>(power[static_cast<size_t>(k)]);
        work2[k] = static_cast<float>(deriv[static_cast<size_t>(k)]);
    }

    float prevphase = static_cast<float>(principal[0]);
    float prevderiv = work2[0];
    amp[0] = static_cast<float>(std::sqrt(power[0]));
    phase[0] = prevphase;
    // Zero frequency without power has no phase derivative to follow: the
    // next bin takes the branch of its principal value nearest to the
    // phase at zero frequency.
    bool restart = !(power[0] > dcfloor);
    for (int k = 1; k < nbins; ++k) {
        const double pv = principal[static_cast<size_t>(k)];
        int good = 0;
        float value = 0.0f;
        if (!(power[static_cast<size_t>(k)] > 0.0)) {
            if (why != nullptr) *why = 1;
        } else if (restart) {
            constexpr double twopi = 2.0 * 3.141592653589793;
            value = static_cast<float>(pv + twopi * std::nearbyint((prevphase - pv) / twopi));
            good = 1;
            restart = false;
        } else {
            value = estpha(work3, n, k + 1, &prevphase, &prevderiv, pv, deriv[static_cast<size_t>(k)], &good);
            if (!good && why != nullptr) *why = 2;
        }
        if (!good) {
            *done = k;
            *ok = 0;
            for (int r = k; r < nbins; ++r) {
                amp[r] = static_cast<float>(std::sqrt(power[static_cast<size_t>(r)]));
                phase[r] = work2[r];
            }
            return;
        }
        amp[k] = static_cast<float>(std::sqrt(power[static_cast<size_t>(k)]));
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

    // Every file is unwrapped before any takes its spectrum: a file that
    // cannot be leaves all of them as they were.
    struct Unwrapped {
        int s1, s2, nn;
    };
    std::vector<Unwrapped> done_files;
    done_files.reserve(static_cast<std::size_t>(cmdfm.ndfl));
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
        int done = 0, ok = 0, why = 0;
        unwrap(amp, *npts, nn, cmsam.pvthr, cmsam.intthr, work[0], work[1], work[2], amp,
               ph, &done, &ok, &why);
        if (!ok) {
            releasepair(s1, s2);
            *nerr = 1610;
            setmsg("ERROR", *nerr);
            apimsg(done);
            apcmsg(dflname(n));
            // Where and why: the frequency sample (1-based) reached.
            if (why != 0) {
                const char* reason = why == 1 ? "No power at frequency sample"
                                              : "No phase within INTTHR and PVTHR at frequency sample";
                aplmsg(reason);
                apimsg(done + 1);
            }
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
        done_files.push_back({s1, s2, nn});
    }
    if (*nerr != 0) {
        for (const Unwrapped& u : done_files) releasepair(u.s1, u.s2);
        done_files.clear();
    }
    for (std::size_t k = 0; k < done_files.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        const Unwrapped& u = done_files[k];
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) {
            for (std::size_t j = k; j < done_files.size(); ++j) releasepair(done_files[j].s1, done_files[j].s2);
            break;
        }
        const float* amp = block(u.s1);
        const float* ph = block(u.s2);
        setmsg("OUTPUT", 1607);
        apfmsg(ph[0] != 0.0f ? -amp[0] : amp[0]);
        outmsg();
        clrmsg();

        const float dt = *delta;
        adoptpair(n, u.s1, u.s2, u.nn);
        *nsnpts = *npts;
        *npts = u.nn;
        *iftype = *iamph;
        *sb = *b;
        *sdelta = dt;
        *b = 0.0f;
        *delta = frequencystep(dt, u.nn);
        // The last frequency in double, rounded once into the header.
        *e = static_cast<float>(static_cast<double>(*b) + static_cast<double>(u.nn / 2) * static_cast<double>(*delta));
        putfil(n, nerr);
    }
    int rerr = 0;
    for (int slot : w) relamb(&cmmem, slot, &rerr);
    setrng();
}

}  // namespace keb
