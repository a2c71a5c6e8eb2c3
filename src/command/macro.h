// Macro files.
#pragma once
#include <string>

namespace keb {

void executemacro(const std::string& name, const std::string& args, int* nerr);

// Sets the macro status from a word: "OK" or "ERROR".
void setmacrostatus(const char* word, int len);

}  // namespace keb
