// The routines built for more than one instruction set give the same bits
// from every build: each is run on the same inputs with the builds held to
// the baseline (cpulimit) and with the widest the machine runs, and the
// outputs are compared byte for byte. The inputs mix ordinary values with
// zeros of both signs, NaNs, infinities and values near the float limit,
// at lengths around every block and vector size the routines cut their
// work into. (On a machine without AVX2 both runs take the baseline.)
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "datafile/kebfile.h"
#include "graphics/curve.h"
#include "runtime/arrays.h"
#include "runtime/charlist.h"
#include "runtime/cpupath.h"
#include "runtime/linefit.h"
#include "signal/correction.h"
#include "signal/fft.h"
#include "signal/interpolate.h"
#include "signal/spectral.h"

namespace keb {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The builds to compare with the baseline's: every one the machine runs.
std::vector<Cpu> widerpaths() {
    std::vector<Cpu> paths;
    for (Cpu c : {Cpu::ssse3, Cpu::avx2})
        if (c <= cpupath()) paths.push_back(c);
    return paths;
}

// f() run with the builds held no wider than `path`; the limit lifted after.
template <class F>
auto onpath(Cpu path, F f) {
    cpulimit(path);
    auto result = f();
    cpulimit(Cpu::avx2);
    return result;
}

// The bytes of the results, one after the other, for comparing bits. A
// NaN counts as one pattern whatever its sign and payload: when both
// operands of an operation are NaNs, which one it passes on is the
// compiler's choice of operand order, which the builds do not promise.
template <class T>
void addbytes(std::string& to, const T& v) {
    if constexpr (std::is_floating_point_v<T>) {
        const T value = std::isnan(v) ? std::numeric_limits<T>::quiet_NaN() : v;
        to.append(reinterpret_cast<const char*>(&value), sizeof value);
    } else if constexpr (std::is_array_v<T>) {
        for (const auto& x : v) addbytes(to, x);
    } else {
        to.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
}
template <class T>
void addbytes(std::string& to, const std::vector<T>& v) {
    for (const T& x : v) addbytes(to, x);
}
template <class... T>
std::string bytesof(const T&... v) {
    std::string bytes;
    (addbytes(bytes, v), ...);
    return bytes;
}

// A case's name from its parts.
template <class... A>
std::string label(const A&... a) {
    std::ostringstream text;
    (text << ... << a);
    return text.str();
}

// Every build against the baseline on one input, by the bytes f returns;
// a difference is shown by its first byte.
template <class F>
void samebits(F f, const std::string& what) {
    const std::string base = onpath(Cpu::base, f);
    for (Cpu path : widerpaths()) {
        const std::string wide = onpath(path, f);
        if (wide == base) continue;
        size_t at = 0;
        while (at < base.size() && at < wide.size() && base[at] == wide[at]) ++at;
        ADD_FAILURE() << what << ": build " << static_cast<int>(path) << " differs from the baseline's at byte " << at
                      << " of " << base.size();
    }
}

// n floats: Gaussian noise of the given offset and size, and with `odd`
// one in five replaced by a value from the edges of the float range.
std::vector<float> floats(int n, unsigned seed, double offset = 0.0, double size = 1.0, bool odd = false) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(offset, size);
    const float edges[] = {0.0f, -0.0f, kNaN, -kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX,
                           0.999f * FLT_MAX, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(edges)) - 1);
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<size_t>(i)] = static_cast<float>(noise(rng));
        if (odd && rng() % 5 == 0) v[static_cast<size_t>(i)] = edges[pick(rng)];
    }
    return v;
}

// Lengths around the blocks of b: b - 1, b, b + 1 for each b given, and
// a few short ones.
std::vector<int> around(std::initializer_list<int> blocks) {
    std::vector<int> n = {0, 1, 2, 3};
    for (int b : blocks)
        for (int d = -1; d <= 1; ++d)
            if (b + d > 3) n.push_back(b + d);
    return n;
}

TEST(CpuPaths, RowsOfExtrema) {
    // Rows of eight; a row holding a value not finite or the first zero is
    // taken one element at a time. Split between calls at odd places.
    for (int n : around({8, 16, 24, 256, 1000})) {
        for (bool odd : {false, true}) {
            for (double offset : {0.0, 8e6}) {
                const std::vector<float> v = floats(n, 17u + static_cast<unsigned>(n), offset, 1e3, odd);
                for (int split : {0, 3, 8}) {
                    samebits([&] {
                        ExtremaRun run;
                        const int first = std::min(split, n);
                        run.take(v.data(), static_cast<std::size_t>(first));
                        run.take(v.data() + first, static_cast<std::size_t>(n - first));
                        float lo = 0.0f, hi = 0.0f, mean = 0.0f;
                        run.finish(n, &lo, &hi, &mean);
                        return bytesof(run.sums, run.los, run.his, run.count, run.zero, run.odd, run.oddlo, run.oddhi,
                                       run.oddsum, lo, hi, mean);
                    }, label("rows n=", n, " split=", split));
                }
            }
        }
    }
}

TEST(CpuPaths, AllFinite) {
    // Blocks of 256; one value not finite at the start, in the middle or at
    // the end of a block, or none.
    for (int n : around({8, 256, 512, 1000})) {
        const std::vector<float> clean = floats(n, 3u, 0.0, 1e38);
        for (int at : {-1, 0, n / 2, n - 1, 255, 256}) {
            for (float bad : {kNaN, kInf, -kInf}) {
                std::vector<float> v = clean;
                if (at >= 0 && at < n) v[static_cast<size_t>(at)] = bad;
                samebits([&] { return bytesof(allfinite(v.data(), n)); }, label("allfinite n=", n));
            }
        }
    }
    const std::vector<float> limit(300, FLT_MAX);
    samebits([&] { return bytesof(allfinite(limit.data(), 300)); }, "allfinite FLT_MAX");
}

TEST(CpuPaths, PaddingOfLists) {
    // A list of items then its blank padding, skipped 256 places at a step:
    // the last item at and around each step's edge.
    for (int size : {2, 255, 256, 257, 512, 513, 1024, 4097}) {
        for (int last : {0, 1, 31, 32, 33, 255, 256, 257, 511, 512, 1000, size - 1}) {
            if (last < 0 || last >= size) continue;
            std::string list(static_cast<size_t>(size), ' ');
            for (int i = 1; i <= last; i += 7) list[static_cast<size_t>(i)] = 'x';
            if (last > 0) list[static_cast<size_t>(last)] = 'y';
            samebits([&] { return bytesof(lastcl(list.data(), size)); },
                     label("lastcl size=", size, " last=", last));
        }
    }
}

TEST(CpuPaths, RunningMeans) {
    // Four lanes stepping four samples at a time; a value not finite makes
    // the routine give up, which both builds must say alike.
    for (int h : {0, 1, 2, 5, 50}) {
        for (int inner : {4, 5, 7, 8, 15, 16, 17, 31, 32, 33, 1001}) {
            const int n = inner + 2 * h;
            for (bool odd : {false, true}) {
                const std::vector<float> y = floats(n, 7u + static_cast<unsigned>(n), odd ? 0.0 : 8e6, 30.0, odd);
                const double f = static_cast<float>(1.0 / (2 * h + 1));
                samebits([&] {
                    std::vector<float> out(static_cast<size_t>(n), 0.0f);
                    const bool ok = lanemeans(y.data(), n, h, f, out.data());
                    return ok ? bytesof(ok, out) : bytesof(ok);
                }, label("lanemeans n=", n, " h=", h));
            }
        }
    }
}

TEST(CpuPaths, HermiteValuesAndSlopes) {
    for (int n : around({2, 4, 8, 512})) {
        for (bool odd : {false, true}) {
            const std::vector<float> y = floats(n + 3, 11u + static_cast<unsigned>(n), 0.0, 1e3, odd);
            const std::vector<float> t = floats(n, 12u, 0.5, 0.3);
            std::vector<double> y0(static_cast<size_t>(n)), y1(y0), s1(y0), s2(y0), s(y0);
            for (int c = 0; c < n; ++c) {
                y0[c] = y[c];
                y1[c] = y[c + 1];
                s1[c] = y[c + 2];
                s2[c] = y[c + 3];
                s[c] = 0.01 * t[c];
            }
            samebits([&] {
                std::vector<float> v(static_cast<size_t>(n), 0.0f);
                hermites(y0.data(), y1.data(), s1.data(), s2.data(), s.data(), 0.01, n, v.data());
                return bytesof(v);
            }, label("hermites n=", n));
            // The slopes of intervals kfirst .. klast of a series of nlen.
            const int nlen = n + 3;
            for (int kfirst : {0, 1, n / 2}) {
                const int klast = std::min(nlen - 2, kfirst + n);
                if (klast < kfirst) continue;
                samebits([&] {
                    const size_t places = static_cast<size_t>(klast - kfirst + 3);
                    std::vector<double> g(places), w(places), a1(places), a2(places);
                    runslopes(y.data(), nlen, 0.01, 1e-4, kfirst, klast, g.data(), w.data(), a1.data(), a2.data());
                    return bytesof(g, w, a1, a2);
                }, label("runslopes n=", nlen, " from ", kfirst));
            }
        }
    }
}

TEST(CpuPaths, ExtremesOfGroups) {
    // Sixteen lanes, taken from 32 values on; ties, and a NaN or an
    // infinity anywhere, go through the plain scan.
    for (int n : around({16, 32, 48, 1000})) {
        if (n < 1) continue;  // a group holds a value at least
        for (bool odd : {false, true}) {
            std::vector<float> v = floats(n, 5u + static_cast<unsigned>(n), 0.0, 1.0, odd);
            for (bool ties : {false, true}) {
                if (ties)
                    for (float& x : v) x = std::round(x);
                samebits([&] {
                    long lo = -1, hi = -1;
                    extremes(v.data(), n, &lo, &hi);
                    return bytesof(lo, hi);
                }, label("extremes n=", n));
            }
        }
    }
}

TEST(CpuPaths, ByteSwaps) {
    for (int n : around({4, 8, 16, 32, 64, 1000})) {
        const std::vector<float> v = floats(n, 9u, 0.0, 1e3, true);
        samebits([&] {
            std::vector<float> a = v, b(v.size());
            swapwords(a.data(), a.size());
            swapcopy(b.data(), v.data(), v.size());
            return bytesof(a, b);
        }, label("swaps n=", n));
    }
}

TEST(CpuPaths, SamplePairs) {
    // Lengths around the vectors' widths; samples with values at the edges
    // of the range, and a mean that is 0 (WMEAN) or not; doubles past the
    // float range on the way back.
    for (int n : around({4, 8, 16, 64})) {
        const std::vector<float> x = floats(2 * n, 41u + static_cast<unsigned>(n), 0.0, 1.0, true);
        for (double mean : {0.0, 0.37, -2.5e37}) {
            samebits([&] {
                std::vector<double> zr(static_cast<size_t>(n)), zi(static_cast<size_t>(n));
                pairsapart(x.data(), mean, n, zr.data(), zi.data());
                return bytesof(zr, zi);
            }, label("pairsapart n=", n, " mean=", mean));
        }
        const std::vector<float> a = floats(n, 43u + static_cast<unsigned>(n), 0.0, 1e38, true);
        const std::vector<float> b = floats(n, 44u + static_cast<unsigned>(n), 0.0, 1.0, true);
        const std::vector<double> zr(a.begin(), a.end());
        std::vector<double> zi(b.begin(), b.end());
        for (double& v : zi) v *= 1e300;
        for (int from : {0, 1, 3}) {
            if (from > n) continue;
            samebits([&] {
                std::vector<float> y(2 * static_cast<size_t>(n), 7.0f);
                pairstogether(zr.data(), zi.data(), from, n, 0.25f, y.data());
                return bytesof(y);
            }, label("pairstogether n=", n, " from=", from));
        }
    }
}

TEST(CpuPaths, Transforms) {
    // Every length up to past the cache blocks (2^13 floats, 2^12 doubles)
    // and the whole twiddle tables (2^16), whose longer stages make their
    // twiddles in chunks; values of ordinary size, and for the shorter
    // lengths near the float limit, where sums overflow.
    for (int l = 0; l <= 17; ++l) {
        const int n = 1 << l;
        for (double size : {1.0, 1e36}) {
            if (size > 1.0 && l > 12) continue;  // the edge of the range: short lengths show it
            const std::vector<float> re = floats(n, 21u + static_cast<unsigned>(l), 0.0, size);
            const std::vector<float> im = floats(n, 22u + static_cast<unsigned>(l), 0.0, size);
            const std::string what = label("n=", n, " size=", size);
            samebits([&] {
                std::vector<float> r = re, i = im, r2 = re, i2 = im;
                bool ok = fft(r.data(), i.data(), n, -1) && fft(r.data(), i.data(), n, 1);
                ok = ok && cpft(r2.data(), i2.data(), n, 1, -1);
                return bytesof(ok, r, i, r2, i2);
            }, label("fft, cpft ", what));
            samebits([&] {
                // Every second value of arrays twice as long.
                std::vector<float> r(2 * re.size()), i(2 * im.size());
                for (int k = 0; k < n; ++k) {
                    r[2 * k] = re[k];
                    i[2 * k] = im[k];
                }
                const bool ok = cpft(r.data(), i.data(), n, 2, 1);
                return bytesof(ok, r, i);
            }, label("cpft strided ", what));
            samebits([&] {
                std::vector<double> r(re.begin(), re.end()), i(im.begin(), im.end());
                const bool ok = dcpft(r.data(), i.data(), n, 1, -1);
                return bytesof(ok, r, i);
            }, label("dcpft ", what));
            if (n < 2) continue;
            samebits([&] {
                // Real transforms of 2n values held as n pairs, there and back.
                std::vector<double> r(re.begin(), re.end()), i(im.begin(), im.end());
                bool ok = drfft(r.data(), i.data(), 2 * n, -1);
                std::vector<double> r2 = r, i2 = i;
                ok = ok && dirfft(r2.data(), i2.data(), 2 * n, 1);
                std::vector<float> fr = re, fi = im;
                ok = ok && irfft(fr.data(), fi.data(), 2 * n, 1);
                return bytesof(ok, r, i, r2, i2, fr, fi);
            }, label("drfft, dirfft, irfft ", what));
            samebits([&] {
                // The same there and back on float spectra of 2n values.
                std::vector<double> r(re.begin(), re.end()), i(im.begin(), im.end());
                std::vector<float> sr(2 * re.size()), si(2 * im.size());
                bool ok = drfftfloat(r.data(), i.data(), 2 * n, -1, 0.01f, sr.data(), si.data());
                ok = ok && dirfftfloat(sr.data(), si.data(), 2 * n, 1, r.data(), i.data());
                return bytesof(ok, sr, si, r, i);
            }, label("drfftfloat, dirfftfloat ", what));
            samebits([&] {
                std::vector<float> r = re, i = im;
                const bool ok = oddbins(r.data(), i.data(), n, n / 2 + 1, -1);
                return bytesof(ok, r, i);
            }, label("oddbins ", what));
        }
    }
}

}  // namespace
}  // namespace keb
