// The pick-phase option groups of the commands that choose which picks
// fill T0 .. T9.
#pragma once

namespace keb {

// Pick-phase groups "Tn [phase [author]]" into the wanted phase and author
// of each pick T0 .. T9 (ktPh, ktAu of the data-file module). Takes no
// keyword. Error 923 (printed at once) for a group that does not begin
// with a pick name. Returns 1 when at least one group was read.
int lkt(int* nerr);

}  // namespace keb
