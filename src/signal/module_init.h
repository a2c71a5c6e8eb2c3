// Start-up settings of the signal-processing modules.
#pragma once

namespace keb {

// Binary-operation settings; the file list arrives with the module.
struct CmBom {
    int nbfl;  // number of names in the binary file list
};
extern CmBom cmbom;

void inibom();
void inisam();
void iniscm();
void inispe();
void iniuom();
void inismm();

// Error 1803 when the binary-operation file list is empty.
void vblist(int* nerr);

}  // namespace keb
