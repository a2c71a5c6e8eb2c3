// Comparison of CSS field texts.
#pragma once

namespace keb {

// 0 when the two texts are equal byte for byte, or when one is the CSS
// null text "-" and the other the KEB undefined text "-12345"; 1 otherwise.
// A null text equals only another null text.
int CSSstrcmp(const char* a, const char* b);

}  // namespace keb
