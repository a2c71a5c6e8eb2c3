// KEB: interactive analysis of seismic time series.
#include <cstddef>
#include <cstring>

#include "command/mainloop.h"
#include "runtime/blockmem.h"

// The program's zero-initialised static area (about 5 MB: the name lists,
// the message table, the readers' and writers' staging room ...) is filled
// at start-up a page at a time. It begins with an object aligned to 2 MB,
// which makes the system load the program on a 2 MB boundary, so that the
// area holds the same whole 2 MB units on every run; they are advised for
// huge pages before any constructor touches them, and start-up faults once
// per unit instead of once per page.
extern "C" char _end[];
[[gnu::used]] alignas(1 << 21) static char staticstart;
__attribute__((constructor(101))) static void advisestatic() {
    keb::advisehuge(&staticstart, static_cast<std::size_t>(_end - &staticstart));
}

int main(int argc, char** argv) { return keb::mainloop(argc, argv); }
