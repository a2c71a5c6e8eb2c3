#include "workset/tvmemory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <new>
#include <unordered_map>

namespace keb {

namespace {

struct Record {
    void* address;
    std::size_t size;
};

// Live blocks in allocation order, with an index by address so that a
// block is found and dropped in constant time.
struct LiveBlocks {
    std::list<Record> order;
    std::unordered_map<void*, std::list<Record>::iterator> where;
    uint64_t bytes = 0;
};

LiveBlocks& live() {
    static LiveBlocks* blocks = new LiveBlocks();  // lives as long as the process
    return *blocks;
}

void record(void* block, std::size_t size) {
    if (block == nullptr) return;
    LiveBlocks& l = live();
    try {
        l.order.push_back(Record{block, size});
        try {
            l.where[block] = std::prev(l.order.end());
        } catch (const std::bad_alloc&) {
            l.order.pop_back();
            return;
        }
        l.bytes += size;
    } catch (const std::bad_alloc&) {
        // The block goes back unrecorded.
    }
}

void drop(void* block) {
    LiveBlocks& l = live();
    auto it = l.where.find(block);
    if (it == l.where.end()) return;
    l.bytes -= it->second->size;
    l.order.erase(it->second);
    l.where.erase(it);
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
    // The old block's record is found before the block moves.
    LiveBlocks& l = live();
    auto old = l.where.find(block);
    void* p = std::realloc(block, size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;  // the old block stays as it was
    if (old != l.where.end()) {
        l.bytes -= old->second->size;
        l.order.erase(old->second);
        l.where.erase(old);
    }
    record(p, size);
    return p;
}

void tvFree(void* block) {
    if (block == nullptr) return;
    drop(block);
    std::free(block);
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
    for (const Record& r : live().order)
        std::printf("Address = %p\t\t Size = %zu\n", r.address, r.size);
}

std::size_t tvLiveBlocks() { return live().order.size(); }

void tvSetMemoryQueries(const TvMemoryQueries* queries) {
    if (queries == nullptr) g_queries = TvMemoryQueries{sys_physical_pages, sys_available_pages, sys_page_size};
    else g_queries = *queries;
    g_physical_known = false;
}

}  // namespace keb
