// The transforms share one engine per precision: a decimation-in-frequency
// radix-4 transform (with a last radix-8 step for odd powers of two) that
// works depth first, so that once a sub-transform fits in the cache all its
// remaining stages run there, followed by a bit-reversal permutation. The
// inverse transform is the forward one with the real and imaginary arrays
// exchanged on input and output, which costs nothing on split arrays.
#include "signal/fft.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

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
// and for AVX2 with FMA; the engine picks one set when it starts.
namespace base_f {
using Real = float;
using Tw = Twiddles<float>;
#include "signal/fft_kernels.inc"
}  // namespace base_f
namespace base_d {
using Real = double;
using Tw = Twiddles<double>;
#include "signal/fft_kernels.inc"
}  // namespace base_d
#if defined(__x86_64__) && defined(__GNUC__)
#define KEB_FFT_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace avx2_f {
using Real = float;
using Tw = Twiddles<float>;
#include "signal/fft_kernels.inc"
}  // namespace avx2_f
namespace avx2_d {
using Real = double;
using Tw = Twiddles<double>;
#include "signal/fft_kernels.inc"
}  // namespace avx2_d
#pragma GCC pop_options
#endif

template <class T>
struct Kernels {
    void (*radix4)(T*, T*, int, const Twiddles<T>*);
    void (*difblock)(T*, T*, int, const Twiddles<T>*);
};

bool haveavx2() {
#ifdef KEB_FFT_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

template <class T>
Kernels<T> kernels() {
    if constexpr (sizeof(T) == 4) {
#ifdef KEB_FFT_AVX2
        if (haveavx2()) return {avx2_f::radix4, avx2_f::difblock};
#endif
        return {base_f::radix4, base_f::difblock};
    } else {
#ifdef KEB_FFT_AVX2
        if (haveavx2()) return {avx2_d::radix4, avx2_d::difblock};
#endif
        return {base_d::radix4, base_d::difblock};
    }
}

constexpr int kMaxLog = 30;

// Sub-transforms of up to 2^kCacheLog points run all their stages at once.
template <class T>
constexpr int kCacheLog = sizeof(T) == 4 ? 13 : 12;

template <class T>
class Engine {
public:
    Engine() : k_(kernels<T>()) {}

    // Prepares the tables for length 2^log2n; false when memory ran out.
    bool prepare(int log2n) {
        try {
            for (int l = 1; l <= log2n; ++l) {
                if (!levels_[l]) {
                    levels_[l] = std::make_unique<Level>(l);
                    tw_[l] = {levels_[l]->wr.data(), levels_[l]->wi.data(),
                              levels_[l]->w3r.data(), levels_[l]->w3i.data()};
                }
            }
            if (!perms_[log2n]) perms_[log2n] = std::make_unique<Perm>(log2n);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // A scratch pair of n values for strided data; null when memory ran out.
    T* scratch(int n) {
        try {
            if (static_cast<int>(scratch_.size()) < 2 * n) scratch_.assign(2 * n, T{});
            return scratch_.data();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // Forward transform of 2^log2n contiguous values (tables prepared).
    void forward(T* re, T* im, int log2n) const {
        dif(re, im, log2n);
        perms_[log2n]->apply(re, im);
    }

private:
    struct Level {
        std::vector<T> wr, wi, w3r, w3i;
        explicit Level(int l) {
            const long m = 1L << l;
            wr.resize(m / 2);
            wi.resize(m / 2);
            for (long q = 0; q < m / 2; ++q) {
                const long double a = -2.0L * std::numbers::pi_v<long double> * q / m;
                wr[q] = static_cast<T>(std::cos(a));
                wi[q] = static_cast<T>(std::sin(a));
            }
            w3r.resize(m / 4);
            w3i.resize(m / 4);
            for (long q = 0; q < m / 4; ++q) {
                const long double a = -2.0L * std::numbers::pi_v<long double> * 3 * q / m;
                w3r[q] = static_cast<T>(std::cos(a));
                w3i[q] = static_cast<T>(std::sin(a));
            }
        }
    };

    // The bit-reversal permutation of a length. An index is split into its
    // high k bits, middle bits and low k bits: reversal maps (hi, mid, lo) to
    // (rev lo, rev mid, rev hi), so for one middle value the exchanges stay
    // within 2^k short runs of 2^k neighbouring values on each side, which
    // the cache holds, instead of jumping across the whole array.
    struct Perm {
        static constexpr int k = 4;
        int l;
        std::vector<unsigned> revmid;  // reversal of the middle bits
        unsigned revk[1 << k];         // reversal of k bits

        static unsigned reverse(unsigned v, int bits) {
            unsigned r = 0;
            for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1u) << (bits - 1 - b);
            return r;
        }

        explicit Perm(int log2n) : l(log2n) {
            const int kk = l >= 2 * k ? k : 0;
            const int mid = l - 2 * kk;
            revmid.resize(std::size_t{1} << mid);
            for (unsigned m = 0; m < revmid.size(); ++m) revmid[m] = reverse(m, mid);
            for (unsigned v = 0; v < (1u << k); ++v) revk[v] = reverse(v, k);
        }

        static void swap(T* re, T* im, unsigned i, unsigned j) {
            const T tr = re[i];
            re[i] = re[j];
            re[j] = tr;
            const T ti = im[i];
            im[i] = im[j];
            im[j] = ti;
        }

        void apply(T* re, T* im) const {
            if (l < 2 * k) {  // short: the middle bits are the whole index
                for (unsigned i = 0; i < revmid.size(); ++i)
                    if (i < revmid[i]) swap(re, im, i, revmid[i]);
                return;
            }
            // The values of one middle value go through a small buffer, so
            // that memory is read and written in whole runs of 2^k values.
            constexpr unsigned kn = 1u << k;
            const int shift = l - k;
            T ar[kn * kn], ai[kn * kn], br[kn * kn], bi[kn * kn];
            auto load = [&](unsigned m, T* r, T* i) {
                for (unsigned hi = 0; hi < kn; ++hi) {
                    const unsigned base = (hi << shift) | (m << k);
                    for (unsigned lo = 0; lo < kn; ++lo) {
                        r[hi * kn + lo] = re[base | lo];
                        i[hi * kn + lo] = im[base | lo];
                    }
                }
            };
            // (hi, m, lo) goes to (rev lo, rm, rev hi).
            auto store = [&](unsigned rm, const T* r, const T* i) {
                for (unsigned x = 0; x < kn; ++x) {
                    const unsigned base = (x << shift) | (rm << k);
                    const unsigned col = revk[x];
                    for (unsigned y = 0; y < kn; ++y) {
                        re[base | y] = r[revk[y] * kn + col];
                        im[base | y] = i[revk[y] * kn + col];
                    }
                }
            };
            for (unsigned m = 0; m < revmid.size(); ++m) {
                const unsigned rm = revmid[m];
                if (rm < m) continue;
                load(m, ar, ai);
                if (rm != m) load(rm, br, bi);
                store(rm, ar, ai);
                if (rm != m) store(m, br, bi);
            }
        }
    };

    // All stages of a block of 2^l values, depth first, leaving bit-reversed
    // order.
    void dif(T* re, T* im, int l) const {
        if (l <= kCacheLog<T>) {
            k_.difblock(re, im, l, tw_);
            return;
        }
        k_.radix4(re, im, l, tw_);
        const long quarter = 1L << (l - 2);
        for (int k = 0; k < 4; ++k) dif(re + k * quarter, im + k * quarter, l - 2);
    }

    Kernels<T> k_;
    std::unique_ptr<Level> levels_[kMaxLog + 1];
    Twiddles<T> tw_[kMaxLog + 1];
    std::unique_ptr<Perm> perms_[kMaxLog + 1];
    std::vector<T> scratch_;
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

}  // namespace keb
