// Mutation driver of the CSS binary workset file reader: a file written by
// the writer (rows of every table, two waveforms, user data) is mutated in
// its tags (ids, lengths), its struct and data parts and its size, and read
// into a fresh workset each time; every waveform row read then becomes a
// header as the rebuilding of memory makes it.
//   fuzz_cssbinary WORKDIR N SEED
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/cssbinary.h"
#include "formats/kebtrace.h"
#include "fuzz/fuzz_common.h"
#include "runtime/complex.h"
#include "workset/dbltree.h"
#include "workset/userdata.h"
#include "workset/worksets.h"

using namespace keb;
using keb::fuzz::Bytes;

namespace {

void write_seed(const std::string& path) {
    tvCreateEmptyWorkset("seed");
    DBlist tree = tvMakeDefaultTree();
    for (int table : kRowTables) dblCreateTableInstance(tree, table);
    float samples[6] = {1, -2, 3, -4, 5, -6};
    auto* w = static_cast<wfdiscList*>(dblCreateTableInstance(tree, 15));
    w->element->wfid = 9;
    dblSetTraceData(w, REALDATA, samples, 6);
    dblSetTraceData(w, IMAGDATA, samples, 6);
    dblSetUserDataComment(tree, "comment");
    complexf v[2] = {{1, 2}, {3, 4}};
    DBdataComm dc = dblCreateDataComment(tree);
    dblSetUserDataComData(dc, v, 2);
    dblSetUserDataComComment(dc, "values");
    complexf* rows[2] = {v, v};
    dblSetUserDataMatrixData(tree, 2, 2, rows);
    dblSetUserDataMatrixComment(tree, "m");
    WriteCSSBfile("seed", path.c_str(), 0);
    tvDeleteAllWorkSets();
}

// Offsets of the tags of a well-formed file.
std::vector<std::size_t> tags_of(const Bytes& b) {
    std::vector<std::size_t> at;
    std::size_t pos = 0;
    auto get = [&](std::size_t p) {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(b[p])) << 24) |
                                    (static_cast<uint32_t>(static_cast<unsigned char>(b[p + 1])) << 16) |
                                    (static_cast<uint32_t>(static_cast<unsigned char>(b[p + 2])) << 8) |
                                    static_cast<unsigned char>(b[p + 3]));
    };
    while (pos + 12 <= b.size()) {
        at.push_back(pos);
        pos += 12 + static_cast<std::size_t>(get(pos + 4)) + static_cast<std::size_t>(get(pos + 8));
    }
    return at;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_cssbinary WORKDIR N SEED\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long n = std::atol(argv[2]);
    const unsigned long long seed = std::strtoull(argv[3], nullptr, 10);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
    const std::string seedFile = dir + "/seed/s.cssb";
    const std::string caseFile = dir + "/case/s.cssb";
    write_seed(seedFile);
    const Bytes original = fuzz::slurp(seedFile);
    const std::vector<std::size_t> tags = tags_of(original);
    fuzz::Mutator m(seed);
    for (long it = 0; it < n; ++it) {
        Bytes b = original;
        const int rounds = 1 + static_cast<int>(m.below(3));
        for (int r = 0; r < rounds; ++r) {
            const std::size_t tag = tags[m.below(tags.size())];
            switch (m.below(5)) {
                case 0: m.word(b, tag + 2, 2); break;                  // record id
                case 1: m.word(b, tag + 4 + 4 * m.below(2), 4); break;  // a length
                case 2: m.word(b, tag + 12 + m.below(248), 4); break;  // a field or count of a struct part
                case 3: b[tag + m.below(2)] = static_cast<char>(m.rng()); break;
                default: m.binary(b); break;
            }
        }
        fuzz::spill(caseFile, b);
        if (ReadCSSBfile(caseFile.c_str(), "fuzz", static_cast<int>(it & 1), 1 + static_cast<int>(m.below(4)),
                         static_cast<int>(it % 3 == 0), 0.9, static_cast<int>(it & 2)) > 0) {
            DBlist tree = tvGetDefaultTree();
            for (auto* w = dblFirst<15>(tree); w != nullptr; w = w->next) {
                KEBheader h{};
                double ref = 0.0;
                kebHeaderFromCSS(tree, &h, w, 11, &ref, 0);
            }
        }
        tvDeleteAllWorkSets();
        if ((it + 1) % 10000 == 0) std::fprintf(stderr, "%ld inputs\n", it + 1);
    }
    std::fprintf(stderr, "done: %ld inputs, no crash\n", n);
    return 0;
}
