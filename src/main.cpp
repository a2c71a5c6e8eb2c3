// KEB: interactive analysis of seismic time series.
#include <cstddef>
#include <cstring>

#include "command/mainloop.h"
#include "runtime/blockmem.h"

// The program's zero-initialised static area (about 5 MB: the name lists,
// the message table, the readers' and writers' staging room ...) is filled
// at start-up a page at a time. Its whole 2 MB units are advised for huge
// pages before any constructor touches them, so that start-up faults once
// per unit instead of once per page.
extern "C" char __bss_start[], _end[];
__attribute__((constructor(101))) static void advisestatic() {
    keb::advisehuge(__bss_start, static_cast<std::size_t>(_end - __bss_start));
}

int main(int argc, char** argv) { return keb::mainloop(argc, argv); }
