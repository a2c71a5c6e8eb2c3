// Start-up settings of the signal-processing modules.
#pragma once

#include "signal/bom.h"

namespace keb {

void inibom();
void inisam();
void iniscm();
void inispe();
void iniuom();
void inismm();

// Error 1803 when the binary-operation file list is empty.
void vblist(int* nerr);

}  // namespace keb
