// The blackboard commands of the executive module: SETBB, GETBB, UNSETBB,
// WRITEBBF and READBBF. The GETBB choices persist in the executive state
// (lgetall, lgetnames, lgetnewline, getoutfile, kgetfile, kgetnames).
#pragma once

namespace keb {

// SETBB name [APPEND] value ...
void xsetbb(int* nerr);
// GETBB [ALL] [TO TERMINAL|file] [NAMES [ON|OFF]] [NEWLINE [ON|OFF]] [name ...]
void xgetbb(int* nerr);
// UNSETBB ALL | name ...
void xunsetbb(int* nerr);
// WRITEBBF [file]: the blackboard as a vars file (its own name without one).
void xwritebbf(int* nerr);
// READBBF [file]: replaces the blackboard by the vars file.
void xreadbbf(int* nerr);

}  // namespace keb
