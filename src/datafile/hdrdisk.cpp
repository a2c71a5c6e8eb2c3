// The KEB binary header between memory and disk: byte order and the text
// part, and the deletion of an old file before it is written anew. Kept
// apart from the file reader so that the user library's writers can use
// it alone.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "runtime/cpupath.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr int TEXTOFFSET = 4 * MHDRWORDS;  // bytes before the text part

}  // namespace

// The byte swaps of runs of words, built for the baseline instruction set
// and for processors with wide byte shuffles (SSSE3, AVX2); each call takes
// the widest the machine runs (runtime/cpupath.h).
namespace {

[[gnu::always_inline]] inline void swapwordsin(void* words, size_t n) {
    if constexpr (std::endian::native == std::endian::big) return;
    auto* w = static_cast<uint32_t*>(words);
    for (size_t i = 0; i < n; ++i) w[i] = __builtin_bswap32(w[i]);
}

[[gnu::always_inline]] inline void swapcopyin(void* to, const void* from, size_t n) {
    if constexpr (std::endian::native == std::endian::big) {
        std::memcpy(to, from, 4 * n);
        return;
    }
    auto* t = static_cast<uint32_t*>(to);
    const auto* f = static_cast<const uint32_t*>(from);
    for (size_t i = 0; i < n; ++i) t[i] = __builtin_bswap32(f[i]);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void swapwordswide(void* words, size_t n) { swapwordsin(words, n); }
[[gnu::target("ssse3")]] void swapwordsssse3(void* words, size_t n) { swapwordsin(words, n); }
[[gnu::target("avx2")]] void swapcopywide(void* to, const void* from, size_t n) { swapcopyin(to, from, n); }
[[gnu::target("ssse3")]] void swapcopyssse3(void* to, const void* from, size_t n) { swapcopyin(to, from, n); }
#endif

}  // namespace

void swapwords(void* words, size_t n) {
#if defined(__x86_64__)
    switch (cpupath()) {
        case Cpu::avx2: return swapwordswide(words, n);
        case Cpu::ssse3: return swapwordsssse3(words, n);
        case Cpu::base: break;
    }
#endif
    swapwordsin(words, n);
}

void swapcopy(void* to, const void* from, size_t n) {
#if defined(__x86_64__)
    switch (cpupath()) {
        case Cpu::avx2: return swapcopywide(to, from, n);
        case Cpu::ssse3: return swapcopyssse3(to, from, n);
        case Cpu::base: break;
    }
#endif
    swapcopyin(to, from, n);
}

void map_chdr_in(char* textblock, const char* textpart) {
    std::memcpy(textblock, textpart, 8);
    textblock[8] = '\0';
    putkevnm(textblock, std::string_view(textpart + 8, strnlen(textpart + 8, KEVNMLEN)));
    for (int i = 0; i < 21; ++i) {
        char* slot = textblock + 27 + 9 * i;
        std::memcpy(slot, textpart + 24 + 8 * i, 8);
        slot[8] = '\0';
    }
}

void map_chdr_out(const char* textblock, char* textpart) {
    std::memcpy(textpart, textblock, 8);
    std::string name = getkevnm(textblock);
    name.resize(KEVNMLEN, ' ');
    std::memcpy(textpart + 8, name.data(), KEVNMLEN);
    for (int i = 0; i < 21; ++i) std::memcpy(textpart + 24 + 8 * i, textblock + 27 + 9 * i, 8);
}

void map_hdr_in(float* block, const unsigned char* disk) {
    std::memcpy(block, disk, TEXTOFFSET);
    swapwords(block, MHDRWORDS);
    map_chdr_in(reinterpret_cast<char*>(block) + TEXTOFFSET,
                reinterpret_cast<const char*>(disk) + TEXTOFFSET);
}

void map_hdr_out(const float* block, unsigned char* disk) {
    std::memcpy(disk, block, TEXTOFFSET);
    swapwords(disk, MHDRWORDS);
    map_chdr_out(reinterpret_cast<const char*>(block) + TEXTOFFSET,
                 reinterpret_cast<char*>(disk) + TEXTOFFSET);
}

}  // namespace keb
