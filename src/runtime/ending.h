#pragma once
// The signals that end the program: SIGHUP (the terminal closed), SIGINT
// (Ctrl-C), SIGQUIT, SIGPIPE (its output read no more) and SIGTERM. Once
// caught, each runs the hooks registered here, then ends the program as it
// would have without a handler (the same signal, at its default action).
// What a hook does must be safe in a signal handler: system calls such as
// rename, unlink or kill on data prepared beforehand, never memory taken
// or freed, nor a lock, nor stdio.
#include <signal.h>

namespace keb {

// Catches the ending signals, those the program was not started with
// ignored (nohup), once; later calls do nothing. The hooks run in this
// process only, never in a child forked from it.
void catchending();

// Registers hook, called with the signal from the handler, hooks in the
// order they were registered. False when the table of hooks is full.
bool atending(void (*hook)(int sig));

// Holds the ending signals back while it lives: one that came meanwhile
// ends the program when the object goes, the work it guards done. Holds
// nest: only the first of a thread's holds, and the last to go, change
// its signal mask.
class EndingHeld {
public:
    EndingHeld();
    ~EndingHeld();
    EndingHeld(const EndingHeld&) = delete;
    EndingHeld& operator=(const EndingHeld&) = delete;
};

}  // namespace keb
