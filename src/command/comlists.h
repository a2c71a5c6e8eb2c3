// The command tables read from the auxiliary directory.
#pragma once

namespace keb {

void initcomlists(int* nerr);

}  // namespace keb
