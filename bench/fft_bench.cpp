// Bench driver of bench/fft.sh: times a forward and an inverse transform
// with cpft (float) and dcpft (double) on split arrays for n = 2^10 .. 2^20,
// each the best of RUNS, repeating small sizes so that one timing covers
// about 2^22 points. Prints "n cpft_seconds dcpft_seconds" per size, the
// seconds of one forward + inverse pair.
//
//   fft_bench RUNS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "signal/fft.h"

namespace {

template <class T, class F>
double timeit(int n, int runs, F transform) {
    std::mt19937 gen(n);
    std::normal_distribution<double> dist;
    std::vector<T> re(n), im(n);
    for (int i = 0; i < n; ++i) {
        re[i] = static_cast<T>(dist(gen));
        im[i] = static_cast<T>(dist(gen));
    }
    const int reps = std::max(1, (1 << 22) / n);
    if (!transform(re.data(), im.data(), n, -1)) std::exit(1);  // tables made untimed
    if (!transform(re.data(), im.data(), n, 1)) std::exit(1);
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < reps; ++k) {
            (void)transform(re.data(), im.data(), n, -1);
            (void)transform(re.data(), im.data(), n, 1);
            // Keep the values bounded: forward + inverse multiplies by n.
            const T s = T(1) / static_cast<T>(n);
            for (int i = 0; i < n; i += n / 4) re[i] *= s;
        }
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count() / reps);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    for (int l = 10; l <= 20; ++l) {
        const int n = 1 << l;
        const double f = timeit<float>(n, runs, [](float* r, float* i, int m, int s) {
            return keb::cpft(r, i, m, 1, s);
        });
        const double d = timeit<double>(n, runs, [](double* r, double* i, int m, int s) {
            return keb::dcpft(r, i, m, 1, s);
        });
        std::printf("%d %.9f %.9f\n", n, f, d);
    }
    return 0;
}
