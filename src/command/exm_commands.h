// The executive module (module 1): its dispatcher and its simple commands.
#pragma once

namespace keb {

// Runs executive command number index of the command tables; an index
// without a command is error 901.
void xexmc(int index, int* nerr);

// MESSAGE: each token (a quoted text is one) printed as its own output line.
void xmsg(int* nerr);
// SYNTAX: the help page of each token, as typed.
void xsyntx(int* nerr);
// PAUSE [PERIOD ON|OFF|seconds] [MESSAGE text]: waits the period, or for a
// line typed at the terminal.
void xpause(int* nerr);
// ECHO [ON|OFF] [ERRORS WARNINGS OUTPUT COMMANDS MACROS PROCESSED]: the
// message types shown on the terminal.
void xecho(int* nerr);
// CD dir ...: enters each directory in turn (error 124 when one fails).
void xcd(int* nerr);
// SYSTEMCOMMAND line: the rest of the command run by the shell.
void xsystemcommand(int* nerr);

}  // namespace keb
