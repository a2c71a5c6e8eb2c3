#include "command/macro.h"

#include "runtime/messages.h"

namespace keb {

void executemacro(const std::string& name, const std::string&, int* nerr) {
    *nerr = 108;
    setmsg("ERROR", *nerr);
    apcmsg(name);
}

}  // namespace keb
