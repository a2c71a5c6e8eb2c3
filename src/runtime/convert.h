// Number and text conversions between fixed-length fields and values.
// Text fields are blank-padded with a NUL in their last byte; a routine
// given a field and its length looks at the positions before the last.
#pragma once

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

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

// A number of samples worked out from single-precision values (a length in
// seconds times a rate, a time over a sample interval) before it is cut to
// a count: a value that lies within their rounding of a whole number is
// that number, so that 2.56 s at 100 per second is 256 samples, not
// 255.99999; any other value is returned as it is. `size` is the largest
// operand in the units of the value (a time over the interval), when it is
// larger than the value itself. The tolerance never reaches a hundredth.
inline double wholeifnear(double value, double size = 0.0) {
    const double whole = std::nearbyint(value);
    const double tolerance = std::min(0.01, 4.0 * FLT_EPSILON * (1.0 + std::max(std::fabs(value), std::fabs(size))));
    return std::fabs(value - whole) <= tolerance ? whole : value;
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

// The same reading and codes, the value kept in double precision: the
// double nearest the decimal number (cnvatf gives that value rounded once
// to a float). A value beyond the float range is refused all the same.
void cnvatd(const char* text, int len, double* value, int warn, int* code);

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

// value as "%width.precisiong" when those digits hold it (as far as its
// 15 significant digits go), else with as many more digits, up to 15, as
// it needs: a time such as 86392.83 reads as it is held, not as 86393.
std::string heldgtext(double value, int width, int precision);

// The field's text moved left over its leading blanks, blanks after it.
void ljust(char* text, int len);

// n characters joined from a run of cells of cellwidth bytes (cellwidth - 1
// characters each) into text, which must hold n + 1 bytes; a NUL follows.
void copykc(const char* cells, int cellwidth, int n, char* text);

}  // namespace keb
