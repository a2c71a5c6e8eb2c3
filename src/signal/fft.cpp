// The transforms share one engine per precision: a decimation-in-frequency
// radix-4 transform (with a last radix-8 step for odd powers of two) that
// works depth first, so that once a sub-transform fits in the cache all its
// remaining stages run there, followed by a bit-reversal permutation (from
// 2^8 points on, the last one to three stages run on the values the
// permutation holds in its buffer as it goes through). The inverse
// transform is the forward one with the real and imaginary arrays exchanged
// on input and output, which costs nothing on split arrays.
#include "signal/fft.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <numbers>
#include <type_traits>
#include <vector>

#include "runtime/blockmem.h"
#include "runtime/cpupath.h"

// The real transforms' helpers take and give vectors of AVX2's width by
// value, which the compiler warns would pass differently without AVX; they
// are always inlined into the AVX2 loops, so no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace keb {

namespace {

// The twiddles of one stage length m = 2^l: w^q = exp(-2 pi i q / m) for
// q < m/2 in (wr, wi), w^3q for q < m/4 in (w3r, w3i).
template <class T>
struct Twiddles {
    const T* wr = nullptr;
    const T* wi = nullptr;
    const T* w3r = nullptr;
    const T* w3i = nullptr;
};

// The kernels, compiled for each precision for the baseline instruction set
// and for AVX2 (without FMA: the two builds round every operation alike);
// each transform takes the set of the machine (runtime/cpupath.h).
namespace base_f {
constexpr int kRowBytes = 16;
using Real = float;
using Tw = Twiddles<float>;
#include "signal/fft_kernels.inc"
}  // namespace base_f
namespace base_d {
constexpr int kRowBytes = 16;
using Real = double;
using Tw = Twiddles<double>;
#include "signal/fft_kernels.inc"
}  // namespace base_d
#if defined(__x86_64__) && defined(__GNUC__)
#define KEB_FFT_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2_f {
constexpr int kRowBytes = 32;
using Real = float;
using Tw = Twiddles<float>;
#include "signal/fft_kernels.inc"
}  // namespace avx2_f
namespace avx2_d {
constexpr int kRowBytes = 32;
using Real = double;
using Tw = Twiddles<double>;
#include "signal/fft_kernels.inc"
}  // namespace avx2_d
#pragma GCC pop_options
#endif

template <class T>
struct Kernels {
    void (*radix4)(T*, T*, int, const Twiddles<T>*);
    void (*difblock)(T*, T*, int, const Twiddles<T>*, bool);
    void (*difendsquare)(T*, T*, int);
    void (*radix4part)(T*, T*, long, long, long, const T*, const T*, const T*, const T*, const T*,
                       const T*);
};

bool haveavx2() {
#ifdef KEB_FFT_AVX2
    return cpupath() == Cpu::avx2;
#else
    return false;
#endif
}

template <class T>
Kernels<T> kernels() {
    if constexpr (sizeof(T) == 4) {
#ifdef KEB_FFT_AVX2
        if (haveavx2())
            return {avx2_f::radix4, avx2_f::difblock, avx2_f::difendsquare, avx2_f::radix4part};
#endif
        return {base_f::radix4, base_f::difblock, base_f::difendsquare, base_f::radix4part};
    } else {
#ifdef KEB_FFT_AVX2
        if (haveavx2())
            return {avx2_d::radix4, avx2_d::difblock, avx2_d::difendsquare, avx2_d::radix4part};
#endif
        return {base_d::radix4, base_d::difblock, base_d::difendsquare, base_d::radix4part};
    }
}

constexpr int kMaxLog = 30;

// Stage lengths up to 2^kFullLog keep whole twiddle tables; the longer ones
// make their twiddles a chunk of kChunk values at a time from two short
// tables, so that the tables of a long transform stay small.
constexpr int kFullLog = 16;
constexpr long kChunk = 512;

// cos and sin of 2 pi k / m (m a power of two, at least 8): k is brought
// into the first octant by the symmetries of the circle, where the angle is
// formed in long double and rounded once.
void unitroot(long k, long m, double& c, double& s) {
    k &= m - 1;
    const long quarter = m / 4;
    const long qd = k / quarter, r = k % quarter;
    auto direct = [m](long j, double& cj, double& sj) {
        const double a = static_cast<double>(2.0L * std::numbers::pi_v<long double> * j / m);
        cj = std::cos(a);
        sj = std::sin(a);
    };
    double c1, s1;
    if (2 * r <= quarter) direct(r, c1, s1);
    else direct(quarter - r, s1, c1);
    switch (qd) {
        case 0: c = c1; s = s1; break;
        case 1: c = -s1; s = c1; break;
        case 2: c = -c1; s = -s1; break;
        default: c = s1; s = -c1; break;
    }
}

// The two short tables of a long stage length m: the fine roots of 2 pi j / m
// for j < 3 kChunk and the coarse ones of 2 pi a kChunk / m for a up to
// 3 m / (4 kChunk); the root of q is the product of the coarse root of
// q - q mod kChunk and the fine root of q mod kChunk.
struct Rotor {
    long m = 0;
    std::unique_ptr<double[]> fc, fs, cc, cs;
    explicit Rotor(int l) : m(1L << l) {
        fc = std::make_unique_for_overwrite<double[]>(3 * kChunk);
        fs = std::make_unique_for_overwrite<double[]>(3 * kChunk);
        for (long j = 0; j < 3 * kChunk; ++j) unitroot(j, m, fc[j], fs[j]);
        const long na = 3 * m / (4 * kChunk) + 1;
        cc = std::make_unique_for_overwrite<double[]>(na);
        cs = std::make_unique_for_overwrite<double[]>(na);
        for (long a = 0; a < na; ++a) unitroot(a * kChunk, m, cc[a], cs[a]);
    }
    // cos and sin of 2 pi q / m for q <= 3 m / 4 + 3 kChunk.
    void root(long q, double& c, double& s) const {
        const long a = q / kChunk, j = q % kChunk;
        c = cc[a] * fc[j] - cs[a] * fs[j];
        s = cs[a] * fc[j] + cc[a] * fs[j];
    }
};

// The first-octant roots a length reads: cos and sin of its j-th angle at
// c[j * stride], s[j * stride].
struct Roots {
    const double* c = nullptr;
    const double* s = nullptr;
    long stride = 1;
};

// Sub-transforms of up to 2^kCacheLog points run all their stages at once.
template <class T>
constexpr int kCacheLog = sizeof(T) == 4 ? 13 : 12;

template <class T>
class Engine {
public:
    Engine() = default;

    // Prepares the tables for length 2^log2n; false when memory ran out.
    // The longest missing stage length is computed, the shorter ones are
    // taken from it: the angle 2 pi q / m of a shorter stage is the angle
    // 2 pi (q s) / (m s) of the longer one, so the values are the same.
    bool prepare(int log2n) {
        try {
            const int full = log2n < kFullLog ? log2n : kFullLog;
            if (!levels_[full]) {
                // The missing levels' tables in one area, its pages taken
                // in one go rather than faulted in one by one.
                long words = 0;
                for (int l = 1; l <= full; ++l)
                    if (!levels_[l]) words += Level::words(l);
                areas_.push_back(std::make_unique_for_overwrite<T[]>(words));
                T* room = areas_.back().get();
                prefault(room, static_cast<std::size_t>(words) * sizeof(T));
                auto top = full < 3 ? std::make_unique<Level>(room, full)
                                    : std::make_unique<Level>(room, full, octant(full));
                room += Level::words(full);
                for (int l = 1; l < full; ++l) {
                    if (levels_[l]) continue;
                    set(l, std::make_unique<Level>(room, *top, l));
                    room += Level::words(l);
                }
                set(full, std::move(top));
            }
            for (int l = kFullLog + 1; l <= log2n; ++l)
                if (!rotors_[l]) rotors_[l] = std::make_unique<Rotor>(l);
            if (!perms_[log2n]) perms_[log2n] = std::make_unique<Perm>(log2n);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // cos and sin of 2 pi k / 2^l for k < 2^(l-1) (length 2^l prepared).
    void root(int l, long k, double& c, double& s) const {
        if (l <= kFullLog) {
            c = static_cast<double>(tw_[l].wr[k]);
            s = -static_cast<double>(tw_[l].wi[k]);
        } else {
            rotors_[l]->root(k, c, s);
        }
    }

    // The factors of a real transform of length 2^l (l >= 4), which reads
    // them for k up to 2^(l-1) only: the octant of that length (or of a
    // longer one) up to 2^kFullLog, the rotor above, without the level's
    // whole tables. False when memory ran out.
    bool preparehalf(int l) {
        try {
            if (l <= kFullLog) octant(l);
            else if (!rotors_[l]) rotors_[l] = std::make_unique<Rotor>(l);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // The octant roots that length 2^l reads (preparehalf(l) done, l <=
    // kFullLog).
    Roots roots(int l) const { return found(l); }

    // The twiddles of stage length 2^l (prepared): exp(-2 pi i q / 2^l) for
    // q < 2^(l-1).
    const Twiddles<T>& twiddles(int l) const { return tw_[l]; }

    // A scratch pair of n values for strided data; null when memory ran out.
    T* scratch(int n) {
        try {
            if (nscratch_ < 2L * n) {
                scratch_ = std::make_unique_for_overwrite<T[]>(2L * n);
                nscratch_ = 2L * n;
            }
            return scratch_.get();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // Forward transform of 2^log2n contiguous values (tables prepared).
    // The last stages (difend) of long lengths run on the values that the
    // permutation holds in its buffer, which saves them a pass over memory.
    void forward(T* re, T* im, int log2n) const {
        const Perm& perm = *perms_[log2n];
        const Kernels<T> k = kernels<T>();
        dif(k, re, im, log2n, !perm.ends);
        perm.apply(re, im, k.difendsquare);
    }

private:
    // The tables are made without zero-filling, each value written once,
    // in room the engine keeps (areas_).
    struct Level {
        long half = 0;  // m/2
        T *wr, *wi, *w3r, *w3i;

        // The words of the tables of stage length 2^l.
        static long words(int l) {
            const long half = 1L << (l - 1);
            return 2 * half + 2 * (half / 2 > 0 ? half / 2 : 1);
        }

        void place(T* room, int l) {
            half = 1L << (l - 1);
            const long third = half / 2 > 0 ? half / 2 : 1;
            wr = room;
            wi = wr + half;
            w3r = wi + half;
            w3i = w3r + third;
        }

        // Stage length m = 2^l < 8, each value directly.
        Level(T* room, int l) {
            const long m = 1L << l;
            place(room, l);
            for (long q = 0; q < m / 2; ++q) {
                const long double a = 2.0L * std::numbers::pi_v<long double> * q / m;
                wr[q] = static_cast<T>(std::cos(a));
                wi[q] = static_cast<T>(-std::sin(a));
            }
            thirds();
        }

        // Stage length m = 2^l >= 8 from the roots of the first octant, the
        // others by the symmetries unitroot uses, so each value is the same.
        Level(T* room, int l, const Roots& o) {
            const long m = 1L << l;
            place(room, l);
            const long quarter = m / 4;
            for (long q = 0; q < m / 2; ++q) {
                const long r = q % quarter;
                const bool near = 2 * r <= quarter;
                const long j = (near ? r : quarter - r) * o.stride;
                const double c1 = near ? o.c[j] : o.s[j];
                const double s1 = near ? o.s[j] : o.c[j];
                const bool second = q >= quarter;  // q < m/2: the first two quadrants
                wr[q] = static_cast<T>(second ? -s1 : c1);
                wi[q] = static_cast<T>(-(second ? c1 : s1));
            }
            thirds();
        }

        // Stage length 2^l taken from a longer one.
        Level(T* room, const Level& top, int l) {
            const long m = 1L << l;
            const long stride = top.half / (m / 2);
            place(room, l);
            for (long q = 0; q < m / 2; ++q) {
                wr[q] = top.wr[q * stride];
                wi[q] = top.wi[q * stride];
            }
            thirds();
        }

        // w^3q for q < m/4 from the half circle: w^(m/2) = -1.
        void thirds() {
            for (long q = 0; q < half / 2; ++q) {
                const long p = 3 * q;
                if (p < half) {
                    w3r[q] = wr[p];
                    w3i[q] = wi[p];
                } else {
                    w3r[q] = -wr[p - half];
                    w3i[q] = -wi[p - half];
                }
            }
        }
    };

    // cos and sin of 2 pi j / 2^l for j <= 2^(l-3), l >= 3. The angle is
    // formed in long double and rounded once; since it scales exactly by
    // powers of two, every stride-th value of a longer length's octant is
    // the same number as the shorter length's own.
    struct Octant {
        std::unique_ptr<double[]> c, s;
        explicit Octant(int l) {
            const long m = 1L << l, eighth = m / 8;
            c = std::make_unique_for_overwrite<double[]>(eighth + 1);
            s = std::make_unique_for_overwrite<double[]>(eighth + 1);
            for (long j = 0; j <= eighth; ++j) {
                const double a = static_cast<double>(2.0L * std::numbers::pi_v<long double> * j / m);
                c[j] = std::cos(a);
                s[j] = std::sin(a);
            }
        }
    };

    // The octant of the shortest length from l up to 2^kFullLog that has
    // one, with the stride that reads it at length 2^l; none: c is null.
    Roots found(int l) const {
        for (int k = l; k <= kFullLog; ++k)
            if (octants_[k]) return {octants_[k]->c.get(), octants_[k]->s.get(), 1L << (k - l)};
        return {};
    }

    // The octant roots of length 2^l (3 <= l <= kFullLog), made when no
    // length from l up has them. May throw std::bad_alloc.
    Roots octant(int l) {
        Roots o = found(l);
        if (o.c == nullptr) {
            octants_[l] = std::make_unique<Octant>(l);
            o = {octants_[l]->c.get(), octants_[l]->s.get(), 1};
        }
        return o;
    }

    // The bit-reversal permutation of a length. An index is split into its
    // high k bits, middle bits and low k bits: reversal maps (hi, mid, lo) to
    // (rev lo, rev mid, rev hi), so for one middle value the exchanges stay
    // within 2^k short runs of 2^k neighbouring values on each side, which
    // the cache holds, instead of jumping across the whole array.
    struct Perm {
        static constexpr int k = 4;
        static_assert((1 << k) == base_d::kSide, "the buffer is the square of the last stages");
        int l;
        // The size 2^s of the blocks of the last stages, and whether
        // apply() runs them: when the runs of 2^k values it buffers hold
        // whole blocks.
        int s = 0;
        bool ends = false;
        unsigned nmid = 0;
        std::unique_ptr<unsigned[]> revmid;  // reversal of the middle bits
        unsigned revk[1 << k];               // reversal of k bits

        static unsigned reverse(unsigned v, int bits) {
            unsigned r = 0;
            for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1u) << (bits - 1 - b);
            return r;
        }

        explicit Perm(int log2n) : l(log2n) {
            s = l;
            while (s > 3) s -= 2;
            const int kk = l >= 2 * k ? k : 0;
            ends = kk == k;  // s <= 3 < k
            const int mid = l - 2 * kk;
            nmid = 1u << mid;
            revmid = std::make_unique_for_overwrite<unsigned[]>(nmid);
            for (unsigned m = 0; m < nmid; ++m) revmid[m] = reverse(m, mid);
            for (unsigned v = 0; v < (1u << k); ++v) revk[v] = reverse(v, k);
        }

        // The 2 x 2 square of a[0], a[1] over b[0], b[1] turned: c gets
        // a[0], b[0] and d gets a[1], b[1].
        static void twobytwo(const T* a, const T* b, T* c, T* d) {
            if constexpr (sizeof(T) == 8) {
                typedef double Two __attribute__((vector_size(16), aligned(8), may_alias));
                typedef long long Mask __attribute__((vector_size(16)));
                const Two x = *reinterpret_cast<const Two*>(a);
                const Two y = *reinterpret_cast<const Two*>(b);
                *reinterpret_cast<Two*>(c) = __builtin_shuffle(x, y, Mask{0, 2});
                *reinterpret_cast<Two*>(d) = __builtin_shuffle(x, y, Mask{1, 3});
            } else {
                const T a0 = a[0], a1 = a[1], b0 = b[0], b1 = b[1];
                c[0] = a0;
                c[1] = b0;
                d[0] = a1;
                d[1] = b1;
            }
        }

        static void swap(T* re, T* im, unsigned i, unsigned j) {
            const T tr = re[i];
            re[i] = re[j];
            re[j] = tr;
            const T ti = im[i];
            im[i] = im[j];
            im[j] = ti;
        }

        // The 4 x 4 square of the rows at a[0] .. a[3] turned into the rows
        // at c[0] .. c[3] (doubles, AVX2).
        typedef double Quad __attribute__((vector_size(32), aligned(8), may_alias));
        typedef long long QuadIndex __attribute__((vector_size(32)));
        [[gnu::always_inline]] static void fourbyfour(const T* const* a, T* const* c) {
            const Quad r0 = *reinterpret_cast<const Quad*>(a[0]);
            const Quad r1 = *reinterpret_cast<const Quad*>(a[1]);
            const Quad r2 = *reinterpret_cast<const Quad*>(a[2]);
            const Quad r3 = *reinterpret_cast<const Quad*>(a[3]);
            const Quad t0 = __builtin_shuffle(r0, r1, QuadIndex{0, 4, 2, 6});
            const Quad t1 = __builtin_shuffle(r0, r1, QuadIndex{1, 5, 3, 7});
            const Quad t2 = __builtin_shuffle(r2, r3, QuadIndex{0, 4, 2, 6});
            const Quad t3 = __builtin_shuffle(r2, r3, QuadIndex{1, 5, 3, 7});
            *reinterpret_cast<Quad*>(c[0]) = __builtin_shuffle(t0, t2, QuadIndex{0, 1, 4, 5});
            *reinterpret_cast<Quad*>(c[1]) = __builtin_shuffle(t1, t3, QuadIndex{0, 1, 4, 5});
            *reinterpret_cast<Quad*>(c[2]) = __builtin_shuffle(t0, t2, QuadIndex{2, 3, 6, 7});
            *reinterpret_cast<Quad*>(c[3]) = __builtin_shuffle(t1, t3, QuadIndex{2, 3, 6, 7});
        }

        // Puts the values in natural order; with ends, the last stages are
        // run first on the values of each buffer, by end(re, im, s). With
        // AVX2 the buffers of doubles are filled and emptied by squares of
        // four.
        void apply(T* re, T* im, void (*end)(T*, T*, int)) const {
            if (l < 2 * k) {  // short: the middle bits are the whole index
                for (unsigned i = 0; i < nmid; ++i)
                    if (i < revmid[i]) swap(re, im, i, revmid[i]);
                return;
            }
#ifdef KEB_FFT_AVX2
            if constexpr (sizeof(T) == 8) {
                if (haveavx2()) {
                    widebuffered(re, im, end);
                    return;
                }
            }
#endif
            buffered<false>(re, im, end);
        }

#ifdef KEB_FFT_AVX2
        [[gnu::target("avx2")]] void widebuffered(T* re, T* im, void (*end)(T*, T*, int)) const {
            buffered<true>(re, im, end);
        }
#endif

        // The values of one middle value go through a small buffer, so that
        // memory is read and written in whole runs of 2^k values. The buffer
        // holds them by columns, lo * 2^k + hi, the layout the last stages
        // run on (difendsquare).
        template <bool Wide>
        [[gnu::always_inline]] void buffered(T* re, T* im, void (*end)(T*, T*, int)) const {
            constexpr unsigned kn = 1u << k;
            const int shift = l - k;
            alignas(32) T ar[kn * kn], ai[kn * kn], br[kn * kn], bi[kn * kn];
            // Squares of (hi .. hi+N-1) x (lo .. lo+N-1) turned into the buffer.
            auto load = [&](unsigned m, T* r, T* i) __attribute__((always_inline)) {
                constexpr unsigned n = Wide ? 4 : 2;
                for (unsigned hi = 0; hi < kn; hi += n) {
                    for (unsigned lo = 0; lo < kn; lo += n) {
                        const T* from[2][n];
                        T* to[2][n];
                        for (unsigned q = 0; q < n; ++q) {
                            const unsigned b = ((hi + q) << shift) | (m << k);
                            from[0][q] = re + b + lo;
                            from[1][q] = im + b + lo;
                            to[0][q] = r + (lo + q) * kn + hi;
                            to[1][q] = i + (lo + q) * kn + hi;
                        }
                        for (int part = 0; part < 2; ++part) {
                            if constexpr (Wide) fourbyfour(from[part], to[part]);
                            else twobytwo(from[part][0], from[part][1], to[part][0], to[part][1]);
                        }
                    }
                }
            };
            // (hi, m, lo) goes to (rev lo, rm, rev hi): output y of row x is
            // rr[revk[y]], rr = the column revk[x]. By pairs: revk[y + 8] =
            // revk[y] + 1, so the two halves of rr pair up, (rr[j], rr[j + 8])
            // for y = revk[j] (j < 8). By fours: y = 4a + b reads rr[4
            // rev(b) + rev(a)] (two-bit reversals), the square of rr's rows
            // 0, 2, 1, 3 turned, its row rev(a) at y = 4a.
            auto store = [&](unsigned rm, const T* r, const T* i) __attribute__((always_inline)) {
                for (unsigned x = 0; x < kn; ++x) {
                    const unsigned base = (x << shift) | (rm << k);
                    const T* rr = r + revk[x] * kn;
                    const T* ii = i + revk[x] * kn;
                    if constexpr (Wide) {
                        const T* fr[4] = {rr, rr + 8, rr + 4, rr + 12};
                        const T* fi[4] = {ii, ii + 8, ii + 4, ii + 12};
                        T* tr[4] = {re + base, re + base + 8, re + base + 4, re + base + 12};
                        T* ti[4] = {im + base, im + base + 8, im + base + 4, im + base + 12};
                        fourbyfour(fr, tr);
                        fourbyfour(fi, ti);
                    } else {
                        for (unsigned j = 0; j < kn / 2; j += 2) {
                            const unsigned y0 = revk[j], y1 = revk[j + 1];
                            twobytwo(rr + j, rr + j + kn / 2, re + (base | y0), re + (base | y1));
                            twobytwo(ii + j, ii + j + kn / 2, im + (base | y0), im + (base | y1));
                        }
                    }
                }
            };
            for (unsigned m = 0; m < nmid; ++m) {
                const unsigned rm = revmid[m];
                if (rm < m) continue;
                load(m, ar, ai);
                end(ar, ai, s);
                if (rm != m) {
                    load(rm, br, bi);
                    end(br, bi, s);
                }
                store(rm, ar, ai);
                if (rm != m) store(m, br, bi);
            }
        }
    };

    // All stages of a block of 2^l values, depth first, leaving bit-reversed
    // order.
    // With end false the last stages (difend) are left out.
    void dif(const Kernels<T>& kern, T* re, T* im, int l, bool end) const {
        if (l <= kCacheLog<T>) {
            kern.difblock(re, im, l, tw_, end);
            return;
        }
        if (l > kFullLog) longradix4(kern, re, im, l);
        else kern.radix4(re, im, l, tw_);
        const long quarter = 1L << (l - 2);
        for (int k = 0; k < 4; ++k) dif(kern, re + k * quarter, im + k * quarter, l - 2, end);
    }

    // The radix-4 stage of a long length, its twiddles w^q, w^2q, w^3q made
    // for one chunk of q at a time.
    void longradix4(const Kernels<T>& kern, T* re, T* im, int l) const {
        const Rotor& rot = *rotors_[l];
        const long quarter = 1L << (l - 2);
        T w1r[kChunk], w1i[kChunk], w2r[kChunk], w2i[kChunk], w3r[kChunk], w3i[kChunk];
        for (long q0 = 0; q0 < quarter; q0 += kChunk) {
            const long count = quarter - q0 < kChunk ? quarter - q0 : kChunk;
            const long a1 = q0 / kChunk, a2 = 2 * a1, a3 = 3 * a1;
            for (long j = 0; j < count; ++j) {
                w1r[j] = static_cast<T>(rot.cc[a1] * rot.fc[j] - rot.cs[a1] * rot.fs[j]);
                w1i[j] = static_cast<T>(-(rot.cs[a1] * rot.fc[j] + rot.cc[a1] * rot.fs[j]));
                const long j2 = 2 * j, j3 = 3 * j;
                w2r[j] = static_cast<T>(rot.cc[a2] * rot.fc[j2] - rot.cs[a2] * rot.fs[j2]);
                w2i[j] = static_cast<T>(-(rot.cs[a2] * rot.fc[j2] + rot.cc[a2] * rot.fs[j2]));
                w3r[j] = static_cast<T>(rot.cc[a3] * rot.fc[j3] - rot.cs[a3] * rot.fs[j3]);
                w3i[j] = static_cast<T>(-(rot.cs[a3] * rot.fc[j3] + rot.cc[a3] * rot.fs[j3]));
            }
            kern.radix4part(re, im, quarter, q0, count, w1r, w1i, w2r, w2i, w3r, w3i);
        }
    }

    void set(int l, std::unique_ptr<Level> level) {
        levels_[l] = std::move(level);
        tw_[l] = {levels_[l]->wr, levels_[l]->wi, levels_[l]->w3r, levels_[l]->w3i};
    }

    std::vector<std::unique_ptr<T[]>> areas_;  // the levels' tables
    std::unique_ptr<Level> levels_[kMaxLog + 1];
    Twiddles<T> tw_[kMaxLog + 1];
    std::unique_ptr<Perm> perms_[kMaxLog + 1];
    std::unique_ptr<Rotor> rotors_[kMaxLog + 1];
    std::unique_ptr<Octant> octants_[kFullLog + 1];
    std::unique_ptr<T[]> scratch_;
    long nscratch_ = 0;
};

template <class T>
Engine<T>& engine() {
    static Engine<T> e;
    return e;
}

int log2of(int n) {
    if (n < 1 || (n & (n - 1)) != 0) return -1;
    int l = 0;
    while ((1 << l) < n) ++l;
    return l;
}

template <class T>
bool transform(T* r, T* i, int n, int incp, bool inverse, const char* failure) {
    const int l = log2of(n);
    if (l < 0 || incp < 1) return false;
    if (n == 1) return true;
    Engine<T>& e = engine<T>();
    T* work = incp == 1 ? nullptr : e.scratch(n);
    if (!e.prepare(l) || (incp != 1 && work == nullptr)) {
        std::printf("%s\n", failure);
        return false;
    }
    T* re = r;
    T* im = i;
    if (incp != 1) {
        re = work;
        im = work + n;
        for (long k = 0; k < n; ++k) {
            re[k] = r[k * incp];
            im[k] = i[k * incp];
        }
    }
    // The inverse is the forward transform of the exchanged parts.
    if (inverse) e.forward(im, re, l);
    else e.forward(re, im, l);
    if (incp != 1) {
        for (long k = 0; k < n; ++k) {
            r[k * incp] = re[k];
            i[k * incp] = im[k];
        }
    }
    return true;
}

}  // namespace

bool fft(float* xr, float* xi, int n, int idir) {
    if (!transform(xr, xi, n, 1, idir != -1, "memory allocation failed in fft")) return false;
    if (idir != -1 && n > 1) {
        const float scale = static_cast<float>(1.0 / n);
        for (int k = 0; k < n; ++k) {
            xr[k] *= scale;
            xi[k] *= scale;
        }
    }
    return true;
}

bool cpft(float* r, float* i, int n, int incp, int itype) {
    return transform(r, i, n, incp, itype >= 0, "error allocating memory-cpft");
}

bool dcpft(double* r, double* i, int n, int incp, int itype) {
    return transform(r, i, n, incp, itype >= 0, "error allocating memory-dcpft");
}

namespace {

// The factors w^k = exp(s 2 pi i k / n) of the real transforms, k < n/2:
// the values of the level's tables (root), read from the octant between the
// shortest and the longest lengths.
struct HalfTurn {
    const Engine<double>* e = nullptr;
    int l = 0;
    double sign = -1.0;
    Roots o;
    long quarter = 0;
    void at(long k, double& re, double& im) const {
        double c, s;
        if (o.c == nullptr) {
            e->root(l, k, c, s);
        } else {
            // The symmetries the level's tables are made with.
            const long r = k & (quarter - 1);
            const bool near = 2 * r <= quarter;
            const long j = (near ? r : quarter - r) * o.stride;
            const double c1 = near ? o.c[j] : o.s[j];
            const double s1 = near ? o.s[j] : o.c[j];
            const bool second = k >= quarter;
            c = second ? -s1 : c1;
            s = second ? c1 : s1;
        }
        re = c;
        im = sign * s;
    }
};

// The factors of length n = 2^l; false (after the line of dcpft) when
// memory ran out. The shortest lengths read the level's own tables.
bool halfturn(int l, int itype, HalfTurn& w) {
    Engine<double>& e = engine<double>();
    if (!(l < 4 ? e.prepare(l) : e.preparehalf(l))) {
        std::printf("error allocating memory-dcpft\n");
        return false;
    }
    w = HalfTurn{&e, l, itype >= 0 ? 1.0 : -1.0, {}, 0};
    if (l >= 4 && l <= kFullLog) {
        w.o = e.roots(l);
        w.quarter = 1L << (l - 2);
    }
    return true;
}

// Neighbouring values of an array as the lanes of one vector V of
// doubles: (p[k], p[k+1], ...), or from j down (p[j], p[j-1], ...), and
// back. The loops of the real transforms pair each k with m - k; as many
// neighbouring k as V has lanes run at once with their partners, each lane
// doing exactly the operations of one k: two in the baseline's vectors,
// four with AVX2 (without FMA, so that no operation is fused).
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

template <class V>
constexpr int kLanesOf = static_cast<int>(sizeof(V) / sizeof(double));

// The lanes of V in the other order.
// The float vectors of as many lanes.
typedef float FloatPair __attribute__((vector_size(8)));
typedef float FloatQuad __attribute__((vector_size(16)));
template <class V>
using Narrow = std::conditional_t<kLanesOf<V> == 2, FloatPair, FloatQuad>;

typedef long long PairIndex __attribute__((vector_size(16)));
typedef long long QuadIndex __attribute__((vector_size(32)));
template <class V>
[[gnu::always_inline]] inline V reversed(const V& v) {
    if constexpr (kLanesOf<V> == 2) return __builtin_shuffle(v, PairIndex{1, 0});
    else return __builtin_shuffle(v, QuadIndex{3, 2, 1, 0});
}

// The vectors at the alignment of one lane, through which the arrays are
// read and written: typed accesses, which (unlike a copy of bytes) leave
// the compiler sure that the loops' own pointers and counters did not
// change.
template <class V>
struct Lanes {
    typedef std::remove_cvref_t<decltype(V{}[0])> Lane;
    typedef Lane At __attribute__((vector_size(sizeof(V)), aligned(sizeof(Lane))));
};
static_assert(alignof(Lanes<Quad>::At) == alignof(double) && sizeof(Lanes<Quad>::At) == sizeof(Quad));
static_assert(alignof(Lanes<FloatQuad>::At) == alignof(float) && sizeof(Lanes<FloatQuad>::At) == sizeof(FloatQuad));

template <class V, class T>
[[gnu::always_inline]] inline V up(const T* p, long k) {
    if constexpr (sizeof(T) == sizeof(double)) {
        return *reinterpret_cast<const typename Lanes<V>::At*>(p + k);
    } else {
        // Lane by lane, which the compiler turns into one widening of the
        // vector's width (a conversion of the narrow vector it splits).
        const T* q = p + k;
        V v;
        for (int i = 0; i < kLanesOf<V>; ++i) v[i] = static_cast<double>(q[i]);
        return v;
    }
}
template <class V, class T>
[[gnu::always_inline]] inline V down(const T* p, long j) {
    return reversed(up<V>(p, j - kLanesOf<V> + 1));
}
template <class V, class T>
[[gnu::always_inline]] inline void putup(T* p, long k, const V& v) {
    if constexpr (sizeof(T) == sizeof(double)) {
        *reinterpret_cast<typename Lanes<V>::At*>(p + k) = v;
    } else {
        *reinterpret_cast<typename Lanes<Narrow<V>>::At*>(p + k) = __builtin_convertvector(v, Narrow<V>);
    }
}
template <class V, class T>
[[gnu::always_inline]] inline void putdown(T* p, long j, const V& v) {
    putup(p, j - kLanesOf<V> + 1, reversed(v));
}

// The factors w^k .. of the lanes of V from k on, as HalfTurn::at gives
// them. The loops read them for k below a quarter of the length, where
// they are the octant's roots at k, or its exchanged roots at quarter - k:
// a group of lanes on one side of the octant reads them in a row, or
// (Strided, an octant of a longer length) at the octant's stride.
template <class V, bool Strided>
[[gnu::always_inline]] inline void factors(const HalfTurn& w, long k, V& wr, V& wi) {
    constexpr int n = kLanesOf<V>;
    const long q = w.quarter;
    if (w.o.c != nullptr && k + n - 1 < q) {
        if constexpr (!Strided) {
            if (2 * (k + n - 1) <= q) {
                wr = up<V>(w.o.c, k);
                wi = w.sign * up<V>(w.o.s, k);
                return;
            }
            if (2 * k > q) {
                wr = down<V>(w.o.s, q - k);
                wi = w.sign * down<V>(w.o.c, q - k);
                return;
            }
        } else {
            const long st = w.o.stride;
            if (2 * (k + n - 1) <= q) {
                for (int i = 0; i < n; ++i) {
                    wr[i] = w.o.c[(k + i) * st];
                    wi[i] = w.o.s[(k + i) * st];
                }
                wi = w.sign * wi;
                return;
            }
            if (2 * k > q) {
                for (int i = 0; i < n; ++i) {
                    wr[i] = w.o.s[(q - k - i) * st];
                    wi[i] = w.o.c[(q - k - i) * st];
                }
                wi = w.sign * wi;
                return;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        double c, s;
        w.at(k + i, c, s);
        wr[i] = c;
        wi[i] = s;
    }
}

// The butterflies of the real transforms on the values at k (x) and at its
// partner j = m - k (y) with the factor w^k, U being double or a vector of
// doubles: drfft's, from Z = E + i O to X_k = E_k + w^k O_k and X_j =
// conj(E_k - w^k O_k), where E_k = (Z_k + conj Z_j) / 2 and O_k = (Z_k -
// conj Z_j) / 2i ...
struct Split {
    template <class U>
    [[gnu::always_inline]] void operator()(const U& xr, const U& xi, const U& yr, const U& yi,
                                           const U& wr, const U& wi, U& kr, U& ki, U& jr,
                                           U& ji) const {
        const U er = 0.5 * (xr + yr), ei = 0.5 * (xi - yi);
        const U orr = 0.5 * (xi + yi), oi = -0.5 * (xr - yr);
        const U tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
        kr = er + tr;
        ki = ei + ti;
        jr = er - tr;
        ji = -(ei - ti);
    }
};

// ... and the inverse's, from X to Y_k = E_k + i O_k with E_k = X_k + conj X_j
// and O_k = (X_k - conj X_j) w^k, where w^j = exp(s i pi) conj(w^k) =
// -conj(w^k).
struct Join {
    template <class U>
    [[gnu::always_inline]] void operator()(const U& ar, const U& ai, const U& br, const U& bi,
                                           const U& wkr, const U& wki, U& kr, U& ki, U& jr,
                                           U& ji) const {
        {
            const U er = ar + br, ei = ai - bi;
            const U dr = ar - br, di = ai + bi;
            const U orr = dr * wkr - di * wki, oi = dr * wki + di * wkr;
            kr = er - oi;
            ki = ei + orr;
        }
        {
            const U er = br + ar, ei = bi - ai;
            const U dr = br - ar, di = bi + ai;
            const U wjr = -wkr, wji = wki;
            const U orr = dr * wjr - di * wji, oi = dr * wji + di * wjr;
            jr = er - oi;
            ji = ei + orr;
        }
    }
};

// A butterfly's values at k (the lanes of V from k up, or one value) and
// at j (from j down) into (zr, zi); one value at j = k is written once.
template <class V, class T>
[[gnu::always_inline]] inline void putpair(T* zr, T* zi, long k, long j, const V& kr, const V& ki,
                                           const V& jr, const V& ji) {
    if constexpr (std::is_same_v<V, double>) {
        zr[k] = static_cast<T>(kr);
        zi[k] = static_cast<T>(ki);
        if (j != k) {
            zr[j] = static_cast<T>(jr);
            zi[j] = static_cast<T>(ji);
        }
    } else {
        putup(zr, k, kr);
        putup(zi, k, ki);
        putdown(zr, j, jr);
        putdown(zi, j, ji);
    }
}

// The butterfly B on the arrays (zr, zi) of T, in place: run<V> on the
// lanes of V from k and from j down, one on single values (j = k: the
// value at k alone).
template <class T, class B>
struct Step {
    T *zr, *zi;
    const HalfTurn& w;
    B b;
    template <class V, bool Strided>
    [[gnu::always_inline]] void run(long k, long j) const {
        V wr, wi, kr, ki, jr, ji;
        factors<V, Strided>(w, k, wr, wi);
        b(up<V>(zr, k), up<V>(zi, k), down<V>(zr, j), down<V>(zi, j), wr, wi, kr, ki, jr, ji);
        putpair(zr, zi, k, j, kr, ki, jr, ji);
    }
    void one(long k, long j) const {
        double wr, wi, kr, ki, jr, ji;
        w.at(k, wr, wi);
        b(static_cast<double>(zr[k]), static_cast<double>(zi[k]), static_cast<double>(zr[j]),
          static_cast<double>(zi[j]), wr, wi, kr, ki, jr, ji);
        putpair(zr, zi, k, j, kr, ki, jr, ji);
    }
};

// step.run<V>(k, m - k) from k on for groups of lanes of V while every k
// of the group is below its partner; k is left at the first not done.
template <class V, bool Strided, class S>
[[gnu::always_inline]] inline void groups(long& k, long m, const S& step) {
    constexpr int n = kLanesOf<V>;
    long i = k;
    for (; 2 * (i + n - 1) < m; i += n) step.template run<V, Strided>(i, m - i);
    k = i;
}

#ifdef KEB_FFT_AVX2
template <bool Strided, class S>
[[gnu::target("avx2")]] void widegroups(long& k, long m, const S& step) {
    groups<Quad, Strided>(k, m, step);
}
#endif

// Calls the step for k = 1 .. m/2 and j = m - k: in vectors while the k
// are below their partners, then one(k, j) on single values. The wide
// vectors go with the AVX2 kernels.
template <bool Strided, class S>
void pairsof(long m, const S& step) {
    long k = 1;
#ifdef KEB_FFT_AVX2
    if (haveavx2()) widegroups<Strided>(k, m, step);
#endif
    groups<Pair, Strided>(k, m, step);
    for (; 2 * k <= m; ++k) step.one(k, m - k);
}
// The loops for the factors' octant: the length's own, or a longer one's.
template <class S>
void pairs(long m, const S& step) {
    if (step.w.o.c != nullptr && step.w.o.stride != 1) pairsof<true>(m, step);
    else pairsof<false>(m, step);
}

// Split's values at k and at its partner j, rounded to float and times
// scale, written where drfftfloat puts them: X_k at k and its conjugate at
// n - k, X_j at j and its conjugate at n - j.
struct SplitOut {
    const double *zr, *zi;
    float *re, *im;
    long n;
    float scale;
    const HalfTurn& w;
    template <class V, bool Strided>
    [[gnu::always_inline]] void run(long k, long j) const {
        V wr, wi, kr, ki, jr, ji;
        factors<V, Strided>(w, k, wr, wi);
        Split{}(up<V>(zr, k), up<V>(zi, k), down<V>(zr, j), down<V>(zi, j), wr, wi, kr, ki, jr, ji);
        using F = Narrow<V>;
        const F fkr = __builtin_convertvector(kr, F) * scale, fki = __builtin_convertvector(ki, F) * scale;
        const F fjr = __builtin_convertvector(jr, F) * scale, fji = __builtin_convertvector(ji, F) * scale;
        putfloats(re, k, fkr, false);
        putfloats(im, k, fki, false);
        putfloats(re, n - k, fkr, true);
        putfloats(im, n - k, -fki, true);
        putfloats(re, j, fjr, true);
        putfloats(im, j, fji, true);
        putfloats(re, n - j, fjr, false);
        putfloats(im, n - j, -fji, false);
    }
    // The lanes of f at p[k], p[k+1], ... or (down) at p[k], p[k-1], ...
    template <class F>
    [[gnu::always_inline]] static void putfloats(float* p, long k, const F& f, bool downward) {
        constexpr int lanes = static_cast<int>(sizeof(F) / sizeof(float));
        if (downward) {
            F r;
            if constexpr (lanes == 2) r = __builtin_shufflevector(f, f, 1, 0);
            else r = __builtin_shufflevector(f, f, 3, 2, 1, 0);
            *reinterpret_cast<typename Lanes<F>::At*>(p + k - lanes + 1) = r;
        } else {
            *reinterpret_cast<typename Lanes<F>::At*>(p + k) = f;
        }
    }
    void one(long k, long j) const {
        double wr, wi, kr, ki, jr, ji;
        w.at(k, wr, wi);
        Split{}(zr[k], zi[k], zr[j], zi[j], wr, wi, kr, ki, jr, ji);
        put(k, kr, ki);
        if (j != k) put(j, jr, ji);
    }
    void put(long k, double xr, double xi) const {
        re[k] = static_cast<float>(xr) * scale;
        im[k] = static_cast<float>(xi) * scale;
        re[n - k] = re[k];
        im[n - k] = -im[k];
    }
};

// Join on the Hermitian part of the float spectrum (re, im) of n values,
// H_k = (X_k + conj X_(n-k)) / 2 formed in double at k and at its partner
// j, into (zr, zi) at k and j.
struct JoinIn {
    const float *re, *im;
    double *zr, *zi;
    long n;
    const HalfTurn& w;
    template <class V, bool Strided>
    [[gnu::always_inline]] void run(long k, long j) const {
        V wr, wi, kr, ki, jr, ji;
        factors<V, Strided>(w, k, wr, wi);
        const V ar = 0.5 * (up<V>(re, k) + down<V>(re, n - k)), ai = 0.5 * (up<V>(im, k) - down<V>(im, n - k));
        const V br = 0.5 * (down<V>(re, j) + up<V>(re, n - j)), bi = 0.5 * (down<V>(im, j) - up<V>(im, n - j));
        Join{}(ar, ai, br, bi, wr, wi, kr, ki, jr, ji);
        putpair(zr, zi, k, j, kr, ki, jr, ji);
    }
    void one(long k, long j) const {
        double wr, wi, kr, ki, jr, ji;
        w.at(k, wr, wi);
        const double ar = 0.5 * (static_cast<double>(re[k]) + re[n - k]);
        const double ai = 0.5 * (static_cast<double>(im[k]) - im[n - k]);
        const double br = 0.5 * (static_cast<double>(re[j]) + re[n - j]);
        const double bi = 0.5 * (static_cast<double>(im[j]) - im[n - j]);
        Join{}(ar, ai, br, bi, wr, wi, kr, ki, jr, ji);
        putpair(zr, zi, k, j, kr, ki, jr, ji);
    }
};

// The steps that drfft and drfftfloat begin with: the factors of length n
// and the complex transform of the n/2 pairs (zr, zi). False when n is not
// a power of two of at least 2 or memory ran out.
bool halfdone(double* zr, double* zi, int n, int itype, HalfTurn& w) {
    const int l = log2of(n);
    return l >= 1 && halfturn(l, itype, w) &&
           transform(zr, zi, n / 2, 1, itype >= 0, "error allocating memory-dcpft");
}

}  // namespace

bool drfft(double* zr, double* zi, int n, int itype) {
    HalfTurn w;
    if (!halfdone(zr, zi, n, itype, w)) return false;
    const int m = n / 2;
    // Z = E + i O, where E and O are the transforms of the even and odd
    // samples: E_k = (Z_k + conj Z_(m-k)) / 2, O_k = (Z_k - conj Z_(m-k)) / 2i,
    // X_k = E_k + w^k O_k and X_(m-k) = conj(E_k - w^k O_k).
    const double r0 = zr[0], i0 = zi[0];
    zr[0] = r0 + i0;
    zi[0] = r0 - i0;
    pairs(m, Step<double, Split>{zr, zi, w, {}});
    return true;
}

bool drfftfloat(double* zr, double* zi, int n, int itype, float scale, float* re, float* im) {
    HalfTurn w;
    if (!halfdone(zr, zi, n, itype, w)) return false;
    const int m = n / 2;
    // drfft's values, each written as soon as it is made: the spectrum is
    // gone through once, not in a pass of the butterflies, one of the
    // rounding and one of the conjugates.
    const double r0 = zr[0], i0 = zi[0];
    re[0] = static_cast<float>(r0 + i0) * scale;
    im[0] = 0.0f;
    re[m] = static_cast<float>(r0 - i0) * scale;
    im[m] = 0.0f;
    pairs(m, SplitOut{zr, zi, re, im, n, scale, w});
    return true;
}

bool dirfftfloat(const float* re, const float* im, int n, int itype, double* zr, double* zi) {
    const int l = log2of(n);
    if (l < 1) return false;
    const int m = n / 2;
    HalfTurn w;
    if (!halfturn(l, itype, w)) return false;
    // dirfft's first steps on H, whose values at 0 and m are the real parts
    // of X_0 and X_m, with the halving and the butterflies in one pass.
    const double x0 = re[0], xm = re[m];
    zr[0] = x0 + xm;
    zi[0] = x0 - xm;
    pairs(m, JoinIn{re, im, zr, zi, n, w});
    return transform(zr, zi, m, 1, itype >= 0, "error allocating memory-dcpft");
}

namespace {

// dirfft on either precision, the arithmetic in double.
template <class T>
bool inverserfft(T* zr, T* zi, int n, int itype) {
    const int l = log2of(n);
    if (l < 1) return false;
    const int m = n / 2;
    HalfTurn w;
    if (!halfturn(l, itype, w)) return false;
    // Y_k = E_k + i O_k with E_k = X_k + X_(k+m) and O_k = (X_k - X_(k+m)) w^k,
    // where X_(k+m) = conj X_(m-k); its transform of length m is the even
    // samples in the real parts and the odd samples in the imaginary parts.
    const double x0 = zr[0], xm = zi[0];
    zr[0] = static_cast<T>(x0 + xm);
    zi[0] = static_cast<T>(x0 - xm);
    pairs(m, Step<T, Join>{zr, zi, w, {}});
    return transform(zr, zi, m, 1, itype >= 0,
                     sizeof(T) == 4 ? "error allocating memory-cpft" : "error allocating memory-dcpft");
}

}  // namespace

bool dirfft(double* zr, double* zi, int n, int itype) { return inverserfft(zr, zi, n, itype); }

bool irfft(float* zr, float* zi, int n, int itype) { return inverserfft(zr, zi, n, itype); }

bool oddbins(float* r, float* i, int n, int count, int itype) {
    const int l = log2of(n);
    if (l < 0 || count < 0 || count > n) return false;
    HalfTurn w;
    if (!halfturn(l + 1, itype, w)) return false;
    for (int j = 0; j < count; ++j) {
        double c, s;
        w.at(j, c, s);
        const double a = r[j], b = i[j];
        r[j] = static_cast<float>(a * c - b * s);
        i[j] = static_cast<float>(a * s + b * c);
    }
    return transform(r, i, n, 1, itype >= 0, "error allocating memory-cpft");
}

}  // namespace keb
