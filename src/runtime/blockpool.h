// The pool of sample blocks. Blocks of 16 KiB and more are carved, page
// after page, out of areas of 64 MiB (larger for a larger block) that begin
// on a 2 MB boundary and are advised for huge pages: consecutive blocks
// share their huge pages, so that a block of 10^6 samples faults in two or
// three huge pages rather than a thousand small ones, and a hundred traces
// of 10^4 samples read one after another fault in one huge page each 2 MB
// rather than ten small ones each. The least block is four pages, so that
// rounding it up to whole pages wastes at most a quarter of it. A block
// given back keeps its pages, idle, for the blocks taken after it, so that
// a loop that gives back and takes blocks of like size (FFT and IFFT, file
// after file) faults in no fresh pages; the pool gives idle pages back to
// the system (the highest first) only when they pass an eighth of the
// blocks alive and 16 MiB, and unmaps an area left without blocks once its
// pages have gone back. A block taken is zero-filled: idle pages it takes
// are cleared, fresh pages are zero already.
//
// In the AddressSanitizer build each block is followed by at least 64
// poisoned bytes, and the room between and after blocks is poisoned, so
// that an overrun or a use after release is caught as in malloc's blocks.
#pragma once

#include <cstddef>

namespace keb {

// The least request the pool serves.
constexpr std::size_t kPoolMinBytes = std::size_t{16} << 10;

// A block of `bytes` bytes (at least kPoolMinBytes), zero-filled unless
// `zeroed` is false (then its contents are unspecified); null when no
// memory can be had.
void* pooltake(std::size_t bytes, bool zeroed = true);

// The size asked for the pool block that begins at `block`; 0 when the
// address is not the start of a pool block.
std::size_t poolsize(const void* block);

// Gives a pool block back (its pages stay idle for the next blocks, within
// the bound above).
void poolgive(void* block);

// Gives every idle page back to the system and unmaps the areas left
// without blocks.
void pooltrim();

// Resizes a pool block in place to `bytes` bytes (contents kept up to the
// lesser size, bytes past the old size unspecified): always possible when
// it shrinks, possible when it grows into free pages just after it. False
// (the block unchanged) when it cannot grow in place.
bool poolresize(void* block, std::size_t bytes);

// The pool's mapped areas and the blocks in them, for tests.
struct PoolFigures {
    std::size_t areas;
    std::size_t blocks;
    std::size_t idle;  // bytes of idle pages kept
};
PoolFigures poolfigures();

}  // namespace keb
