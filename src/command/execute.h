// Executing a processed line: dispatch by module number and error handling.
#pragma once

namespace keb {

void kebcommands(char* line, int len, int* nerr);
void reperr(int nerr);
void proerr(int* nerr);
void initsite();

}  // namespace keb
