/*
 * Transforms a real array in place. zrvfft puts the samples in bit-reversed order, does the
 * butterflies of length 2, then calls zstage for lengths 4, 8 and so on up to n. Each stage joins
 * half-length and quarter-length results of earlier passes, so the lengths must rise in that
 * order. eachindex picks the blocks a pass touches, and stageroot keeps the rotations between
 * calls.
 */
#include "plot/zrvfft.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "runtime/numeric.h"

namespace keb {

namespace {

// The indices of one butterfly pattern: for is = 0, id = 2s, every
// i = is + offset, is + offset + id, ... up to n, then is = 2 id - s and
// id = 4 id until is reaches n.
template <class Step>
void eachindex(int n, int s, int offset, Step step) {
    // For n = 16, s = 4 and offset 1 the indices are 1 and 9, then 13; the block at 5 is skipped
    // because it belongs to a longer butterfly.
    int is = 0, id = 2 * s;
    do {
        for (int i = is + offset; i <= n; i += id) step(i);
        is = 2 * id - s;
        id = 4 * id;
    } while (is < n);
}

// The rotation of one step of a stage of length s and its triple, made once
// per length for the run: a spectrogram transforms every window with the
// same lengths.
struct StageRoot {
    double s1 = 0.0, c1 = 0.0, s3 = 0.0, c3 = 0.0;
    int s = 0;
};

const StageRoot& stageroot(int s) {
    static StageRoot roots[32];
    int l = 0;
    while ((1 << l) < s && l < 31) ++l;
    StageRoot& r = roots[l];
    // A slot starts with s = 0, so the first request for a length fills it; the triple-angle
    // formulas then give s3 and c3.
    if (r.s != s) {
        const double e = 2.0 * std::numbers::pi / s;
        r.s1 = std::sin(e);
        r.c1 = std::cos(e);
        r.s3 = 3.0 * r.s1 - 4.0 * powi(r.s1, 3);
        r.c3 = 4.0 * powi(r.c1, 3) - 3.0 * r.c1;
        r.s = s;
    }
    return r;
}

}  // namespace

void zstage(int n, int s, int q, double* x1, double* x2, double* x3, double* x4) {
    const int g = s / 8;
    eachindex(n, s, 1, [&](int i) {
        const double t = x4[i] + x3[i];
        x4[i] = x4[i] - x3[i];
        x3[i] = x1[i] - t;
        x1[i] = x1[i] + t;
    });
    if (q >= 2) {
        // The middle element of each quarter turns by 45 degrees, so sqrt2 / 2 replaces the
        // general rotation.
        eachindex(n, s, g + 1, [&](int i) {
            const double t1 = (x3[i] + x4[i]) * std::numbers::sqrt2 / 2.0;
            const double t2 = (x3[i] - x4[i]) * std::numbers::sqrt2 / 2.0;
            x4[i] = x2[i] - t1;
            x3[i] = -x2[i] - t1;
            x2[i] = x1[i] - t2;
            x1[i] = x1[i] + t2;
        });
    }
    if (g < 2) return;
    const StageRoot& r = stageroot(s);
    const double s1 = r.s1, c1 = r.c1, s3 = r.s3, c3 = r.c3;
    double cc1 = c1, ss1 = s1, cc3 = c3, ss3 = s3;
    for (int j = 2; j <= g; ++j) {
        eachindex(n, s, j, [&](int i) {
            // ip mirrors i within the quarter: for s = 16 and j = 2 they are elements 2 and 4,
            // around the middle one at 3.
            const int ip = i + q - 2 * j + 2;
            const double a = x3[ip] * cc1 - x3[i] * ss1;
            const double b = x4[ip] * cc3 - x4[i] * ss3;
            const double p = x3[i] * cc1 + x3[ip] * ss1;
            const double qq = x4[i] * cc3 + x4[ip] * ss3;
            const double x1i = x1[i], x1p = x1[ip], x2i = x2[i], x2p = x2[ip];
            x3[i] = (a + b) - x2p;
            x4[ip] = (a + b) + x2p;
            x3[ip] = -x2i - (p - qq);
            x4[i] = x2i - (p - qq);
            x2[ip] = x1i - (p + qq);
            x1[i] = x1i + (p + qq);
            x1[ip] = x1p - (a - b);
            x2[i] = x1p + (a - b);
        });
        // The angle-addition formulas advance both rotations by one step, so index j uses (j - 1)
        // times the base angle.
        const double t3 = cc3 * c3 - ss3 * s3;
        ss3 = cc3 * s3 + ss3 * c3;
        cc3 = t3;
        const double t1 = cc1 * c1 - ss1 * s1;
        ss1 = cc1 * s1 + ss1 * c1;
        cc1 = t1;
    }
}

void zrvfft(double* x0, int m) {
    const int n = ipow(2, m);
    double* x = x0 - 1;  // 1-based view
    for (int i = 1, j = 1; i <= n - 1; ++i) {
        // Swapping only when i < j exchanges each pair once; a second swap would undo it.
        if (i < j) std::swap(x[i], x[j]);
        int k = n / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    int is = 1, id = 4;
    do {
        for (int i0 = is; i0 <= n; i0 += id) {
            const double a = x[i0];
            x[i0] = a + x[i0 + 1];
            x[i0 + 1] = a - x[i0 + 1];
        }
        is = 2 * id - 1;
        id = 4 * id;
    } while (is < n);
    int s = 2;
    for (int k = 2; k <= m; ++k) {
        s *= 2;
        const int q = s / 4;
        zstage(n, s, q, x, x + q, x + 2 * q, x + 3 * q);
    }
}

}  // namespace keb
