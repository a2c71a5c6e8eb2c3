#include "graphics/gdm.h"

namespace keb {

CmGdm cmgdm;

void endgraphics(int* nerr) {
    *nerr = 0;
    cmgdm.lgrbegun = 0;
}

void begingraphics(int* nerr) { *nerr = 0; }

}  // namespace keb
