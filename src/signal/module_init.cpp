#include "signal/module_init.h"

namespace keb {

void inibom() {}
void inisam() {}
void iniscm() {}
void inispe() {}
void iniuom() {}
void inismm() {}

}  // namespace keb
