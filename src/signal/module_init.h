// Start-up settings of the signal-processing modules.
#pragma once

namespace keb {

void inibom();
void inisam();
void iniscm();
void inispe();
void iniuom();
void inismm();

}  // namespace keb
