#include "cmdline/runningline.h"

namespace keb {

RunningLine runningline;

}  // namespace keb
