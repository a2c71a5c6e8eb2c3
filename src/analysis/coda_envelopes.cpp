// Coda envelopes: per band the band-passed trace, its Hilbert envelope in
// log10, resampled to one sample per second and smoothed, and the named
// array operations the coda code works with.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/coda.h"
#include "signal/fir_transformers.h"
#include "signal/iir.h"
#include "signal/interpolate.h"

namespace keb {

namespace {

bool is(const char* code, const char* two) { return std::strncmp(code, two, 2) == 0; }

// Prints the unknown-operation line; -1.
int unknown(const char* op) {
    std::fprintf(stderr, "ERROR! Unknown Operation: %s \n", op);
    return -1;
}

// The band-pass of one band on a copy of the trace, then its log10
// envelope, in place.
void bandenvelope(float* work, int n, const double* sn, const double* sd, int nsects) {
    apply(work, n, 1, sn, sd, nsects);
    int count = n;
    float interval = 0.0f;
    unary_op(work, &count, "envelope", 0.0, &interval);
    unary_op(work, &count, "log10", 0.0, &interval);
}

}  // namespace

float C_warp(float f, float t) {
    const float twopi = 6.2831853f;
    const float angle = twopi * f * t / 2.0f;
    return 2.0f * std::tan(angle) / t / twopi;
}

void C_design(int iord, const char* type, const char* aproto, double /*a*/, double /*trbndw*/, double fl,
              double fh, double ts, double* sn, double* sd, int* nsects) {
    // Butterworth only: any other prototype has no poles, so no sections.
    // The design is the filter commands' own, every step in double: the
    // band's sections rounded to single precision would move its poles.
    *nsects = 0;
    if (!is(aproto, "BU")) return;
    design(iord, type, "BU", 0.0, 0.0, fl, fh, ts, sn, sd, nsects);
}

void C_design(int iord, const char* type, const char* aproto, double a, double trbndw, double fl, double fh,
              double ts, float* sn, float* sd, int* nsects) {
    double dn[3 * MAXSECTIONS], dd[3 * MAXSECTIONS];
    C_design(iord, type, aproto, a, trbndw, fl, fh, ts, dn, dd, nsects);
    for (int i = 0; i < 3 * *nsects; ++i) {
        sn[i] = static_cast<float>(dn[i]);
        sd[i] = static_cast<float>(dd[i]);
    }
}

int unary_op(float* y, int* count, const char* op, double value, float* interval) {
    const int n = *count;
    const std::string name = op;
    if (name == "log10") {
        // A zero sample (a silent stretch) is taken as the smallest positive
        // normal float, so that the logarithm stays finite.
        for (int i = 0; i < n; ++i) y[i] = std::log10(y[i] > 0.0f ? y[i] : FLT_MIN);
    } else if (name == "div") {
        for (int i = 0; i < n; ++i) y[i] = static_cast<float>(y[i] / value);
    } else if (name == "mul") {
        for (int i = 0; i < n; ++i) y[i] = static_cast<float>(y[i] * value);
    } else if (name == "add") {
        for (int i = 0; i < n; ++i) y[i] = static_cast<float>(y[i] + value);
    } else if (name == "smooth") {
        // Running mean in place: the values left of i are smoothed already.
        const int h = static_cast<int>(value);
        if (h < 0) return 0;
        for (int i = h; i < n - h; ++i) {
            double sum = 0.0;
            for (int j = i - h; j <= i + h; ++j) sum += y[j];
            y[i] = static_cast<float>(sum / (2 * h + 1));
        }
    } else if (name == "zero") {
        for (int i = 0; i < n; ++i) y[i] = 0.0f;
    } else if (name == "envelope") {
        if (n <= 0) return 0;
        std::vector<float> work(FIRTRNWORK), h(static_cast<size_t>(n));
        firtrn("HILBERT", y, n, work.data(), h.data());
        for (int i = 0; i < n; ++i) y[i] = std::sqrt(y[i] * y[i] + h[static_cast<size_t>(i)] * h[static_cast<size_t>(i)]);
    } else if (name == "interpolate") {
        const float dt = *interval;
        const float step = static_cast<float>(value);
        if (!(step > 0.0f) || n <= 0) return 0;
        // m samples span the trace at the new interval; m - 1 are made, and
        // never more than the array holds.
        const float span = static_cast<float>(n) * (dt / step);
        int m = span >= static_cast<float>(n) + 1.0f ? n + 1 : static_cast<int>(span);
        const std::vector<float> in(y, y + n);
        const float origin[1] = {0.0f};
        const int made = std::max(m - 1, 0);
        for (int j = 0; j < made; ++j)
            wigint(origin, in.data(), n, dt, 0.001, static_cast<double>(j) * step, &y[j]);
        *count = made;
        *interval = step;
    } else {
        return unknown(op);
    }
    return 0;
}

int binary_op(float* a, float* b, int count, const char* op) {
    const std::string name = op;
    if (name == "addf") {
        for (int i = 0; i < count; ++i) a[i] += b[i];
    } else if (name == "copy") {
        for (int i = 0; i < count; ++i) b[i] = a[i];
    } else {
        return unknown(op);
    }
    return 0;
}

namespace {

// The prefix and the band's corners in the format, however long they are.
std::string bandname(const std::string& prefix, const char* format, const coda_band& band) {
    const double lo = band.low, hi = band.high;
    const int n = std::snprintf(nullptr, 0, format, lo, hi);
    std::string tail(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(tail.data(), tail.size(), format, lo, hi);
    tail.pop_back();
    return prefix + tail;
}

}  // namespace

std::string coda_env_name(const std::string& prefix, const coda_band& band) {
    return bandname(prefix, ".env_%2.2f-%2.2f", band);
}

std::string coda_fit_name(const std::string& prefix, const coda_band& band) {
    return bandname(prefix, ".GFfit-%2.2f_%2.2f", band);
}

void calc_envelopes(const float* trace1, const float* trace2, int n, bool twofiles, std::vector<coda_band>& bands,
                    int* nbands, float tbegin, float delta, const std::string& prefix) {
    if (n <= 0) return;
    std::vector<float> work1(static_cast<size_t>(n)), work2(twofiles ? static_cast<size_t>(n) : 0);
    int i = 0;
    while (i < *nbands) {
        coda_band& band = bands[static_cast<size_t>(i)];
        if (band.high > (1.0f / delta) / 2.0f) {
            std::fprintf(stderr, "Frequency %f is greater than nyquist! Skip this band \n", band.high);
            bands.erase(bands.begin() + i);
            bands.emplace_back();
            --*nbands;
            continue;
        }
        double sn[3 * MAXSECTIONS], sd[3 * MAXSECTIONS];
        int nsects = 0;
        C_design(2, "BP", "BU", 0.0, 0.0, band.low, band.high, delta, sn, sd, &nsects);
        std::copy_n(trace1, n, work1.data());
        bandenvelope(work1.data(), n, sn, sd, nsects);
        if (twofiles) {
            std::copy_n(trace2, n, work2.data());
            bandenvelope(work2.data(), n, sn, sd, nsects);
            binary_op(work1.data(), work2.data(), n, "addf");
            int count = n;
            float interval = delta;
            unary_op(work1.data(), &count, "div", 2.0, &interval);
        }
        int count = n;
        float interval = delta;
        unary_op(work1.data(), &count, "interpolate", 1.0, &interval);
        // The last 5 samples are dropped, the rest smoothed over 21 s.
        const int k = std::max(count - 5, 0);
        count = k;
        unary_op(work1.data(), &count, "smooth", 10.0, &interval);
        band.env.assign(work1.begin(), work1.begin() + k);
        band.nenv = k;
        band.env_delta = 1.0f;
        band.state = 0;
        const std::string name = coda_env_name(prefix, band);
        if (k > 0) {
            coda_writetrace(name, band.env.data(), k, tbegin, 1.0f);
        } else {
            // No envelope: the one an earlier CODA of this run wrote under
            // its name goes, while it is unchanged; no other file does.
            coda_removetrace(name);
        }
        ++i;
    }
}

}  // namespace keb
