// Executing a processed line: each command looked up and dispatched by its
// module number, the outcome recorded, failures handled.
#pragma once

#include <string>

namespace keb {

// Executes one processed line of len characters. Command failures are
// handled inside; the error number is that of recording KEBNFILES.
void kebcommands(char* line, int len, int* nerr);

// The text of the running command as its processed line holds it, from
// the blank after its command word to its end (the next command delimiter
// outside quotes, or the line's end). False when no line is running or the
// line's commands do not match the command stack's (a procedure's body).
bool runningcommandrest(std::string* rest, int* offset = nullptr);

// Looks up a command word (8 characters, blank-padded, upper case): loaded
// external commands, then site commands, then the active command list.
void findcommand(const char* word, int* found, int* module, int* index);

// Where a line is bound, read from its first word before substitution:
// `program` when the word names a command of the program (SYSTEMCOMMAND
// aside) or a whole-line workset command, `shell` when it names none or
// names SYSTEMCOMMAND, `unknown` when the word holds a character that
// substitution reads (what it names is known only after it).
enum class LineBound { program, shell, unknown };
LineBound boundbeforesubstitution(const char* line, int len);

// Runs command index of module; 901 for a module without dispatcher.
void executecommand(int module, int index, int* nerr);

// Records the outcome of a command in KEBERROR and NUMERROR.
void reperr(int nerr);

// The error handler: prints the message, stops macros, drops the rest of
// the line; leaves *nerr 0.
void proerr(int* nerr);

}  // namespace keb
