// Tracked memory of the workset library: every block of trees, rows,
// samples and user data is recorded with its size, so that readers can
// compare the library's share of physical memory with a limit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keb {

void* tvMalloc(std::size_t size);
void* tvCalloc(std::size_t count, std::size_t size);
void* tvRealloc(void* block, std::size_t size);
// Lets go of a block: a sample array shared with trace memory (see
// runtime/blockmem.h) is left to its other holder, anything else is freed,
// but for an address inside a live block of the library or in a loaded
// object's static data, which is no block and is left alone.
void tvFree(void* block);
// Records an array of size bytes that the library takes as one more holder
// of it (a trace-memory block shared with a row).
void tvHold(const void* block, std::size_t size);
// Whether block is the start of a live block of the library (made by it or
// held as a row's array), and its recorded size.
bool tvTracked(const void* block, std::size_t* size);
// Whether address lies inside a live block of the library (its start
// included), with that block's start and recorded size. A walk over every
// live block: for the rare address that is not a block's start.
bool tvWithin(const void* address, const void** start, std::size_t* size);

// Allocates an array of n values of T, recorded with n * sizeof(T) bytes.
template <class T>
T* tvNewArray(std::size_t n) {
    return static_cast<T*>(tvMalloc(n * sizeof(T)));
}

// An array of n samples, its values unspecified, recorded like tvNewArray's,
// from the room of trace memory's blocks (runtime/blockmem.h): large arrays
// take their pages from the pool of large blocks, and trace memory may
// adopt the array as one of its blocks.
float* tvNewSamples(std::size_t n);

uint64_t tvTotalPhysicalBytes();
uint64_t tvAvailPhysicalBytes();
uint64_t tvAllocatedBytes();
double tvFracPhysMemUsed();
// Prints every live block in allocation order to standard output.
void tvPrintContents();
// Number of live tracked blocks.
std::size_t tvLiveBlocks();

// The operating-system queries behind the physical figures; tests replace
// them. A null function restores the system's.
struct TvMemoryQueries {
    long (*physicalPages)();
    long (*availablePages)();
    long (*pageSize)();
};
void tvSetMemoryQueries(const TvMemoryQueries* queries);

}  // namespace keb
