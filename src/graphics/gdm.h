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

// Lines of the text page that paged text output fills, and its fill
// character (a blank). The window device serves paged text: the number of
// rows of the terminal on standard input, or 20 when that cannot be read.
void getalphainfo(int* nlines, char* kfill, int kfill_s);

}  // namespace keb
