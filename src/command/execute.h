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

// Runs command index of module; 901 for a module without dispatcher.
void executecommand(int module, int index, int* nerr);

// Records the outcome of a command in KEBERROR and NUMERROR.
void reperr(int nerr);

// The error handler: prints the message, stops macros, drops the rest of
// the line; leaves *nerr 0.
void proerr(int* nerr);

}  // namespace keb
