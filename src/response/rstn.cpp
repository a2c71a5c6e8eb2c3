// RSTN station responses and the broadband responses.
#include <cstring>
#include "response/responses.h"
#include "runtime/messages.h"

namespace keb {

namespace {


// a -+ bi: a - bi then a + bi.
PzList& mp(PzList& l, double re, double im) { return l.pairm(re, im); }

// Appends nine poles to the caller's list, two for each mp and one for each pole. The blocks down
// to ks work the same way, which lets the station functions below chain them in any combination.
void cpz(PzList& l) {
    mp(l, -272.87, 389.35);
    mp(l, -70.46, 41.884);
    l.pole(-192.94).pole(-333.03).pole(-0.028643);
    mp(l, -0.075117, 0.056925);
}
void cph(PzList& l) {
    l.pole(-20140).pole(-1806.6).pole(-402.56).pole(-202.16);
    mp(l, -16.698, 45.746);
    mp(l, -0.066753, 0.058761);
    l.pole(-91.893).pole(-5.233);
}
void cp2(PzList& l) { l.pole(-62.814).pole(-628.14); }
void rsb(PzList& l) {
    mp(l, -122.72, 168.43);
    l.pole(-135.05).pole(-1128.7).pole(-0.12895).pole(-17.218);
    mp(l, -0.074713, 0.057094);
    l.pole(-1256.6).pole(-628.14).pole(-628.14);
}
// The first pair is entered twice on purpose of the product: it counts as a double pair at |p| =
// 0.292 rad/s (0.0465 Hz). The other three pairs all lie at |p| = 2.042 rad/s (0.325 Hz).
void kl(PzList& l) {
    mp(l, -0.19582, 0.21692);
    mp(l, -0.19582, 0.21692);
    mp(l, -1.9725, 0.52866);
    mp(l, -1.4441, 1.4438);
    mp(l, -0.52856, 1.9725);
}
// All five pairs share one radius, e.g. sqrt(8.065^2 + 1.288^2) = 8.167 rad/s, or 1.3 Hz, and
// differ only in angle.
void km(PzList& l) {
    mp(l, -8.065, 1.288);
    mp(l, -7.278, 3.707);
    mp(l, -5.774, 5.777);
    mp(l, -3.709, 7.277);
    mp(l, -1.277, 8.067);
}
// Five pairs at about 40.84 rad/s (6.5 Hz), with the real pole -2.8273 (0.45 Hz) four times
// between them: fourteen poles in all.
void ks(PzList& l) {
    mp(l, -36.389, 18.545);
    l.pole(-2.8273);
    mp(l, -18.541, 36.391);
    l.pole(-2.8273);
    mp(l, -40.342, 6.3705);
    l.pole(-2.8273);
    mp(l, -6.3878, 40.339);
    l.pole(-2.8273);
    mp(l, -28.882, 28.877);
}

// Starts a list that has only its constant. The product is formed in double and then rounded to
// single precision, so about seven digits survive: clz gets 2.0121e17 * 9000 * 1e-8 = 1.81089e13.
PzList station(double a, double b) {
    PzList l;
    l.constant = static_cast<float>((a * b) * 1e-8);
    return l;
}

// Compares eight characters, with code padded by blanks and everything from the first NUL of
// subtype on taken as blank. "ONKS.N" therefore matches "ONKS.N  " but not "ONKS.N1 ". All eight
// bytes of subtype are read even after a NUL, so the buffer must hold them; code may have at most
// eight characters.
bool eight(const char* subtype, const char* code) {
    char want[8];
    std::memset(want, ' ', 8);
    std::memcpy(want, code, std::strlen(code));
    bool ended = false;
    for (int i = 0; i < 8; ++i) {
        if (subtype[i] == '\0') ended = true;
        if ((ended ? ' ' : subtype[i]) != want[i]) return false;
    }
    return true;
}

}  // namespace

// Seven zeros against 9 + 2 + 10 + 3 = 24 poles, within the fixed capacity of PzList. The zeros at
// the origin make the response 0 at frequency 0.
void clz(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l = station(2.0121e17, 9000);
    l.zero(-377).origin(6);
    cpz(l), cp2(l), kl(l);
    l.pole(-0.031417).pole(-0.031417).pole(-6.2832).eval(nfreq, delfrq, xre, xim);
}
void clh(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l = station(2.3249e18, 7150);
    l.zero(-100.2).zero(-6.027).zero(-1808).origin(5);
    cph(l), cp2(l), kl(l);
    l.pole(-0.031417).pole(-0.031417).pole(-6.2832).eval(nfreq, delfrq, xre, xim);
}
void cmz(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l = station(1.3703e26, 41500);
    l.zero(-377).origin(6);
    cpz(l), cp2(l), km(l);
    l.pole(-0.03145).pole(-0.03145).pole(-62.814).eval(nfreq, delfrq, xre, xim);
}
void cmh(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l = station(1.7443e27, 30000);
    l.zero(-100.2).zero(-6.027).zero(-1808).origin(5);
    cph(l), cp2(l), km(l);
    l.pole(-0.03145).pole(-0.03145).pole(-62.814).eval(nfreq, delfrq, xre, xim);
}
// Unlike the clz and cmz lists, this one needs no real poles after the shared blocks, since ks
// brings its own; it has two more zeros at the origin instead.
void csz(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l = station(3.0611e31, 58000);
    l.zero(-377).origin(8);
    cpz(l), cp2(l), ks(l);
    l.eval(nfreq, delfrq, xre, xim);
}
void csh(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l = station(3.8966e32, 42000);
    l.zero(-100.2).zero(-6.027).zero(-1808).origin(7);
    cph(l), cp2(l), ks(l);
    l.eval(nfreq, delfrq, xre, xim);
}
void rsl(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l = station(1.24e19, 7150);
    l.zero(-1006.7).origin(6);
    rsb(l), kl(l);
    l.pole(-0.031417).pole(-0.031417).pole(-62.814).eval(nfreq, delfrq, xre, xim);
}
void rsm(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l = station(7.9601e26, 34700);
    l.zero(-1006.7).origin(6);
    rsb(l), km(l);
    l.pole(-0.03145).pole(-0.03145).pole(-62.814).eval(nfreq, delfrq, xre, xim);
}
void rsk(int nfreq, double delfrq, double* xre, double* xim, const char* subtype) {
    PzList l = station(2.49e17, 32000);
    // The comparison covers the whole padded sub-type, so just this one component gets half the
    // constant.
    if (eight(subtype, "ONKS.N")) l.constant = static_cast<float>(l.constant * 0.5);
    l.zero(-1006.7).zero(-400.78).origin(7);
    mp(l, -122.72, 168.43);
    l.pole(-135.05).pole(-1128.7);
    mp(l, -0.99716, 0.76548);
    l.pole(-1256.6).pole(-628.14).poles(-2.8273, 4);
    mp(l, -86.194, 25.84);
    mp(l, -62.64, 79.078);
    l.eval(nfreq, delfrq, xre, xim);
}
void rs7(int nfreq, double delfrq, double* xre, double* xim, const char* subtype) {
    PzList l = station(-1.0729e19, 32000);
    // The constant starts negative, and this one component turns it positive; the poles and zeros
    // are the same for every sub-type.
    if (eight(subtype, "ON7S.E")) l.constant = -l.constant;
    // The origin zeros come in two groups, 5 + 3 = 8, and with the five real ones make 13 zeros
    // against the 20 poles below.
    l.zero(-373.7).origin(5).zero(-1148).zero(-6505).zero(-78344).zero(-211200).origin(3);
    l.pole(-78828).pole(-49991).pole(-9900).pole(-6724);
    mp(l, -263.1, 406.7);
    l.pole(-530.2).pole(-0.0625);
    mp(l, -0.9972, 0.7653);
    l.pole(-1256.6).pole(-628.14).poles(-2.827, 4);
    mp(l, -86.19, 0.2584);
    mp(l, -62.64, 79.08);
    l.eval(nfreq, delfrq, xre, xim);
}

// Picks the response from fixed positions of the sub-type: station in 0-1, band in 2-3, component
// in 4-5. "CPKL.Z" gives clz and "CPKM.N" gives cmh. On success nerr is left as it was, so the
// caller must have cleared it; on failure the output arrays are not written.
void rstn(int nfreq, double delfrq, double* xre, double* xim, const char* subtype, int len, int* nerr) {
    auto at = [&](int i) { return i < len && subtype[i] != '\0' ? subtype[i] : ' '; };
    auto two = [&](int i, const char* code) { return at(i) == code[0] && at(i + 1) == code[1]; };
    if (two(0, "CP")) {
        // Both horizontal components share one response. A CP sub-type with another component, or
        // with an unknown band, falls through to the error at the end.
        const bool z = two(4, ".Z"), h = two(4, ".N") || two(4, ".E");
        if (z || h) {
            if (two(2, "KL")) return z ? clz(nfreq, delfrq, xre, xim) : clh(nfreq, delfrq, xre, xim);
            if (two(2, "KM")) return z ? cmz(nfreq, delfrq, xre, xim) : cmh(nfreq, delfrq, xre, xim);
            if (two(2, "KS")) return z ? csz(nfreq, delfrq, xre, xim) : csh(nfreq, delfrq, xre, xim);
        }
    } else if (two(0, "NY") || two(0, "NT") || two(0, "ON") || two(0, "SD")) {
        // rs7 and rsk compare eight characters, but subtype may be shorter than that. This copy is
        // blank-filled through at(), so they never read beyond len.
        char eightc[9];
        for (int i = 0; i < 8; ++i) eightc[i] = at(i);
        eightc[8] = '\0';
        if (two(2, "KL")) return rsl(nfreq, delfrq, xre, xim);
        if (two(2, "KM")) return rsm(nfreq, delfrq, xre, xim);
        if (two(2, "7S")) return rs7(nfreq, delfrq, xre, xim, eightc);
        if (two(2, "KS")) return rsk(nfreq, delfrq, xre, xim, eightc);
    }
    *nerr = 2105;
    // strnlen keeps the reported name within len when the sub-type has no terminator.
    setmsg("ERROR", 2105);
    apcmsg2("RSTN:", 5);
    apcmsg2(subtype, static_cast<int>(strnlen(subtype, static_cast<size_t>(len))));
}

// Three zeros at the origin against seven poles, so the response falls as 1/f^4 at high frequency.
void bbdisp(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l;
    l.constant = 369054.9f;
    l.origin(3).pair(-0.214, 0.23).pair(-6.44, 23.4).pole(-25).pole(-25).pole(-0.0555);
    l.eval(nfreq, delfrq, xre, xim);
}
// The poles are those of bbdisp, with one more zero at the origin. The constants differ by
// 369054.9 / 58736.91 = 2 pi, so this response is bbdisp times i f, and the two have equal
// magnitude at 1 Hz.
void bbvel(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l;
    l.constant = 58736.91f;
    l.origin(4).pair(-0.214, 0.23).pair(-6.44, 23.4).pole(-25).pole(-25).pole(-0.0555);
    l.eval(nfreq, delfrq, xre, xim);
}
// The last two pairs in the list lie at 22.21 * sqrt(2) = 31.4 rad/s (5 Hz) and 29.62 * sqrt(2) =
// 41.9 rad/s (6.67 Hz).
void benbog(int nfreq, double delfrq, double* xre, double* xim) {
    PzList l;
    l.constant = 7511133.0f;
    l.origin(4).pole(-10.539).pair(-5.787, 7.407).pair(-22.21, 22.21).pole(-0.06283).pair(-29.62, 29.62);
    l.eval(nfreq, delfrq, xre, xim);
}

}  // namespace keb
