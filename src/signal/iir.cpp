#include "signal/iir.h"

#include <cmath>
#include <cstring>

#include "signal/iir_analog.h"

namespace keb {

namespace {

bool is(const char* code, const char* two) { return std::strncmp(code, two, 2) == 0; }

// One pass of every section over the samples, each section with the
// arithmetic of filtering section after section, states and arithmetic in
// double (a recursion in single precision runs away on samples that sit on
// a large offset); only the output is rounded to single precision. The
// sections run as a skewed pipeline on vectors of two lanes (the width of
// the baseline instruction set, so a lane moves to the next vector by one
// shuffle), lane j holding section j: at step t section j takes sample
// t - 2j, whose input is the output section j - 1 gave two steps earlier
// (its y2). The sections of a step are then independent, and the delay of
// two steps lets the passing of a sample from one section to the next
// overlap the recursion of the next step. NS is the section count, known
// at compile time so the states stay in registers.
using V2 = double __attribute__((vector_size(16)));
using I2 = long long __attribute__((vector_size(16)));

template <int NS>
void sweep(float* data, int nsamps, bool backward, const double* sn, const double* sd) {
    constexpr int NV = (NS + 1) / 2;
    constexpr int skew = 2;  // the input of a section is the y2 of the one before
    constexpr int lag = skew * (NS - 1);  // steps from a sample's input to its output
    V2 b0[NV], b1[NV], b2[NV], a1[NV], a2[NV];
    V2 x1[NV] = {}, x2[NV] = {}, y1[NV] = {}, y2[NV] = {};
    for (int j = 0; j < 2 * NV; ++j) {
        const bool on = j < NS;
        b0[j / 2][j % 2] = on ? sn[3 * j] : 0.0;
        b1[j / 2][j % 2] = on ? sn[3 * j + 1] : 0.0;
        b2[j / 2][j % 2] = on ? sn[3 * j + 2] : 0.0;
        a1[j / 2][j % 2] = on ? sd[3 * j + 1] : 0.0;
        a2[j / 2][j % 2] = on ? sd[3 * j + 2] : 0.0;
    }
    const long step = backward ? -1 : 1;
    float* const first = backward ? data + nsamps - 1 : data;
    auto one = [&](double in) {
        V2 x[NV];
        // Lane j gets lane j - 1 of y2; lane 0 the new sample.
        const V2 head = {in, 0.0};
        x[0] = __builtin_shuffle(head, y2[0], I2{0, 2});
        for (int v = 1; v < NV; ++v) x[v] = __builtin_shuffle(y2[v - 1], y2[v], I2{1, 2});
        for (int v = 0; v < NV; ++v) {
            const V2 y = b0[v] * x[v] + b1[v] * x1[v] + b2[v] * x2[v] - (a1[v] * y1[v] + a2[v] * y2[v]);
            x2[v] = x1[v];
            x1[v] = x[v];
            y2[v] = y1[v];
            y1[v] = y;
        }
    };
    auto out = [&]() { return static_cast<float>(y1[(NS - 1) / 2][(NS - 1) % 2]); };
    // Filling the pipeline: a section whose first sample has not come yet
    // keeps its zero state.
    const long total = static_cast<long>(nsamps) + lag;
    long t = 0;
    for (; t < lag && t < total; ++t) {
        one(t < nsamps ? first[t * step] : 0.0);
        for (int j = 0; j < 2 * NV; ++j) {
            if (skew * j <= t) continue;
            x1[j / 2][j % 2] = x2[j / 2][j % 2] = y1[j / 2][j % 2] = y2[j / 2][j % 2] = 0.0;
        }
        if (t - lag >= 0) first[(t - lag) * step] = out();
    }
    for (; t < nsamps; ++t) {
        one(first[t * step]);
        first[(t - lag) * step] = out();
    }
    for (; t < total; ++t) {
        one(0.0);
        first[(t - lag) * step] = out();
    }
}

using SweepFn = void (*)(float*, int, bool, const double*, const double*);
constexpr SweepFn kSweeps[MAXSECTIONS + 1] = {nullptr,   sweep<1>, sweep<2>, sweep<3>,
                                              sweep<4>,  sweep<5>, sweep<6>, sweep<7>,
                                              sweep<8>,  sweep<9>, sweep<10>};

}  // namespace

void xapiir(float* data, int nsamps, const char* aproto, double trbndw, double a, int iord,
            const char* type, double flo, double fhi, double ts, int passes) {
    const char ptype[3] = {type[0], type[1], '\0'};
    const char proto[3] = {aproto[0], aproto[1], '\0'};
    double sn[3 * MAXSECTIONS], sd[3 * MAXSECTIONS];
    int nsects = 0;
    design(iord, ptype, proto, a, trbndw, flo, fhi, ts, sn, sd, &nsects);
    apply(data, nsamps, passes == 1 ? 0 : 1, sn, sd, nsects);
}

std::string designfault(const char* type, const char* aproto, double a, double fl, double fh) {
    if (is(type, "LP")) {
        if (!(fh > 0.0)) return "the corner frequency is not above 0";
    } else if (is(type, "HP")) {
        if (!(fl > 0.0)) return "the corner frequency is not above 0";
    } else if (!(fl > 0.0)) {
        return "the low corner frequency is not above 0";
    } else if (!(fh > fl)) {
        // Corners given the wrong way round (or equal) make no band: the
        // band transformation would put poles in the right half-plane.
        return "the high corner frequency is not above the low";
    }
    if ((is(aproto, "C1") || is(aproto, "C2")) && !(a > 1.0))
        return "the attenuation is not above 1";
    return "";
}

void design(int iord, const char* type, const char* aproto, double a, double trbndw, double fl,
            double fh, double ts, double* sn, double* sd, int* nsects) {
    // The corners pre-warped for the bilinear map s = (1 - z^-1) / (1 + z^-1)
    // (rad/s), the analog sections and the map, all in double.
    const double pi = 3.141592653589793;
    const double wl = std::tan(pi * fl * ts), wh = std::tan(pi * fh * ts);
    *nsects = analogsections(iord, type, aproto, a, trbndw, wl, wh, sn, sd);
    bilin2(sn, sd, *nsects);
}

void design(int iord, const char* type, const char* aproto, double a, double trbndw, double fl,
            double fh, double ts, float* sn, float* sd, int* nsects) {
    double dn[3 * MAXSECTIONS], dd[3 * MAXSECTIONS];
    design(iord, type, aproto, a, trbndw, fl, fh, ts, dn, dd, nsects);
    for (int i = 0; i < 3 * *nsects; ++i) {
        sn[i] = static_cast<float>(dn[i]);
        sd[i] = static_cast<float>(dd[i]);
    }
}

void apply(float* data, int nsamps, int zerophase, const double* sn, const double* sd, int nsects) {
    if (nsamps <= 0 || nsects <= 0 || nsects > MAXSECTIONS) return;
    kSweeps[nsects](data, nsamps, false, sn, sd);
    if (zerophase != 0) kSweeps[nsects](data, nsamps, true, sn, sd);
}

void apply(float* data, int nsamps, int zerophase, const float* sn, const float* sd, int nsects) {
    if (nsamps <= 0 || nsects <= 0 || nsects > MAXSECTIONS) return;
    double dn[3 * MAXSECTIONS], dd[3 * MAXSECTIONS];
    for (int i = 0; i < 3 * nsects; ++i) {
        dn[i] = sn[i];
        dd[i] = sd[i];
    }
    apply(data, nsamps, zerophase, dn, dd, nsects);
}

namespace {

// Both forms of the bilinear map: the same operations in the precision of
// the coefficients.
template <typename T>
void bilin2of(T* sn, T* sd, int nsects) {
    for (int j = 0; j < nsects; ++j) {
        T* b = sn + 3 * j;
        T* a = sd + 3 * j;
        const T a0 = a[0], a1 = a[1], a2 = a[2];
        const T scale = a0 + a1 + a2;
        if (a2 == 0 && b[2] == 0) {
            // A first-order section stays first order: the second-order
            // formulas would add a pole and a zero at z = -1 that cancel only
            // in exact arithmetic (a pole on the unit circle in the recursion).
            const T b0 = b[0], b1 = b[1];
            a[0] = 1;
            a[1] = (a0 - a1) / scale;
            b[0] = (b1 + b0) / scale;
            b[1] = (b0 - b1) / scale;
            continue;
        }
        a[0] = 1;
        a[1] = static_cast<T>(2.0 * static_cast<double>(a0 - a2) / scale);
        a[2] = (a2 - a1 + a0) / scale;
        const T b0 = b[0], b1 = b[1], b2 = b[2];
        b[0] = (b2 + b1 + b0) / scale;
        b[1] = static_cast<T>(2.0 * static_cast<double>(b0 - b2) / scale);
        b[2] = (b2 - b1 + b0) / scale;
    }
}

}  // namespace

void cutoffs(float* sn, float* sd, int nsects, double f) {
    const float scale = static_cast<float>(2.0 * 3.14159265 * f);
    const float scale2 = scale * scale;
    for (int j = 0; j < nsects; ++j) {
        sn[3 * j + 1] /= scale;
        sn[3 * j + 2] /= scale2;
        sd[3 * j + 1] /= scale;
        sd[3 * j + 2] /= scale2;
    }
}

void bilin2(float* sn, float* sd, int nsects) { bilin2of(sn, sd, nsects); }
void bilin2(double* sn, double* sd, int nsects) { bilin2of(sn, sd, nsects); }

}  // namespace keb
