// The project's mutation harness: a driver per file format runs N
// mutations of a seed set in-process, each written into a work directory
// and read back by the format's reader. The driver prints its seed; a
// crash leaves the input that caused it in the work directory, where
// run.sh keeps it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace keb::fuzz {

using Bytes = std::string;

struct Mutator {
    std::mt19937_64 rng;
    explicit Mutator(uint64_t seed) : rng(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // Positions of the start of every line.
    static std::vector<std::size_t> line_starts(const Bytes& b) {
        std::vector<std::size_t> s{0};
        for (std::size_t k = 0; k + 1 < b.size(); ++k)
            if (b[k] == '\n') s.push_back(k + 1);
        return s;
    }

    // One mutation of a text table: digits, signs, blanks, points, tokens,
    // line lengths, whole lines.
    void text(Bytes& b, const std::vector<std::size_t>& lengths) {
        static const char kSpecial[] = "0123456789-+. eE\t\n*?/";
        static const char* const kTokens[] = {"e1", "ri", "s3", "t8", "g2", "s2", "t4", "-1", "0", "2147483647",
                                              "-2147483648", "99999999999", "1e308", "-1e308", "nan", "inf",
                                              "9999999999.999", "-9999999999.999", "evid", "orid", "arid", "EVID",
                                              "/", "..", "-10000"};
        if (chance(15)) {  // a token that means something to a reader, over or into the text
            const char* t = kTokens[below(sizeof kTokens / sizeof kTokens[0])];
            std::size_t at = below(b.size() + 1);
            if (chance(50) && at + std::strlen(t) <= b.size()) b.replace(at, std::strlen(t), t);
            else b.insert(at, t);
            return;
        }
        switch (below(10)) {
            case 0:
            case 1:
                if (!b.empty()) b[below(b.size())] = kSpecial[below(sizeof kSpecial - 1)];
                break;
            case 2:
                if (!b.empty()) b[below(b.size())] = static_cast<char>(rng());
                break;
            case 3:  // a run of digits, large numbers included
                if (!b.empty()) {
                    std::size_t at = below(b.size());
                    std::size_t n = 1 + below(12);
                    for (std::size_t k = 0; k < n && at + k < b.size(); ++k) b[at + k] = static_cast<char>('0' + below(10));
                }
                break;
            case 4:
                b.insert(below(b.size() + 1), 1, kSpecial[below(sizeof kSpecial - 1)]);
                break;
            case 5:
                if (!b.empty()) b.erase(below(b.size()), 1 + below(8));
                break;
            case 6: {  // a line cut to, or padded to, some table's length
                auto s = line_starts(b);
                std::size_t start = s[below(s.size())];
                std::size_t end = b.find('\n', start);
                if (end == Bytes::npos) end = b.size();
                std::size_t want = lengths[below(lengths.size())] + below(3) - 1;
                if (chance(30)) want = below(end - start + 1);
                Bytes line = b.substr(start, end - start);
                line.resize(want, ' ');
                b.replace(start, end - start, line);
                break;
            }
            case 7: {  // a line doubled
                auto s = line_starts(b);
                std::size_t start = s[below(s.size())];
                std::size_t end = b.find('\n', start);
                end = end == Bytes::npos ? b.size() : end + 1;
                b.insert(start, b.substr(start, end - start));
                break;
            }
            case 8:  // the file cut short
                b.resize(below(b.size() + 1));
                break;
            case 9:  // a very long line
                b.insert(below(b.size() + 1), Bytes(300 + below(400), static_cast<char>('0' + below(10))));
                break;
        }
    }

    // A big-endian number of `width` bytes (2 or 4) at `at` replaced by a
    // value that means something to a reader of lengths and counts.
    void word(Bytes& b, std::size_t at, int width) {
        static const int64_t kValues[] = {0, 1, -1, 2, 3, 4, 7, 8, 12, 16, 33, 40, 50, 52, 53, 54, 56, 57, 216,
                                          248, 255, 256, 65535, 0x7fff, -0x8000, 0x7fffffff, -0x7fffffff - 1,
                                          0x10000000, 0x40000000, -8, -12};
        int64_t v = chance(20) ? static_cast<int64_t>(rng()) : kValues[below(sizeof kValues / sizeof kValues[0])];
        if (chance(20)) v += static_cast<int64_t>(below(9)) - 4;
        for (int k = 0; k < width && at + static_cast<std::size_t>(k) < b.size(); ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * (width - 1 - k)));
    }

    // One mutation of a binary sample file: truncated, resized, or bytes changed.
    void binary(Bytes& b) {
        switch (below(3)) {
            case 0: b.resize(below(b.size() + 1)); break;
            case 1: b.resize(b.size() + below(64)); break;
            case 2:
                for (int k = 0; k < 4 && !b.empty(); ++k) b[below(b.size())] = static_cast<char>(rng());
                break;
        }
    }
};

inline Bytes slurp(const std::string& path) {
    Bytes out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

inline void spill(const std::string& path, const Bytes& b) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

// One mutation round of a flat-file set: one to four of its files mutated
// (".w" sample files as binary, the others as text tables with the given
// line lengths); the files changed now and those changed the round before
// are written again to path(name), the others keep their seed bytes.
template <class Path>
void mutateset(Mutator& m, std::map<std::string, Bytes>& files, const std::vector<std::string>& names,
               const std::vector<std::size_t>& lengths, std::map<std::string, Bytes>& dirty, Path path) {
    std::map<std::string, Bytes> changed;
    const int rounds = 1 + static_cast<int>(m.below(4));
    for (int r = 0; r < rounds; ++r) {
        const std::string& name = names[m.below(names.size())];
        auto found = changed.find(name);
        Bytes& b = found != changed.end() ? found->second : (changed[name] = files[name]);
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".w") == 0) m.binary(b);
        else m.text(b, lengths);
    }
    for (const auto& f : dirty)
        if (changed.count(f.first) == 0) spill(path(f.first), files[f.first]);
    for (const auto& f : changed) spill(path(f.first), f.second);
    dirty = changed;
}

}  // namespace keb::fuzz
