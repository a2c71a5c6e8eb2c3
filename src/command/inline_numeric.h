// The numeric inline functions: ADD ... ABSOLUTE and their aliases, computed
// in 32-bit floating point and written as text in place of the function.
#pragma once
#include <string>

namespace keb {

constexpr int MNUMERICARGS = 50;  // arguments of one numeric function at most

// Reads up to maxargs numbers from the function text, starting at the scan
// position pos (1-based, after the function name). values receives them
// (0-based here), nvalues their count (the failing argument's number on
// error 1023).
void getnumericargs(const std::string& text, int* pos, int maxargs, float* values, int* nvalues,
                    int* nerr);

// Evaluates numeric function `function` (1 to 20) on the arguments that
// follow pos in text; result: "%16.7E" (INTEGER: "%16ld"), left-justified.
void processnumeric(const std::string& text, int pos, int function, std::string* result,
                    int* nerr);

}  // namespace keb
