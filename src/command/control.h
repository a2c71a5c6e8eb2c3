// Control flow of macros (module 15): IF, ELSEIF, ELSE, ENDIF, DO, WHILE,
// ENDDO and BREAK. Skipping a block or repeating a loop body reads ahead in
// the running macro's file and moves its read position back.
#pragma once
#include <cstdio>

#include "command/macrostate.h"

namespace keb {

// Dispatcher of module 15.
void xcndc(int index, int* nerr);

void xif(int* nerr);
void xelseif(int* nerr);
void xelse(int* nerr);
void xendif(int* nerr);
void xdo(int* nerr);
void xwhile(int* nerr);
void xenddo(int* nerr);
void xbreak(int* nerr);

// A condition of three words, operand operator operand (LT LE GT GE EQ
// NE): result "TRUE", "FALSE" or "ERROR", blank-padded in a field of
// reslen bytes.
void evallogical(const char* condition, int len, char* result, int reslen);

// The file of the running macro: standard input when no macro runs.
void getclun(FILE** file, int* nerr);

// Counts the lines of the loop that starts after the current line and
// moves the file back to its first body line.
void getdolen(int* nlines, int* nerr);
// Skips to the next ELSE, ELSEIF or ENDIF of the current IF, which is read next.
void skipif(int* nerr);
// Skips past the ENDDO of the current loop and closes the loop level.
void skipdo(int* nerr);
// Stores again the list and loop variables of the loops whose variables
// live in the macro list `list` (after INITIALIZE emptied the vars store).
void restoreloops(const char* list, int* nerr);

// The loop variable takes the next item of the loop's list: 1, or 0 when
// the list is used up.
int ldolist(int* nerr);

}  // namespace keb
