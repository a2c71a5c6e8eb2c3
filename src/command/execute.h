// Executing a processed line: each command looked up and dispatched by its
// module number, the outcome recorded, failures handled.
#pragma once

namespace keb {

// Executes one processed line of len characters. Command failures are
// handled inside; the error number is that of recording KEBNFILES.
void kebcommands(char* line, int len, int* nerr);

// Looks up a command word (8 characters, blank-padded, upper case): loaded
// external commands, then site commands, then the active command list.
void findcommand(const char* word, int* found, int* module, int* index);

// Runs command index of module; 901 for a module without dispatcher.
void executecommand(int module, int index, int* nerr);

// Records the outcome of a command in KEBERROR and NUMERROR.
void reperr(int nerr);

// The error handler: prints the message, stops macros, drops the rest of
// the line; leaves *nerr 0.
void proerr(int* nerr);

}  // namespace keb
