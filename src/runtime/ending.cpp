#include "runtime/ending.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace keb {

namespace {

constexpr int ENDING[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};
constexpr int MHOOKS = 8;

// Filled before the handler can see an entry: a hook is stored first, the
// count raised after.
void (*hooks[MHOOKS])(int);
volatile sig_atomic_t nhooks = 0;
// The process that caught the signals: a child forked from it (that did
// not start another program) inherits the handler, and must not put in
// place or remove files the program is writing.
pid_t owner = 0;

// The set of the ending signals, made once.
const sigset_t& endingset() {
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int sig : ENDING) sigaddset(&s, sig);
        return s;
    }();
    return set;
}

void onending(int sig) {
    const int saved = errno;
    if (::getpid() == owner)
        for (int k = 0; k < nhooks; ++k) hooks[k](sig);
    errno = saved;
    // The handler was reset to the default action when it was called: the
    // signal, held back until the handler returns, ends the program as it
    // would have without it.
    ::raise(sig);
}

}  // namespace

void catchending() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    owner = ::getpid();
    for (int sig : ENDING) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = onending;
        // One ending signal at a time: the others wait until the first has
        // ended the program.
        act.sa_mask = endingset();
        act.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &act, nullptr);
    }
}

bool atending(void (*hook)(int sig)) {
    if (nhooks >= MHOOKS) return false;
    EndingHeld held;
    hooks[nhooks] = hook;
    nhooks = nhooks + 1;
    return true;
}

namespace {

// The holds alive in this thread, and its mask before the first of them.
thread_local int helddepth = 0;
thread_local sigset_t heldsaved;

}  // namespace

EndingHeld::EndingHeld() {
    if (helddepth == 0) ::pthread_sigmask(SIG_BLOCK, &endingset(), &heldsaved);
    ++helddepth;
}

EndingHeld::~EndingHeld() {
    // The count goes down while the signals are still held back, so that a
    // handler never runs between the two.
    if (--helddepth == 0) ::pthread_sigmask(SIG_SETMASK, &heldsaved, nullptr);
}

}  // namespace keb
