// Moment magnitude and energy: which bands are accepted, the log10 moment
// of each, their mean, Mw and mb, and the radiated energy and stress value
// from the moment-rate spectrum.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/coda.h"
#include "runtime/numeric.h"

namespace keb {

namespace {

double centre(const coda_band& band) { return (static_cast<double>(band.low) + band.high) / 2.0; }

}  // namespace

void calc_moment_magnitude(std::vector<coda_band>& bands, int nbands, coda_summary* summary) {
    double sum = 0.0, mbsum = 0.0;
    int count = 0, mbcount = 0;
    for (int i = 0; i < nbands; ++i) {
        coda_band& band = bands[static_cast<size_t>(i)];
        // Written as passing tests, so that a value that is not a number
        // fails them.
        const bool residualok = band.residual <= band.max_residual;
        const bool snrok = band.snr >= band.minimum_snr;
        band.resid_mark[0] = residualok ? ' ' : '*';
        band.snr_mark[0] = snrok ? ' ' : '*';
        if (!residualok || !snrok || band.state == -1) {
            band.log_moment = 0.0f;
            continue;
        }
        band.log_moment = band.amplitude + band.moment_correction;
        // The moment is the mean of the accepted bands among the first
        // four; a later band counts only when none of those was accepted,
        // and then alone.
        if (i < 4) {
            sum += band.log_moment;
            ++count;
        } else if (count == 0) {
            sum = band.log_moment;
            count = 1;
        }
        if (band.mb_weight > 0.0f) {
            mbsum += static_cast<double>(band.mb_weight) * band.log_moment;
            ++mbcount;
        }
    }
    summary->log_moment = count >= 1 ? static_cast<float>(sum / count) : 0.0f;
    summary->Mw = count >= 1 ? static_cast<float>(summary->log_moment * 0.66666 - 10.7) : 0.0f;
    summary->mb = mbcount >= 1
                      ? static_cast<float>(mbsum / mbcount * summary->Mb_scale + summary->Mb_constant)
                      : 0.0f;
}

void calc_energy(std::vector<coda_band>& bands, int nbands, coda_summary* summary) {
    const double k = std::sqrt(4.45e29);
    const size_t n = static_cast<size_t>(std::max(nbands, 0));
    std::vector<double> w(n), S(n);
    for (size_t i = 0; i < n; ++i) {
        w[i] = 2.0 * PI_SHORT * centre(bands[i]);
        const double m = std::pow(10.0, static_cast<double>(bands[i].log_moment)) / k * w[i];
        S[i] = m * m;
    }
    auto has = [&](size_t i) { return bands[i].log_moment != 0.0f; };
    // Without an accepted band there is no moment spectrum: the spectrum
    // of rejected bands (a moment of 1 dyne-cm each) is no energy of the
    // event, and no energy is reported.
    bool measured = false;
    for (size_t i = 0; i < n; ++i) measured = measured || has(i);
    double observed = 0.0;
    for (size_t i = 0; i + 1 < n && measured; ++i)
        if (S[i] != 0.0) observed += (S[i] + S[i + 1]) * (w[i + 1] - w[i]) / 2.0;

    long i0 = -1, i1 = -1;
    for (size_t i = 0; i + 2 < n && i0 < 0; ++i)
        if (has(i) && has(i + 1) && has(i + 2)) i0 = static_cast<long>(i);
    for (size_t j = n; j-- > 2 && i1 < 0;)
        if (has(j) && has(j - 1)) i1 = static_cast<long>(j);
    double low = 0.0, high = 0.0;
    if (i0 >= 0 && i1 >= 0) {
        // Below the lowest run of three: a flat moment spectrum from 0;
        // above the highest pair: a spectrum falling as 1/omega^2.
        const double w0 = w[static_cast<size_t>(i0)];
        const double m0 = std::pow(10.0, static_cast<double>(summary->log_moment));
        const double flat = m0 * w0 / k;
        low = w0 * flat * flat / 3.0;
        high = S[static_cast<size_t>(i1)] * w[static_cast<size_t>(i1)];
    } else {
        std::fprintf(stderr, "Warning! Unable to calculate low and high frequency energy \n");
    }
    const double total = (low + observed + high) * 1.07;
    summary->observed_energy = static_cast<float>(observed);
    summary->low_energy = static_cast<float>(low);
    summary->high_energy = static_cast<float>(high);
    summary->total_energy = static_cast<float>(total);
    summary->stress =
        measured ? static_cast<float>(2.0 * 330000.0 * total / std::pow(10.0, static_cast<double>(summary->log_moment)))
                 : 0.0f;
}

}  // namespace keb
