// Vars lists: named lists of typed variables.
#pragma once

namespace keb {

void initvarsblock();  // the once-per-run zeroing of the vars-store counters
void inivars();

}  // namespace keb
