// Macro files: running one file of command lines with its arguments, the
// preamble that declares positional or keyword parameters and their
// defaults, the body directives ($TERMINAL, $RESUME, $KILL, $RUN, $ENDRUN),
// the macro level and status.
//
// Each running macro owns a vars list named "macro" and its level in three
// digits ("macro000" is the terminal level), holding "macroname", its
// arguments, its keywords and its loop variables; the file it reads from
// ("fileunit", and "saveunit" while it reads from the terminal) is filed
// under the same list name in the open-file table of the vars store.
#pragma once
#include <cstdio>
#include <string_view>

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

// The marks the MACRO line gave the running macro's argument `name`, while
// it holds the value they were given with: true with *marks, one a
// character of value.
bool macroargumentmarks(std::string_view name, std::string_view value, const unsigned char** marks);

// Level: stored as max(level, 0); the current macro list name follows it.
void setmacrolevel(int level);
// Status from a word: beginning "OK" sets OK, "ERROR" sets ERROR, else OK.
void setmacrostatus(const char* word, int len);
// 1 for OK, 0 for ERROR.
int macrostatus();
// The current level and macro list name (into a field of size bytes).
void getmacroinfo(int* level, char* name, int size);

}  // namespace keb
