// The sizes of the blocks an external command's record may hold, as they
// were asked of the allocator: KEB's own blocks of the record (`extalloc`)
// and every block a command library asks for itself. The allocator's
// rounding never counts, so a record is measured alike in every build.
#pragma once
#include <cstddef>
#include <set>

namespace keb {

// A block for a record (a list, a header, a sample array) of the size
// asked, 1 byte for 0; null when none can be had.
void* extalloc(std::size_t bytes);

// Releases a block of the allocator and forgets its size.
void extfree(void* block);

// Whether the block's size is known, and then *bytes: the size asked for a
// block a command library allocated, reallocated or aligned itself (a
// getline or getdelim buffer: the size the call left in its *n), and for
// one of extalloc the size asked with as many bytes past it as were
// written since (never the allocator's rounding). A block the allocator no
// longer counts as it did when noted (released by a way the wrappers did
// not see, another block now at its address) is not known.
bool extasked(const void* block, std::size_t* bytes);

// A block of a record KEB leaves to its owner, its length unknown (it may
// be no block of the allocator at all): the sanitizer build's leak check is
// told that it is left on purpose; elsewhere nothing is done.
void extleave(const void* block);

// The objects loaded in the process (their link maps).
std::set<const void*> extobjects();

// Sends the allocator calls of every object loaded since `before` (a
// command library and what it brought in) through wrappers that note each
// live block's asked size: the objects' own slots for malloc, calloc,
// realloc, reallocarray, free, posix_memalign, aligned_alloc, memalign,
// valloc, pvalloc, getline, getdelim and __getdelim, where they hold the
// functions the process resolves (under any name: __libc_free is free), or
// will once bound, and their slots for dlsym and dlvsym, so that an
// allocator function looked up is its wrapper too, and for dlclose. A block released
// through them is no longer one the library interface handed out
// (givenreleased). At the first call the release slots of the C library
// and the C++ runtime (free, realloc, reallocarray) are pointed at
// functions that forget a noted block they release, so that an entry never
// outlives its block.
void extwatch(const std::set<const void*>& before);

// Around each call of an entry point: the objects loaded when it begins are
// taken as the program's (KEB opened them); those loaded when it ends, or
// when the library looks a name up meanwhile (dlsym, dlvsym), the library
// opened itself, and are watched as extwatch watches the library's own.
void extcallbegins();
void extcallends();

}  // namespace keb
