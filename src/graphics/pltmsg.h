// The current message drawn as text on the graphics devices.
#pragma once

namespace keb {

// Draws the lines of the current message from (x, y) down, one text height
// apart; y is left at the last line drawn.
void pltmsg(float* x, float* y);

}  // namespace keb
