// Bench driver of bench/iir.sh: reads float32 samples from a file, filters
// them with xapiir (4-pole Butterworth band-pass 1-5 Hz at 100 samples/s,
// two passes) on a fresh copy each run, prints the best time in seconds and
// writes the filtered samples of the last run.
//
//   iir_bench INPUT OUTPUT RUNS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "float_file.h"
#include "signal/iir.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: iir_bench INPUT OUTPUT RUNS\n");
        return 2;
    }
    std::vector<float> x;
    if (!read_floats(argv[1], x)) return 1;
    const int runs = std::atoi(argv[3]);
    std::vector<float> y;
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        y = x;
        const auto t0 = std::chrono::steady_clock::now();
        keb::xapiir(y.data(), static_cast<int>(y.size()), "BU", 0.3, 30.0, 4, "BP", 1.0, 5.0, 0.01, 2);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(y.data(), sizeof(float), y.size(), out) != y.size()) return 1;
    std::fclose(out);
    std::printf("%.6f\n", best);
    return 0;
}
