#include "command/options.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "command/tokeniser.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"

namespace keb {

namespace {

// When token j opens a quoted form (a marker cell holding an apostrophe, a
// double quote or "#" alone, followed by a count cell), its character count.
bool quoted_form(int j, int* count) {
    const char* cell = Ktok(j);
    if (cell[0] != '\'' && cell[0] != '"' && cell[0] != '#') return false;
    if (indexb(cell, MCPTXT) != 1 || j + 1 > cmcom.ntok) return false;
    int n = 0, code = 0;
    char countcell[MCPTXT];
    std::memcpy(countcell, Ktok(j + 1), MCPTXT);
    ljust(countcell, MCPTXT);
    cnvati(countcell, MCPTXT, &n, 0, &code);
    if (code != 0 || n < 0) return false;
    *count = n;
    return true;
}

}  // namespace

int lcchar(int mchar, char* text, int fieldlen, int* nchar) {
    *nchar = 0;
    if (cmcom.itok < 1 || cmcom.itok > cmcom.ntok) return 0;
    const int room = std::min(mchar, fieldlen - 1);
    const int j = cmcom.itok;
    std::string value;
    int count = 0;
    if (quoted_form(j, &count)) {
        // Pieces are read only from the command's own cells.
        int pieces = std::min(npieces(count), cmcom.ntok - (j + 1));
        int chars = std::min(count, pieces * MCPW);
        for (int k = 0; k < chars; ++k) value += Ktok(j + 2 + k / MCPW)[k % MCPW];
        cmcom.itok = j + 2 + pieces;
    } else {
        const char* cell = Ktok(j);
        const char* blank = static_cast<const char*>(std::memchr(cell, ' ', MCPW));
        value.assign(cell, blank ? static_cast<size_t>(blank - cell) : strnlen(cell, MCPW));
        cmcom.itok = j + 1;
    }
    if (static_cast<int>(value.size()) > room) value.resize(static_cast<size_t>(std::max(room, 0)));
    setfield(text, fieldlen, value);
    *nchar = static_cast<int>(value.size());
    return 1;
}

}  // namespace keb
