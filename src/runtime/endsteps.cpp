#include "runtime/endsteps.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

namespace keb {

namespace {

constexpr int kSteps = 8;
std::atomic<EndStep> steps[kSteps];

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

// Runs the steps, then ends the program as the signal would have: its
// default action, the signal raised again.
void onending(int sig) {
    const int saved = errno;
    runendsteps();
    errno = saved;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

// Only a signal whose action is the default (ending the program) is
// caught: one ignored stays ignored, and one the program handles itself
// stays with its handler, which calls runendsteps when it ends the
// program.
void catchending() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    for (int sig : kSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction act {};
        act.sa_handler = onending;
        sigemptyset(&act.sa_mask);
        ::sigaction(sig, &act, nullptr);
    }
}

}  // namespace

void addendstep(EndStep step) {
    if (step == nullptr) return;
    for (auto& s : steps)
        if (s.load() == step) return;
    for (auto& s : steps) {
        EndStep none = nullptr;
        if (s.compare_exchange_strong(none, step)) break;
    }
    catchending();
}

void dropendstep(EndStep step) {
    for (auto& s : steps) {
        EndStep was = step;
        s.compare_exchange_strong(was, nullptr);
    }
}

void runendsteps() {
    for (auto& s : steps) {
        const EndStep step = s.exchange(nullptr);
        if (step != nullptr) step();
    }
}

}  // namespace keb
