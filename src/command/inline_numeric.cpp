#include "command/inline_numeric.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "command/macrostate.h"
#include "runtime/convert.h"
#include "runtime/messages.h"
#include "runtime/tokscan.h"

namespace keb {

namespace {

// Begins error message `number`; the caller appends what it names.
void fail(int number, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
}

bool isdigitc(char c) { return c >= '0' && c <= '9'; }

// No character of a plain decimal number ends a word or stands alone as
// a token under the current delimiters.
bool plaindelimiters() {
    if (cmtok.nsingle != 0) return false;
    for (int i = 0; i < cmtok.nquote && i < MTOKDEL; ++i) {
        const char q = kmtok.kquote[i];
        if (isdigitc(q) || q == '+' || q == '-' || q == '.' || q == 'E' || q == 'e') return false;
    }
    return true;
}

// The word of text that begins at position p (1-based, within its first n
// characters and no blank) read as a plain decimal number, [sign] digits
// [. digits] [E [sign] 1 to 4 digits] with at most 15 digits, up to a
// blank or the end: its value, the very one cnvatf gives the word, and the
// position of the next word as popword gives it. False for any other word
// (read then by popword or poptok and cnvatf).
bool plainnumber(const char* t, int n, int p, float* value, int* next) {
    // t[n] is a NUL (the text's own, or the first of it), which no loop
    // below reads past.
    const char* c = t + p - 1;
    double factor = 1.0;
    if (*c == '-') {
        factor = -1.0;
        ++c;
    } else if (*c == '+') {
        ++c;
    }
    std::uint64_t whole = 0;
    const char* digits = c;
    for (; isdigitc(*c); ++c) whole = whole * 10 + static_cast<unsigned>(*c - '0');
    int mantissa = static_cast<int>(c - digits), scale = 0;
    if (*c == '.') {
        const char* fraction = ++c;
        for (; isdigitc(*c); ++c) whole = whole * 10 + static_cast<unsigned>(*c - '0');
        scale = -static_cast<int>(c - fraction);
        mantissa -= scale;
    }
    if (mantissa == 0 || mantissa > 15) return false;
    int exponent = 0;
    if (*c == 'E' || *c == 'e') {
        ++c;
        bool negative = false;
        if (*c == '+' || *c == '-') negative = *c++ == '-';
        int count = 0;
        while (isdigitc(*c) && count < 4) exponent = exponent * 10 + (*c++ - '0'), ++count;
        if (count == 0) return false;
        if (negative) exponent = -exponent;
    }
    if (*c != ' ' && *c != '\t' && *c != '\0') return false;
    const int k = static_cast<int>(c - t);
    if (*c == '\0' && k != n) return false;
    const int power = scale + exponent;
    if (power < -22 || power > 22) return false;
    static const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double d = static_cast<double>(whole);
    const double m = power >= 0 ? d * tens[power] : d / tens[-power];
    if (!(m <= FLT_MAX)) return false;
    *value = static_cast<float>(factor * m);
    // 1-based: past the blank or tab that ends the word, then over the
    // blanks and tabs.
    int after = k < n ? k + 2 : n + 1;
    while (after <= n && (t[after - 1] == ' ' || t[after - 1] == '\t')) ++after;
    *next = after;
    return true;
}

}  // namespace

[[gnu::hot]] void getnumericargs(const std::string& text, int* pos, int maxargs, float* values, int* nvalues,
                    int* nerr) {
    *nerr = 0;
    *nvalues = 0;
    int n = static_cast<int>(text.size());
    const int ends = static_cast<int>(strnlen(text.c_str(), text.size()));  // where poptok's scan ends
    const bool plain = plaindelimiters();
    for (;;) {
        // Plain decimal words, most arguments, are read in one pass.
        if (plain && *pos >= 2 && *pos <= ends && *nvalues < maxargs && text[static_cast<size_t>(*pos - 1)] != ' ' &&
            text[static_cast<size_t>(*pos - 1)] != '\t') {
            float value = 0.0f;
            if (plainnumber(text.data(), ends, *pos, &value, pos)) {
                values[(*nvalues)++] = value;
                continue;
            }
        }
        // Past the end the scan gives no token, only a step.
        if (*pos >= 2 && *pos > ends) {
            ++*pos;
            return;
        }
        int first = 0, last = 0, kind = TOKNONE;
        if (popword(text.c_str(), ends, pos, &first, &last)) kind = TOKWORD;
        else poptok(text.c_str(), n, pos, &first, &last, &kind);
        if (kind == TOKNONE) return;
        if (*nvalues >= maxargs) {
            fail(1026, nerr);
            apimsg(maxargs);
            aplmsg(text);
            return;
        }
        // The token's characters (a quoted one's after its quote), read
        // where they are: cnvatf looks at no more than it is given.
        int from = first - 1;
        int count = last >= first ? last - first + 1 : 0;
        if (kind == TOKQUOTED && count > 0) ++from, --count;
        ++*nvalues;
        float value = 0.0f;
        int code = 1;
        if (kind != TOKSINGLE) cnvatf(text.data() + from, count + 1, &value, 0, &code);
        if (code != 0) {
            fail(1023, nerr);
            aplmsg(text);
            return;
        }
        values[*nvalues - 1] = value;
    }
}

[[gnu::hot]] void processnumeric(const std::string& text, int pos, int function, std::string* result,
                    int* nerr) {
    *nerr = 0;
    float a[MNUMERICARGS];
    int nargs = 0;
    getnumericargs(text, &pos, MNUMERICARGS, a, &nargs, nerr);
    if (*nerr != 0) return;
    int expected = Nnumericargs(function);
    if (expected != -1 && expected != nargs) {
        fail(1021, nerr);
        apimsg(expected);
        aplmsg(text);
        return;
    }
    if (expected == -1 && nargs == 0) {
        // The functions of any arity start from their first argument.
        fail(1021, nerr);
        apcmsg("at least");
        apimsg(1);
        aplmsg(text);
        return;
    }
    auto dbl = [](float x) { return static_cast<double>(x); };
    float r = 0.0f;
    switch (function) {
        case 1:
            r = a[0];
            for (int i = 1; i < nargs; ++i) r = r + a[i];
            break;
        case 2:
            r = a[0];
            for (int i = 1; i < nargs; ++i) r = r - a[i];
            break;
        case 3:
            r = a[0];
            for (int i = 1; i < nargs; ++i) r = r * a[i];
            break;
        case 4:
            r = a[0];
            for (int i = 1; i < nargs; ++i) {
                if (a[i] == 0.0f) {
                    fail(1022, nerr);
                    apcmsg("division by zero.");
                    aplmsg(text);
                    return;
                }
                r = r / a[i];
            }
            break;
        case 5:
            if (a[0] < 0.0f) {
                fail(1022, nerr);
                apcmsg("square root of negative number.");
                aplmsg(text);
                return;
            }
            r = static_cast<float>(std::sqrt(dbl(a[0])));
            break;
        case 6: r = static_cast<float>(std::exp(dbl(a[0]))); break;
        case 7: r = static_cast<float>(std::log(dbl(a[0]))); break;
        case 8: r = static_cast<float>(std::pow(10.0, dbl(a[0]))); break;
        case 9: r = static_cast<float>(std::log10(dbl(a[0]))); break;
        case 10: r = static_cast<float>(std::sin(dbl(a[0]))); break;
        case 11: r = static_cast<float>(std::asin(dbl(a[0]))); break;
        case 12: r = static_cast<float>(std::cos(dbl(a[0]))); break;
        case 13: r = static_cast<float>(std::acos(dbl(a[0]))); break;
        case 14: r = static_cast<float>(std::tan(dbl(a[0]))); break;
        case 15: r = static_cast<float>(std::atan(dbl(a[0]))); break;
        case 16: r = a[0]; break;
        case 17: r = 3.141592654f; break;
        case 18:
            r = a[0];
            for (int i = 1; i < nargs; ++i)
                if (a[i] < r) r = a[i];
            break;
        case 19:
            r = a[0];
            for (int i = 1; i < nargs; ++i)
                if (a[i] > r) r = a[i];
            break;
        case 20: r = std::fabs(a[0]); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in PROCESSNUMERIC");
            return;
    }
    // A result that is no number (infinite, or not a number at all) is an
    // arithmetic error, as a function outside its range is.
    if (!std::isfinite(r)) {
        fail(1022, nerr);
        apcmsg(std::isnan(r) ? "result is not a number." : "result beyond the range of single precision.");
        aplmsg(text);
        return;
    }
    // The texts of "%16ld", "%16.0f" and "%16.7E" without their leading
    // blanks.
    char field[64];
    int n = 0;
    if (function == 16) {
        double v = dbl(r + 1e-30f);
        if (std::isfinite(v) && std::fabs(v) < 9.0e18)
            n = static_cast<int>(std::to_chars(field, field + sizeof field, static_cast<long>(v)).ptr - field);
        else
            n = numbertext(field, sizeof field, v, 'f', 0, 0);
    } else {
        n = numbertext(field, sizeof field, dbl(r), 'E', 0, 7);
    }
    result->assign(field, static_cast<size_t>(std::min(n, static_cast<int>(sizeof field) - 1)));
}

}  // namespace keb
