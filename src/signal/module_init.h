// Start-up settings of the signal-processing modules.
#pragma once

#include "signal/bom.h"
#include "signal/scm.h"  // iniscm
#include "signal/sam.h"         // inisam
#include "signal/smm.h"         // inismm
#include "signal/spe.h"         // inispe

namespace keb {

void inibom();
void iniuom();

// Error 1803 when the binary-operation file list is empty.
void vblist(int* nerr);

}  // namespace keb
