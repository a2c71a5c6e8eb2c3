// File-name wildcard expansion.
#pragma once

namespace keb {

void wildch(char one, char many, const char* klass);

}  // namespace keb
