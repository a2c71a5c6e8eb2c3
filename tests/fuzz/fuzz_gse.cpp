// Mutation driver of the GSE 2.0 reader: a message with an INT and a CM6
// waveform (one of them behind continued lines), 7-bit-like and STA2
// lines, and STATION, CHANNEL and ARRIVAL tables is mutated and read into
// a fresh workset each time.
//   fuzz_gse WORKDIR N SEED
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/gse.h"
#include "formats/gsecode.h"
#include "fuzz/fuzz_common.h"
#include "workset/worksets.h"

using namespace keb;
using keb::fuzz::Bytes;

namespace {

Bytes seed_message() {
    std::vector<int32_t> samples;
    for (int k = 0; k < 300; ++k) samples.push_back((k * k * 7919) % 200001 - 100000);
    int32_t checksum = CheckSumFromIntArray(samples.data(), static_cast<int>(samples.size()));
    std::vector<int32_t> diffs = samples;
    takeDiff(diffs.data(), static_cast<int>(diffs.size()));
    char* text = nullptr;
    cmprs6(static_cast<int>(diffs.size()), diffs.data(), &text);
    const std::string cm6 = text != nullptr ? text : "";
    std::free(text);

    Bytes m = "BEGIN GSE2.0\nMSG_TYPE DATA\nMSG_ID 2020/01/10_0001 FUZZ\n";
    m += "DATA_TYPE WAVEFORM\n";
    m += "WID2 2020/01/10 01:02:03.250 ABC   BHZ      INT       20    2.000000   1.50e+00\\\n"
         "   0.500 STS2     0.0 90.0\n";
    m += "STA2 NET       12.34567  123.45678          0.123   0.000\nDAT2\n";
    int sum = 0;
    for (int k = 0; k < 20; ++k) {
        m += std::to_string(k * 37 - 300) + " ";
        sum += k * 37 - 300;
        if (k == 14 || k == 19) m += "\n";
    }
    m += "CHK2  " + std::to_string(sum < 0 ? -sum : sum) + "\n\n";
    m += "DATA_TYPE WAVEFORM\n";
    m += "WID2 2020/01/10 01:02:03.250 DEF   BHN      CM6      300  100.000000   1.00e+00   1.000 STS2       \n";
    m += "DAT2\n" + cm6 + "\nCHK2  " + std::to_string(checksum) + "\n\n";
    m += "DATA_TYPE STATION\nSta   Type  Latitude  Longitude    Elev    On Date   Off Date\n"
         "ABC   ss    12.34567  123.45678   0.123 2019/01/01           \n"
         "DEF         -1.00000   -2.00000   1.000 2019/01/01 2021/04/10\n\n";
    m += "DATA_TYPE CHANNEL\n"
         "Sta  Chan Aux   Latitude  Longitude    Elev  Depth   Hang  Vang Sample_Rate Inst       On Date   Off Date\n"
         "ABC   BHZ       12.34567  123.45678   0.123  0.050    0.0   0.0             STS2    2019/01/01           \n\n";
    m += "DATA_TYPE ARRIVAL GSE2.0\n"
         "Sta     Dist  EvAz     Phase      Date       Time     TRes  Azim  AzRes  Slow  SRes Def   SNR       Amp   "
         "Per   Mag1   Mag2       ID\n"
         "ABC    11998 270.0  ci P       2020/01/10 01:02:05.5        95.5    1.5   4.5   0.5 T S  12.5    1234.5  "
         "0.75 mb 5.1              11\n"
         "DEF   1990.4 270.0  dq PKP     2020/01/10 01:04:00.0       270.0          1.2                       2.0  "
         "1.50 mb 5.1              12\n\n";
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_gse WORKDIR N SEED\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long n = std::atol(argv[2]);
    const unsigned long long seed = std::strtoull(argv[3], nullptr, 10);
    // The reader's messages go nowhere; progress goes to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
    const Bytes original = seed_message();
    const std::string path = dir + "/case/m.msg";
    // Line lengths of the message's kinds of line: STATION, CHANNEL, WID2,
    // ARRIVAL and a CM6 line.
    const std::vector<std::size_t> lengths = {61, 105, 105, 132, 80};
    fuzz::Mutator m(seed);
    for (long it = 0; it < n; ++it) {
        Bytes b = original;
        const int rounds = 1 + static_cast<int>(m.below(6));
        for (int r = 0; r < rounds; ++r) {
            if (m.chance(10)) {
                // A line end made a continuation, or a backslash dropped.
                const std::size_t at = m.below(b.size());
                const std::size_t nl = b.find('\n', at);
                if (nl != Bytes::npos) b.insert(nl, 1, '\\');
            } else {
                m.text(b, lengths);
            }
        }
        fuzz::spill(path, b);
        gseRead20(path.c_str(), "fuzz", static_cast<int>(it & 1), 1000, static_cast<int>(it % 3 == 0), 0.9);
        tvDeleteAllWorkSets();
        if ((it + 1) % 10000 == 0) std::fprintf(stderr, "%ld inputs\n", it + 1);
    }
    std::fprintf(stderr, "done: %ld inputs, no crash\n", n);
    return 0;
}
