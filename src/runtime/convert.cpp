#include "runtime/convert.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/messages.h"

namespace keb {

int cmicnv = 0;

namespace {

// Characters looked at: positions 1 to len - 1, ending sooner at a NUL.
int usable(const char* text, int len) {
    if (len < 2) return 0;
    return static_cast<int>(strnlen(text, static_cast<size_t>(len - 1)));
}

bool isdigitc(char c) { return c >= '0' && c <= '9'; }

void warn_too_large() {
    cmicnv = 4003;
    setmsg("WARNING", 4003);
    apcmsg("integer too large\a");
    outmsg();
    clrmsg();
}

}  // namespace

void cnvati(const char* text, int len, int* value, int warn, int* code) {
    *code = 0;
    int lim = usable(text, len);
    int i = 0;
    while (i < lim && text[i] == '0') ++i;
    int n = lim;
    while (n > i && text[n - 1] == ' ') --n;
    if (n == i) {
        *value = 0;
        return;
    }
    if (n - i > 16) {
        *code = 2;
        return;
    }
    int sign = 1;
    std::int64_t acc = 0;  // at most 16 digits: no overflow
    for (int k = i; k < n; ++k) {
        char c = text[k];
        if (c == '+' || c == '-') {
            if (k != i) {
                *code = 1;
                return;
            }
            if (c == '-') sign = -1;
        } else if (c == ' ') {
            break;
        } else if (isdigitc(c)) {
            acc = acc * 10 + (c - '0');
        } else {
            *code = 1;
            return;
        }
    }
    acc *= sign;
    if (acc > INT32_MAX || acc < INT32_MIN) {
        if (warn) warn_too_large();
        *code = 2;
        return;
    }
    *value = static_cast<int>(acc);
}

namespace {
void longatf(const char* text, int lim, int start, int i, double factor, double* value, int warn, int* code);
}  // namespace

void cnvatf(const char* text, int len, float* value, int warn, int* code) {
    double v = 0.0;
    cnvatd(text, len, &v, warn, code);
    if (*code == 0) *value = static_cast<float>(v);
}

[[gnu::hot]] void cnvatd(const char* text, int len, double* value, int warn, int* code) {
    *code = 0;
    int lim = usable(text, len);
    int i = 0;
    while (i < lim && text[i] == ' ') ++i;
    if (i == lim) {
        *code = 1;
        return;
    }
    const int start = i;
    double factor = 1.0;
    if (text[i] == '-') {
        factor = -1.0;
        ++i;
    } else if (text[i] == '+') {
        ++i;
    }
    // A word that begins with no character of a number is none.
    if (i < lim) {
        const char c = text[i];
        if (!isdigitc(c) && c != '+' && c != '-' && c != '.' && c != 'E' && c != 'e' && c != ' ') {
            *code = 1;
            return;
        }
    }
    // Most words are plain decimal numbers, [digits][.digits][E[sign]
    // digits], as the inline functions write them (whole numbers among
    // them): read in place. The value is the same as below (the double
    // nearest the decimal number); a value the float range does not hold
    // takes the long way, which tells why.
    {
        // The digits as one whole number (while it has at most 15, exact in
        // a double) and the power of ten that scales it.
        // (Past 15 digits the whole number is not used.)
        std::uint64_t whole = 0;
        int k = i, scale = 0;
        for (; k < lim && isdigitc(text[k]); ++k) whole = whole * 10 + static_cast<unsigned>(text[k] - '0');
        int mantissa = k - i;
        if (k < lim && text[k] == '.') {
            const int fraction = ++k;
            for (; k < lim && isdigitc(text[k]); ++k) whole = whole * 10 + static_cast<unsigned>(text[k] - '0');
            scale = fraction - k;
            mantissa -= scale;
        }
        bool plain = mantissa > 0;
        int exponent = 0;
        if (plain && k < lim && (text[k] == 'E' || text[k] == 'e')) {
            int e = k + 1;
            bool negative = false;
            if (e < lim && (text[e] == '+' || text[e] == '-')) negative = text[e++] == '-';
            int digits = 0;
            while (e < lim && isdigitc(text[e]) && digits < 4) exponent = exponent * 10 + (text[e++] - '0'), ++digits;
            if (negative) exponent = -exponent;
            plain = digits > 0;
            k = e;
        }
        if (plain && (k == lim || text[k] == ' ')) {
            // Up to 15 digits and a power of ten up to 1e22 are exact in a
            // double, so one multiplication or division by the power rounds
            // once: to the double nearest the decimal number, as below.
            const int power = scale + exponent;
            static const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            if (mantissa <= 15 && power >= -22 && power <= 22) {
                const double d = static_cast<double>(whole);
                const double m = power >= 0 ? d * tens[power] : d / tens[-power];
                if (m <= FLT_MAX) {
                    *value = factor * m;
                    return;
                }
            }
            double m = 0.0;
            auto res = std::from_chars(text + i, text + k, m, std::chars_format::general);
            if (res.ec == std::errc() && res.ptr == text + k && std::fabs(m) <= FLT_MAX) {
                *value = factor * m;
                return;
            }
        }
    }
    longatf(text, lim, start, i, factor, value, warn, code);
}

namespace {

// cnvatd's general reading of the word from i (after its sign; start is
// where the sign stood): kept apart so that the common words above make
// none of its strings.
[[gnu::noinline]] void longatf(const char* text, int lim, int start, int i, double factor, double* value, int warn, int* code) {
    // The three parts and what ended the first two: '.', 'E' or the end.
    std::string part[3];
    int which = 0;
    char wholeend = ' ', fracend = ' ';
    for (int k = i; k < lim; ++k) {
        char c = text[k];
        if (isdigitc(c) || c == '+' || c == '-') {
            part[which] += c;
        } else if (c == '.') {
            if (which != 0) {
                *code = 1;
                return;
            }
            wholeend = '.';
            which = 1;
        } else if (c == 'E' || c == 'e') {
            if (k == start || which == 2) {
                *code = 1;
                return;
            }
            (which == 0 ? wholeend : fracend) = 'E';
            which = 2;
        } else if (c == ' ') {
            break;
        } else {
            *code = 1;
            return;
        }
    }
    const int wholefail = wholeend == '.' ? 2 : (wholeend == 'E' ? 7 : 4);

    // Whole part: an optional leading sign, then digits, read in full (a
    // long number keeps its magnitude rather than losing digits).
    std::string wdigits = part[0];
    bool wneg = false;
    if (!wdigits.empty() && (wdigits[0] == '+' || wdigits[0] == '-')) {
        wneg = wdigits[0] == '-';
        wdigits.erase(0, 1);
    }
    for (char c : wdigits) {
        if (!isdigitc(c)) {
            *code = wholefail;
            return;
        }
    }
    for (char c : part[1]) {
        if (!isdigitc(c)) {
            *code = fracend == 'E' ? 3 : 5;
            return;
        }
    }
    int expo = 0;
    if (!part[2].empty()) {
        std::string e = part[2];
        int ecode = 0;
        cnvati(e.c_str(), static_cast<int>(e.size()) + 1, &expo, warn, &ecode);
        if (ecode != 0) {
            *code = 6;
            return;
        }
    }
    const int rangefail = expo != 0 ? 6 : wholefail;

    std::string w = wdigits.empty() ? "0" : wdigits;
    std::string f = part[1].empty() ? "0" : part[1];
    std::string s = w + "." + f + "e" + std::to_string(expo);
    double m = 0.0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), m, std::chars_format::scientific);
    if (res.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow by the decimal magnitude.
        size_t lead = w.find_first_not_of('0');
        long mag;
        if (lead != std::string::npos) {
            mag = static_cast<long>(w.size() - lead) + expo;
        } else {
            size_t flead = f.find_first_not_of('0');
            mag = flead == std::string::npos ? -1 : expo - static_cast<long>(flead);
        }
        if (mag > 0) {
            *code = rangefail;
            return;
        }
        m = 0.0;
    } else if (res.ec != std::errc()) {
        *code = 1;
        return;
    }
    double v;
    if (wneg) {
        // A sign inside the whole part applies to the whole number only.
        double wv = 0.0, fv = 0.0;
        std::from_chars(w.data(), w.data() + w.size(), wv);
        std::string fs = "0." + f;
        std::from_chars(fs.data(), fs.data() + fs.size(), fv);
        v = factor * (fv - wv);
        if (expo != 0) v *= std::pow(10.0, expo);
    } else {
        v = factor * m;
    }
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
        *code = rangefail;
        return;
    }
    *value = v;
}

}  // namespace

void cnvita(int value, char* text, int len) {
    if (len < 2) {
        if (len == 1) text[0] = '\0';
        return;
    }
    int width = len - 1;
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(value));
    std::memset(text, ' ', static_cast<size_t>(width));
    if (n < 0 || n > width) {
        // A number wider than the field is not cut to a wrong value.
        std::memcpy(text, "BADINPUT", static_cast<size_t>(width < 8 ? width : 8));
    } else {
        std::memcpy(text + width - n, buf, static_cast<size_t>(n));  // right-justified
    }
    text[width] = '\0';
}

void cnvfta(double value, int width, int ndec, char* text, int len) {
    if (len < 1) return;
    int room = len - 1;
    std::string out;
    bool ok = true;
    if (width < 0) width = 0;
    if (width > 1000) width = 1000;
    if (ndec > 0) {
        if (ndec > 1000) ndec = 1000;
        if (!std::isfinite(value)) {
            ok = false;
        } else {
            int need = std::snprintf(nullptr, 0, "%*.*f", width, ndec, value);
            if (need < 0 || need > room) {
                ok = false;
            } else {
                out.resize(static_cast<size_t>(need) + 1);
                std::snprintf(out.data(), out.size(), "%*.*f", width, ndec, value);
                out.resize(static_cast<size_t>(need));
            }
        }
    } else {
        double scaled = value * 1.00001;
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) {
            ok = false;
        } else {
            long iv = static_cast<long>(scaled);  // truncated toward zero
            char buf[1100];
            int need = std::snprintf(buf, sizeof buf, "%*ld", width, iv);
            if (need < 0 || need > room) ok = false;
            else out.assign(buf, static_cast<size_t>(need));
        }
    }
    if (!ok) out = std::string("BADINPUT").substr(0, static_cast<size_t>(room));
    std::memset(text, ' ', static_cast<size_t>(room));
    std::memcpy(text, out.data(), out.size());
    text[room] = '\0';
}

namespace {

// printf's "%.*e" text of a value that is a whole number of 10^-k for
// some k up to 17 with at most 15 digits: made from that whole number,
// rounded to precision + 1 digits half to even as printf rounds an exact
// value, with echar ('e' or 'E') before the exponent. Returns the length,
// or 0 for any other value (the caller then asks to_chars).
int exactscientific(char* buf, double value, int precision, char echar) {
    if (precision > 15 || (value == 0.0 && std::signbit(value))) return 0;
    const bool negative = value < 0.0;
    const double magnitude = negative ? -value : value;
    std::uint64_t whole = 0;
    int k = 0;
    if (magnitude != 0.0) {
        // magnitude = odd * 2^power: it is a whole number of 10^-k for k
        // from -power on, and the smallest such k gives the fewest digits.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &magnitude, sizeof bits);
        const int biased = static_cast<int>(bits >> 52);
        if (biased == 0) return 0;  // subnormal: far too many digits
        const std::uint64_t odd = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const int power = biased - 1075 + std::countr_zero(odd);
        k = power < 0 ? -power : 0;
        if (k > 17) return 0;
        static const double tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                      1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
        // A whole number below 2^53, so the product is exact.
        const double t = magnitude * tens[k];
        if (!(t < 1e15)) return 0;
        whole = static_cast<std::uint64_t>(t);
    }
    // The number of its digits, and the precision + 1 kept of them,
    // rounded half to even by what is cut off.
    static const std::uint64_t pow10[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull};
    int n = 1;
    while (n < 16 && whole >= pow10[n]) ++n;
    int exponent = whole == 0 ? 0 : n - 1 - k;
    const int keep = precision + 1;
    std::uint64_t kept = whole;
    if (n > keep) {
        const std::uint64_t unit = pow10[n - keep];
        const std::uint64_t cut = whole % unit, half = unit / 2;
        kept = whole / unit;
        if (cut > half || (cut == half && (kept & 1) != 0)) ++kept;
        if (kept == pow10[keep]) {
            kept /= 10;
            ++exponent;
        }
    } else {
        kept = whole * pow10[keep - n];
    }
    // The kept digits as text, two at a time.
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char mant[24];
    int i = keep;
    for (; i >= 2; i -= 2) {
        std::memcpy(mant + i - 2, pairs + 2 * (kept % 100), 2);
        kept /= 100;
    }
    if (i == 1) mant[0] = static_cast<char>('0' + kept % 10);
    int p = 0;
    if (negative) buf[p++] = '-';
    buf[p++] = mant[0];
    if (precision > 0) {
        buf[p++] = '.';
        std::memcpy(buf + p, mant + 1, static_cast<size_t>(keep - 1));
        p += keep - 1;
    }
    buf[p++] = echar;
    buf[p++] = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    if (e >= 100) buf[p++] = static_cast<char>('0' + e / 100);
    buf[p++] = static_cast<char>('0' + e / 10 % 10);
    buf[p++] = static_cast<char>('0' + e % 10);
    return p;
}

}  // namespace

[[gnu::hot]] int numbertext(char* out, int size, double value, char conversion, int width, int precision) {
    // Room for the widest fixed text of a double (309 digits) and more.
    char buf[400];
    int n = 0;
    if (!std::isfinite(value) || precision < 0 || precision > 40 || width < 0 || width > 64) {
        // Infinities, NaNs (whose sign printf shows) and unusual widths are
        // rare: printf itself.
        const char fmt[] = {'%', '*', '.', '*', conversion, '\0'};
        return std::snprintf(out, size > 0 ? static_cast<size_t>(size) : 0, fmt, width, precision, value);
    } else {
        std::chars_format format = std::chars_format::general;
        if (conversion == 'e' || conversion == 'E') format = std::chars_format::scientific;
        else if (conversion == 'f') format = std::chars_format::fixed;
        // The texts made last, again for the same value and form (a header
        // value read on every pass of a loop, among the results between).
        struct Made {
            double value = 0.0;
            char conversion = 0;
            int width = -1, precision = -1, n = 0;
            bool asked = false;  // given again since the hand last passed
            char text[80];
        };
        static thread_local Made made[4];
        static thread_local int nextmade = 0;
        for (Made& last : made) {
            if (last.conversion == conversion && last.width == width && last.precision == precision &&
                std::memcmp(&last.value, &value, sizeof value) == 0) {
                n = last.n;
                last.asked = true;
                if (size > 0) {
                    int k = n < size - 1 ? n : size - 1;
                    std::memcpy(out, last.text, static_cast<size_t>(k));
                    out[k] = '\0';
                }
                return n;
            }
        }
        // to_chars with a precision gives printf's text in the C locale.
        if (format == std::chars_format::scientific) n = exactscientific(buf, value, precision, conversion);
        if (n == 0) {
            auto res = std::to_chars(buf, buf + sizeof buf, value, format, precision);
            n = static_cast<int>(res.ptr - buf);
            if (conversion == 'E' || conversion == 'G')
                for (int i = 0; i < n; ++i)
                    if (buf[i] == 'e') buf[i] = 'E';
        }
        if (n < width) {
            std::memmove(buf + (width - n), buf, static_cast<size_t>(n));
            std::memset(buf, ' ', static_cast<size_t>(width - n));
            n = width;
        }
        if (n <= static_cast<int>(sizeof made[0].text)) {
            // A text given again is passed over once before it goes.
            for (int tries = 0; tries < 4 && made[nextmade].asked; ++tries) {
                made[nextmade].asked = false;
                nextmade = (nextmade + 1) % 4;
            }
            Made& last = made[nextmade];
            nextmade = (nextmade + 1) % 4;
            last.asked = false;
            std::memcpy(last.text, buf, static_cast<size_t>(n));
            last.n = n;
            last.value = value;
            last.conversion = conversion;
            last.width = width;
            last.precision = precision;
        }
    }
    if (size > 0) {
        int k = n < size - 1 ? n : size - 1;
        std::memcpy(out, buf, static_cast<size_t>(k));
        out[k] = '\0';
    }
    return n;
}

void ljust(char* text, int len) {
    if (len < 2) return;
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(len - 1)));
    int lead = 0;
    while (lead < n && text[lead] == ' ') ++lead;
    if (lead == 0 || lead == n) return;
    std::memmove(text, text + lead, static_cast<size_t>(n - lead));
    std::memset(text + n - lead, ' ', static_cast<size_t>(lead));
}

void copykc(const char* cells, int cellwidth, int n, char* text) {
    int per = cellwidth - 1;
    if (n < 0) n = 0;
    if (per < 1) {
        text[0] = '\0';
        return;
    }
    if (per == 8) {
        // Cells of eight characters, the usual ones: each whole one in one
        // move, the characters of the last one after.
        int k = 0;
        for (; k + 8 <= n; k += 8) std::memcpy(text + k, cells + static_cast<size_t>(k / 8) * cellwidth, 8);
        const char* from = cells + static_cast<size_t>(k / 8) * cellwidth;
        for (; k < n; ++k) text[k] = *from++;
        text[n] = '\0';
        return;
    }
    // A cell's characters at a time.
    for (int k = 0; k < n; k += per) {
        const char* from = cells + static_cast<size_t>(k / per) * cellwidth;
        const int m = n - k < per ? n - k : per;
        std::memcpy(text + k, from, static_cast<size_t>(m));
    }
    text[n] = '\0';
}

std::string heldgtext(double value, int width, int precision) {
    char text[64];
    if (!std::isfinite(value)) {
        numbertext(text, sizeof text, value, 'g', width, precision);
        return text;
    }
    char full[64];
    numbertext(full, sizeof full, value, 'g', 0, 15);
    const double held = std::strtod(full, nullptr);
    for (int p = std::clamp(precision, 1, 15); p <= 15; ++p) {
        numbertext(text, sizeof text, value, 'g', width, p);
        if (std::strtod(text, nullptr) == held) break;
    }
    return text;
}

}  // namespace keb
