// Token cells read and written as one 8-byte word, where bytes are in
// little-endian order: whole numbers as the tokeniser writes its counts
// (digits from the cell's first character, blanks after them to its
// eighth), and a cell's first characters with blanks after them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "cmdline/tokeniser.h"

namespace keb {

// True when the cell holds 1 to most digits (most at most MCPW) and blanks
// after them up to its eighth character; *value is their number. A cell
// of eight digits has no blank after them and is true as it is.
inline bool digitcell(const char* cell, int most, int* value) {
    int n = 0, digits = 0;
    while (digits < most && cell[digits] >= '0' && cell[digits] <= '9') n = n * 10 + (cell[digits++] - '0');
    if (digits == 0) return false;
    if (digits < MCPW) {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t w;
            std::memcpy(&w, cell, MCPW);
            if ((w >> (8 * digits)) != (0x2020202020202020ull >> (8 * digits))) return false;
        } else {
            for (int k = digits; k < MCPW; ++k)
                if (cell[k] != ' ') return false;
        }
    }
    *value = n;
    return true;
}

// The cell word w (little-endian) with its first n characters kept, n from
// 0 to MCPW, and blanks after them.
inline std::uint64_t blankafter(std::uint64_t w, int n) {
    const std::uint64_t keep = n >= MCPW ? ~0ull : (std::uint64_t{1} << (8 * n)) - 1;
    return (w & keep) | (0x2020202020202020ull & ~keep);
}

}  // namespace keb
