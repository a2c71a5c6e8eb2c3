// A text with a number written after it, "f12", for the tests' names: the
// number is appended to the text, where "f" + std::to_string(12) would
// insert the literal before the number's text, which GCC 12 warns may
// overlap (-Wrestrict) though it cannot.
#pragma once

#include <string>
#include <string_view>

inline std::string numbered(std::string_view text, long long n) {
    std::string s(text);
    s += std::to_string(n);
    return s;
}
