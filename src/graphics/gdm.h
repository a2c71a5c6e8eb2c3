// Graphics-device manager: begins and ends the graphics devices.
#pragma once

namespace keb {

// Graphics-device state. The device table arrives with the graphics layer.
struct CmGdm {
    int lgrbegun;   // a graphics device has been begun
    int lframeopen; // a frame is open
};
extern CmGdm cmgdm;

void endgraphics(int* nerr);
void begingraphics(int* nerr);

}  // namespace keb
