// Coda amplitude fits: per band the predicted window start, the model trace
// (log10 coda amplitude against lapse time), the fit of the model to the
// band's log10 envelope and the signal-to-noise value.
//
// The misfits take only the parameter vector, as the simplex calls them;
// they read the band being fitted through the globals below. A misfit may
// correct the window length in the vector it is given, and the simplex then
// goes on from the corrected point.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/coda.h"

namespace keb {

namespace {

// The band being fitted, the traces' begin time and (calibration fit) the
// distance.
coda_band* envelopes = nullptr;
float CF_begin = 0.0f;
float pdist = 0.0f;

// Samples of the model that are computed: lapse times 21 s to 5000 s.
constexpr int MODELSAMPLES = 4980;

// Truncation towards zero that stays defined for any float.
int whole(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::trunc(std::clamp(v, -1e9, 1e9)));
}

// First envelope sample of the window and the samples from there to the
// envelope's end, for a window that starts at predicted sample `index`.
int firstsample(const coda_band& band, int index) {
    return std::max(whole(index - CF_begin / band.env_delta), 0);
}

// The window's length cut to the samples the envelope holds from the
// window's first sample on and to the model's computed samples, so that the
// length reported and drawn is the one fitted.
void holdwindow(coda_band& band, float tbegin) {
    const int room = band.nenv - coda_window_first(band, tbegin);
    band.win_len = std::max(std::min({band.win_len, room, MODELSAMPLES}), 0);
}

double sumsq(const coda_band& band, int i0, int n, float a) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = static_cast<double>(band.model[static_cast<size_t>(i)]) + a - band.env[static_cast<size_t>(i0 + i)];
        s += d * d;
    }
    return s;
}

double mean(const std::vector<float>& v, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(v.size()));
    if (to <= from) return 0.0;
    double s = 0.0;
    for (int i = from; i < to; ++i) s += v[static_cast<size_t>(i)];
    return s / (to - from);
}

// A band without a fit trace leaves none under its name that an earlier
// CODA of this run wrote, while it is unchanged; no other file goes.
void nofittrace(const coda_band& band, const std::string& prefix) {
    coda_removetrace(coda_fit_name(prefix, band));
}

void unused(coda_band& band) {
    std::fprintf(stderr, "This band will not be used \n");
    band.state = -1;
}

// The fit trace of the band (its model plus amplitude over the window) as
// a data file, and its signal-to-noise value: the window's mean log
// envelope over that of the first 100 s. The signal window begins at the
// predicted start.
void fittrace(coda_band& band, const std::string& prefix) {
    const int i0 = firstsample(band, band.win_start_index);
    const int n = std::min({band.win_len, MODELSAMPLES, static_cast<int>(band.model.size())});
    if (n <= 0) {
        nofittrace(band, prefix);
    } else {
        std::vector<float> fit(band.model.begin(), band.model.begin() + n);
        for (float& v : fit) v += band.amplitude;
        const std::string name = coda_fit_name(prefix, band);
        // The trace lies over the envelope samples it was fitted to.
        const float first = coda_fit_begin(band, CF_begin);
        coda_writetrace(name, fit.data(), n, first, band.env_delta);
    }
    const double noise = mean(band.env, 0, whole(100.0f / band.env_delta));
    band.win_end_index = band.win_start_index + band.win_len;
    const double signal = mean(band.env, i0, i0 + band.win_len);
    if (band.nenv > 0) band.snr = static_cast<float>(signal - noise);
}

}  // namespace

void coda_fit_globals(coda_band* band, float tbegin, float dist) {
    envelopes = band;
    CF_begin = tbegin;
    pdist = dist;
}

int coda_window_first(const coda_band& band, float tbegin) {
    return std::max(whole(whole(band.win_start / band.env_delta) - tbegin / band.env_delta), 0);
}

float coda_fit_begin(const coda_band& band, float tbegin) {
    return tbegin + static_cast<float>(coda_window_first(band, tbegin)) * band.env_delta;
}

float coda_window_start(const coda_band& band, float dist) {
    if (band.vel_slope != 0.0f) {
        const float s = dist > band.dist_critical ? 0.0f : band.dist_slope;
        return dist / (band.vel_order0 + s * band.vel_slope) + 20.0f;
    }
    return band.vel_order0 + band.vel_order1 * dist + band.vel_order2 * dist * dist + 20.0f;
}

void calc_codaGF(coda_band& band, float dist) {
    const float d = dist <= band.dist_critical ? dist : band.dist_critical;
    const float bb = band.b0 + d * band.b_slope;
    band.model.assign(static_cast<size_t>(std::max(band.model_len, 0)), 0.0f);
    const float distterms = band.dist_order1 * dist + band.dist_order2 * dist * dist;
    // Each lapse time worked out from its index in double, not stepped by
    // addition in single precision.
    size_t j = 0;
    for (int k = static_cast<int>(band.model_start); k < band.model_len; ++k) {
        const auto t = static_cast<float>(band.model_start + static_cast<double>(j + 1) * band.env_delta);
        band.model[j++] = 1.0f - band.gamma * std::log10(t) + bb * t + distterms;
    }
}

float ampresid(float* x) {
    const coda_band& band = *envelopes;
    const int nmin = std::max(whole(band.min_length / band.env_delta), 1);
    const int i0 = firstsample(band, band.win_start_index);
    const int room = band.nenv - i0;
    int n = whole(x[1]);
    float penalty = 0.0f;
    if (n < nmin) {
        n = nmin + 10;
        penalty = 1000.0f;
        x[1] = static_cast<float>(n);
    }
    if (n > room) {
        n = std::max(room - 100, nmin);
        penalty = 1000.0f;
        x[1] = static_cast<float>(n);
    }
    if (n >= 5000) {
        n = 4900;
        penalty = 1000.0f;
        x[1] = static_cast<float>(n);
    }
    // The model is computed for 4980 s of lapse time.
    if (n > MODELSAMPLES) {
        n = MODELSAMPLES;
        x[1] = static_cast<float>(n);
    }
    n = std::min(n, room);
    if (n < 1) return 1e20f;
    return static_cast<float>(std::sqrt(penalty + sumsq(band, i0, n, x[0])) / std::pow(n, 1.4));
}

float ampresidp(float* x) {
    coda_band& band = *envelopes;
    const int nmin = whole(band.min_length / band.env_delta);
    const int n = band.state != 0 ? band.win_len : whole(x[1]);
    calc_codaGF(band, pdist);
    // The window's own start: a picked one is fitted where it was picked.
    const int i0 = coda_window_first(band, CF_begin);
    if (n < nmin || n >= band.nenv || n > 4999 || n < 1 || n > band.nenv - i0 || n > MODELSAMPLES) return 10000.0f;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = 1.0 + 1e-6 * (i - 100.0) * (i - 100.0);
        const double d = static_cast<double>(band.model[static_cast<size_t>(i)]) + x[0] - band.env[static_cast<size_t>(i0 + i)];
        s += w * d * d;
    }
    return static_cast<float>(s / n);
}

void amoeba(float* p, float* y, int nvert, int ndim, float tolerance, CodaMisfit misfit) {
    auto P = [&](int i, int j) -> float& { return p[i * ndim + j]; };
    std::vector<float> sum(static_cast<size_t>(ndim)), trial(static_cast<size_t>(ndim));
    auto sums = [&] {
        for (int j = 0; j < ndim; ++j) {
            float s = 0.0f;
            for (int i = 0; i < nvert; ++i) s += P(i, j);
            sum[static_cast<size_t>(j)] = s;
        }
    };
    // Moves the highest vertex along the line through it and the centroid of
    // the others to centroid + factor * (vertex - centroid); keeps the new
    // point when it is better. The value at the new point.
    auto move = [&](int ihi, float factor) {
        for (int j = 0; j < ndim; ++j) {
            const float centroid = (sum[static_cast<size_t>(j)] - P(ihi, j)) / static_cast<float>(ndim);
            trial[static_cast<size_t>(j)] = centroid + factor * (P(ihi, j) - centroid);
        }
        const float value = misfit(trial.data());
        if (value < y[ihi]) {
            y[ihi] = value;
            for (int j = 0; j < ndim; ++j) {
                sum[static_cast<size_t>(j)] += trial[static_cast<size_t>(j)] - P(ihi, j);
                P(ihi, j) = trial[static_cast<size_t>(j)];
            }
        }
        return value;
    };
    sums();
    for (int iteration = 0; iteration < 1000; ++iteration) {
        int ilo = 0, ihi = 1, inhi = 0;
        if (y[0] > y[1]) {
            ihi = 0;
            inhi = 1;
        }
        for (int i = 0; i < nvert; ++i) {
            if (y[i] <= y[ilo]) ilo = i;
            if (y[i] > y[ihi]) {
                inhi = ihi;
                ihi = i;
            } else if (y[i] > y[inhi] && i != ihi) {
                inhi = i;
            }
        }
        const float scale = std::fabs(y[ihi]) + std::fabs(y[ilo]);
        const float spread = scale > 0.0f ? 2.0f * std::fabs(y[ihi] - y[ilo]) / scale : 0.0f;
        if (spread < tolerance) return;
        const float reflected = move(ihi, -1.0f);
        if (reflected <= y[ilo]) {
            move(ihi, 2.0f);
        } else if (reflected >= y[inhi]) {
            const float before = y[ihi];
            if (move(ihi, 0.5f) >= before) {
                // Shrink every vertex halfway towards the lowest one.
                for (int i = 0; i < nvert; ++i) {
                    if (i == ilo) continue;
                    for (int j = 0; j < ndim; ++j) P(i, j) = 0.5f * (P(i, j) + P(ilo, j));
                    y[i] = misfit(&P(i, 0));
                }
                sums();
            }
        }
    }
}

float fit_amplitude_only(float step) {
    coda_band& band = *envelopes;
    const int i0 = coda_window_first(band, CF_begin);
    holdwindow(band, CF_begin);
    const int n = band.win_len;
    if (n < 1 || band.model.empty()) {
        unused(band);
        return band.amplitude;
    }
    const int h = n / 2;
    const float a0 = band.env[static_cast<size_t>(i0 + h)] - band.model[static_cast<size_t>(h)];
    const float first = a0 - 500.0f * step, last = a0 + 500.0f * step;
    float kept = first;
    double best = 1e20;
    for (float a = first; a < last;) {
        const double r = std::sqrt(sumsq(band, i0, n, a));
        if (r < best) {
            best = r;
            kept = a;
            band.residual = static_cast<float>(r / n);
        }
        // An amplitude so large that the step no longer changes it ends
        // the scan.
        const float next = a + step;
        if (!(next > a)) break;
        a = next;
    }
    return kept;
}

void fit_coda_amp(coda_band& band, float tbegin) {
    envelopes = &band;
    CF_begin = tbegin;
    if (band.state != 0) {
        band.amplitude = fit_amplitude_only(0.02f);
        return;
    }
    const int i0 = firstsample(band, band.win_start_index);
    const float a = band.env[static_cast<size_t>(i0)] - band.model[200];
    float p[3][2] = {{a + 0.3f, 200.0f}, {a, 225.0f}, {a, 200.0f}};
    float y[3];
    for (int k = 0; k < 3; ++k) y[k] = ampresid(p[k]);
    amoeba(&p[0][0], y, 3, 2, 0.0001f, ampresid);
    float x[2] = {(p[0][0] + p[1][0] + p[2][0]) / 3.0f, (p[0][1] + p[1][1] + p[2][1]) / 3.0f};
    const float r = ampresid(x);
    if (r > 1.0f) {
        // A poor fit: the amplitude alone over the shortest window.
        band.win_len = whole(band.min_length / band.env_delta);
        band.amplitude = fit_amplitude_only(0.02f);
        return;
    }
    const float len = x[1];
    band.amplitude = x[0];
    band.residual = static_cast<float>(r * std::pow(len, 1.4) / len);
    band.win_len = whole(len);
}

void fit_coda_params(coda_band& band, float tbegin, float dist) {
    coda_fit_globals(&band, tbegin, dist);
    const float start[4] = {5.0f, 200.0f, 0.5f, 0.0f};
    const float steps[4] = {0.02f, 100.0f, 0.1f, 0.0001f};
    float p[5][4];
    float y[5];
    for (int k = 0; k < 5; ++k) {
        for (int j = 0; j < 4; ++j) p[k][j] = start[j] + (j == k ? steps[j] : 0.0f);
        y[k] = ampresidp(p[k]);
    }
    amoeba(&p[0][0], y, 5, 4, 0.0001f, ampresidp);
    float x[4] = {};
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 5; ++k) x[j] += p[k][j];
        x[j] /= 5.0f;
    }
    const float r = ampresidp(x);
    band.amplitude = x[0];
    band.residual = r;
    // A picked window keeps the length the user gave it.
    if (band.state == 0) band.win_len = whole(x[1]);
    band.shape1 = x[2];
    band.shape2 = x[3];
}

void calc_coda_amplitudes(std::vector<coda_band>& bands, int nbands, float dist, float tbegin,
                          const std::string& prefix, bool calibrate) {
    CF_begin = tbegin;
    for (int i = 0; i < nbands; ++i) {
        coda_band& band = bands[static_cast<size_t>(i)];
        band.model_len = 5000;
        band.model_start = 20.0f;
        band.env_delta = 1.0f;
        const float t = coda_window_start(band, dist);
        if (band.state == 0) {
            calc_codaGF(band, dist);
            band.win_start_index = whole(t / band.env_delta);
            band.win_start = t;
            // The window must fit in the envelope after 100 s of noise.
            const int i0 = firstsample(band, band.win_start_index);
            const int nmin = std::max(whole(band.min_length / band.env_delta), 1);
            const int noise = whole(100.0f / band.env_delta);
            if (band.nenv - i0 < nmin || band.nenv < noise + nmin) {
                band.win_len = 0;
                unused(band);
                nofittrace(band, prefix);
                continue;
            }
        }
        if (band.state == 1) holdwindow(band, tbegin);
        if (band.state == 0 || band.state == 1) {
            if (calibrate) fit_coda_params(band, tbegin, dist);
            else fit_coda_amp(band, tbegin);
        }
        if (band.state == 0) band.state = 2;
        envelopes = &band;
        CF_begin = tbegin;
        fittrace(band, prefix);
    }
}

void refit_amplitude(coda_band& band, float tbegin, const std::string& prefix) {
    coda_fit_globals(&band, tbegin, 0.0f);
    band.amplitude = fit_amplitude_only(0.02f);
    fittrace(band, prefix);
}

}  // namespace keb
