// The bridge between trace memory and the current workset.
#pragma once

namespace keb {

void inikvi();

// Offers a processed line to the whole-line workset commands; returns 1
// when it took the line, else 0.
int TrevakCode(const char* line, int len, int* nerr);

// ---- Workset bridge stand-ins -------------------------------------------
// The workset bridge arrives later. Until then these succeed and do
// nothing, so the data commands that call them behave as if memory and the
// workset always agreed.

// Mirrors the data files in memory into the current workset (deleting it
// first with ldelete). Stand-in: error 0, no effect.
void kebToTrevak(int ldelete, int lrecall, int lcommit, int* nerr);

// Reconciles memory and the current workset by the mode icomORroll before
// a data command. Stand-in: error 0, no effect.
void alignFiles(int* nerr);

}  // namespace keb
