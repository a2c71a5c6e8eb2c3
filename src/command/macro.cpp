#include "command/macro.h"

#include "runtime/messages.h"

namespace keb {

void executemacro(const std::string& name, const std::string&, int* nerr) {
    *nerr = 108;
    setmsg("ERROR", *nerr);
    apcmsg(name);
}

// Stand-in until macros exist: no macro runs, so there is no status to keep.
void setmacrostatus(const char*, int) {}

}  // namespace keb
