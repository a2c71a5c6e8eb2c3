// Steps that must be taken when a signal ends the program: SIGHUP, SIGINT,
// SIGQUIT, SIGTERM and SIGPIPE, where their action is the default, run
// them and then end the program as the signal would have. A handler of the
// program's own for one of them that ends the program calls runendsteps
// first. A step is called from a signal handler: it may use nothing but
// what is safe there (no memory taken, no lock, no stdio: kill, unlink,
// rmdir and the like), and runs at most once per registration. (At a
// normal exit each module ends what it started itself.)
#pragma once

namespace keb {

using EndStep = void (*)();

// Registers a step (up to 8 at a time) and catches the ending signals whose
// action is the default, the first time a step is registered.
void addendstep(EndStep step);
// Forgets a step (its code is about to be unloaded).
void dropendstep(EndStep step);
// Runs the steps registered, each once; safe in a signal handler.
void runendsteps();

}  // namespace keb
