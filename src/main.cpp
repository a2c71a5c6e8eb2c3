// KEB: interactive analysis of seismic time series.
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "command/mainloop.h"
#include "runtime/blockmem.h"
#include "runtime/terminal.h"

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

// The C library's heap (the workset's rows and the tables and names of
// memory, a few kB for each file) grows a page at a time, and each fresh
// page costs a fault: more than reading and writing a short file's samples.
// Before anything else takes from it, the heap is given room for its first
// 32 MB at once, kept (memory freed at its top goes back to the system only
// past 64 MB, requests up to 32 MB are taken from it rather than mapped
// apart, as the library's own adjustment would come to after the first
// large block given back), and its whole 2 MB units are advised for huge
// pages: the room costs nothing until it is touched, and then faults once
// a unit. The sanitizer build's allocator keeps no such heap.
#if !defined(__SANITIZE_ADDRESS__) && defined(__GLIBC__) && defined(M_TOP_PAD)
__attribute__((constructor(102))) static void adviseheap() {
    constexpr std::size_t room = std::size_t{32} << 20;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(room));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(room * 2));
    // Below the threshold, so that the room comes from the heap.
    const std::size_t bytes = room - (std::size_t{1} << 16);
    void* first = std::malloc(bytes);
    if (first == nullptr) return;
    keb::advisehuge(first, bytes);
    std::free(first);
}
#endif

int main(int argc, char** argv) {
    keb::countoutput();
    return keb::mainloop(argc, argv);
}
