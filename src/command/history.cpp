#include "command/history.h"

#include <string>

#include "runtime/fixedtext.h"

namespace keb {

// The line without leading and trailing blanks.
void AddToHistory(char* line, int size) {
    std::string text = fieldtext(line, size);
    std::string::size_type b = text.find_first_not_of(' ');
    setfield(line, size, b == std::string::npos ? std::string() : text.substr(b));
}

}  // namespace keb
