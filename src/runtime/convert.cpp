#include "runtime/convert.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace keb {

int cmicnv = 0;

void cnvita(int value, char* text, int len) {
    if (len < 2) {
        if (len == 1) text[0] = '\0';
        return;
    }
    int width = len - 1;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%*ld", width, static_cast<long>(value));
    // A number wider than the field is not cut to a wrong value.
    if (n < 0 || n > width) {
        std::string bad = "BADINPUT";
        std::snprintf(buf, sizeof buf, "%-*.*s", width, width, bad.c_str());
    }
    std::memcpy(text, buf, static_cast<size_t>(width));
    text[width] = '\0';
}

void ljust(char* text, int len) {
    if (len < 2) return;
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(len - 1)));
    int lead = 0;
    while (lead < n && text[lead] == ' ') ++lead;
    if (lead == 0 || lead == n) return;
    std::memmove(text, text + lead, static_cast<size_t>(n - lead));
    std::memset(text + n - lead, ' ', static_cast<size_t>(lead));
}

}  // namespace keb
