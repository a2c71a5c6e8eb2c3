#include "runtime/blockmem.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "runtime/blockpool.h"
#include "runtime/messages.h"
#include "runtime/numeric.h"

namespace keb {

t_cmmem cmmem;

// The table's entries, for block memory's own routines.
struct BlockTableAccess {
    static float**& slots(t_cmmem* mem) { return mem->kebmem.slots_; }
};

namespace {

float**& table(t_cmmem* mem) { return BlockTableAccess::slots(mem); }

constexpr int INITIAL_SLOTS = 100;
constexpr int GROW_SLOTS = 50;

struct Extrema {
    int n;
    float minimum, maximum, mean;
    bool beyond;  // a value beyond the single-precision range
    // The sum in double of words all finite, as extrma adds them; NaN when
    // not noted.
    double sum = __builtin_nan("");
};

// The extrema noted by block while an ExtremaNotes lives; `open` counts the
// living objects.
struct NoteBook {
    int open = 0;
    std::unordered_map<const float*, Extrema> notes;
};

NoteBook& notebook() {
    static NoteBook book;
    return book;
}

// Drops the note of a block given back, resized or no longer shared.
void forget(const float* block) {
    NoteBook& book = notebook();
    if (!book.notes.empty()) book.notes.erase(block);
}

void fail301(int nwords, int* slot, int* nerr) {
    *slot = 0;
    *nerr = 301;
    setmsg("ERROR", *nerr);
    apimsg(nwords);
}

// The arrays with more than one holder: their holder count and length.
struct Holders {
    int count;
    std::size_t nwords;
    std::uint64_t sum;  // checksum of the samples when it became shared (sanitizer build)
};
struct SharedArrays {
    std::unordered_map<const float*, Holders> arrays;
};

#ifdef KEB_SHARED_CHECK
std::uint64_t checksum(const float* block, std::size_t nwords) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t k = 0; k < nwords; ++k) {
        std::uint32_t w;
        std::memcpy(&w, block + k, sizeof w);
        h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

// A shared array must hold what it held when it became shared.
void verify(const float* block, const Holders& h) {
    if (checksum(block, h.nwords) == h.sum) return;
    std::fprintf(stderr,
                 "KEB internal error: the shared sample array at %p (%zu words) was written in place; "
                 "a writer must take its block through writablesamples\n",
                 static_cast<const void*>(block), h.nwords);
    std::fflush(stderr);
    std::abort();
}
#endif

SharedArrays& shared() {
    static SharedArrays book;
    return book;
}

// The slots of trace memory whose blocks are vars lists (allvarsblock),
// the only ones varswords hands out: one mark a byte, in a table at
// namespace scope (varswords is looked up several times a command).
std::vector<unsigned char> varsmarks;

// A slot of trace memory let go of holds no vars list any more.
void unmarkvars(t_cmmem* mem, int slot) {
    if (mem == &cmmem && slot >= 0 && static_cast<std::size_t>(slot) < varsmarks.size())
        varsmarks[static_cast<std::size_t>(slot)] = 0;
}

// The last two blocks of 64 KB to 32 MB given back are kept rather than
// freed, and a block of their length taken next is one of them, cleared:
// so a command that takes blocks of the length another has just given back
// (FFT after IFFT, a filter after a transform) finds its pages in place
// rather than faulting in fresh ones, which the allocator would otherwise
// hand out after giving the old ones back to the system.
struct Parked {
    float* block = nullptr;
    std::size_t bytes = 0;  // usable size
};
Parked parked[2];
constexpr std::size_t kParkMin = std::size_t{64} << 10;
constexpr std::size_t kParkMax = std::size_t{32} << 20;

// A kept block of at least `bytes` bytes and not much more, cleared when
// `zeroed`; null when none fits.
float* unpark(std::size_t bytes, bool zeroed) {
    for (Parked& p : parked) {
        if (p.block != nullptr && p.bytes >= bytes && p.bytes - bytes <= bytes / 8) {
            float* block = p.block;
            p = Parked{};
            if (zeroed) std::memset(block, 0, bytes);
            return block;
        }
    }
    return nullptr;
}

// Frees a block unless another holder keeps it (or keeps it for reuse).
void giveback(float* block) {
    forget(block);
    if (block == nullptr || releaseshared(block)) return;
    const std::size_t bytes = roomsize(block);
    if (bytes < kParkMin || bytes > kParkMax) {
        giveroom(block);
        return;
    }
    giveroom(parked[1].block);
    parked[1] = parked[0];
    parked[0] = Parked{block, bytes};
}

// Per table, a slot below which none is free: the search for a free slot
// starts there, so that a read of many files does not scan the slots it
// has just filled again for each new block.
std::unordered_map<const t_cmmem*, int>& fullbelow() {
    static std::unordered_map<const t_cmmem*, int> marks;
    return marks;
}

// A slot of the table has become free.
void slotfreed(t_cmmem* mem, int slot) {
    auto it = fullbelow().find(mem);
    if (it != fullbelow().end() && slot < it->second) it->second = slot;
}

// The lowest free slot (1 and up), the table growing by 50 slots when
// full; false when it cannot grow.
bool freeslot(t_cmmem* mem, int* slot) {
    float**& slots = table(mem);
    int& from = fullbelow().try_emplace(mem, 1).first->second;
    for (int i = std::max(from, 1); i < mem->nallocated; ++i) {
        if (slots[i] == nullptr) {
            *slot = i;
            from = i;
            return true;
        }
    }
    int newsize = mem->nallocated + GROW_SLOTS;
    auto* grown = static_cast<float**>(std::realloc(slots, static_cast<size_t>(newsize) * sizeof(float*)));
    if (grown == nullptr) return false;
    for (int i = mem->nallocated; i < newsize; ++i) grown[i] = nullptr;
    *slot = mem->nallocated;
    from = mem->nallocated;
    slots = grown;
    mem->nallocated = newsize;
    return true;
}

// The hold of blocks for a command that may still fail (beginblockhold):
// per slot of trace memory what became of its block, and for a block moved
// aside the block itself (its slot holds a copy).
enum class Held : unsigned char { none, kept, givenback, aside };
struct BlockHold {
    bool open = false;
    std::vector<Held> marks;      // by slot
    std::vector<float*> aside;    // by slot: the block moved aside
    std::vector<int> slots;       // the slots held
};
BlockHold blockhold;

Held heldmark(const t_cmmem* mem, int slot) {
    if (!blockhold.open || mem != &cmmem || slot < 0 || static_cast<std::size_t>(slot) >= blockhold.marks.size())
        return Held::none;
    return blockhold.marks[static_cast<std::size_t>(slot)];
}

// The block of a held slot moves aside before it is written or resized:
// the slot takes a copy of its first `words` words in room of `room`
// words (the rest not set); null when no room can be had.
float* moveaside(int slot, std::size_t words, std::size_t room) {
    float*& in = table(&cmmem)[slot];
    auto* copy = static_cast<float*>(takeroom(std::max<std::size_t>(room, 1) * sizeof(float), false));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, in, std::min(words, room) * sizeof(float));
    blockhold.aside[static_cast<std::size_t>(slot)] = in;
    blockhold.marks[static_cast<std::size_t>(slot)] = Held::aside;
    in = copy;
    return copy;
}

// The words a block of trace memory holds: a shared array's length, else
// its room's.
std::size_t blockwords(const float* block);

}  // namespace

void iniam(t_cmmem* mem) {
    float**& slots = table(mem);
    if (mem->nallocated == 0) {
        auto* fresh = static_cast<float**>(std::calloc(INITIAL_SLOTS, sizeof(float*)));
        if (fresh == nullptr) {
            std::fputs("Error allocating initial memory-iniam\n  quitting\n", stdout);
            std::fflush(stdout);
            std::exit(1);
        }
        slots = fresh;
        mem->nallocated = INITIAL_SLOTS;
        fullbelow().erase(mem);
        return;
    }
    if (mem == &cmmem && blockhold.open) {
        // The blocks moved aside go with the rest.
        for (int slot : blockhold.slots) {
            const auto at = static_cast<std::size_t>(slot);
            if (blockhold.marks[at] == Held::aside) giveback(blockhold.aside[at]);
            blockhold.marks[at] = Held::none;
            blockhold.aside[at] = nullptr;
        }
        blockhold.slots.clear();
        blockhold.open = false;
    }
    for (int i = 0; i < mem->nallocated; ++i) {
        giveback(slots[i]);
        slots[i] = nullptr;
        unmarkvars(mem, i);
    }
    fullbelow().erase(mem);
}

void endam(t_cmmem* mem) {
    if (mem->nallocated > 0) iniam(mem);
    std::free(table(mem));
    table(mem) = nullptr;
    mem->nallocated = 0;
    fullbelow().erase(mem);
}

ExtremaNotes::ExtremaNotes() { ++notebook().open; }

ExtremaNotes::~ExtremaNotes() {
    NoteBook& book = notebook();
    // Only the notes of shared arrays, which no holder changes, outlive the
    // command; a block of memory's own may be written from now on. A note
    // of values beyond the single-precision range ends with the command too:
    // the reader that took it has warned once, and a later command that
    // makes a file of the array warns again.
    if (--book.open == 0)
        std::erase_if(book.notes, [](const auto& note) { return note.second.beyond || !isshared(note.first); });
}

void noteExtrema(const float* block, int n, float minimum, float maximum, float mean, bool beyond) {
    NoteBook& book = notebook();
    if (book.open == 0 || block == nullptr || n < 1) return;
    book.notes[block] = Extrema{n, minimum, maximum, mean, beyond || minimum < -REALMAX || maximum > REALMAX};
}

void noteSum(const float* block, int n, double sum) {
    NoteBook& book = notebook();
    if (book.open == 0 || block == nullptr || n < 1) return;
    auto it = book.notes.find(block);
    if (it != book.notes.end() && it->second.n == n) it->second.sum = sum;
}

bool notedSum(const float* block, int n, double* sum) {
    NoteBook& book = notebook();
    if (book.notes.empty() || (book.open == 0 && !isshared(block))) return false;
    auto it = book.notes.find(block);
    if (it == book.notes.end() || it->second.n != n || it->second.sum != it->second.sum) return false;
    *sum = it->second.sum;
    return true;
}

bool notedExtrema(const float* block, int n, float* minimum, float* maximum, float* mean) {
    NoteBook& book = notebook();
    if (book.notes.empty() || (book.open == 0 && !isshared(block))) return false;
    auto it = book.notes.find(block);
    if (it == book.notes.end() || it->second.n != n) return false;
    *minimum = it->second.minimum;
    *maximum = it->second.maximum;
    *mean = it->second.mean;
    return true;
}

float* allamb(t_cmmem* mem, int nwords, int* slot, int* nerr, bool zeroed) {
    *nerr = 0;
    *slot = 0;
    if (nwords < 0 || table(mem) == nullptr) {
        fail301(nwords, slot, nerr);
        return nullptr;
    }
    // The block is had before the table grows, so a failure changes nothing.
    size_t count = nwords > 0 ? static_cast<size_t>(nwords) : 1;
    float* block = unpark(count * sizeof(float), zeroed);
    if (block == nullptr) {
        block = static_cast<float*>(takeroom(count * sizeof(float), zeroed));
        if (block == nullptr) {
            fail301(nwords, slot, nerr);
            return nullptr;
        }
    }
    int free_slot = 0;
    if (!freeslot(mem, &free_slot)) {
        giveroom(block);
        fail301(nwords, slot, nerr);
        return nullptr;
    }
    table(mem)[free_slot] = block;
    *slot = free_slot;
    return block;
}

void adoptamb(t_cmmem* mem, float* block, std::size_t nwords, int* slot, int* nerr) {
    *nerr = 0;
    *slot = 0;
    int free_slot = 0;
    if (block == nullptr || table(mem) == nullptr || !freeslot(mem, &free_slot)) {
        fail301(static_cast<int>(nwords), slot, nerr);
        return;
    }
    holdshared(block, nwords);
    table(mem)[free_slot] = block;
    *slot = free_slot;
}

float* arrayforholder(int slot) {
    if (slot < 1 || slot >= cmmem.nallocated) return nullptr;
    return table(&cmmem)[slot];
}

void relamb(t_cmmem* mem, int slot, int* nerr) {
    *nerr = 0;
    if (slot < 1 || slot >= mem->nallocated) return;
    float**& slots = table(mem);
    switch (heldmark(mem, slot)) {
        case Held::none: break;
        case Held::kept: blockhold.marks[static_cast<std::size_t>(slot)] = Held::givenback; return;
        case Held::givenback: return;
        case Held::aside:
            // The copy goes; the block held waits in its slot.
            giveback(slots[slot]);
            slots[slot] = blockhold.aside[static_cast<std::size_t>(slot)];
            blockhold.aside[static_cast<std::size_t>(slot)] = nullptr;
            blockhold.marks[static_cast<std::size_t>(slot)] = Held::givenback;
            return;
    }
    giveback(slots[slot]);
    slots[slot] = nullptr;
    unmarkvars(mem, slot);
    slotfreed(mem, slot);
}

float* reaamb(t_cmmem* mem, int newsize, int /*oldsize*/, int slot, int* newslot, int* nerr) {
    *nerr = 0;
    float** slots = table(mem);
    if (slot < 1 || slot >= mem->nallocated || slots[slot] == nullptr || newsize < 0) {
        *nerr = 193;
        *newslot = -1;
        return nullptr;
    }
    size_t count = newsize > 0 ? static_cast<size_t>(newsize) : 1;
    if (heldmark(mem, slot) == Held::kept) {
        // The block held stays as it is: the slot takes a resized copy.
        float* copy = moveaside(slot, blockwords(slots[slot]), count);
        if (copy == nullptr) {
            *nerr = 193;
            *newslot = -1;
            return nullptr;
        }
        *newslot = slot;
        return copy;
    }
    forget(slots[slot]);
    if (isshared(slots[slot])) {
        // The other holder keeps the array as it is: the block moves to a
        // copy of its own.
        auto* copy = static_cast<float*>(takeroom(count * sizeof(float), false));
        if (copy == nullptr) {
            *nerr = 193;
            *newslot = -1;
            return nullptr;
        }
        std::memcpy(copy, slots[slot], std::min(count, shared().arrays[slots[slot]].nwords) * sizeof(float));
        releaseshared(slots[slot]);
        slots[slot] = copy;
        *newslot = slot;
        return copy;
    }
    auto* block = static_cast<float*>(resizeroom(slots[slot], count * sizeof(float)));
    if (block == nullptr) {
        *nerr = 193;
        *newslot = -1;
        return nullptr;
    }
    slots[slot] = block;
    *newslot = slot;
    return block;
}

std::uint32_t* allvarsblock(int nwords, int* slot, int* nerr) {
    float* block = allamb(&cmmem, nwords, slot, nerr);
    if (block == nullptr) return nullptr;
    if (varsmarks.size() <= static_cast<std::size_t>(*slot)) varsmarks.resize(static_cast<std::size_t>(cmmem.nallocated));
    varsmarks[static_cast<std::size_t>(*slot)] = 1;
    return reinterpret_cast<std::uint32_t*>(block);
}

[[gnu::hot]] std::uint32_t* varswords(int slot) {
    if (slot < 1 || static_cast<std::size_t>(slot) >= varsmarks.size() || varsmarks[static_cast<std::size_t>(slot)] == 0)
        return nullptr;
    return reinterpret_cast<std::uint32_t*>(table(&cmmem)[slot]);
}

void holdshared(const float* block, std::size_t nwords) {
    if (block == nullptr) return;
    auto [it, fresh] = shared().arrays.try_emplace(block, Holders{2, nwords, 0});
    if (!fresh) {
#ifdef KEB_SHARED_CHECK
        verify(block, it->second);
#endif
        ++it->second.count;
        it->second.nwords = std::max(it->second.nwords, nwords);
    }
#ifdef KEB_SHARED_CHECK
    it->second.sum = checksum(block, it->second.nwords);
#endif
}

bool releaseshared(const float* block) {
    SharedArrays& book = shared();
    if (block == nullptr || book.arrays.empty()) return false;
    auto it = book.arrays.find(block);
    if (it == book.arrays.end()) return false;
#ifdef KEB_SHARED_CHECK
    verify(block, it->second);
#endif
    if (--it->second.count < 2) {
        // Its one holder left may write it in place from now on.
        book.arrays.erase(it);
        forget(block);
    }
    return true;
}

bool isshared(const float* block) {
    const SharedArrays& book = shared();
    return block != nullptr && !book.arrays.empty() && book.arrays.count(block) != 0;
}

std::size_t sharedwords(const float* block) {
    const SharedArrays& book = shared();
    if (block == nullptr || book.arrays.empty()) return 0;
    auto it = book.arrays.find(block);
    return it == book.arrays.end() ? 0 : it->second.nwords;
}

float* writablesamples(t_cmmem* mem, int slot, int* nerr) {
    *nerr = 0;
    if (slot < 1 || slot >= mem->nallocated) return nullptr;
    if (heldmark(mem, slot) == Held::kept && table(mem)[slot] != nullptr) {
        // The block held stays as it is: the slot takes a copy of its own.
        const std::size_t words = blockwords(table(mem)[slot]);
        float* copy = moveaside(slot, words, words);
        if (copy == nullptr) {
            int none = 0;
            fail301(static_cast<int>(words), &none, nerr);
        }
        return copy;
    }
    float* block = table(mem)[slot];
    SharedArrays& book = shared();
    if (block == nullptr || book.arrays.empty()) return block;
    auto it = book.arrays.find(block);
    if (it == book.arrays.end()) return block;
    const std::size_t n = it->second.nwords;
    auto* copy = static_cast<float*>(takeroom(std::max<std::size_t>(n, 1) * sizeof(float), false));
    if (copy == nullptr) {
        int none = 0;
        fail301(static_cast<int>(n), &none, nerr);
        return nullptr;
    }
    std::memcpy(copy, block, n * sizeof(float));
    forget(block);
    releaseshared(block);
    table(mem)[slot] = copy;
    return copy;
}

void* takeroom(std::size_t bytes, bool zeroed) {
    if (bytes >= kPoolMinBytes) return pooltake(bytes, zeroed);
    return zeroed ? std::calloc(bytes > 0 ? bytes : 1, 1) : std::malloc(bytes > 0 ? bytes : 1);
}

std::size_t roomsize(const void* block) {
    if (block == nullptr) return 0;
    const std::size_t inpool = poolsize(block);
    return inpool > 0 ? inpool : malloc_usable_size(const_cast<void*>(block));
}

void* resizeroom(void* block, std::size_t bytes) {
    if (block == nullptr) return takeroom(bytes, false);
    forget(static_cast<const float*>(block));
    const std::size_t old = poolsize(block);
    if (old == 0) return std::realloc(block, bytes > 0 ? bytes : 1);
    if (bytes >= kPoolMinBytes && poolresize(block, bytes)) return block;
    // Into other room (another area, or malloc's for a small one).
    void* moved = takeroom(bytes, false);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(old, bytes));
    poolgive(block);
    return moved;
}

void giveroom(void* block) {
    // Room given back takes its extrema's note with it: a block taken later
    // at the same address holds other samples.
    forget(static_cast<const float*>(block));
    if (poolsize(block) > 0) poolgive(block);
    else std::free(block);
}

float* writablesamples(int slot, int* nerr) { return writablesamples(&cmmem, slot, nerr); }

float* ownblock(int slot, int* nerr) {
    *nerr = 0;
    float* block = slot >= 1 && slot < cmmem.nallocated ? table(&cmmem)[slot] : nullptr;
    if (block != nullptr && !isshared(block)) return block;
    *nerr = 901;
    setmsg("ERROR", *nerr);
    apimsg(slot);
    return nullptr;
}

namespace {

std::size_t blockwords(const float* block) {
    const std::size_t shared = sharedwords(block);
    return shared > 0 ? shared : roomsize(block) / sizeof(float);
}

}  // namespace

bool beginblockhold(const int* slots, std::size_t count) {
    if (blockhold.open) return false;
    const auto size = static_cast<std::size_t>(std::max(cmmem.nallocated, 0));
    if (blockhold.marks.size() < size) {
        blockhold.marks.resize(size, Held::none);
        blockhold.aside.resize(size, nullptr);
    }
    blockhold.open = true;
    blockhold.slots.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const int slot = slots[k];
        if (slot < 1 || static_cast<std::size_t>(slot) >= size || table(&cmmem)[slot] == nullptr) continue;
        Held& mark = blockhold.marks[static_cast<std::size_t>(slot)];
        if (mark != Held::none) continue;
        mark = Held::kept;
        blockhold.slots.push_back(slot);
    }
    return true;
}

std::vector<int> endblockhold(bool putback) {
    std::vector<int> freed;
    if (!blockhold.open) return freed;
    float** slots = table(&cmmem);
    for (int slot : blockhold.slots) {
        const auto at = static_cast<std::size_t>(slot);
        switch (blockhold.marks[at]) {
            case Held::none:
            case Held::kept: break;
            case Held::givenback:
                if (putback) break;
                giveback(slots[slot]);
                slots[slot] = nullptr;
                unmarkvars(&cmmem, slot);
                slotfreed(&cmmem, slot);
                freed.push_back(slot);
                break;
            case Held::aside:
                if (putback) {
                    giveback(slots[slot]);
                    slots[slot] = blockhold.aside[at];
                } else {
                    giveback(blockhold.aside[at]);
                }
                blockhold.aside[at] = nullptr;
                break;
        }
        blockhold.marks[at] = Held::none;
    }
    blockhold.slots.clear();
    blockhold.open = false;
    return freed;
}

bool blockheld(int slot) { return heldmark(&cmmem, slot) != Held::none; }

void checkshared() {
#ifdef KEB_SHARED_CHECK
    for (const auto& [block, h] : shared().arrays) verify(block, h);
#endif
}

namespace {

// Gives the advice to the whole units of `unit` bytes (a power of two)
// inside the area.
void adviseinside(void* start, std::size_t bytes, uintptr_t unit, int advice) {
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + unit - 1) & ~(unit - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(unit - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void advisehuge(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t huge = uintptr_t{1} << 21;
    // Every whole huge page inside the area, however few: a block of
    // 4,000,000 bytes (10^6 samples) mostly holds one.
    if (bytes >= huge) adviseinside(start, bytes, huge, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

void prefault(void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes < (std::size_t{256} << 10)) return;
    adviseinside(start, bytes, static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)), MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace keb
