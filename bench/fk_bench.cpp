// Driver of bench/fk.sh: BBFK's covariance matrix and polar grid over the
// traces of a float32 file (n traces of npts samples, trace after trace)
// with east and north offsets from a second file, best of `runs` each.
// Writes Q (n x n complex64, column by column) and the polar grid (float32)
// for the script's checks; prints the two best times in seconds.
//
//   fk_bench TRACES OFFSETS N NPTS RUNS Q.OUT GRID.OUT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/fks_kernels.h"
#include "float_file.h"
#include "runtime/blackboard.h"
#include "runtime/vars.h"

int main(int argc, char** argv) {
    if (argc != 8) return 2;
    const int n = std::atoi(argv[3]), npts = std::atoi(argv[4]), runs = std::atoi(argv[5]);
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
    using clock = std::chrono::steady_clock;
    double bestq = 1e30, bestg = 1e30;
    for (int r = 0; r < runs; ++r) {
        auto t0 = clock::now();
        keb::covmat(traces.data(), n, npts, 0, q.data(), &nerr);
        auto t1 = clock::now();
        // The peak report goes to standard error, away from the times.
        std::FILE* saved = stdout;
        stdout = stderr;
        keb::fkevalp(q.data(), offsets.data(), offsets.data() + n, n, nx, 1.0, ny, grid.data(), -3.40282e+38,
                     -3.40282e+38, 3.40282e+38, true);
        stdout = saved;
        auto t2 = clock::now();
        bestq = std::min(bestq, std::chrono::duration<double>(t1 - t0).count());
        bestg = std::min(bestg, std::chrono::duration<double>(t2 - t1).count());
    }
    std::FILE* f = std::fopen(argv[6], "wb");
    std::fwrite(q.data(), sizeof(keb::cfloat), q.size(), f);
    std::fclose(f);
    f = std::fopen(argv[7], "wb");
    std::fwrite(grid.data(), sizeof(float), grid.size(), f);
    std::fclose(f);
    std::printf("%.6f %.6f\n", bestq, bestg);
    return nerr != 0;
}
