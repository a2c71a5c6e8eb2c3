// Array utilities: copies, filling, extrema and mean of a trace, index and
// integer sorts, column listings of selected names, the sample of the
// current file at a time, and numbered file names.
#pragma once

#include <cstddef>

namespace keb {

// Copies n 4-byte words; overlapping arrays are copied correctly.
void copy(const float* source, float* destination, int n);
void copyi(const int* source, int* destination, int n);
// Copies n doubles from the first to the last (note the argument order).
void copydouble(const double* source, int n, double* destination);
// Sets n elements to the value rounded to float.
void fill(float* array, int n, double value);
// Minimum, maximum and mean of the finite ones of n elements taken every
// stride elements, the sum kept in double; warns when a value lies beyond
// the single-precision range (an infinity included). When no element is
// finite, the extremes are those of the infinities (NaN when there are
// none) and the mean that of all the elements.
void extrma(const float* array, int stride, int n, float* minimum, float* maximum, float* mean);
// The sum of n elements in a row, kept in double: for a mean that a
// command subtracts, which must hold more than the float DEPMEN does.
// Elements all finite give ExtremaRun's sum to the bit.
double summed(const float* array, int n);
// The sum of the squares of n elements in a row, in double (for RMS).
double summedsquares(const float* array, int n);
// For the ranges of plots, which draw the finite samples only: when the
// extremes given are not both finite numbers (a NaN first in the array, an
// infinity), they become the least and greatest finite elements of the n
// taken every stride, or -1 and 1 when none is finite.
void keepfinite(const float* array, int stride, int n, float* minimum, float* maximum);

// The minimum, maximum and sum that extrma takes, fed in the array's order
// one element or one row of elements at a time, so that a reader can take
// them as the samples pass through its hands: start with the first
// element, take each further one (or a row), finish with the count. The
// values are extrma's to the bit however the elements are split between
// calls: element i of the array goes to partial sum, minimum and maximum
// i mod 8, and the eight are joined in one fixed order at the end. The
// partial sums let the additions run beside one another rather than in one
// chain; a zero that is the least or greatest element keeps the sign of
// the first zero taken, as one comparison after another would.
struct ExtremaRun {
    static constexpr int kLanes = 8;
    // Partial sums and extremes of the finite elements, by lane (a lane's
    // lo > hi while it has none).
    double sums[kLanes] = {};
    float los[kLanes] = {};
    float his[kLanes] = {};
    // Elements taken, the lane of the next being taken % kLanes.
    unsigned long long count = 0;
    // The first zero taken: 0 while there is none, 1 for +0, -1 for -0.
    int zero = 0;
    // The elements that are not finite: their number, the extremes of the
    // infinities among them (NaN while there are none) and their sum.
    long long odd = 0;
    float oddlo = 0.0f;
    float oddhi = 0.0f;
    double oddsum = 0.0;
    bool started = false;
    void start(float v) {
        constexpr float inf = __builtin_inff();
        for (int k = 0; k < kLanes; ++k) {
            sums[k] = 0.0;
            los[k] = inf;
            his[k] = -inf;
        }
        count = 0;
        zero = 0;
        odd = 0;
        oddlo = oddhi = __builtin_nanf("");
        oddsum = 0.0;
        started = true;
        take(v);
    }
    void take(float v) {
        const unsigned k = static_cast<unsigned>(count++ % kLanes);
        if (!__builtin_isfinite(v)) [[unlikely]] {
            takeodd(v);
            return;
        }
        sums[k] += v;
        // Plain float comparisons without branches: the difference of two
        // floats taken in double never rounds to zero nor changes sign, so
        // they decide as a subtraction would.
        los[k] = v < los[k] ? v : los[k];
        his[k] = v > his[k] ? v : his[k];
        if (v == 0.0f && zero == 0) zero = __builtin_signbit(v) ? -1 : 1;
    }
    // The n elements at v, in order (the first of them starts the run when
    // it has not started).
    void take(const float* v, std::size_t n);
    void takeodd(float v) {
        ++odd;
        oddsum += v;
        // NaN fails every test and so changes neither extreme.
        if (!(v >= oddlo)) oddlo = v == v ? v : oddlo;
        if (!(v <= oddhi)) oddhi = v == v ? v : oddhi;
    }
    // The least and greatest finite element (lo > hi while there is none)
    // and the sum of the finite elements.
    float lo() const;
    float hi() const;
    double sum() const;
    // The results for n elements taken in all (zeros when none), without
    // a word.
    void results(int n, float* minimum, float* maximum, float* mean) const;
    // Whether a value taken lies beyond the single-precision range.
    bool beyond() const;
    // The results, with extrma's warning when a value lies beyond the
    // single-precision range.
    void finish(int n, float* minimum, float* maximum, float* mean) const;
};

// The run of extrema over n elements in a row, for a caller that looks at
// it before noting it (the results and warning through its finish).
ExtremaRun extremarun(const float* array, int n);
// Notes a run's results for the n elements at the array while notes are
// kept (ExtremaNotes in runtime/blockmem.h), with its double sum when every
// element is finite.
void noteRun(const float* array, int n, const ExtremaRun& run, float minimum, float maximum, float mean);
// extrma of n elements in a row, noted for the block while notes are kept.
void extrmaNoted(const float* array, int n, float* minimum, float* maximum, float* mean);
// The noted extrema of the n elements at the array when there are any,
// otherwise extrma.
void extrmaKnown(const float* array, int n, float* minimum, float* maximum, float* mean);
// The 1-based input positions of up to 512 values in ascending order of
// value (equal values keep their order). Error 910 for n outside 1..512.
constexpr int MSRTNDX = 512;
void srtndx(const float* values, int n, int* indices, int* nerr);
// A sorted copy of n integers: ascending, or descending when ascending == 0.
void sorti(const int* in, int n, int ascending, int* out);
// Prints the entries of a fixed-width list picked by the 1-based indices in
// columns on standard output.
void wrindx(const char* list, int width, const int* indices, int count);
// Appends base00 .. base99 for first .. last to a character list. Error 914
// (blank base), 915 (range outside 0..99 or reversed), or putcl's error,
// which stops the loop. The base's first MBASENAME characters are used.
constexpr int MBASENAME = 126;
void basenm(const char* base, int basesize, int first, int last, char* list, int listsize, int* nerr);

}  // namespace keb
