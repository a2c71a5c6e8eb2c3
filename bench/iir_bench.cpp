// Bench driver of bench/iir.sh: reads float32 samples from a file, filters
// them with xapiir (4-pole Butterworth band-pass 1-5 Hz at 100 samples/s,
// two passes) on a fresh copy each time, once untimed and then REPS times
// with getrusage around each, prints the median repetition's line
// (usage_clock.h) and writes the filtered samples of the last.
//
//   iir_bench INPUT OUTPUT REPS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "float_file.h"
#include "signal/iir.h"
#include "usage_clock.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: iir_bench INPUT OUTPUT REPS\n");
        return 2;
    }
    std::vector<float> x;
    if (!read_floats(argv[1], x)) return 1;
    const int reps = std::max(1, std::atoi(argv[3]));
    std::vector<float> y(x.size());
    std::vector<usage> t;
    for (int r = 0; r <= reps; ++r) {
        y = x;  // the copy into the same block is not timed
        const usage t0 = usage_now();
        keb::xapiir(y.data(), static_cast<int>(y.size()), "BU", 0.3, 30.0, 4, "BP", 1.0, 5.0, 0.01, 2);
        if (r > 0) t.push_back(usage_since(t0));
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(y.data(), sizeof(float), y.size(), out) != y.size()) return 1;
    std::fclose(out);
    print_usage("KEB xapiir float32", t.data(), reps, 1);
    return 0;
}
