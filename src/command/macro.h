// Macro files.
#pragma once
#include <string>

namespace keb {

void executemacro(const std::string& name, const std::string& args, int* nerr);

}  // namespace keb
