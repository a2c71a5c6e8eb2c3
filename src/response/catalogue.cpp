// The fixed pole-zero catalogue, WA and WIECH, and the other built-in
// responses that pick their lists by sub-type or build them from a free
// period and damping.
#include <cmath>
#include <cstring>
#include "response/responses.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// Starts a list with only its scale factor set; the callers then add the roots, by chained calls
// or by writing at np.
PzList with(float constant) {
    PzList l;
    l.constant = constant;
    return l;
}

// A damped pendulum with two zeros at the origin (WA, WIECH).
PzList pendulum(float t0, float h, float constant) {
    // The poles are w0 (-h +- i sqrt(1 - h^2)), which needs h no greater than 1; both callers pass
    // less. For t0 = 0.8 and h = 0.8, w0 is 7.854 and the root 0.6, giving -6.283 +- 4.712i.
    const float w0 = static_cast<float>(kTwoPi / t0);
    const float r = static_cast<float>(std::sqrt(1.0 - static_cast<double>(h) * h));
    PzList l = with(constant);
    l.origin(2);
    l.p[l.np++] = complexf{-h * w0, w0 * r};
    l.p[l.np++] = complexf{-h * w0, -(w0 * r)};
    return l;
}

// Tests for equality over an 8-character field, not for a prefix: "LPDE" does not match the code
// "LP", while "LV" matches with or without trailing blanks. Characters after the eighth are
// ignored. The code itself must have at most 8 characters, the size of want.
bool starts(const char* subtype, int len, const char* code) {
    // The first 8 characters against the code padded with blanks.
    char want[8];
    std::memset(want, ' ', 8);
    std::memcpy(want, code, std::strlen(code));
    for (int i = 0; i < 8; ++i) {
        const char c = i < len && subtype[i] != '\0' ? subtype[i] : ' ';
        if (c != want[i]) return false;
    }
    return true;
}

// Only records the error and its message; the caller must return by itself. The sub-type is
// measured with strnlen because it may fill all len characters without a terminating zero.
void refuse(const char* what, const char* subtype, int len, int* nerr) {
    *nerr = 2105;
    setmsg("ERROR", 2105);
    apcmsg2(what, static_cast<int>(std::strlen(what)));
    apcmsg2(subtype, static_cast<int>(strnlen(subtype, static_cast<size_t>(len))));
}

}  // namespace

namespace {

// Two zeros at the origin and no poles amount to a factor (i omega)^2 = -omega^2. Like the other
// list functions it returns a new list by value, so a caller may use or change it without touching
// another caller's.
PzList list_acc() {
    return with(1).origin(2);
}
PzList list_vel() {
    return with(1).origin(1);
}

// The constant 0.0243 * 500 = 12.15 is formed in double and rounded to float once.
PzList list_dwwssn() {
    return with(static_cast<float>(0.0243 * 500))
        .origin(5).pair(-0.369, 0.199).pole(-0.628).poles(-0.0209, 2).poles(-0.273, 6);
}
// The two zeros at -0.00524 +- 1.0472i lie almost on the imaginary axis and so cut a notch near
// angular frequency 1.0472, a period of 2 pi / 1.0472 = 6 s. They are conjugates and must be
// changed together.
PzList list_ekalp6() {
    PzList l = with(0.1084564f);
    l.origin(4).zero(-0.00524, 1.0472).zero(-0.00524, -1.0472);
    l.pair(-0.29323, 0.29915).pair(-0.10996, 0.11218).pole(-0.0314).pair(-0.22, 0.224).poles(-1.0472, 2);
    return l;
}
// Four zeros face four poles, so the response levels off at the constant for high frequencies.
PzList list_ekasp2() {
    return with(12.9083123695f).origin(4).pair(-3.77, 5.02).pole(-67.2).pole(-0.33);
}
// The pair -0.167, 0.255 is listed twice on purpose of the arithmetic: it is a double pair, and
// dropping one would change the fall-off at high frequencies.
PzList list_gbalp() {
    return with(0.0100844452f).origin(4).pair(-0.214, 0.23).pair(-0.134, 0.1605).pole(-0.0312).pole(-2.06)
        .pair(-0.167, 0.255).pair(-0.167, 0.255);
}
PzList list_gbasp() {
    return with(255.97471f).origin(3).pair(-4.02, 4.82).pair(-40.2, 30.2);
}
PzList list_gsref() {
    // The constant is the product of the moduli of the seven large poles, for example
    // sqrt(260.2009^2 + 135.4598^2) = 293.349, which counts twice for its pair. Far below those
    // poles their factors therefore cancel to about 1. Changing one of these poles means changing
    // its factor here too.
    const double c = 276.46 * 276.46 * 283.177 * 293.349 * 293.349 * 330.873 * 330.873;
    return with(static_cast<float>(c)).origin(5).pairm(-10.0531, 7.5398).poles(-0.5969, 2).poles(-276.4602, 2)
        .pole(-283.1769).pairm(-260.2009, 135.4598).pairm(-180.6564, 277.2001);
}
PzList list_hfslpwb() {
    return with(0.1761249f).origin(4).pair(-0.11, 0.238).pair(-0.134, 0.1605).pole(-0.0312).pole(-0.645);
}
// The negative constant reverses the sign of the whole response, a phase shift of half a turn.
PzList list_vorq() {
    return with(-3.57425e15f).origin(5).pair(-5.026548, 3.769911).poles(-0.5969026, 2).poles(-276.460154, 2)
        .poles(-376.99112, 2).pair(-571.76986, 583.32194);
}
PzList list_lrsmlp() {
    return with(0.065871f).origin(4).pair(-0.19635, 0.24524).poles(-0.20942, 2).pole(-0.00628).pair(-0.17593, 0.17948);
}
PzList list_lrsmsp() {
    return with(3992.7709f).origin(3).pair(-5.60893, 7.40733).pole(-9.27502).pair(-28.24515, 14.97041);
}
PzList list_oldbb() {
    return with(80.336077f).origin(4).pair(-0.214, 0.23).pole(-0.315).pole(-80).pole(-0.0555);
}
// Has the poles of OLDBB except -0.0555, and one zero at the origin less. The two differ mainly at
// low frequencies: the extra factor i omega / (i omega + 0.0555) already has size 0.995 at omega =
// 0.555.
PzList list_oldkir() {
    return with(80.33295f).origin(3).pair(-0.214, 0.23).pole(-0.315).pole(-80);
}
PzList list_ptbllp() {
    return with(2.554443f).origin(5).pair(-0.293, 0.295).pair(-0.0256, 0.0439).pair(-0.0417, 0.0417).pole(-6.28)
        .pole(-0.57);
}
PzList list_redkir() {
    return with(83.692405956f).origin(3).pair(-0.12759, 0.23031).pole(-0.29915).pole(-83.43929);
}
// These are the poles that WA derives from period 0.8 and damping 0.8, so the two responses share
// their shape and differ in scale, 2.077594 against 2800.
PzList list_wabn() {
    return with(2.077594f).origin(2).pair(-6.28318, 4.71239);
}
PzList list_wwlpbn() {
    return with(0.5985275f).origin(3).pair(-0.257, 0.3376).poles(-0.06283, 2);
}
PzList list_wwsp() {
    return with(397.54767f).origin(3).pair(-5.0136607, 6.4615109).pole(-8.2981509).pairm(-8.6940765, 7.1968661);
}
PzList list_wwspbn() {
    return with(432.83395f).origin(3).pair(-4.04094, 6.47935).pole(-9.25238).pole(-7.6743).pole(-16.72981);
}
PzList list_ykalp() {
    return with(0.28761294212f).origin(4).pair(-0.201, 0.2415).pair(-0.134, 0.161).pole(-0.628).pole(-0.0134);
}
PzList list_ykasp() {
    return with(386051.43f).origin(4).pair(-3.83, 4.98).pair(-88.7, 88.7).pole(-0.628).pole(-125.66);
}
PzList list_wa() {
    return pendulum(0.8f, 0.8f, 2800.0f);
}
// Here w0 = 2 pi / 9.65 = 0.6511, which puts the poles near -0.2629 +- 0.5957i.
PzList list_wiech() {
    return pendulum(9.65f, 0.403712752f, 188.5f);
}

}  // namespace

// Pairs each name with the function that builds its list, so a list is made only when the function
// is called. A new entry is counted by kNumFixedTypes without further change.
const FixedType kFixedTypes[] = {
    {"ACC", list_acc},
    {"VEL", list_vel},
    {"DWWSSN", list_dwwssn},
    {"EKALP6", list_ekalp6},
    {"EKASP2", list_ekasp2},
    {"GBALP", list_gbalp},
    {"GBASP", list_gbasp},
    {"GSREF", list_gsref},
    {"HFSLPWB", list_hfslpwb},
    {"VORQ", list_vorq},
    {"LRSMLP", list_lrsmlp},
    {"LRSMSP", list_lrsmsp},
    {"OLDBB", list_oldbb},
    {"OLDKIR", list_oldkir},
    {"PTBLLP", list_ptbllp},
    {"REDKIR", list_redkir},
    {"WABN", list_wabn},
    {"WWLPBN", list_wwlpbn},
    {"WWSP", list_wwsp},
    {"WWSPBN", list_wwspbn},
    {"YKALP", list_ykalp},
    {"YKASP", list_ykasp},
    {"WA", list_wa},
    {"WIECH", list_wiech},
};
const int kNumFixedTypes = static_cast<int>(sizeof kFixedTypes / sizeof kFixedTypes[0]);

// Each of these functions builds the same list as the table entry of its name and evaluates it at
// once, so an edit to a list function reaches both ways of use.
void acc(int nfreq, double delfrq, double* xre, double* xim) { list_acc().eval(nfreq, delfrq, xre, xim); }
void vel(int nfreq, double delfrq, double* xre, double* xim) { list_vel().eval(nfreq, delfrq, xre, xim); }
void dwwssn(int nfreq, double delfrq, double* xre, double* xim) { list_dwwssn().eval(nfreq, delfrq, xre, xim); }
void ekalp6(int nfreq, double delfrq, double* xre, double* xim) { list_ekalp6().eval(nfreq, delfrq, xre, xim); }
void ekasp2(int nfreq, double delfrq, double* xre, double* xim) { list_ekasp2().eval(nfreq, delfrq, xre, xim); }
void gbalp(int nfreq, double delfrq, double* xre, double* xim) { list_gbalp().eval(nfreq, delfrq, xre, xim); }
void gbasp(int nfreq, double delfrq, double* xre, double* xim) { list_gbasp().eval(nfreq, delfrq, xre, xim); }
void gsref(int nfreq, double delfrq, double* xre, double* xim) { list_gsref().eval(nfreq, delfrq, xre, xim); }
void hfslpwb(int nfreq, double delfrq, double* xre, double* xim) { list_hfslpwb().eval(nfreq, delfrq, xre, xim); }
void vorq(int nfreq, double delfrq, double* xre, double* xim) { list_vorq().eval(nfreq, delfrq, xre, xim); }
void lrsmlp(int nfreq, double delfrq, double* xre, double* xim) { list_lrsmlp().eval(nfreq, delfrq, xre, xim); }
void lrsmsp(int nfreq, double delfrq, double* xre, double* xim) { list_lrsmsp().eval(nfreq, delfrq, xre, xim); }
void oldbb(int nfreq, double delfrq, double* xre, double* xim) { list_oldbb().eval(nfreq, delfrq, xre, xim); }
void oldkir(int nfreq, double delfrq, double* xre, double* xim) { list_oldkir().eval(nfreq, delfrq, xre, xim); }
void ptbllp(int nfreq, double delfrq, double* xre, double* xim) { list_ptbllp().eval(nfreq, delfrq, xre, xim); }
void redkir(int nfreq, double delfrq, double* xre, double* xim) { list_redkir().eval(nfreq, delfrq, xre, xim); }
void wabn(int nfreq, double delfrq, double* xre, double* xim) { list_wabn().eval(nfreq, delfrq, xre, xim); }
void wwlpbn(int nfreq, double delfrq, double* xre, double* xim) { list_wwlpbn().eval(nfreq, delfrq, xre, xim); }
void wwsp(int nfreq, double delfrq, double* xre, double* xim) { list_wwsp().eval(nfreq, delfrq, xre, xim); }
void wwspbn(int nfreq, double delfrq, double* xre, double* xim) { list_wwspbn().eval(nfreq, delfrq, xre, xim); }
void ykalp(int nfreq, double delfrq, double* xre, double* xim) { list_ykalp().eval(nfreq, delfrq, xre, xim); }
void ykasp(int nfreq, double delfrq, double* xre, double* xim) { list_ykasp().eval(nfreq, delfrq, xre, xim); }
void wa(int nfreq, double delfrq, double* xre, double* xim) { list_wa().eval(nfreq, delfrq, xre, xim); }
void wiech(int nfreq, double delfrq, double* xre, double* xim) { list_wiech().eval(nfreq, delfrq, xre, xim); }

// --- Other built-ins -------------------------------------------------------

void dss(int nfreq, double delfrq, double* xre, double* xim) {
    // A pendulum of period 30 s and damping 0.707, worked out in complex arithmetic: the poles w0
    // (-h +- i sqrt(1 - h^2)) come to about -0.1481 +- 0.1481i.
    const float h = 0.707f;
    const complexf w0 = flttocmplx(static_cast<float>(kTwoPi / 30.0), 0.0);
    const complexf r = cmplxsqrt(flttocmplx(1.0 - static_cast<double>(h) * h, 0.0));
    const complexf ir = cmplxmul(flttocmplx(0.0, 1.0), r);
    const complexf mh = flttocmplx(-h, 0.0);
    // The constant is within 0.01 percent of the product of the squared moduli of the three fixed
    // pairs below, so far below them these pairs and the constant together give a factor near 1.
    PzList l = with(61528908420.0f);
    l.origin(3);
    l.p[l.np++] = cmplxmul(w0, cmplxadd(mh, ir));
    l.p[l.np++] = cmplxmul(w0, cmplxsub(mh, ir));
    l.pair(-33.80165, 60.35942).pair(-50.43199, 35.28386).pair(-57.07708, 11.65531);
    l.eval(nfreq, delfrq, xre, xim);
}

void drq(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len, double t0, double h,
         int* nerr) {
    // Free period and damping by sub-type. The codes are all different, so the search below can
    // run to its end without a later entry replacing a match.
    static const struct {
        const char* code;
        float t0, h;
    } table[] = {{"LV", 20.9f, 0.8f},    {"LR", 39.2f, 0.707f}, {"LT", 39.6f, 0.707f}, {"MV", 19.3f, 0.79f},
                 {"MR", 41.5f, 0.707f},  {"MT", 40.6f, 0.707f}, {"KV", 20.0f, 0.8f},   {"KR", 40.56f, 0.707f},
                 {"KT", 39.98f, 0.707f}, {"EV", 30.9f, 0.77f},  {"ER", 40.4f, 0.707f}, {"ET", 40.4f, 0.707f}};
    float t = 0.0f, d = 0.0f;
    bool found = false;
    for (const auto& e : table)
        if (starts(subtype, len, e.code)) {
            t = e.t0;
            d = e.h;
            found = true;
        }
    // Only BB uses the caller's t0 and h; for the table's sub-types those arguments are ignored.
    if (!found && starts(subtype, len, "BB")) {
        t = static_cast<float>(t0);
        d = static_cast<float>(h);
        found = true;
    }
    // An unknown sub-type leaves xre and xim untouched. On success nerr is not written, so it must
    // be cleared by the caller beforehand.
    if (!found) {
        refuse("DRQ:", subtype, len, nerr);
        return;
    }
    const float w0 = static_cast<float>(kTwoPi / t);
    PzList l = with(3937850110000.0f);
    l.origin(3);
    if (d > 1.0f) {
        // Overdamped: the real pair w0 (-h +- sqrt(h^2 - 1)).
        const double q = std::sqrt(static_cast<double>(d) * d - 1.0);
        // With d = 1.25, q is 0.75 and the poles are -0.5 w0 and -2 w0; their product stays w0^2.
        l.pole(w0 * (-d + q)).pole(w0 * (-d - q));
    } else {
        // Damping of exactly 1 also comes here: r is 0 and both poles fall on -w0. For LV, w0 = 2
        // pi / 20.9 = 0.3006 and r = 0.6, giving about -0.2405 +- 0.1804i.
        const float r = static_cast<float>(std::sqrt(1.0 - static_cast<double>(d) * d));
        l.p[l.np++] = complexf{-w0 * d, w0 * r};
        l.p[l.np++] = complexf{-w0 * d, -w0 * r};
    }
    // These three pairs are the same for every sub-type, and the constant above nearly equals the
    // product of their squared moduli.
    l.pair(-114.28, 23.317).pair(-100.48, 70.65).pair(-67.677, 120.85);
    l.eval(nfreq, delfrq, xre, xim);
}

void reftek(int nfreq, double delfrq, double* xre, double* xim, double t0, double h, double fc, double fh) {
    // Two pi at float precision, held in a double; putting kTwoPi here could change the last
    // digits of the results.
    const double twopi = static_cast<double>(6.2831855f);
    const float w0 = static_cast<float>(twopi / t0);
    const double wc = twopi * fc;
    const double a = twopi / 24.0, b = 3.0 * twopi / 24.0;
    PzList l;
    // The six poles made below lie on a circle of radius wc, so wc^6 brings their combined gain to
    // 1 at frequency 0. With fc = 1, wc is 6.2832 and the constant about 61529.
    l.constant = std::pow(wc, 6);
    l.origin(3);
    // a is 15 degrees and b is 45 degrees, which spaces the poles 30 degrees apart in the left
    // half-plane, a sixth-order Butterworth low-pass. The conjugates added below complete the
    // circle's left half.
    const complexf p1 = flttocmplx(-wc * std::sin(a), wc * std::cos(a));
    const complexf p2 = flttocmplx(-wc * std::sin(b), wc * std::cos(b));
    const complexf p3 = flttocmplx(-wc * std::cos(a), wc * std::sin(a));
    l.p[l.np++] = p1;
    l.p[l.np++] = p2;
    l.p[l.np++] = p3;
    l.p[l.np++] = cmplxcj(p1);
    l.p[l.np++] = cmplxcj(p2);
    l.p[l.np++] = cmplxcj(p3);
    const float hf = static_cast<float>(h);
    const float d = hf * hf - 1.0f;
    // Above critical damping the pendulum has two real poles, otherwise a conjugate pair. At h =
    // 1, d is 0 and the second branch gives a double pole at -w0.
    if (d > 0.0f) {
        const float q = std::sqrt(d);
        l.p[l.np++] = complexf{w0 * (-hf + q), 0.0f};
        l.p[l.np++] = complexf{w0 * (-hf - q), 0.0f};
    } else {
        const float q = std::sqrt(std::fabs(d));
        l.p[l.np++] = complexf{-hf * w0, w0 * q};
        l.p[l.np++] = complexf{-hf * w0, -(w0 * q)};
    }
    // A positive fh adds a first-order high-pass: the factor i omega / (i omega + 2 pi fh) has
    // size 0.707 at frequency fh. Zero or a negative value leaves it out.
    if (fh > 0.0) l.origin(1).pole(-twopi * fh);
    l.eval(nfreq, delfrq, xre, xim);
}

// Evaluates its list itself instead of calling eval, because the result is scaled by its own
// largest amplitude on the grid and then multiplied by i omega. The value at a given frequency
// therefore depends on nfreq and delfrq as well.
void snla3(int nfreq, double delfrq, double* xre, double* xim) {
    const float wc = static_cast<float>(kTwoPi * 10.0);
    // The factors are cosines and sines of 11.25 and 33.75 degrees, so the four pairs lie on a
    // circle of radius wc, an eighth-order Butterworth low-pass at 10 Hz.
    const float x1 = static_cast<float>(0.9808 * wc), y1 = static_cast<float>(0.1951 * wc);
    const float x2 = static_cast<float>(0.8315 * wc), y2 = static_cast<float>(0.5556 * wc);
    PzList l;
    l.origin(2).pair(-x1, y1).pair(-x2, y2).pair(-y1, x1).pair(-y2, x2).poles(-kTwoPi / 20.0, 2);
    const float w = static_cast<float>(kTwoPi * delfrq);
    float peak = 0.0f;
    for (int k = 0; k < nfreq; ++k) {
        const float om = w * static_cast<float>(k);
        double nr = 1.0, ni = 0.0, dr = 1.0, di = 0.0;
        for (int j = 0; j < l.nz; ++j) {
            // Multiplies the running product by (i omega - root). The new real part waits in r
            // because the imaginary part still needs the old one.
            const double tr = -static_cast<double>(l.z[j].re), ti = static_cast<double>(om) - l.z[j].im;
            const double r = nr * tr - ni * ti;
            ni = nr * ti + ni * tr;
            nr = r;
        }
        for (int j = 0; j < l.np; ++j) {
            const double tr = -static_cast<double>(l.p[j].re), ti = static_cast<double>(om) - l.p[j].im;
            const double r = dr * tr - di * ti;
            di = dr * ti + di * tr;
            dr = r;
        }
        // Division by the denominator is multiplication by its conjugate over m. Every pole has a
        // negative real part, so m is not 0 at any real frequency.
        const double m = dr * dr + di * di;
        xre[k] = l.constant * (nr * dr + ni * di) / m;
        xim[k] = l.constant * (dr * ni - nr * di) / m;
        const float a2 = static_cast<float>(xre[k] * xre[k] + xim[k] * xim[k]);
        if (a2 > peak) peak = a2;
    }
    // A grid whose every value is 0 (only frequency 0) gives a zero response.
    const float norm = peak > 0.0f ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(peak))) : 0.0f;
    for (int k = 0; k < nfreq; ++k) {
        const float g = w * static_cast<float>(k) * norm;
        // Multiplying by i g turns (re, im) into (-im g, re g), so the old real part must be kept
        // before it is overwritten.
        const double re = xre[k];
        xre[k] = -xim[k] * g;
        xim[k] = re * g;
    }
}

// The first three characters choose g, which scales two of the poles. After O the second character
// decides alone; after N the second and third decide together.
void sandia(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len, int* nerr) {
    auto at = [&](int i) { return i < len && subtype[i] != '\0' ? subtype[i] : ' '; };
    float g = 0.0f;
    const char a = at(0), b = at(1), c = at(2);
    if (a == 'O') {
        if (b == 'L') g = 1.22f;
        else if (b == 'B') g = 1.26f;
        else if (b == 'D' || b == 'T') g = 1.27f;
        else if (b == 'N' || b == 'E') g = 1.23f;
    } else if (a == 'N') {
        // Each string packs two-letter codes end to end: "TVBTDV" holds TV, BT and DV, so sub-type
        // NTV gets 1.27. No code occurs twice, so the order of the entries does not matter.
        static const struct {
            const char* pairs;
            float g;
        } table[] = {{"NV", 1.29f},       {"TVBTDV", 1.27f}, {"TRLTDR", 1.26f},
                     {"LRDTNR", 1.25f}, {"BVBRNT", 1.23f}, {"TTLV", 1.22f}};
        for (const auto& e : table)
            for (const char* p = e.pairs; *p != '\0'; p += 2)
                if (p[0] == b && p[1] == c) g = e.g;
    }
    // No entry has the value 0, so 0 still means that nothing matched.
    if (g == 0.0f) {
        refuse("SANDIA:", subtype, len, nerr);
        return;
    }
    PzList l = with(static_cast<float>(103.7643443 * 20000));
    l.zero(-189.50087).origin(4);
    l.poles(-0.326726, 2).pole(-125.66371).pole(-62.83185, -108.82477).pole(-62.83185, 108.82477);
    // For g = 1.22 these poles are about -183.65 and -0.31995.
    l.pole(static_cast<double>(g) * -150.53419).pole(static_cast<double>(g) * -0.2622555);
    l.eval(nfreq, delfrq, xre, xim);
}

// There is no error argument: a sub-type that matches none of the codes leaves xre and xim
// unchanged.
void sro(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len) {
    PzList l;
    if (starts(subtype, len, "BB")) {
        l = with(-394.0f);
        l.zero(-0.125).zero(-50).origin(2).pole(-0.13).pole(-6.02).pole(-8.66).pole(-35.2);
    } else if (starts(subtype, std::min(len, 6), "SP")) {
        // At most six characters were compared for this code, so the seventh and eighth may hold
        // anything.
        l = with(50823320800000.0f);
        l.zero(-50).origin(4).pole(-0.13).pole(-6.02).pole(-8.66).pole(-35.2).pole(-100).poles(-17.97, 2)
            .poles(-63.29, 2);
    } else if (starts(subtype, len, "LPDE")) {
        l = with(16892.61226f);
        // The zeros at +-1.05i are exactly on the imaginary axis, so the response vanishes at
        // angular frequency 1.05, a period of about 5.98 s.
        l.zero(-50).origin(3).zero(0, 1.05).zero(0, -1.05).origin(2);
        // The last four poles are two conjugate pairs, with the partners listed first and fourth,
        // second and third; change both partners alike.
        l.pole(-0.13).pole(-6.02).pole(-8.66).pole(-35.2).pole(-100).pole(-3.93).pole(-0.282)
            .pair(-0.201, 0.241).pair(-0.134, 0.1).pole(-0.0251).pole(-0.00942)
            .pole(-0.24, 0.58).pole(-0.58, 0.24).pole(-0.58, -0.24).pole(-0.24, -0.58);
    } else {
        return;
    }
    l.eval(nfreq, delfrq, xre, xim);
}

}  // namespace keb
