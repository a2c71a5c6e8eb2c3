// printf-style formatting into a std::string of the length the text needs.
#pragma once
#include <cstdarg>
#include <string>

namespace keb {

std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vstrprintf(const char* fmt, va_list args);

}  // namespace keb
