// Test-only program: runs one routine of the GSE 2.0 integer coding on its
// standard input, for tests/formats/gse_ref.py.
//
//   gsedriver diff|undiff|cm6|chk   values: raw little-endian int32 on stdin
//   gsedriver dec6|dec7|dec8        text: raw bytes on stdin
//
// diff, undiff and the decoders write raw int32 values; cm6 writes the
// encoder's text as it is (status 3 when the encoder fails); chk writes
// the checksum in decimal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/gsecode.h"

using namespace keb;

namespace {

std::string slurp() {
    std::string s;
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) s.append(buf, n);
    return s;
}

void putvalues(const std::vector<int32_t>& v) {
    if (!v.empty()) std::fwrite(v.data(), sizeof(int32_t), v.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gsedriver diff|undiff|cm6|chk|dec6|dec7|dec8\n");
        return 2;
    }
    const std::string op = argv[1];
    const std::string in = slurp();
    if (op == "dec6" || op == "dec7" || op == "dec8") {
        std::vector<int32_t> values;
        const int n = op == "dec6" ? dcomp6(in.c_str(), &values)
                      : op == "dec7" ? dcomp7(in.c_str(), &values)
                                     : dcomp8(in.c_str(), &values);
        if (n != static_cast<int>(values.size())) return 3;
        putvalues(values);
        return 0;
    }
    std::vector<int32_t> values(in.size() / sizeof(int32_t));
    if (!values.empty()) std::memcpy(values.data(), in.data(), values.size() * sizeof(int32_t));
    const int count = static_cast<int>(values.size());
    if (op == "diff") {
        takeDiff(values.data(), count);
        putvalues(values);
    } else if (op == "undiff") {
        remdif1(values.data(), count);
        remdif1(values.data(), count);
        putvalues(values);
    } else if (op == "cm6") {
        char* text = nullptr;
        const int status = cmprs6(count, values.data(), &text);
        if (text != nullptr) std::fputs(text, stdout);
        std::free(text);
        if (status != 0) return 3;
    } else if (op == "chk") {
        std::printf("%d\n", CheckSumFromIntArray(values.data(), count));
    } else {
        std::fprintf(stderr, "gsedriver: unknown routine %s\n", op.c_str());
        return 2;
    }
    return 0;
}
