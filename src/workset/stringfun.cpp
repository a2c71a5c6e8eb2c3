/*
 * Joins, extends and upper-cases C texts. Results of the joining and growing calls live on the
 * malloc heap and belong to the caller, while CpUpstring lends out one shared static buffer.
 */
#include "workset/stringfun.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace keb {

char* stringcat(const char* first, ...) {
    if (first == nullptr) return nullptr;
    std::string joined(first);
    va_list args;
    va_start(args, first);
    // The closing argument must be a null of pointer type, because each argument is read as a
    // pointer.
    for (const char* s = va_arg(args, const char*); s != nullptr; s = va_arg(args, const char*))
        joined += s;
    va_end(args);
    char* out = static_cast<char*>(std::malloc(joined.size() + 1));
    if (out != nullptr) std::memcpy(out, joined.c_str(), joined.size() + 1);
    return out;
}

char* strAllocCat(char* text, const char* addition) {
    if (addition == nullptr) return text;
    std::size_t add = std::strlen(addition);
    std::size_t have = text != nullptr ? std::strlen(text) : 0;
    char* out = static_cast<char*>(std::realloc(text, have + add + 1));
    // A failed realloc leaves the old block valid, so the unextended text is returned and still
    // owned.
    if (out == nullptr) return text;
    std::memcpy(out + have, addition, add + 1);
    return out;
}

char* Upstring(char* text) {
    if (text == nullptr) return nullptr;
    // toupper needs a non-negative value, hence the cast.
    for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

char* CpUpstring(const char* text) {
    static std::string buffer;
    if (text == nullptr) return nullptr;
    buffer = text;
    return Upstring(buffer.data());
}

}  // namespace keb
