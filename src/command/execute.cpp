#include "command/execute.h"

#include <cstring>

#include "runtime/messages.h"
#include "runtime/shell.h"

namespace keb {

// Until the command tables exist, only QUIT is understood.
void kebcommands(char* line, int len, int* nerr) {
    *nerr = 0;
    int i = 0;
    while (i < len && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (len - i >= 4 && strncasecmp(line + i, "quit", 4) == 0) {
        int e = zquit();
        if (e != 0) {
            outmsg();
            clrmsg();
        }
    }
}

void reperr(int) {}

void proerr(int* nerr) {
    outmsg();
    clrmsg();
    *nerr = 0;
}

void initsite() {}

}  // namespace keb
