#include "command/substitute.h"

#include <cstring>

#include "runtime/fixedtext.h"

namespace keb {

void inicpf() {}

// No substitution forms exist yet: the line passes unchanged.
void processline(const char*, const char* line, int len, char* processed, int size, int* nprocessed,
                 int* nerr) {
    *nerr = 0;
    int n = len < size - 1 ? len : size - 1;
    fstrncpy(processed, size - 1, line, n > 0 ? n : 1);
    if (n <= 0) setfield(processed, size, "");
    *nprocessed = indexb(processed, size);
}

}  // namespace keb
