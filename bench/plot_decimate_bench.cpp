// Bench driver of bench/plot_decimate.sh: reads float32 samples from a
// file and draws them as one evenly spaced trace with pldta into KGF frames
// in the working directory, with decimation to the KGF target of 1000
// points and without it. Prints the best time of each in seconds.
//
//   plot_decimate_bench INPUT RUNS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "float_file.h"
#include "graphics/curve.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/pl2d.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace {

double timed(const std::vector<float>& y, int runs) {
    using namespace keb;
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        int nerr = 0;
        beginframe(0, &nerr);
        plmap(nullptr, y.data(), static_cast<int>(y.size()), 1, 1, &nerr);
        const auto t0 = std::chrono::steady_clock::now();
        pldta(nullptr, y.data(), static_cast<int>(y.size()), 1, 1, &nerr);
        const auto t1 = std::chrono::steady_clock::now();
        endframe(0, &nerr);
        if (nerr != 0) std::exit(1);
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace keb;
    if (argc != 3) {
        std::fprintf(stderr, "usage: plot_decimate_bench INPUT RUNS\n");
        return 2;
    }
    std::vector<float> y;
    if (!read_floats(argv[1], y)) return 1;
    const int runs = std::atoi(argv[2]);
    inimsg();
    setfield(kdefdev, sizeof kdefdev, "kgf");
    inigem();
    int nerr = 0;
    begingraphics(&nerr);
    begindevice("kgf", 4, &nerr);
    if (nerr != 0) return 1;
    cmgem.xeven = 1;
    cmgem.qdpkgf = 1;
    cmgem.nqdpkgf = 1000;
    const double on = timed(y, runs);
    cmgem.qdpkgf = 0;
    const double off = timed(y, runs);
    std::printf("%.6f %.6f\n", on, off);
    endgraphics(&nerr);
    return 0;
}
