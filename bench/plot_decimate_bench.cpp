// Bench driver of bench/plot_decimate.sh: reads float32 samples from a
// file and draws them as one evenly spaced trace with pldta into KGF frames
// in the working directory, with decimation to the KGF target of 1000
// points and without it: each once untimed, then REPS times with getrusage
// around the drawing, the median repetition's line printed for each
// (usage_clock.h).
//
//   plot_decimate_bench INPUT REPS
#include <algorithm>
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
#include "usage_clock.h"

namespace {

void timed(const char* label, const std::vector<float>& y, int reps) {
    using namespace keb;
    std::vector<usage> t;
    for (int r = 0; r <= reps; ++r) {
        int nerr = 0;
        beginframe(0, &nerr);
        plmap(nullptr, y.data(), static_cast<int>(y.size()), 1, 1, &nerr);
        const usage t0 = usage_now();
        pldta(nullptr, y.data(), static_cast<int>(y.size()), 1, 1, &nerr);
        const usage used = usage_since(t0);
        endframe(0, &nerr);
        if (nerr != 0) std::exit(1);
        if (r > 0) t.push_back(used);
    }
    print_usage(label, t.data(), reps, 1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace keb;
    if (argc != 3) {
        std::fprintf(stderr, "usage: plot_decimate_bench INPUT REPS\n");
        return 2;
    }
    std::vector<float> y;
    if (!read_floats(argv[1], y)) return 1;
    const int reps = std::max(1, std::atoi(argv[2]));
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
    timed("KEB pldta decimation on", y, reps);
    cmgem.qdpkgf = 0;
    timed("KEB pldta decimation off", y, reps);
    endgraphics(&nerr);
    return 0;
}
