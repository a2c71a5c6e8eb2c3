// Bench driver of bench/fft.sh: times a forward and an inverse transform
// with cpft (float) and dcpft (double) on split arrays for n = 2^10 .. 2^20,
// small sizes repeated so that one timing covers about 2^22 points: once
// untimed (the tables are made), then REPS timings with getrusage around
// each. Prints the median timing's line per kind and size (usage_clock.h),
// "KEB cpft N" and "KEB dcpft N", the seconds of one timing (2^22 / N
// forward + inverse pairs, one for the largest sizes).
//
//   fft_bench REPS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "signal/fft.h"
#include "usage_clock.h"

namespace {

template <class T, class F>
void timeit(const char* name, int n, int reps, F transform) {
    std::mt19937 gen(n);
    std::normal_distribution<double> dist;
    std::vector<T> re(n), im(n);
    for (int i = 0; i < n; ++i) {
        re[i] = static_cast<T>(dist(gen));
        im[i] = static_cast<T>(dist(gen));
    }
    const int inner = std::max(1, (1 << 22) / n);
    std::vector<usage> t;
    for (int r = 0; r <= reps; ++r) {
        const usage t0 = usage_now();
        for (int k = 0; k < inner; ++k) {
            if (!transform(re.data(), im.data(), n, -1)) std::exit(1);
            if (!transform(re.data(), im.data(), n, 1)) std::exit(1);
            // Keep the values bounded: forward + inverse multiplies by n.
            const T s = T(1) / static_cast<T>(n);
            for (int i = 0; i < n; i += n / 4) re[i] *= s;
        }
        if (r > 0) t.push_back(usage_since(t0));
    }
    print_usage((std::string("KEB ") + name + " " + std::to_string(n)).c_str(), t.data(), reps, 1);
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
    for (int l = 10; l <= 20; ++l) {
        const int n = 1 << l;
        timeit<float>("cpft", n, reps, [](float* r, float* i, int m, int s) { return keb::cpft(r, i, m, 1, s); });
        timeit<double>("dcpft", n, reps, [](double* r, double* i, int m, int s) { return keb::dcpft(r, i, m, 1, s); });
    }
    return 0;
}
