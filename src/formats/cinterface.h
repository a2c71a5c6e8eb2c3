// What the C entry points of the library interface (cinterface.cpp) keep
// about the blocks they hand to a command library.
#pragma once

namespace keb {

// The block went back to the allocator by another way than tvFree (the
// library's free or realloc, or the C library's own): tvFree no longer
// releases whatever comes to stand at its address. Safe from any thread.
void givenreleased(const void* block);

}  // namespace keb
