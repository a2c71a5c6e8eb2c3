#include "runtime/arrays.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/cpupath.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"

namespace keb {

void copy(const float* source, float* destination, int n) {
    if (n <= 0 || source == destination) return;
    // memmove copies from the last word to the first exactly when the
    // destination starts inside the source.
    std::memmove(destination, source, static_cast<size_t>(n) * sizeof(float));
}

void copyi(const int* source, int* destination, int n) {
    if (n <= 0 || source == destination) return;
    std::memmove(destination, source, static_cast<size_t>(n) * sizeof(int));
}

void copydouble(const double* source, int n, double* destination) {
    for (int i = 0; i < n; ++i) destination[i] = source[i];
}

void fill(float* array, int n, double value) {
    const float v = static_cast<float>(value);
    for (int i = 0; i < n; ++i) array[i] = v;
}

namespace {

using F4 = float __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));

// The low and the high two floats of four, widened to doubles (one
// instruction each where SSE2 is there: the compiler's own widening of a
// pair goes one float at a time).
inline D2 widenlow(F4 x) {
#if defined(__SSE2__)
    return reinterpret_cast<D2>(_mm_cvtps_pd(reinterpret_cast<__m128>(x)));
#else
    return __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1), D2);
#endif
}
inline D2 widenhigh(F4 x) {
#if defined(__SSE2__)
    const __m128 v = reinterpret_cast<__m128>(x);
    return reinterpret_cast<D2>(_mm_cvtps_pd(_mm_movehl_ps(v, v)));
#else
    return __builtin_convertvector(__builtin_shufflevector(x, x, 2, 3), D2);
#endif
}

// Eight partial sums of doubles joined as (0 + 4) + (1 + 5) + ((2 + 6) +
// (3 + 7)) in pairs: the one order of `summed` and ExtremaRun's sum.
inline double joinlanes(const double* lanes) {
    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}

ExtremaRun extremaof(const float* array, int stride, int n) {
    ExtremaRun run;
    if (n < 1) return run;
    if (stride == 1) {
        run.take(array, static_cast<std::size_t>(n));
        return run;
    }
    run.start(array[0]);
    const float* p = array;
    for (int i = 2; i <= n; ++i) {
        p += stride;
        run.take(*p);
    }
    return run;
}

}  // namespace

void extrma(const float* array, int stride, int n, float* minimum, float* maximum, float* mean) {
    // Without elements there is nothing to read: report zeros.
    extremaof(array, stride, n).finish(n, minimum, maximum, mean);
}

namespace {

// The sum of n elements (of their squares with `squares`) in eight
// partial sums in four vectors of two doubles (the width of the baseline
// instruction set), so that the additions run beside one another rather
// than in one chain; partial sum k takes the elements i with i % 8 == k,
// the last few too, and they are joined by `joinlanes`: the order and
// operations of ExtremaRun's sum, so that a sum noted by a reader is
// `summed`'s.
template <bool squares>
double lanesum(const float* array, int n) {
    D2 a = {}, b = {}, c = {}, d = {};
    auto term = [](D2 v) { return squares ? v * v : v; };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        F4 x0, x1;
        std::memcpy(&x0, array + i, sizeof x0);
        std::memcpy(&x1, array + i + 4, sizeof x1);
        a += term(widenlow(x0));
        b += term(widenhigh(x0));
        c += term(widenlow(x1));
        d += term(widenhigh(x1));
    }
    double lanes[8];
    std::memcpy(lanes + 0, &a, sizeof a);
    std::memcpy(lanes + 2, &b, sizeof b);
    std::memcpy(lanes + 4, &c, sizeof c);
    std::memcpy(lanes + 6, &d, sizeof d);
    for (int k = 0; i < n; ++i, ++k) {
        const double v = array[i];
        lanes[k] += squares ? v * v : v;
    }
    return joinlanes(lanes);
}

}  // namespace

double summed(const float* array, int n) { return lanesum<false>(array, n); }

double summedsquares(const float* array, int n) { return lanesum<true>(array, n); }

void keepfinite(const float* array, int stride, int n, float* minimum, float* maximum) {
    if (std::isfinite(*minimum) && std::isfinite(*maximum)) return;
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    const float* p = array;
    for (int i = 0; i < n; ++i, p += stride) {
        if (!std::isfinite(*p)) continue;
        lo = std::min(lo, *p);
        hi = std::max(hi, *p);
    }
    if (lo > hi) {
        lo = -1.0f;
        hi = 1.0f;
    }
    *minimum = lo;
    *maximum = hi;
}

namespace {

using I4 = int __attribute__((vector_size(16)));

// The rows of eight elements from v (n of them at most), added to the
// lanes' sums, least and greatest elements, up to the first row that holds
// an element not finite, or a zero while `zeroseen` is false, which is left
// to be taken one element at a time: the number of elements taken, a
// multiple of eight. Vectors of the baseline instruction set's width: two
// of four floats, four of two doubles for the sums.
std::size_t rowsbase(double* sums, float* los, float* his, const float* v, std::size_t n, bool zeroseen) {
    D2 s0, s1, s2, s3;
    F4 lo0, lo1, hi0, hi1;
    std::memcpy(&s0, sums + 0, sizeof s0);
    std::memcpy(&s1, sums + 2, sizeof s1);
    std::memcpy(&s2, sums + 4, sizeof s2);
    std::memcpy(&s3, sums + 6, sizeof s3);
    std::memcpy(&lo0, los + 0, sizeof lo0);
    std::memcpy(&lo1, los + 4, sizeof lo1);
    std::memcpy(&hi0, his + 0, sizeof hi0);
    std::memcpy(&hi1, his + 4, sizeof hi1);
    const I4 expmask = I4{} + 0x7f800000, absmask = I4{} + 0x7fffffff;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        F4 x0, x1;
        std::memcpy(&x0, v + i, sizeof x0);
        std::memcpy(&x1, v + i + 4, sizeof x1);
        const I4 b0 = (I4)x0, b1 = (I4)x1;
        I4 odd4 = ((b0 & expmask) == expmask) | ((b1 & expmask) == expmask);
        if (!zeroseen) odd4 |= ((b0 & absmask) == 0) | ((b1 & absmask) == 0);
        unsigned long long w[2];
        std::memcpy(w, &odd4, sizeof w);
        if ((w[0] | w[1]) != 0) [[unlikely]]
            break;
        s0 += widenlow(x0);
        s1 += widenhigh(x0);
        s2 += widenlow(x1);
        s3 += widenhigh(x1);
        lo0 = x0 < lo0 ? x0 : lo0;
        lo1 = x1 < lo1 ? x1 : lo1;
        hi0 = x0 > hi0 ? x0 : hi0;
        hi1 = x1 > hi1 ? x1 : hi1;
    }
    std::memcpy(sums + 0, &s0, sizeof s0);
    std::memcpy(sums + 2, &s1, sizeof s1);
    std::memcpy(sums + 4, &s2, sizeof s2);
    std::memcpy(sums + 6, &s3, sizeof s3);
    std::memcpy(los + 0, &lo0, sizeof lo0);
    std::memcpy(los + 4, &lo1, sizeof lo1);
    std::memcpy(his + 0, &hi0, sizeof hi0);
    std::memcpy(his + 4, &hi1, sizeof hi1);
    return i;
}

#if defined(__x86_64__)
using F8 = float __attribute__((vector_size(32)));
using D4 = double __attribute__((vector_size(32)));
using I8 = int __attribute__((vector_size(32)));

// rowsbase in vectors of eight floats and two of four doubles, where the
// machine has AVX2: a row is one vector. Each lane takes the same
// operations on the same elements, so the results are rowsbase's to the
// bit.
[[gnu::target("avx2")]] std::size_t rowswide(double* sums, float* los, float* his, const float* v, std::size_t n,
                                             bool zeroseen) {
    D4 sa, sb;
    F8 lo, hi;
    std::memcpy(&sa, sums + 0, sizeof sa);
    std::memcpy(&sb, sums + 4, sizeof sb);
    std::memcpy(&lo, los, sizeof lo);
    std::memcpy(&hi, his, sizeof hi);
    const I8 expmask = I8{} + 0x7f800000, absmask = I8{} + 0x7fffffff;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        F8 x;
        std::memcpy(&x, v + i, sizeof x);
        const I8 b = (I8)x;
        I8 odd = (b & expmask) == expmask;
        if (!zeroseen) odd |= (b & absmask) == 0;
        const __m256i any = reinterpret_cast<__m256i>(odd);
        if (!_mm256_testz_si256(any, any)) [[unlikely]]
            break;
        sa += __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1, 2, 3), D4);
        sb += __builtin_convertvector(__builtin_shufflevector(x, x, 4, 5, 6, 7), D4);
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    std::memcpy(sums + 0, &sa, sizeof sa);
    std::memcpy(sums + 4, &sb, sizeof sb);
    std::memcpy(los, &lo, sizeof lo);
    std::memcpy(his, &hi, sizeof hi);
    return i;
}
#endif

using Rows = std::size_t (*)(double*, float*, float*, const float*, std::size_t, bool);

Rows rowsroutine() {
#if defined(__x86_64__)
    if (cpupath() == Cpu::avx2) return rowswide;
#endif
    return rowsbase;
}

}  // namespace

void ExtremaRun::take(const float* v, std::size_t n) {
    if (n == 0) return;
    if (!started) {
        start(*v++);
        --n;
    }
    // One at a time up to the first element of lane 0.
    while (n > 0 && count % kLanes != 0) {
        take(*v++);
        --n;
    }
    const Rows rows = rowsroutine();
    std::size_t i = 0;
    while (n - i >= kLanes) {
        const std::size_t done = rows(sums, los, his, v + i, n - i, zero != 0);
        count += done;
        i += done;
        // A row with an infinity or NaN, or with the first zero, is taken
        // one element at a time.
        if (n - i >= kLanes) {
            for (std::size_t k = 0; k < kLanes; ++k) take(v[i + k]);
            i += kLanes;
        }
    }
    for (; i < n; ++i) take(v[i]);
}

float ExtremaRun::lo() const {
    float m = los[0];
    for (int k = 1; k < kLanes; ++k) m = los[k] < m ? los[k] : m;
    // A zero least element is the first zero, whose sign the lanes lose.
    if (m == 0.0f) m = zero < 0 ? -0.0f : 0.0f;
    return m;
}

float ExtremaRun::hi() const {
    float m = his[0];
    for (int k = 1; k < kLanes; ++k) m = his[k] > m ? his[k] : m;
    if (m == 0.0f) m = zero < 0 ? -0.0f : 0.0f;
    return m;
}

double ExtremaRun::sum() const { return joinlanes(sums); }

void ExtremaRun::results(int n, float* minimum, float* maximum, float* mean) const {
    if (n < 1 || !started) {
        *minimum = *maximum = *mean = 0.0f;
        return;
    }
    const long long finite = n - odd;
    if (finite > 0) {
        *minimum = lo();
        *maximum = hi();
        *mean = static_cast<float>(sum() / static_cast<double>(finite));
    } else {
        *minimum = oddlo;
        *maximum = oddhi;
        *mean = static_cast<float>(oddsum / static_cast<double>(n));
    }
}

bool ExtremaRun::beyond() const {
    return started && (lo() < -REALMAX || hi() > REALMAX || (odd > 0 && (oddlo < -REALMAX || oddhi > REALMAX)));
}

void ExtremaRun::finish(int n, float* minimum, float* maximum, float* mean) const {
    results(n, minimum, maximum, mean);
    if (n < 1 || !beyond()) return;
    // The extremes of every value that is not NaN.
    float low = lo(), high = hi();
    if (oddlo == oddlo) low = std::min(low, oddlo);
    if (oddhi == oddhi) high = std::max(high, oddhi);
    setmsg("WARNING", 0);
    apcmsg("Data value outside system storage bounds");
    aplmsg("Maxvalue = ");
    apfmsg(high);
    apcmsg(" Minvalue = ");
    apfmsg(low);
    outmsg();
    clrmsg();
}

void extrmaNoted(const float* array, int n, float* minimum, float* maximum, float* mean) {
    const ExtremaRun run = extremaof(array, 1, n);
    run.finish(n, minimum, maximum, mean);
    // Values beyond the single-precision range are noted for this command
    // only: its own later look does not warn again, a later command's does.
    noteRun(array, n, run, *minimum, *maximum, *mean);
}

ExtremaRun extremarun(const float* array, int n) { return extremaof(array, 1, n); }

void noteRun(const float* array, int n, const ExtremaRun& run, float minimum, float maximum, float mean) {
    noteExtrema(array, n, minimum, maximum, mean, run.beyond());
    if (run.odd == 0) noteSum(array, n, run.sum());
}

void extrmaKnown(const float* array, int n, float* minimum, float* maximum, float* mean) {
    if (!notedExtrema(array, n, minimum, maximum, mean)) extrma(array, 1, n, minimum, maximum, mean);
}

void srtndx(const float* values, int n, int* indices, int* nerr) {
    *nerr = 0;
    if (n < 1 || n > MSRTNDX) {
        *nerr = 910;
        setmsg("ERROR", *nerr);
        apimsg(MSRTNDX);
        return;
    }
    std::vector<float> work(values, values + n);
    for (int i = 0; i < n; ++i) indices[i] = i + 1;
    // Adjacent exchanges only of strictly greater pairs: a stable sort.
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (int i = 0; i + 1 < n; ++i) {
            if (work[i] > work[i + 1]) {
                std::swap(work[i], work[i + 1]);
                std::swap(indices[i], indices[i + 1]);
                exchanged = true;
            }
        }
    }
}

void sorti(const int* in, int n, int ascending, int* out) {
    copyi(in, out, n);
    if (n <= 1) return;
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (int i = 0; i + 1 < n; ++i) {
            if (out[i + 1] < out[i]) {
                std::swap(out[i], out[i + 1]);
                exchanged = true;
            }
        }
    }
    if (ascending == 0)
        for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(out[i], out[j]);
}

void wrindx(const char* list, int width, const int* indices, int count) {
    constexpr int kLine = 1001;  // characters of one output line
    constexpr int kEntry = 20;   // characters of an entry at most
    if (count < 1) return;
    const int take = width < kEntry ? (width < 0 ? 0 : width) : kEntry;

    // Each selected entry up to its last non-blank (a NUL ends it too).
    std::vector<std::string> entries;
    size_t w = 0;
    for (int k = 0; k < count; ++k) {
        if (indices[k] < 1) continue;
        const char* entry = list + static_cast<size_t>(indices[k] - 1) * static_cast<size_t>(width);
        int len = 0;
        while (len < take && entry[len] != '\0') ++len;
        while (len > 0 && entry[len - 1] == ' ') --len;
        entries.emplace_back(entry, static_cast<size_t>(len));
        if (entries.back().size() > w) w = entries.back().size();
    }

    const size_t perline = kLine / (w + 2);
    for (size_t first = 0; first < entries.size(); first += perline) {
        std::string line(kLine, ' ');
        size_t col = 2;  // column 3, counted from 1
        for (size_t j = first; j < entries.size() && j < first + perline; ++j) {
            line.replace(col, entries[j].size(), entries[j]);
            col += w + 1;
        }
        std::fputc(' ', stdout);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
}

void basenm(const char* base, int basesize, int first, int last, char* list, int listsize, int* nerr) {
    *nerr = 0;
    if (basesize > 0 && base[0] == ' ') {
        *nerr = 914;
        setmsg("ERROR", *nerr);
        apcmsg(base, basesize);
        return;
    }
    if (first < 0 || last > 99 || last < first) {
        *nerr = 915;
        setmsg("ERROR", *nerr);
        apimsg(first);
        apimsg(last);
        return;
    }
    // The base up to its last non-blank; when that is empty or longer than
    // MBASENAME characters, its first MBASENAME characters, never beyond
    // the field.
    constexpr int kMaxBase = MBASENAME;
    const int room = basesize - 1 < 0 ? 0 : basesize - 1;
    int n = indexb(base, basesize);
    if (n <= 0 || n > kMaxBase) n = kMaxBase;
    if (n > room) n = room;
    const std::string stem(base, static_cast<size_t>(n));
    for (int k = first; k <= last; ++k) {
        char digits[3] = {static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10), '\0'};
        const std::string name = stem + digits;
        putcl(list, listsize, name.c_str(), static_cast<int>(name.size()) + 1, nerr);
        if (*nerr != 0) return;
    }
}

}  // namespace keb
