// Substitution of variables and inline functions in each input line.
#pragma once

namespace keb {

void inicpf();
void processline(const char* context, const char* line, int len, char* processed, int size,
                 int* nprocessed, int* nerr);

}  // namespace keb
