#include "signal/module_init.h"

namespace keb {

CmBom cmbom;

void inibom() { cmbom.nbfl = 0; }
void inispe() {}
void iniuom() {}
void inismm() {}

}  // namespace keb
