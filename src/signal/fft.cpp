// The transforms share one engine per precision: a decimation-in-frequency
// radix-4 transform (with a last radix-2 stage for odd powers of two) that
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

constexpr int kMaxLog = 30;

// Sub-transforms of up to 2^kCacheLog points run all their stages at once.
template <class T>
constexpr int kCacheLog = sizeof(T) == 4 ? 13 : 12;

template <class T>
class Engine {
public:
    // Prepares the tables for length 2^log2n; false when memory ran out.
    bool prepare(int log2n) {
        try {
            for (int l = 1; l <= log2n; ++l) {
                if (!levels_[l]) levels_[l] = std::make_unique<Level>(l);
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
    // Twiddles of a stage of block length m = 2^l: w^q = exp(-2 pi i q / m)
    // for q < m/2, and w^3q for q < m/4.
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

    // The pairs of positions exchanged by the bit reversal of a length.
    struct Perm {
        std::vector<unsigned> a, b;
        explicit Perm(int log2n) {
            const unsigned n = 1u << log2n;
            for (unsigned i = 0; i < n; ++i) {
                unsigned r = 0;
                for (int bit = 0; bit < log2n; ++bit) r |= ((i >> bit) & 1u) << (log2n - 1 - bit);
                if (i < r) {
                    a.push_back(i);
                    b.push_back(r);
                }
            }
        }
        void apply(T* re, T* im) const {
            const std::size_t count = a.size();
            for (std::size_t k = 0; k < count; ++k) {
                const unsigned i = a[k], j = b[k];
                T t = re[i];
                re[i] = re[j];
                re[j] = t;
                t = im[i];
                im[i] = im[j];
                im[j] = t;
            }
        }
    };

    // One radix-4 stage (two radix-2 stages) on a block of m = 2^l values.
    void radix4(T* __restrict re, T* __restrict im, int l) const {
        const long quarter = 1L << (l - 2);
        const Level& lv = *levels_[l];
        const Level& lh = *levels_[l - 1];
        const T* __restrict w1r = lv.wr.data();
        const T* __restrict w1i = lv.wi.data();
        const T* __restrict w2r = lh.wr.data();
        const T* __restrict w2i = lh.wi.data();
        const T* __restrict w3r = lv.w3r.data();
        const T* __restrict w3i = lv.w3i.data();
        T* __restrict r0 = re;
        T* __restrict r1 = re + quarter;
        T* __restrict r2 = re + 2 * quarter;
        T* __restrict r3 = re + 3 * quarter;
        T* __restrict i0 = im;
        T* __restrict i1 = im + quarter;
        T* __restrict i2 = im + 2 * quarter;
        T* __restrict i3 = im + 3 * quarter;
        for (long q = 0; q < quarter; ++q) {
            const T ar = r0[q] + r2[q], ai = i0[q] + i2[q];  // x0 + x2
            const T br = r0[q] - r2[q], bi = i0[q] - i2[q];  // x0 - x2
            const T cr = r1[q] + r3[q], ci = i1[q] + i3[q];  // x1 + x3
            const T dr = r1[q] - r3[q], di = i1[q] - i3[q];  // x1 - x3
            r0[q] = ar + cr;
            i0[q] = ai + ci;
            const T er = ar - cr, ei = ai - ci;
            r1[q] = er * w2r[q] - ei * w2i[q];
            i1[q] = er * w2i[q] + ei * w2r[q];
            const T fr = br + di, fi = bi - dr;  // (x0 - x2) - i (x1 - x3)
            r2[q] = fr * w1r[q] - fi * w1i[q];
            i2[q] = fr * w1i[q] + fi * w1r[q];
            const T gr = br - di, gi = bi + dr;  // (x0 - x2) + i (x1 - x3)
            r3[q] = gr * w3r[q] - gi * w3i[q];
            i3[q] = gr * w3i[q] + gi * w3r[q];
        }
    }

    // Radix-4 stages on blocks of four without twiddles.
    static void radix4last(T* __restrict re, T* __restrict im, long n) {
        for (long p = 0; p < n; p += 4) {
            T* r = re + p;
            T* i = im + p;
            const T ar = r[0] + r[2], ai = i[0] + i[2];
            const T br = r[0] - r[2], bi = i[0] - i[2];
            const T cr = r[1] + r[3], ci = i[1] + i[3];
            const T dr = r[1] - r[3], di = i[1] - i[3];
            r[0] = ar + cr;
            i[0] = ai + ci;
            r[1] = ar - cr;
            i[1] = ai - ci;
            r[2] = br + di;
            i[2] = bi - dr;
            r[3] = br - di;
            i[3] = bi + dr;
        }
    }

    static void radix2last(T* __restrict re, T* __restrict im, long n) {
        for (long p = 0; p < n; p += 2) {
            const T tr = re[p] - re[p + 1], ti = im[p] - im[p + 1];
            re[p] += re[p + 1];
            im[p] += im[p + 1];
            re[p + 1] = tr;
            im[p + 1] = ti;
        }
    }

    // All stages of a block of 2^l values, leaving bit-reversed order.
    void dif(T* re, T* im, int l) const {
        if (l > kCacheLog<T>) {
            radix4(re, im, l);
            const long quarter = 1L << (l - 2);
            for (int k = 0; k < 4; ++k) dif(re + k * quarter, im + k * quarter, l - 2);
            return;
        }
        const long n = 1L << l;
        int s = l;
        for (; s > 2; s -= 2) {
            const long m = 1L << s;
            for (long p = 0; p < n; p += m) radix4(re + p, im + p, s);
        }
        if (s == 2) radix4last(re, im, n);
        else if (s == 1) radix2last(re, im, n);
    }

    std::unique_ptr<Level> levels_[kMaxLog + 1];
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
