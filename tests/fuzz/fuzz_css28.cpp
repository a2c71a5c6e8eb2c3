// Mutation driver of the CSS 2.8 flat-file reader: a set of wfdisc, origin
// and arrival lines in the CSS 2.8 columns with two sample files is
// mutated file by file and read into a fresh workset each time.
//   fuzz_css28 WORKDIR N SEED
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "formats/cssflat.h"
#include "fuzz/fuzz_common.h"
#include "workset/worksets.h"

using namespace keb;
using keb::fuzz::Bytes;

namespace {

// A line of `length` characters with each text placed at its column.
std::string place(std::initializer_list<std::pair<int, std::string>> fields, std::size_t length) {
    // Each text overwrites as many blanks as it has characters, so the line keeps its length while
    // every text ends inside it: "-120.2500" at 35 fills columns 35 to 43. The newline comes on
    // top, so a length of 208 gives 209 bytes.
    std::string line(length, ' ');
    for (const auto& f : fields) line.replace(static_cast<std::size_t>(f.first), f.second.size(), f.second);
    return line + "\n";
}

// Both numbers are padded to eight characters to fill their columns: a wfid of -1 becomes six
// blanks and "-1", in columns 97 to 104.
std::string wfdiscLine(const char* sta, const char* chan, int nsamp, int wfid, const char* dfile) {
    char n[16], w[16];
    std::snprintf(n, sizeof n, "%8d", nsamp);
    std::snprintf(w, sizeof w, "%8d", wfid);
    return place({{0, " 1999032"}, {9, "  918000000.000"}, {25, sta}, {32, chan}, {35, n}, {44, " 10.0000000"},
                  {56, " 1.000000"}, {66, " 1.0000"}, {74, "ss1"}, {81, "o"}, {83, "t4"}, {86, "-"},
                  {88, "      -1"}, {97, w}, {106, "."}, {137, dfile}, {158, "         0"}, {169, "      -1"}},
                 208);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_css28 WORKDIR N SEED\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long n = std::atol(argv[2]);
    const unsigned long long seed = std::strtoull(argv[3], nullptr, 10);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
    const std::string caseDir = dir + "/case";

    std::map<std::string, Bytes> files;
    // Rows one and three share the sample file a.w, and rows two and three share wfid 4, so even
    // the unmutated set holds duplicates.
    files["s.wfdisc"] = wfdiscLine("ABC", "BZ", 8, -1, "a.w") + wfdiscLine("ABC", "BE", 8, 4, "b.w") +
                        wfdiscLine("XY", "BZ", 8, 4, "a.w");
    files["s.origin"] = place({{0, " 1999032"}, {9, "  917999970.000"}, {25, "  35.5000"}, {35, "-120.2500"},
                               {45, "  12.0000"}, {55, "  5.50"}, {80, "  12"}, {133, " 41"}, {146, "f"},
                               {148, "qt"}, {156, "auth"}},
                              171);
    files["s.arrival"] = place({{0, " 1999032"}, {9, "  918000000.100"}, {25, "ABC"}, {32, "BZ"}, {39, "P"},
                                {51, "     120.0"}, {157, "ana"}},
                               172) +
                         place({{0, " 1999032"}, {9, "  918000000.500"}, {25, "XY"}, {32, "BZ"}, {39, "S"},
                                {157, "ana"}},
                               172);
    Bytes samples;
    // The explicit length keeps the zero bytes, at which a plain C string would end. Eight rounds
    // give 32 bytes, four for each of the 8 samples a wfdisc row declares.
    for (int k = 0; k < 8; ++k) samples += std::string("\x3f\x80\x00\x00", 4);
    files["a.w"] = samples;
    files["b.w"] = samples;
    // The mutator draws from this list whatever file it is changing, so a 172-character arrival
    // line may be padded to about 266.
    const std::vector<std::size_t> lengths = {171, 172, 207, 208, 179, 266};
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    // The whole set must be on disk before the loop, because mutateset writes only the files
    // changed in this round or the last. The case directory must already exist: spill creates none
    // and skips a file it cannot open.
    for (const auto& f : files) fuzz::spill(caseDir + "/" + f.first, f.second);

    std::map<std::string, Bytes> dirty;
    fuzz::Mutator m(seed);
    for (long it = 0; it < n; ++it) {
        fuzz::mutateset(m, files, names, lengths, dirty, [&](const std::string& name) { return caseDir + "/" + name; });
        std::string wf = caseDir + "/s.wfdisc";
        // Set again in each round, so that a value stored through the pointer cannot reach the
        // next one.
        int merge = 1;
        // This draw also advances the generator, so a given round is reproduced only by running
        // from the start with the same seed.
        cssReadFlatFiles(wf.data(), "fuzz", static_cast<int>(it & 1), 1 + static_cast<int>(m.below(4)), nullptr, 0,
                         nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                         static_cast<int>(it % 3 == 0), 0.9, &merge);
        tvDeleteAllWorkSets();
        if ((it + 1) % 10000 == 0) std::fprintf(stderr, "%ld inputs\n", it + 1);
    }
    std::fprintf(stderr, "done: %ld inputs, no crash\n", n);
    return 0;
}
