/*
 * Keeps error texts in fixed-size fields, cut or padded with blanks to fit and ended by a NUL; a
 * field whose first eight characters are blank counts as no error.
 */
#include "signal/liberr.h"

namespace keb {

void seterrtext(char* err, int size, std::string_view text) {
    if (err == nullptr || size < 1) return;
    const int n = size - 1;
    int k = 0;
    for (; k < n && k < static_cast<int>(text.size()); ++k) err[k] = text[k];
    for (; k < n; ++k) err[k] = ' ';
    err[n] = '\0';
}

void apperrtext(char* err, int size, std::string_view suffix) {
    if (err == nullptr || size < 2) return;
    int end = 0;  // just past the last non-blank
    for (int k = 0; k < size - 1 && err[k] != '\0'; ++k)
        if (err[k] != ' ') end = k + 1;
    // In a full field only the terminator's place remains, so the suffix is dropped.
    seterrtext(err + end, size - end, suffix);
}

bool liberror(const char* err, int size) {
    for (int k = 0; k < 8 && k < size - 1 && err[k] != '\0'; ++k)
        if (err[k] != ' ') return true;
    return false;
}

}  // namespace keb
