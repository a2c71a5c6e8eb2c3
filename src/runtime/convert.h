// Number and text conversions between fixed-length fields and values.
// Text fields are blank-padded with a NUL in their last byte; a routine
// given a field and its length looks at the positions before the last.
#pragma once

#include <climits>
#include <cstdint>
#include <cfloat>

namespace keb {

// A count taken from a floating-point value (a length in seconds times a
// rate, a time over a sample interval): truncated toward zero and held to
// [lo, hi], so that header values of any size never overflow the integer;
// NaN gives lo.
inline int clampcount(double value, int lo = INT_MIN, int hi = INT_MAX) {
    if (!(value > static_cast<double>(lo))) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<int>(value);
}

// Set to 4003 by cnvati when, with its warning on, a number does not fit
// in 32 bits; EVAL reads and clears it.
extern int cmicnv;

// Text to a 32-bit integer. Leading zeros are skipped; a sign may only come
// first; a blank ends the reading. code: 0 converted; 1 a misplaced sign or
// a character that is no digit; 2 more than 16 significant characters or a
// value outside the 32-bit range (with warn on, warning 4003 is shown and
// cmicnv set). On failure value is left unchanged.
void cnvati(const char* text, int len, int* value, int warn, int* code);

// Text to a 32-bit float: [sign] whole [. fraction] [E exponent].
// code: 0 converted; 1 a character out of place; 2, 7, 4 the whole part
// (ended at ".", at "E", at the end) does not convert; 3, 5 the fraction
// (ended at "E", at the end) does not convert; 6 the exponent does not
// convert or the value lies beyond the float range. On failure value is
// left unchanged. warn is handed to the exponent's integer conversion.
void cnvatf(const char* text, int len, float* value, int warn, int* code);

inline bool decimaldigit(char c) { return c >= '0' && c <= '9'; }

// The plain decimal number [digits][.digits][E[sign]1 to 4 digits] that
// text[i, lim) begins with (no sign): the index just past it, or -1 when
// it begins with none. *exact is true, with *value the double nearest the
// number (as cnvatf reads it), when it has at most 15 digits, a power of
// ten within 1e-22 .. 1e22 and a value the float range holds.
// Inline: the inline functions' argument reader and cnvatf run it for
// every number of every macro line.
inline int plaindecimal(const char* text, int lim, int i, double* value, bool* exact) {
    *exact = false;
    // The digits as one whole number (while it has at most 15, exact in a
    // double; past 15 digits it is not used) and the power of ten that
    // scales it.
    std::uint64_t whole = 0;
    int k = i, scale = 0;
    for (; k < lim && decimaldigit(text[k]); ++k) whole = whole * 10 + static_cast<unsigned>(text[k] - '0');
    int mantissa = k - i;
    if (k < lim && text[k] == '.') {
        const int fraction = ++k;
        for (; k < lim && decimaldigit(text[k]); ++k) whole = whole * 10 + static_cast<unsigned>(text[k] - '0');
        scale = fraction - k;
        mantissa -= scale;
    }
    if (mantissa == 0) return -1;
    int exponent = 0;
    if (k < lim && (text[k] == 'E' || text[k] == 'e')) {
        int e = k + 1;
        bool negative = false;
        if (e < lim && (text[e] == '+' || text[e] == '-')) negative = text[e++] == '-';
        int digits = 0;
        while (e < lim && decimaldigit(text[e]) && digits < 4) exponent = exponent * 10 + (text[e++] - '0'), ++digits;
        if (digits == 0) return -1;
        if (negative) exponent = -exponent;
        k = e;
    }
    // Up to 15 digits and a power of ten up to 1e22 are exact in a double,
    // so one multiplication or division by the power rounds once: to the
    // double nearest the decimal number.
    const int power = scale + exponent;
    static constexpr double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa <= 15 && power >= -22 && power <= 22) {
        const double d = static_cast<double>(whole);
        const double m = power >= 0 ? d * tens[power] : d / tens[-power];
        if (m <= FLT_MAX) {
            *value = m;
            *exact = true;
        }
    }
    return k;
}

// value right-justified in the len - 1 characters of text; "BADINPUT" when
// it does not fit.
void cnvita(int value, char* text, int len);

// value with ndec decimals in width columns ("%width.ndecf"); with ndec 0 or
// less as an integer of value times 1.00001, truncated. The text is
// blank-filled to len - 1 characters; "BADINPUT" when it does not fit.
void cnvfta(double value, int width, int ndec, char* text, int len);

// The text printf("%*.*c", width, precision, value) gives for the
// conversion c, one of e, E, f, g, G, written into out (at most size - 1
// characters and a NUL, as snprintf writes it) without printf's general
// machinery: the same characters for every value. Returns the length of
// the whole text.
int numbertext(char* out, int size, double value, char conversion, int width, int precision);

// The field's text moved left over its leading blanks, blanks after it.
void ljust(char* text, int len);

// n characters joined from a run of cells of cellwidth bytes (cellwidth - 1
// characters each) into text, which must hold n + 1 bytes; a NUL follows.
void copykc(const char* cells, int cellwidth, int n, char* text);

}  // namespace keb
