// Start-up settings of the signal-processing modules.
#pragma once

#include "signal/bom.h"
#include "signal/decimation.h"  // iniscm
#include "signal/sam.h"         // inisam

namespace keb {

void inibom();
void inispe();
void iniuom();
void inismm();

// Error 1803 when the binary-operation file list is empty.
void vblist(int* nerr);

}  // namespace keb
