// Driver of bench/fk.sh: BBFK's covariance matrix and polar grid over the
// traces of a float32 file (n traces of npts samples, trace after trace)
// with east and north offsets from a second file, each once untimed and
// then REPS times with getrusage around it. Writes Q (n x n complex64,
// column by column) and the polar grid (float32) for the script's checks;
// prints the median repetition's line of each (usage_clock.h).
//
//   fk_bench TRACES OFFSETS N NPTS REPS Q.OUT GRID.OUT
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/fks_kernels.h"
#include "float_file.h"
#include "runtime/blackboard.h"
#include "runtime/vars.h"
#include "usage_clock.h"

int main(int argc, char** argv) {
    if (argc != 8) return 2;
    const int n = std::atoi(argv[3]), npts = std::atoi(argv[4]), reps = std::max(1, std::atoi(argv[5]));
    std::vector<float> data, offsets;
    if (!read_floats(argv[1], data) || !read_floats(argv[2], offsets)) return 1;
    if (data.size() != static_cast<size_t>(n) * npts || offsets.size() != 2 * static_cast<size_t>(n)) return 1;
    keb::inivars();
    keb::inibbs();
    int nerr = 0;
    keb::createbbs(&nerr);

    std::vector<const float*> traces;
    for (int i = 0; i < n; ++i) traces.push_back(data.data() + static_cast<size_t>(i) * npts);
    std::vector<keb::cfloat> q(static_cast<size_t>(n) * n);
    const int nx = 90, ny = 32;
    std::vector<float> grid(static_cast<size_t>(nx) * ny);
    std::vector<usage> tq, tg;
    for (int r = 0; r <= reps; ++r) {
        const usage t0 = usage_now();
        keb::covmat(traces.data(), n, npts, 0, q.data(), &nerr);
        const usage uq = usage_since(t0);
        // The peak report goes to standard error, away from the times.
        std::FILE* saved = stdout;
        stdout = stderr;
        const usage t1 = usage_now();
        keb::fkevalp(q.data(), offsets.data(), offsets.data() + n, n, nx, 1.0, ny, grid.data(), -3.40282e+38,
                     -3.40282e+38, 3.40282e+38, true);
        const usage ug = usage_since(t1);
        stdout = saved;
        if (r > 0) {
            tq.push_back(uq);
            tg.push_back(ug);
        }
    }
    std::FILE* f = std::fopen(argv[6], "wb");
    std::fwrite(q.data(), sizeof(keb::cfloat), q.size(), f);
    std::fclose(f);
    f = std::fopen(argv[7], "wb");
    std::fwrite(grid.data(), sizeof(float), grid.size(), f);
    std::fclose(f);
    print_usage("KEB covariance", tq.data(), reps, 1);
    print_usage("KEB polar grid", tg.data(), reps, 1);
    return nerr != 0;
}
