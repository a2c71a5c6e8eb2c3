/*
 * Formats in two passes: one vsnprintf call measures the text, a second writes it.
 */
#include "runtime/strformat.h"

#include <cstdio>

namespace keb {

std::string vstrprintf(const char* fmt, va_list args) {
    va_list copy;
    // Measuring uses up the list it reads, so args is kept for the write.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A formatting error (negative n) yields an empty string, as empty text does.
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string strprintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vstrprintf(fmt, args);
    va_end(args);
    return out;
}

}  // namespace keb
