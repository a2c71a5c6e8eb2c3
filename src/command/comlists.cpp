#include "command/comlists.h"

namespace keb {

void initcomlists(int* nerr) { *nerr = 0; }

}  // namespace keb
