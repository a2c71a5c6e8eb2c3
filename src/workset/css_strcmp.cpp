/*
 * Decides whether two field texts count as the same, whichever spelling of an absent value each
 * one uses.
 */
#include "workset/css_strcmp.h"

#include <cstring>

namespace keb {

int CSSstrcmp(const char* a, const char* b) {
    // Handled first because strcmp needs two real strings.
    if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
    if (std::strcmp(a, b) == 0) return 0;
    bool a_null = std::strcmp(a, "-") == 0, b_null = std::strcmp(b, "-") == 0;
    bool a_undef = std::strcmp(a, "-12345") == 0, b_undef = std::strcmp(b, "-12345") == 0;
    if ((a_null && b_undef) || (a_undef && b_null)) return 0;
    return 1;
}

}  // namespace keb
