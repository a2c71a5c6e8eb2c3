// The stack file list commands of module 12: ZEROSTACK, GLOBALSTACK,
// ADDSTACK, DELETESTACK, CHANGESTACK, LISTSTACK, INCREMENTSTACK and
// DELTACHECK. Entry i of the list is file i of trace memory: its values are
// the per-file arrays of the stacking block (`cmsss`).
#pragma once

namespace keb {

void xzerostack(int* nerr);
void xglobalstack(int* nerr);
void xaddstack(int* nerr);
void xdeletestack(int* nerr);
void xchangestack(int* nerr);
void xliststack(int* nerr);
void xincrementsta(int* nerr);
void xdeltacheck(int* nerr);

// Gives entry n the global properties (weight, polarity, delays and their
// increments); what SSS and ADDSTACK do for a file joining the list.
void stackentryfromglobals(int n);

// Removes files from memory, their names, their entries of the stack list
// (later ones move down; the velocity-model delays stay in place) and
// their wfdisc rows of the current workset. `files` holds file numbers in
// 1 .. ndfl in any order; repeats are removed once.
void stackdeletefiles(const int* files, int count);

// ADDSTACK mirrors only the file it adds when memory and the workset are
// still as the last ADDSTACK left them. The dispatcher calls this after a
// module-12 command that changes neither, so that the next ADDSTACK can
// still take that path.
void stackmirrorunchanged();

}  // namespace keb
