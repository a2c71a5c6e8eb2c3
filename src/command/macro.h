// Macro files: running one file of command lines with its arguments, the
// preamble that declares positional or keyword parameters and their
// defaults and the body directives ($TERMINAL, $RESUME, $KILL, $RUN,
// $ENDRUN). The macro level and status are kept in command/macrostate.h.
//
// Each running macro owns a vars list named "macro" and its level in three
// digits ("macro000" is the terminal level), holding "macroname", its
// arguments, its keywords and its loop variables; the file it reads from
// ("fileunit", and "saveunit" while it reads from the terminal) is filed
// under the same list name in the open-file table of the vars store.
#pragma once
#include <cstdio>

#include "command/macrostate.h"

namespace keb {


// Runs the macro file of exactly that name with the argument text. nerr: 0
// after its last line, 1016 when one of its commands failed (message begun
// with the macro name and the failing line), or the error of opening, of
// the preamble or of fetching a line. argmarks: the marks of the argument
// text's characters (runtime/textmarks.h), one each, or null for a text
// typed throughout: a quote character a value put in keeps no word
// together, and the arguments keep the marks for the macro's lines.
void executemacro(const char* name, int namelen, const char* args, int argslen, int* nerr,
                  const unsigned char* argmarks = nullptr);

// Creates the level's list, opens the file, stores "macroname" and
// "fileunit" and reads the preamble.
void openmacro(const char* name, int namelen, const char* args, int argslen, int* nerr,
               const unsigned char* argmarks = nullptr);

// The next line to execute, substituted, into line (a field of capacity
// bytes, blank-filled, NUL last). 1 with a line of *len characters; 0 at
// the end of the macro or with an error, the field then holding nothing
// of use.
int macroline(char* line, int capacity, int* len, int* nerr);

// The same for a caller that keeps the field from line to line: *filled as
// processline takes it.
int macroline(char* line, int capacity, int* len, int* nerr, int* filled);


// Closes the macro's file and deletes its list.
void closemacro(int* nerr);

// The preamble: positional ($DEFAULT lines) or keyword ($KEYS, $DEFAULT)
// parameters set from the argument text. The first line that is not part
// of the preamble is given back to the body.
// Words part at blanks and tabs.
void macropreamble(const char* args, int argslen, FILE* file, int* nerr, const unsigned char* argmarks = nullptr);
void macrokeyword(const char* args, int argslen, FILE* file, const char* keys, int keyslen,
                  int* nerr, const unsigned char* argmarks = nullptr);
void macroordered(const char* args, int argslen, FILE* file, char* line, int capacity, int* nerr,
                  const unsigned char* argmarks = nullptr);

}  // namespace keb
