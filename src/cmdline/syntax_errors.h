// Syntax errors of a command's options: the two-line display that points at
// the offending token, and the dialogue in which the user mends the command
// when command correction is on.
#pragma once
#include <string>

namespace keb {

// Records parse error n for the current command. For any number but 1001
// it also begins message n (type ERROR) with the current token's index
// appended; nothing is printed.
void cerr(int n);

// Records error 1001 and prints the command with the message (text up to
// its "$") and a "^" under the first column of the current token ("->"
// after the end when no token is current).
void cfmt(const char* message, int len);

// With command correction on, asks for a correction and applies it
// (CHANGE, INSERT, DELETE, REPLACE clear the pending error); otherwise, or
// when the user gives up, returns at once with the error still pending.
void cresp();

// The usual answer to a word no option of the command takes: "ILLEGAL
// OPTION:" under the current token (cfmt), then the correction dialogue
// (cresp).
void illegaloption();

// Prints the prompt up to its "$" and a newline, reads one line from
// standard input and returns its first keep characters; the rest of that
// line is read and dropped, so it never reaches the next prompt. *eof is
// set when end of input was met before a newline.
std::string zgtreply(const char* prompt, int promptlen, int keep, bool* eof);

}  // namespace keb
