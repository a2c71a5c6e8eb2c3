// The process as a whole: shell command lines, inline programs of macros,
// outside programs started with an argument vector, waiting, start-up
// queries and the orderly end of the program.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace keb {

// Runs the first *n characters of the command field through the shell.
// `status`, when given, receives the shell's exit status (-1 when it did
// not end normally); zsysop itself does not judge it.
void zsysop(char* command, int size, int* n, int* nerr, int* status = nullptr);
void zrunname(const char* program, int progsize, const char* args, int argsize, FILE** stream,
              char* script, int scriptsize, int* nerr);
void zruntext(const char* line, int size, FILE* stream);
void zrun(FILE* stream, char* script, int scriptsize, int* nerr);
// Ends the program in order with the given exit status; returns the
// failing clean-up step's error, with its message built, when it cannot.
int zquit(int status = 0);
void zsleep(int* ms);
void zinfo(char* ktime, int timesize, char* kdate, int datesize, char* ksystem, int syssize);
void zgetgd(char* device, int size);
void zgwindowsize_(int* rows, int* cols, int* nerr);

// Starts an outside program with its arguments kept apart (no shell) and
// waits for it. Returns false when it could not be started; its exit status
// is not examined.
bool zspawnwait(const std::vector<std::string>& argv);
// The same with the environment given as NAME=VALUE texts.
bool zspawnwait(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// True when the system shell would find a command of this name to run: a
// path names a regular file that may be executed; any other name is one of
// the shell's reserved words or builtins, or a program on PATH, looked up
// without starting a shell. Only a name that none of these knows is put to
// the shell's "command -v" (with the name as an argument, never spliced
// into the script), so that a shell with builtins of its own is heard
// before a line is refused.
bool zshellfinds(const std::string& name);

// Starts an outside program (no shell) in the background, reading from
// /dev/null, and returns at once. The program is handed over to the system
// at once, so it never has to be waited for. Returns false when it could
// not be started.
bool zspawndetached(const std::vector<std::string>& argv);

}  // namespace keb
