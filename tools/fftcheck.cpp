// Prints a digest of the outputs of every FFT routine of signal/fft.h, one
// line per case: "routine length input direction ok digest", for lengths
// 1 .. 2^22 (with a few that are not powers of two) and inputs of several
// kinds. Two builds whose lines agree give bit-identical results; run by
// tools/fft_identity.sh.
//
//   fftcheck [MAXLOG]     (22 by default)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "signal/fft.h"

namespace {

// FNV-1a over the bytes of the arrays.
struct Digest {
    // Carried on from one add to the next, so a digest depends on the order in which the arrays
    // are added.
    std::uint64_t h = 1469598103934665603ull;
    template <class T>
    void add(const std::vector<T>& v) {
        // Hashing bytes instead of comparing values makes differences such as 0.0 against -0.0
        // visible.
        const auto* p = reinterpret_cast<const unsigned char*>(v.data());
        for (std::size_t k = 0; k < v.size() * sizeof(T); ++k) {
            h ^= p[k];
            h *= 1099511628211ull;
        }
    }
};

// Indexed by kind, in the order of the switch in input(). main takes the number of kinds from this
// array, so a name added here needs its own case or it repeats the default one.
const char* const kInputs[] = {"noise", "impulse", "shifted", "large", "small", "tone", "tiny"};

// Input kind k of n values for one of the two arrays (part 0 or 1).
template <class T>
std::vector<T> input(int kind, long n, int part) {
    std::vector<T> v(static_cast<std::size_t>(n), T(0));
    // Gives each length, kind and part its own seed: n = 8, kind 3, part 1 gives 128 + 6 + 1 =
    // 135. Kind and part together must stay below 16, or they run into the seeds of the next
    // length.
    std::mt19937_64 gen(static_cast<std::uint64_t>(n) * 16 + kind * 2 + part);
    std::normal_distribution<double> dist;
    for (long k = 0; k < n; ++k) {
        switch (kind) {
            case 0: v[k] = static_cast<T>(dist(gen)); break;
            case 1: v[k] = k == 0 && part == 0 ? T(1) : T(0); break;
            case 2: v[k] = k == n / 3 ? T(part ? -2.5 : 1.5) : T(0); break;
            case 3: v[k] = static_cast<T>(1e30 * dist(gen)); break;
            case 4: v[k] = static_cast<T>(1e-30 * dist(gen)); break;
            // 5.25 cycles do not close over the array, so the tone falls between two bins. The
            // second array is shifted by one radian.
            case 5: v[k] = static_cast<T>(std::cos(2 * 3.141592653589793 * 5.25 * k / n + part)); break;
            default: v[k] = static_cast<T>(1e-42 * dist(gen)); break;  // subnormal floats
        }
    }
    return v;
}

// n is the length printed, len the number of values in each array; they differ where the data is
// spread out or packed. T has to be named by the caller, as no argument gives it.
template <class T, class F>
void run(const char* name, long n, int kind, int sign, long len, F call) {
    auto a = input<T>(kind, len, 0);
    auto b = input<T>(kind, len, 1);
    // The routine works in place, so a and b hold its output from here on. The digest is printed
    // even when it returns false.
    const bool ok = call(a.data(), b.data());
    Digest d;
    d.add(a);
    d.add(b);
    std::printf("%s %ld %s %d %d %016llx\n", name, n, kInputs[kind], sign, ok ? 1 : 0,
                static_cast<unsigned long long>(d.h));
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number.
    const int maxlog = argc > 1 ? std::atoi(argv[1]) : 22;
    std::vector<long> lengths;
    for (int l = 0; l <= maxlog; ++l) lengths.push_back(1L << l);
    for (long n : {3L, 6L, 12L, 1000L}) lengths.push_back(n);
    const int nin = sizeof kInputs / sizeof kInputs[0];
    for (long n : lengths) {
        const int in = static_cast<int>(n);
        for (int kind = 0; kind < nin; ++kind) {
            for (int sign : {-1, 1}) {
                run<float>("fft", n, kind, sign, n, [&](float* r, float* i) { return keb::fft(r, i, in, sign); });
                run<float>("cpft", n, kind, sign, n, [&](float* r, float* i) { return keb::cpft(r, i, in, 1, sign); });
                // The arrays hold 3 * n values and the digest covers them all, so a change in
                // elements the transform should leave alone also shows.
                run<float>("cpft3", n, kind, sign, 3 * n,
                           [&](float* r, float* i) { return keb::cpft(r, i, in, 3, sign); });
                run<double>("dcpft", n, kind, sign, n,
                            [&](double* r, double* i) { return keb::dcpft(r, i, in, 1, sign); });
                run<double>("dcpft2", n, kind, sign, 2 * n,
                            [&](double* r, double* i) { return keb::dcpft(r, i, in, 2, sign); });
                // These routines get arrays of half the length. For n = 1 the half would be 0, so
                // one element is kept.
                const long half = n / 2 > 0 ? n / 2 : 1;
                run<double>("drfft", n, kind, sign, half,
                            [&](double* r, double* i) { return keb::drfft(r, i, in, sign); });
                run<double>("dirfft", n, kind, sign, half,
                            [&](double* r, double* i) { return keb::dirfft(r, i, in, sign); });
                run<float>("irfft", n, kind, sign, half,
                           [&](float* r, float* i) { return keb::irfft(r, i, in, sign); });
                // Leaves out the largest length: by default the odd-bin cases stop at 2^21.
                if (n <= (1L << (maxlog - 1))) {
                    run<float>("oddbins", n, kind, sign, n,
                               [&](float* r, float* i) { return keb::oddbins(r, i, in, in, sign); });
                    // The integer division gives 0 for lengths 1 and 2, and 333 for 1000.
                    run<float>("oddbins3", n, kind, sign, n,
                               [&](float* r, float* i) { return keb::oddbins(r, i, in, in / 3, sign); });
                }
            }
        }
    }
    return 0;
}
