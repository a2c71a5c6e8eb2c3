/*
 * Turns prototype roots into analog second-order sections, with every coefficient rounded to
 * single precision. Each of the four band routines walks the entries, decodes the entry's code,
 * writes the section coefficients through set3 and finally puts the gain correction for the whole
 * cascade into section 0. lp and lpthp write sections whose own reference gain is already 1,
 * whereas lptbp and lptbr leave out constant factors and measure the gain of the finished cascade
 * to remove them. An entry with an unrecognised code takes up no room in the output.
 */
#include "signal/iir_bands.h"

#include <cmath>
#include <cstring>

#include "runtime/numeric.h"

namespace keb {

namespace {

enum class Kind { CPZ, CP, SP, None };

Kind kind(const char* codes, int slot, int k) {
    const char* c = codes + k * slot;
    // CPZ has to be tested before CP: the two-character comparison with CP also matches a CPZ code
    // and would drop the entry's zeros.
    if (std::strncmp(c, "CPZ", 3) == 0) return Kind::CPZ;
    if (std::strncmp(c, "CP", 2) == 0) return Kind::CP;
    if (std::strncmp(c, "SP", 2) == 0) return Kind::SP;
    return Kind::None;
}

// |q|^2 as the real part of q * conj(q), single precision.
float sqmag(complexf q) { return static_cast<float>(cmplxtof(cmplxmul(q, cmplxcj(q)))); }

float re(complexf q) { return static_cast<float>(cmplxtof(q)); }

// The s coefficient of (s - q)(s - conj q) = s^2 - 2 Re(q) s + |q|^2, so one stored root stands
// for its conjugate pair.
float m2(complexf q) { return static_cast<float>(-2.0 * cmplxtof(q)); }

void set3(float* t, double a, double b, double c) {
    t[0] = static_cast<float>(a);
    t[1] = static_cast<float>(b);
    t[2] = static_cast<float>(c);
}

// The sections are multiplied together, so scaling one numerator scales the whole filter.
void scalefirst(float* sn, double g) {
    for (int i = 0; i < 3; ++i) sn[i] = static_cast<float>(sn[i] * g);
}

// The two roots of x^2 - b*r*x + w0sq = 0, the one with + sqrt first.
void split(complexf r, float b, float w0sq, complexf* r1, complexf* r2) {
    const complexf br = cmplxmul(flttocmplx(b, 0.0), r);
    // The root is taken in complex arithmetic, so a negative discriminant is valid: r = -1, b = 2,
    // w0sq = 5 gives q = sqrt(4 - 20) = 4i and the roots -1 + 2i and -1 - 2i.
    const complexf q = cmplxsqrt(cmplxsub(cmplxpow(br, 2.0), flttocmplx(4.0 * w0sq, 0.0)));
    const complexf half = flttocmplx(0.5, 0.0);
    *r1 = cmplxmul(half, cmplxadd(br, q));
    *r2 = cmplxmul(half, cmplxsub(br, q));
}

struct Band {
    float w0sq;  // squared centre frequency, (rad/s)^2
    float b;     // bandwidth, rad/s
};

// The centre is the geometric mean of the edges: fl = 1 and fh = 4 give w0sq = 4 pi^2 * 4 = 157.9,
// a centre at 2 Hz, and b = 2 pi * 3 = 18.85.
Band band(double fl, double fh) {
    const float twopi = PI_SINGLE * 2.0f;
    const float twopisq = twopi * twopi;
    return Band{static_cast<float>(static_cast<double>(twopisq) * fl * fh),
                static_cast<float>(twopi * (fh - fl))};
}

}  // namespace

void lp(const complexf* poles, const complexf* zeros, const char* codes, int slot, double dcvalue,
        int nentries, float* sn, float* sd) {
    int iptr = 0;
    for (int i = 0; i < nentries; ++i, iptr += 3) {
        const complexf p = poles[i];
        switch (kind(codes, slot, i)) {
        case Kind::CPZ: {
            const complexf z = zeros[i];
            // Makes the section's gain 1 at s = 0, where it equals |z|^2 * scale / |p|^2; |p|^2 =
            // 1 and |z|^2 = 4 give a scale of 0.25.
            const float scale = static_cast<float>(static_cast<double>(sqmag(p)) / sqmag(z));
            set3(sn + iptr, static_cast<double>(sqmag(z)) * scale, -2.0 * re(z) * scale, scale);
            set3(sd + iptr, sqmag(p), m2(p), 1.0);
            break;
        }
        case Kind::CP:
            set3(sn + iptr, sqmag(p), 0.0, 0.0);
            set3(sd + iptr, sqmag(p), m2(p), 1.0);
            break;
        case Kind::SP:
            set3(sn + iptr, -re(p), 0.0, 0.0);
            set3(sd + iptr, -re(p), 1.0, 0.0);
            break;
        case Kind::None:
            // Cancels the loop's own step, so the next entry writes here and the sections stay
            // contiguous.
            iptr -= 3;
            break;
        }
    }
    scalefirst(sn, dcvalue);
}

// Multiplying a low-pass section through by s^2 (by s for a single pole) after the substitution
// reverses its coefficients, so the triples are those of lp in the opposite order.
void lpthp(const complexf* poles, const complexf* zeros, const char* codes, int slot,
           double dcvalue, int nentries, float* sn, float* sd) {
    int iptr = 0;
    for (int i = 0; i < nentries; ++i, iptr += 3) {
        const complexf p = poles[i];
        switch (kind(codes, slot, i)) {
        case Kind::CPZ: {
            const complexf z = zeros[i];
            const float scale = static_cast<float>(static_cast<double>(sqmag(p)) / sqmag(z));
            set3(sn + iptr, scale, -2.0 * re(z) * scale, static_cast<double>(sqmag(z)) * scale);
            set3(sd + iptr, 1.0, m2(p), sqmag(p));
            break;
        }
        case Kind::CP:
            set3(sn + iptr, 0.0, 0.0, sqmag(p));
            set3(sd + iptr, 1.0, m2(p), sqmag(p));
            break;
        case Kind::SP:
            set3(sn + iptr, 0.0, -re(p), 0.0);
            set3(sd + iptr, 1.0, -re(p), 0.0);
            break;
        case Kind::None:
            iptr -= 3;
            break;
        }
    }
    scalefirst(sn, dcvalue);
}

// The mapping s -> (s^2 + w0sq) / (b s) doubles the order: a pair entry becomes two sections, a
// single real pole one. sn and sd therefore need six elements for each pair entry.
void lptbp(const complexf* poles, const complexf* zeros, const char* codes, int slot,
           double dcvalue, int* count, double fl, double fh, float* sn, float* sd) {
    const Band bd = band(fl, fh);
    // Saved first, because *count is then rebuilt as the number of sections written.
    const int nentries = *count;
    *count = 0;
    int iptr = 0;
    complexf r1, r2;
    for (int i = 0; i < nentries; ++i) {
        const complexf p = poles[i];
        switch (kind(codes, slot, i)) {
        case Kind::CPZ: {
            complexf z1, z2;
            // A prototype root r maps to the solutions of s^2 - b r s + w0sq = 0. The conjugates
            // of both solutions come from the unstored member of the pair, so each solution makes
            // one real section.
            split(zeros[i], bd.b, bd.w0sq, &z1, &z2);
            split(p, bd.b, bd.w0sq, &r1, &r2);
            set3(sn + iptr, sqmag(z1), m2(z1), 1.0);
            set3(sd + iptr, sqmag(r1), m2(r1), 1.0);
            set3(sn + iptr + 3, sqmag(z2), m2(z2), 1.0);
            set3(sd + iptr + 3, sqmag(r2), m2(r2), 1.0);
            iptr += 6;
            *count += 2;
            break;
        }
        case Kind::CP:
            split(p, bd.b, bd.w0sq, &r1, &r2);
            set3(sn + iptr, 0.0, bd.b, 0.0);
            set3(sd + iptr, sqmag(r1), m2(r1), 1.0);
            set3(sn + iptr + 3, 0.0, bd.b, 0.0);
            set3(sd + iptr + 3, sqmag(r2), m2(r2), 1.0);
            iptr += 6;
            *count += 2;
            break;
        case Kind::SP:
            set3(sn + iptr, 0.0, bd.b, 0.0);
            // For a real pole the mapped quadratic already has real coefficients and is a section
            // as it stands, without split.
            set3(sd + iptr, bd.w0sq, -bd.b * re(p), 1.0);
            iptr += 3;
            *count += 1;
            break;
        case Kind::None:
            break;
        }
    }
    // Gain at the band centre s0 = i*w0.
    const complexf s0 = flttocmplx(0.0, static_cast<float>(std::sqrt(static_cast<double>(bd.w0sq))));
    complexf h = flttocmplx(1.0, 0.0);
    for (int j = 0; j < *count; ++j) {
        const float* b = sn + 3 * j;
        const float* a = sd + 3 * j;
        const complexf num = cmplxadd(
            cmplxmul(cmplxadd(cmplxmul(flttocmplx(b[2], 0.0), s0), flttocmplx(b[1], 0.0)), s0),
            flttocmplx(b[0], 0.0));
        const complexf den = cmplxadd(
            cmplxmul(cmplxadd(cmplxmul(flttocmplx(a[2], 0.0), s0), flttocmplx(a[1], 0.0)), s0),
            flttocmplx(a[0], 0.0));
        h = cmplxdiv(cmplxmul(h, num), den);
    }
    // The band centre maps to s = 0 of the prototype, where the gain is real, so Re(h) * conj(h)
    // equals |h|^2 up to rounding.
    const complexf mag2 = cmplxmul(flttocmplx(cmplxtof(h), 0.0), cmplxcj(h));
    const float g = static_cast<float>(
        cmplxtof(cmplxdiv(flttocmplx(dcvalue, 0.0), cmplxsqrt(mag2))));
    scalefirst(sn, g);
}

// Here the mapping is s -> b s / (s^2 + w0sq), under which a root r obeys s^2 - (b / r) s + w0sq =
// 0; that is why split receives reciprocals.
void lptbr(const complexf* poles, const complexf* zeros, const char* codes, int slot,
           double dcvalue, int* count, double fl, double fh, float* sn, float* sd) {
    const Band bd = band(fl, fh);
    const int nentries = *count;
    *count = 0;
    int iptr = 0;
    const complexf one = flttocmplx(1.0, 0.0);
    complexf r1, r2;
    for (int i = 0; i < nentries; ++i) {
        const complexf p = poles[i];
        switch (kind(codes, slot, i)) {
        case Kind::CPZ: {
            complexf z1, z2;
            split(cmplxdiv(one, zeros[i]), bd.b, bd.w0sq, &z1, &z2);
            split(cmplxdiv(one, p), bd.b, bd.w0sq, &r1, &r2);
            set3(sn + iptr, sqmag(z1), m2(z1), 1.0);
            set3(sd + iptr, sqmag(r1), m2(r1), 1.0);
            set3(sn + iptr + 3, sqmag(z2), m2(z2), 1.0);
            set3(sd + iptr + 3, sqmag(r2), m2(r2), 1.0);
            iptr += 6;
            *count += 2;
            break;
        }
        case Kind::CP:
            split(cmplxdiv(one, p), bd.b, bd.w0sq, &r1, &r2);
            // The pair has no finite zeros, and its zeros at infinity land on s = +-i w0, so both
            // sections carry the notch s^2 + w0sq.
            set3(sn + iptr, bd.w0sq, 0.0, 1.0);
            set3(sd + iptr, sqmag(r1), m2(r1), 1.0);
            set3(sn + iptr + 3, bd.w0sq, 0.0, 1.0);
            set3(sd + iptr + 3, sqmag(r2), m2(r2), 1.0);
            iptr += 6;
            *count += 2;
            break;
        case Kind::SP:
            set3(sn + iptr, bd.w0sq, 0.0, 1.0);
            // This is b s - p (s^2 + w0sq). With p = -0.5 the section's gain at s = 0 is w0sq /
            // (0.5 * w0sq) = 2, which the correction after the loop takes out.
            set3(sd + iptr, -bd.w0sq * re(p), bd.b, -re(p));
            iptr += 3;
            *count += 1;
            break;
        case Kind::None:
            break;
        }
    }
    float h = 1.0f;
    // At s = 0 only the constant terms remain, so the gain is the product of their ratios.
    for (int j = 0; j < *count; ++j) h = h * sn[3 * j] / sd[3 * j];
    scalefirst(sn, static_cast<float>(dcvalue / std::fabs(h)));
}

}  // namespace keb
