// Mutation driver of the library's KEB file reader: files written by
// kebWriteKebFile (one and two components) are mutated in their header
// words (NPTS, IFTYPE, NVHDR, DELTA, B, picks), their text and their size,
// and read with random cut windows, alone and by pattern into a workset.
//   fuzz_kebfile WORKDIR N SEED
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/hdrnames.h"
#include "formats/kebfiles.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "fuzz/fuzz_common.h"
#include "workset/dbltree.h"
#include "workset/tvmemory.h"
#include "workset/worksets.h"

using namespace keb;
using keb::fuzz::Bytes;

namespace {

void write_seed(const std::string& dir) {
    tvCreateEmptyWorkset("seed");
    DBlist tree = tvMakeDefaultTree();
    float samples[16];
    for (int k = 0; k < 16; ++k) samples[k] = static_cast<float>(k);
    for (int c = 0; c < 2; ++c) {
        auto* w = static_cast<wfdiscList*>(dblCreateTableInstance(tree, 15));
        w->element->wfid = c + 1;
        w->element->samprate = 10.0f;
        if (c == 1) dblSetTraceData(w, REALDATA, samples, 16);
        dblSetTraceData(w, IMAGDATA, samples, 16);
        auto* kd = static_cast<kebdataList*>(dblCreateTableInstance(tree, 17));
        kd->element->wfid = c + 1;
        kd->element->iftype = c == 1 ? 4 : 1;
        kebWriteKebFile(tree, w, dir.c_str(), c == 0 ? "one.keb" : "two.keb");
    }
    tvDeleteAllWorkSets();
}

void release(kebKEBdata* d) {
    if (d == nullptr) return;
    tvFree(d->yarray);
    tvFree(d->xarray);
    tvFree(d);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_kebfile WORKDIR N SEED\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long n = std::atol(argv[2]);
    const unsigned long long seed = std::strtoull(argv[3], nullptr, 10);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
    // kebInput reads as READ reads: the tables of the program's start-up.
    inimsg();
    iniam(&cmmem);
    inidfm();
    inilhf();
    inisnf();
    write_seed(dir + "/seed");
    const Bytes seeds[2] = {fuzz::slurp(dir + "/seed/one.keb"), fuzz::slurp(dir + "/seed/two.keb")};
    // Header words that steer the reader: DELTA, B, A, O, T3, NVHDR, NPTS, IFTYPE.
    const std::size_t words[] = {0, 5, 8, 7, 13, 76, 79, 85};
    const char* picks[] = {"A", "O", "T3", "T0", "X", ""};
    const std::string caseFile = dir + "/case/c.keb";
    fuzz::Mutator m(seed);
    for (long it = 0; it < n; ++it) {
        Bytes b = seeds[m.below(2)];
        const int rounds = 1 + static_cast<int>(m.below(3));
        for (int r = 0; r < rounds; ++r) {
            switch (m.below(4)) {
                case 0:
                case 1: m.word(b, 4 * words[m.below(sizeof words / sizeof words[0])], 4); break;
                case 2: m.word(b, 4 * m.below(158), 4); break;
                default: m.binary(b); break;
            }
        }
        fuzz::spill(caseFile, b);
        KEBheader h{};
        const double pre = static_cast<double>(static_cast<int64_t>(m.below(41)) - 20) / 4.0;
        const double post = m.chance(10) ? 1e300 : static_cast<double>(m.below(40)) / 4.0;
        const char* pick = picks[m.below(sizeof picks / sizeof picks[0])];
        switch (m.below(4)) {
            case 0: release(kebInput(caseFile.c_str(), &h, 0)); break;
            case 1: release(kebInput(caseFile.c_str(), &h, PREPICK, pre, 0)); break;
            case 2: release(kebInput(caseFile.c_str(), &h, POSTPICK, post, CUTPOINT, pick, 0)); break;
            default:
                kebLoadDataFromFiles((dir + "/case/*.keb").c_str(), static_cast<int>(it & 1), "fuzz", 0);
                tvDeleteAllWorkSets();
                break;
        }
        if ((it + 1) % 10000 == 0) std::fprintf(stderr, "%ld inputs\n", it + 1);
    }
    std::fprintf(stderr, "done: %ld inputs, no crash\n", n);
    return 0;
}
