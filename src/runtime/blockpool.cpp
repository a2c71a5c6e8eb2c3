#include "runtime/blockpool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KEB_POOL_POISON(a, n) ASAN_POISON_MEMORY_REGION((a), (n))
#define KEB_POOL_UNPOISON(a, n) ASAN_UNPOISON_MEMORY_REGION((a), (n))
constexpr std::size_t kGuard = 64;  // poisoned bytes at least after each block
#else
#define KEB_POOL_POISON(a, n) ((void)(a), (void)(n))
#define KEB_POOL_UNPOISON(a, n) ((void)(a), (void)(n))
constexpr std::size_t kGuard = 0;
#endif

namespace keb {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHuge = std::size_t{2} << 20;
constexpr std::size_t kAreaBytes = std::size_t{64} << 20;

std::size_t roundup(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

struct Area {
    std::size_t length = 0;
    std::map<std::size_t, std::size_t> free;  // offset -> length of each free run, runs apart
    // The parts of the free runs whose pages still hold what a block given
    // back left there (offset -> length, runs apart): kept for the next
    // block rather than faulted in afresh, and cleared when taken.
    std::map<std::size_t, std::size_t> idle;
    std::size_t blocks = 0;
};

struct Block {
    std::size_t bytes;  // asked for
    std::size_t span;   // pages taken, in bytes
};

struct Pool {
    std::map<std::uintptr_t, Area> areas;  // by start address
    std::unordered_map<std::uintptr_t, Block> blocks;
    std::uintptr_t lowest = UINTPTR_MAX, highest = 0;  // bounds of every area, for a quick refusal
    std::size_t live = 0;  // pages of the blocks alive, in bytes
    std::size_t idle = 0;  // pages kept from blocks given back, in bytes
};

Pool& pool() {
    static Pool p;
    return p;
}

std::size_t spanof(std::size_t bytes) { return roundup(bytes + kGuard, kPage); }

// The area holding the address, or null.
std::pair<const std::uintptr_t, Area>* areaof(std::uintptr_t at) {
    Pool& p = pool();
    if (at < p.lowest || at >= p.highest) return nullptr;
    auto it = p.areas.upper_bound(at);
    if (it == p.areas.begin()) return nullptr;
    --it;
    return at < it->first + it->second.length ? &*it : nullptr;
}

// Adds the run [offset, offset + length) to a map of runs, joined with its
// neighbours.
void addrun(std::map<std::size_t, std::size_t>& runs, std::size_t offset, std::size_t length) {
    auto next = runs.lower_bound(offset);
    if (next != runs.end() && next->first == offset + length) {
        length += next->second;
        next = runs.erase(next);
    }
    if (next != runs.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == offset) {
            before->second += length;
            return;
        }
    }
    runs.emplace(offset, length);
}

// Takes [offset, offset + length) out of the area's idle runs, clearing
// the bytes of it below `clear` (an offset) when they held old samples;
// returns the idle bytes taken.
std::size_t takeidle(Area& area, std::uintptr_t base, std::size_t offset, std::size_t length, std::size_t clear) {
    if (area.idle.empty()) return 0;
    const std::size_t end = offset + length;
    auto it = area.idle.upper_bound(offset);
    if (it != area.idle.begin()) --it;
    std::size_t taken = 0;
    while (it != area.idle.end() && it->first < end) {
        const std::size_t from = it->first, to = it->first + it->second;
        if (to <= offset) {
            ++it;
            continue;
        }
        const std::size_t lo = std::max(from, offset), hi = std::min(to, end);
        if (lo < clear) {
            void* at = reinterpret_cast<void*>(base + lo);
            const std::size_t n = std::min(hi, clear) - lo;
            KEB_POOL_UNPOISON(at, n);
            std::memset(at, 0, n);
            KEB_POOL_POISON(at, n);
        }
        taken += hi - lo;
        it = area.idle.erase(it);
        if (from < lo) area.idle.emplace(from, lo - from);
        if (hi < to) it = area.idle.emplace(hi, to - hi).first;
    }
    return taken;
}

// Puts a run given back among the area's free runs, joined with its
// neighbours. Its pages stay with the program, idle, for the blocks after
// it: a command that gives back a block and takes one of like size (FFT
// after IFFT, the next file of a loop) takes no fresh pages.
void release(Area& area, std::uintptr_t base, std::size_t offset, std::size_t length) {
    void* at = reinterpret_cast<void*>(base + offset);
    KEB_POOL_POISON(at, length);
    pool().idle += length;
    addrun(area.idle, offset, length);
    addrun(area.free, offset, length);
}

void advise(std::uintptr_t base, std::size_t length) {
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(base), length, MADV_HUGEPAGE);
#endif
    KEB_POOL_POISON(reinterpret_cast<void*>(base), length);
}

// Address room reserved (without memory) at the first block for the areas,
// which take it from its start one after another: the area there grows by
// each new part, so that blocks taken one after another run on from one
// part into the next and leave no part-used huge page at each part's end.
// Areas past it, or when it cannot be had, are mapped apart.
constexpr std::size_t kReserveBytes = std::size_t{64} << 30;
struct Reserve {
    bool tried = false;
    std::uintptr_t base = 0;
    std::size_t size = 0;
};
Reserve reserve;

std::pair<const std::uintptr_t, Area>* growreserved(std::size_t length) {
    if (!reserve.tried) {
        reserve.tried = true;
        void* map = ::mmap(nullptr, kReserveBytes + kHuge, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map != MAP_FAILED) {
            const auto raw = reinterpret_cast<std::uintptr_t>(map);
            reserve.base = roundup(raw, kHuge);
            reserve.size = kReserveBytes;
            if (reserve.base > raw) ::munmap(map, reserve.base - raw);
            ::munmap(reinterpret_cast<void*>(reserve.base + kReserveBytes), raw + kHuge - reserve.base);
        }
    }
    if (reserve.base == 0) return nullptr;
    Pool& p = pool();
    auto it = p.areas.find(reserve.base);
    const std::size_t used = it == p.areas.end() ? 0 : it->second.length;
    if (length > reserve.size - used) return nullptr;
    const std::uintptr_t end = reserve.base + used;
    if (::mprotect(reinterpret_cast<void*>(end), length, PROT_READ | PROT_WRITE) != 0) return nullptr;
    advise(end, length);
    if (it == p.areas.end()) it = p.areas.emplace(reserve.base, Area{}).first;
    Area& area = it->second;
    auto last = area.free.empty() ? area.free.end() : std::prev(area.free.end());
    if (last != area.free.end() && last->first + last->second == area.length) last->second += length;
    else area.free.emplace(area.length, length);
    area.length += length;
    if (reserve.base < p.lowest) p.lowest = reserve.base;
    if (end + length > p.highest) p.highest = end + length;
    return &*it;
}

// A fresh area of at least `span` bytes, mapped on a 2 MB boundary and
// advised for huge pages: the reserved area grown while the reserved room
// lasts, else a new one.
std::pair<const std::uintptr_t, Area>* newarea(std::size_t span) {
    const std::size_t length = span > kAreaBytes ? roundup(span, kHuge) : kAreaBytes;
    if (auto* grown = growreserved(length)) return grown;
    void* map = ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    const auto raw = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t base = roundup(raw, kHuge);
    if (base > raw) ::munmap(map, base - raw);
    if (raw + kHuge > base) ::munmap(reinterpret_cast<void*>(base + length), raw + kHuge - base);
    advise(base, length);
    Pool& p = pool();
    auto [it, fresh] = p.areas.emplace(base, Area{});
    it->second.length = length;
    it->second.free.emplace(0, length);
    if (base < p.lowest) p.lowest = base;
    if (base + length > p.highest) p.highest = base + length;
    return &*it;
}

void forgetarea(std::uintptr_t base) {
    Pool& p = pool();
    auto it = p.areas.find(base);
    KEB_POOL_UNPOISON(reinterpret_cast<void*>(base), it->second.length);
    // The reserved area goes back to reserved room, the others are unmapped.
    if (base == reserve.base) ::mmap(reinterpret_cast<void*>(base), it->second.length, PROT_NONE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    else ::munmap(reinterpret_cast<void*>(base), it->second.length);
    p.areas.erase(it);
    p.lowest = p.areas.empty() ? UINTPTR_MAX : p.areas.begin()->first;
    p.highest = p.areas.empty() ? 0 : p.areas.rbegin()->first + p.areas.rbegin()->second.length;
}

// The idle pages the pool keeps at most: an eighth of the blocks alive,
// and never less than 16 MiB, so that the pages of a loop's blocks stay
// while memory no user would miss is given back.
constexpr std::size_t kIdleFloor = std::size_t{16} << 20;
std::size_t idlecap() { return std::max(kIdleFloor, pool().live / 8); }

// Gives idle pages back to the system, those at the highest addresses
// first (blocks are taken from the lowest free run), until no more than
// `keep` bytes are left idle; then unmaps the areas left without blocks
// and without idle pages.
void trimidle(std::size_t keep) {
    Pool& p = pool();
    for (auto a = p.areas.rbegin(); a != p.areas.rend() && p.idle > keep; ++a) {
        Area& area = a->second;
        while (!area.idle.empty() && p.idle > keep) {
            auto last = std::prev(area.idle.end());
            std::size_t offset = last->first, length = last->second;
            const std::size_t excess = p.idle - keep;
            // Whole pages from the run's end, as many as bring the pool to `keep`.
            if (length > excess) {
                const std::size_t cut = roundup(excess, kPage);
                if (cut < length) {
                    offset += length - cut;
                    last->second = length - cut;
                    length = cut;
                } else {
                    area.idle.erase(last);
                }
            } else {
                area.idle.erase(last);
            }
            void* at = reinterpret_cast<void*>(a->first + offset);
            KEB_POOL_UNPOISON(at, length);
            ::madvise(at, length, MADV_DONTNEED);
            KEB_POOL_POISON(at, length);
            p.idle -= std::min(p.idle, length);
        }
    }
    for (auto a = p.areas.begin(); a != p.areas.end();) {
        const std::uintptr_t base = a->first;
        const bool empty = a->second.blocks == 0 && a->second.idle.empty();
        ++a;
        if (empty) forgetarea(base);
    }
}

}  // namespace

void pooltrim() { trimidle(0); }

void* pooltake(std::size_t bytes, bool zeroed) {
    if (bytes > (std::size_t{1} << 46)) return nullptr;
    const std::size_t span = spanof(bytes);
    Pool& p = pool();
    // The lowest free run that holds the block, in the areas by address.
    std::pair<const std::uintptr_t, Area>* home = nullptr;
    std::map<std::size_t, std::size_t>::iterator run;
    for (auto& entry : p.areas) {
        for (auto r = entry.second.free.begin(); r != entry.second.free.end(); ++r) {
            if (r->second >= span) {
                home = &entry;
                run = r;
                break;
            }
        }
        if (home != nullptr) break;
    }
    if (home == nullptr) {
        home = newarea(span);
        if (home == nullptr) return nullptr;
        // The run that now holds the block: the area's last.
        run = std::prev(home->second.free.end());
    }
    Area& area = home->second;
    const std::size_t offset = run->first, left = run->second - span;
    area.free.erase(run);
    if (left > 0) area.free.emplace(offset + span, left);
    ++area.blocks;
    p.live += span;
    // Pages kept from blocks given back are cleared up to the block's end;
    // fresh pages are zero already.
    p.idle -= takeidle(area, home->first, offset, span, zeroed ? offset + bytes : offset);
    const std::uintptr_t at = home->first + offset;
    p.blocks.emplace(at, Block{bytes, span});
    KEB_POOL_UNPOISON(reinterpret_cast<void*>(at), bytes);
    return reinterpret_cast<void*>(at);
}

std::size_t poolsize(const void* block) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    Pool& p = pool();
    if (at < p.lowest || at >= p.highest) return 0;
    auto it = p.blocks.find(at);
    return it == p.blocks.end() ? 0 : it->second.bytes;
}

void poolgive(void* block) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    Pool& p = pool();
    auto it = p.blocks.find(at);
    auto* home = areaof(at);
    if (it == p.blocks.end() || home == nullptr) return;
    Area& area = home->second;
    release(area, home->first, at - home->first, it->second.span);
    p.live -= it->second.span;
    p.blocks.erase(it);
    --area.blocks;
    if (p.idle > idlecap()) trimidle(idlecap() / 2);
}

bool poolresize(void* block, std::size_t bytes) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    Pool& p = pool();
    auto it = p.blocks.find(at);
    auto* home = areaof(at);
    if (it == p.blocks.end() || home == nullptr || bytes > (std::size_t{1} << 46)) return false;
    Area& area = home->second;
    Block& b = it->second;
    const std::size_t span = spanof(bytes);
    const std::size_t offset = at - home->first;
    if (span > b.span) {
        auto next = area.free.find(offset + b.span);
        if (next == area.free.end() || b.span + next->second < span) return false;
        const std::size_t left = b.span + next->second - span;
        area.free.erase(next);
        if (left > 0) area.free.emplace(offset + span, left);
        // The bytes past the old size need not be zero.
        p.idle -= takeidle(area, home->first, offset + b.span, span - b.span, 0);
        p.live += span - b.span;
    } else if (span < b.span) {
        release(area, home->first, offset + span, b.span - span);
        p.live -= b.span - span;
    }
    KEB_POOL_POISON(block, span);
    KEB_POOL_UNPOISON(block, bytes);
    b = Block{bytes, span};
    if (p.idle > idlecap()) trimidle(idlecap() / 2);
    return true;
}

PoolFigures poolfigures() {
    const Pool& p = pool();
    return PoolFigures{p.areas.size(), p.blocks.size(), p.idle};
}

}  // namespace keb
