// The tokeniser: a processed line cut into 8-character token cells.
#pragma once

namespace keb {

void inicom();
void delims(const char* separators, const char* quotes);

}  // namespace keb
