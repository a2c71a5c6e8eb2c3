// Start-up settings of the signal-processing modules.
#pragma once

#include "signal/decimation.h"  // iniscm
#include "signal/sam.h"         // inisam

namespace keb {

// Binary-operation settings; the file list arrives with the module.
struct CmBom {
    int nbfl;  // number of names in the binary file list
};
extern CmBom cmbom;

void inibom();
void inispe();
void iniuom();
void inismm();

}  // namespace keb
