#include "workset/tvmemory.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "runtime/blockmem.h"

namespace keb {

namespace {

// Live blocks in allocation order: records in one array, linked in order
// through their indexes, and found by address through an open-addressing
// table of record indexes, so that recording and dropping a block take
// constant time without allocating per block.
struct Record {
    const void* address;
    std::size_t size;
    int64_t prev;
    int64_t next;  // also the link of the free-record list
};

class LiveBlocks {
public:
    uint64_t bytes = 0;
    std::size_t count = 0;

    bool add(const void* block, std::size_t size) {
        if ((count + 1) * 2 > slots_.size() && !grow()) return false;
        int64_t r;
        if (free_ >= 0) {
            r = free_;
            free_ = records_[static_cast<std::size_t>(r)].next;
        } else {
            try {
                records_.push_back(Record{});
            } catch (const std::bad_alloc&) {
                return false;
            }
            r = static_cast<int64_t>(records_.size()) - 1;
        }
        records_[static_cast<std::size_t>(r)] = Record{block, size, tail_, -1};
        if (tail_ >= 0) records_[static_cast<std::size_t>(tail_)].next = r;
        else head_ = r;
        tail_ = r;
        place(r);
        ++count;
        bytes += size;
        return true;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The table slot of block's record, or kNone.
    std::size_t find(const void* block) const {
        if (slots_.empty()) return kNone;
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(block) & mask; slots_[i].rec >= 0; i = (i + 1) & mask)
            if (slots_[i].key == block) return i;
        return kNone;
    }

    // Drops the record found at a slot by find.
    void drop_at(std::size_t slot) {
        if (slot == kNone) return;
        int64_t r = slots_[slot].rec;
        erase_slot(slot);
        unlink(r);
    }

    std::size_t size_at(std::size_t slot) const {
        return records_[static_cast<std::size_t>(slots_[slot].rec)].size;
    }

    template <class F>
    void each(F f) const {
        for (int64_t r = head_; r >= 0; r = records_[static_cast<std::size_t>(r)].next)
            f(records_[static_cast<std::size_t>(r)]);
    }

private:
    std::vector<Record> records_;
    struct Slot {
        const void* key;
        int64_t rec;  // record index, or -1 for an empty slot
    };
    std::vector<Slot> slots_;
    int64_t head_ = -1, tail_ = -1, free_ = -1;

    static std::size_t hash(const void* p) {
        uint64_t x = reinterpret_cast<uintptr_t>(p);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }

    void place(int64_t r) { place(Slot{records_[static_cast<std::size_t>(r)].address, r}); }
    void place(const Slot& s) {
        std::size_t mask = slots_.size() - 1;
        std::size_t i = hash(s.key) & mask;
        while (slots_[i].rec >= 0) i = (i + 1) & mask;
        slots_[i] = s;
    }

    bool grow() {
        std::vector<Slot> bigger;
        try {
            bigger.assign(slots_.empty() ? 1024 : slots_.size() * 2, Slot{nullptr, -1});
        } catch (const std::bad_alloc&) {
            return false;
        }
        slots_.swap(bigger);
        for (const Slot& s : bigger)
            if (s.rec >= 0) place(s);
        return true;
    }

    // Removes slot i, moving later entries of its run back so that every
    // entry stays reachable from its home slot.
    void erase_slot(std::size_t i) {
        std::size_t mask = slots_.size() - 1;
        std::size_t j = i;
        for (;;) {
            slots_[i] = Slot{nullptr, -1};
            for (;;) {
                j = (j + 1) & mask;
                if (slots_[j].rec < 0) return;
                std::size_t home = hash(slots_[j].key) & mask;
                // Move j back to i unless its home lies cyclically in (i, j].
                bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
                if (!stays) break;
            }
            slots_[i] = slots_[j];
            i = j;
        }
    }

    void unlink(int64_t r) {
        Record& rec = records_[static_cast<std::size_t>(r)];
        if (rec.prev >= 0) records_[static_cast<std::size_t>(rec.prev)].next = rec.next;
        else head_ = rec.next;
        if (rec.next >= 0) records_[static_cast<std::size_t>(rec.next)].prev = rec.prev;
        else tail_ = rec.prev;
        bytes -= rec.size;
        --count;
        rec.address = nullptr;
        rec.next = free_;
        free_ = r;
    }
};

LiveBlocks& live() {
    static LiveBlocks* blocks = new LiveBlocks();  // lives as long as the process
    return *blocks;
}

// A block whose record cannot be made is handed back unrecorded.
void record(void* block, std::size_t size) {
    if (block != nullptr) live().add(block, size);
}


long sys_physical_pages() { return sysconf(_SC_PHYS_PAGES); }
long sys_available_pages() { return sysconf(_SC_AVPHYS_PAGES); }
long sys_page_size() { return sysconf(_SC_PAGESIZE); }

TvMemoryQueries g_queries{sys_physical_pages, sys_available_pages, sys_page_size};
bool g_physical_known = false;
uint64_t g_physical_pages = 0;
uint64_t g_page_size = 0;

void learn_physical() {
    if (g_physical_known) return;
    long pages = g_queries.physicalPages();
    long size = g_queries.pageSize();
    g_physical_pages = pages > 0 ? static_cast<uint64_t>(pages) : 0;
    g_page_size = size > 0 ? static_cast<uint64_t>(size) : 0;
    g_physical_known = true;
}

}  // namespace

void* tvMalloc(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    record(p, size);
    return p;
}

void* tvCalloc(std::size_t count, std::size_t size) {
    void* p = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    record(p, count * size);
    return p;
}

void* tvRealloc(void* block, std::size_t size) {
    // The old record is dropped only once the block has been resized, so a
    // failed resize leaves it as it was.
    std::size_t old = live().find(block);
    void* p = resizeroom(block, size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;
    live().drop_at(old);
    record(p, size);
    return p;
}

void tvFree(void* block) {
    if (block == nullptr) return;
    // An address inside a live block, or in a loaded object's static data,
    // is no block of its own: left alone rather than handed to the
    // allocator.
    const std::size_t slot = live().find(block);
    if (slot == LiveBlocks::kNone) {
        const void* start = nullptr;
        std::size_t size = 0;
        Dl_info info;
        if (tvWithin(block, &start, &size) || dladdr(block, &info) != 0) return;
    }
    live().drop_at(slot);
    if (releaseshared(static_cast<const float*>(block))) return;
    giveroom(block);
}

float* tvNewSamples(std::size_t n) {
    const std::size_t size = n * sizeof(float);
    void* p = takeroom(size, false);
    record(p, size);
    return static_cast<float*>(p);
}

void tvHold(const void* block, std::size_t size) {
    if (block != nullptr) live().add(block, size);
}

bool tvTracked(const void* block, std::size_t* size) {
    const std::size_t slot = block != nullptr ? live().find(block) : LiveBlocks::kNone;
    if (slot == LiveBlocks::kNone) return false;
    *size = live().size_at(slot);
    return true;
}

bool tvWithin(const void* address, const void** start, std::size_t* size) {
    if (address == nullptr) return false;
    if (tvTracked(address, size)) {
        *start = address;
        return true;
    }
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool found = false;
    live().each([&](const Record& r) {
        const auto first = reinterpret_cast<uintptr_t>(r.address);
        if (!found && at > first && at - first < r.size) {
            *start = r.address;
            *size = r.size;
            found = true;
        }
    });
    return found;
}

uint64_t tvTotalPhysicalBytes() {
    learn_physical();
    return g_physical_pages * g_page_size;
}

uint64_t tvAvailPhysicalBytes() {
    learn_physical();
    long pages = g_queries.availablePages();
    return (pages > 0 ? static_cast<uint64_t>(pages) : 0) * g_page_size;
}

uint64_t tvAllocatedBytes() { return live().bytes; }

double tvFracPhysMemUsed() {
    uint64_t total = tvTotalPhysicalBytes();
    if (total == 0) return 0.0;
    return static_cast<double>(live().bytes) / static_cast<double>(total);
}

void tvPrintContents() {
    live().each([](const Record& r) { std::printf("Address = %p\t\t Size = %zu\n", r.address, r.size); });
}

std::size_t tvLiveBlocks() { return live().count; }

void tvSetMemoryQueries(const TvMemoryQueries* queries) {
    if (queries == nullptr) g_queries = TvMemoryQueries{sys_physical_pages, sys_available_pages, sys_page_size};
    else g_queries = *queries;
    g_physical_known = false;
}

}  // namespace keb
