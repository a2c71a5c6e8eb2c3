#include "bridges/extblocks.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "formats/cinterface.h"

// A library's dlsym and dlvsym: an allocator function looked up (a `free`
// found this way, under any of its names) is given as its wrapper, so that a
// block released through it is forgotten too; any other name goes to dlsym
// (dlvsym) itself, which then sees the library as its caller (RTLD_NEXT
// searches from there). Before the answer the objects the library opened
// since are watched, so that a function it looks up in a library it opened
// itself sends its allocator calls through the wrappers too.
// keb_dlsym_wrapper and keb_dlvsym_wrapper give the wrapper, or null to pass
// the call on.
extern "C" {
// The leak checker's, in the sanitizer build only.
void __lsan_ignore_object(const void* p) __attribute__((weak));
__attribute__((visibility("hidden"))) void* keb_real_dlsym = nullptr;
__attribute__((visibility("hidden"))) void* keb_real_dlvsym = nullptr;
__attribute__((visibility("hidden"))) void* keb_dlsym_wrapper(void* handle, const char* name);
__attribute__((visibility("hidden"))) void* keb_dlvsym_wrapper(void* handle, const char* name, const char* version);
__attribute__((visibility("hidden"))) void* keb_w_dlsym(void* handle, const char* name);
__attribute__((visibility("hidden"))) void* keb_w_dlvsym(void* handle, const char* name, const char* version);
}
#if defined(__x86_64__)
asm(R"(
    .text
    .p2align 4
    .type keb_w_dlsym, @function
keb_w_dlsym:
    push %rdi
    push %rsi
    sub $8, %rsp
    call keb_dlsym_wrapper
    add $8, %rsp
    pop %rsi
    pop %rdi
    test %rax, %rax
    jz 1f
    ret
1:  jmp *keb_real_dlsym(%rip)
    .size keb_w_dlsym, .-keb_w_dlsym

    .p2align 4
    .type keb_w_dlvsym, @function
keb_w_dlvsym:
    push %rdi
    push %rsi
    push %rdx
    call keb_dlvsym_wrapper
    pop %rdx
    pop %rsi
    pop %rdi
    test %rax, %rax
    jz 1f
    ret
1:  jmp *keb_real_dlvsym(%rip)
    .size keb_w_dlvsym, .-keb_w_dlvsym
)");
#endif

namespace keb {

namespace {

// A live block and the size it was asked for. KEB's own blocks of a record
// also keep the size the allocator gave (its rounding included): the bytes
// between the two are filled with kSlack, so that what an entry point
// wrote past the size asked is found and the rounding itself never counts.
// `held` is what the allocator counted for the block when it was noted: an
// entry whose block no longer counts the same was released by a way the
// wrappers never saw, and is not trusted.
struct Asked {
    std::size_t bytes = 0;
    std::size_t usable = 0;
    std::size_t held = 0;
};
constexpr unsigned char kSlack = 0xA5;

// The size the allocator counts for a live block: the sanitizers' own
// count in their build, asked only of a block they hold (never a report
// for one they do not), else malloc_usable_size.
std::size_t allocated(const void* p) {
    using Owns = int (*)(const volatile void*);
    using Size = std::size_t (*)(const volatile void*);
    static const Owns owns = reinterpret_cast<Owns>(dlsym(RTLD_DEFAULT, "__sanitizer_get_ownership"));
    static const Size size = reinterpret_cast<Size>(dlsym(RTLD_DEFAULT, "__sanitizer_get_allocated_size"));
    if (p == nullptr) return 0;
    if (owns != nullptr && size != nullptr) return owns(p) != 0 ? size(p) : 0;
    return malloc_usable_size(const_cast<void*>(p));
}

// The table and its lock live for the whole run (never destroyed: a
// library's destructors may still release blocks at exit), and may be
// reached from a library's threads.
std::mutex& guard() {
    static auto* m = new std::mutex();
    return *m;
}
std::unordered_map<const void*, Asked>& table() {
    static auto* t = new std::unordered_map<const void*, Asked>();
    return *t;
}

// How many entries of the table fall on each cell of a small filter: a
// release that passes through the objects the program runs on (the C
// library's, the C++ runtime's) asks the table only where its cell is not
// empty, so that the program's own releases cost one load.
constexpr std::size_t kCells = 1u << 14;
std::atomic<unsigned> cells[kCells];
std::size_t cell(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 4) % kCells; }

// Set while this thread changes the table: what the table itself releases
// meanwhile is none of the blocks it notes (and takes no lock again).
thread_local bool busy = false;

struct Busy {
    Busy() { busy = true; }
    ~Busy() { busy = false; }
};

// Adds or replaces an entry, under the lock.
void enter(const void* p, const Asked& a) {
    Busy b;
    const auto [at, added] = table().insert_or_assign(p, a);
    (void)at;
    if (added) cells[cell(p)].fetch_add(1, std::memory_order_relaxed);
}

// Removes an entry, under the lock.
void erase(std::unordered_map<const void*, Asked>::iterator at) {
    Busy b;
    cells[cell(at->first)].fetch_sub(1, std::memory_order_relaxed);
    table().erase(at);
}

void note(const void* p, Asked a) {
    if (p == nullptr) return;
    if (a.held == 0) a.held = allocated(p);
    std::lock_guard<std::mutex> g(guard());
    try {
        enter(p, a);
    } catch (...) {
        // a block without room to note it has no known size
        const auto at = table().find(p);
        if (at != table().end()) erase(at);
    }
}

// Forgets the block; true with what was noted when it was known.
bool drop(const void* p, Asked* was) {
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> g(guard());
    const auto at = table().find(p);
    if (at == table().end()) return false;
    *was = at->second;
    erase(at);
    return true;
}

// A block released by the objects the program runs on: forgotten if it was
// noted (a library handed it to the C library, which grew or freed it).
void forget(const void* p) {
    if (p == nullptr || busy || cells[cell(p)].load(std::memory_order_relaxed) == 0) return;
    Asked was;
    drop(p, &was);
}

// The allocator's functions as the process resolves them (the sanitizers'
// own where they stand in for the C library's).
struct Real {
    void* (*malloc_)(std::size_t) = nullptr;
    void* (*calloc_)(std::size_t, std::size_t) = nullptr;
    void* (*realloc_)(void*, std::size_t) = nullptr;
    void* (*reallocarray_)(void*, std::size_t, std::size_t) = nullptr;
    void (*free_)(void*) = nullptr;
    int (*posix_memalign_)(void**, std::size_t, std::size_t) = nullptr;
    void* (*aligned_alloc_)(std::size_t, std::size_t) = nullptr;
    void* (*memalign_)(std::size_t, std::size_t) = nullptr;
    void* (*valloc_)(std::size_t) = nullptr;
    void* (*pvalloc_)(std::size_t) = nullptr;
};
Real real;

// The wrappers a library's slots point at: each calls the real function and
// notes the block it gives with the size asked. A block is forgotten before
// it goes back to the allocator, so that another thread that is given the
// same address at once keeps its note.
void* w_malloc(std::size_t n) {
    void* p = real.malloc_(n);
    note(p, Asked{n, 0, 0});
    return p;
}
void* w_calloc(std::size_t n, std::size_t m) {
    void* p = real.calloc_(n, m);
    if (p != nullptr) note(p, Asked{n * m, 0, 0});  // no overflow when it gave a block
    return p;
}
// What a reallocation leaves: the new block, or none and the old one kept
// (a failure) or released (a size of 0).
void* reallocated(void* old, void* p, std::size_t bytes, bool zero, bool had, Asked was) {
    if (p != nullptr) note(p, Asked{bytes, 0, 0});
    else if (had && !zero) note(old, was);
    return p;
}
void* w_realloc(void* old, std::size_t n) {
    Asked was;
    const bool had = drop(old, &was);
    void* p = real.realloc_(old, n);
    if (p != old && (p != nullptr || n == 0)) givenreleased(old);
    return reallocated(old, p, n, n == 0, had, was);
}
void* w_reallocarray(void* old, std::size_t n, std::size_t m) {
    Asked was;
    const bool had = drop(old, &was);
    void* p = real.reallocarray_(old, n, m);
    if (p != old && (p != nullptr || n == 0 || m == 0)) givenreleased(old);
    return reallocated(old, p, n * m, n == 0 || m == 0, had, was);
}
void w_free(void* p) {
    Asked was;
    drop(p, &was);
    givenreleased(p);
    real.free_(p);
}
int w_posix_memalign(void** out, std::size_t align, std::size_t n) {
    const int r = real.posix_memalign_(out, align, n);
    if (r == 0) note(*out, Asked{n, 0, 0});
    return r;
}
void* w_aligned_alloc(std::size_t align, std::size_t n) {
    void* p = real.aligned_alloc_(align, n);
    note(p, Asked{n, 0, 0});
    return p;
}
void* w_memalign(std::size_t align, std::size_t n) {
    void* p = real.memalign_(align, n);
    note(p, Asked{n, 0, 0});
    return p;
}
void* w_valloc(std::size_t n) {
    void* p = real.valloc_(n);
    note(p, Asked{n, 0, 0});
    return p;
}
void* w_pvalloc(std::size_t n) {
    void* p = real.pvalloc_(n);
    note(p, Asked{n, 0, 0});
    return p;
}

// getline and getdelim grow the caller's buffer with the C library's own
// realloc, which no slot of the library sees: the buffer is forgotten
// before the call (it may move, its old block released), and the buffer
// the call leaves is noted with the size it leaves in *n, which is what it
// asked the allocator for whenever it made or moved the buffer. A buffer
// the call did not touch keeps what was known of it.
using Getdelim = ssize_t (*)(char**, std::size_t*, int, FILE*);
using Getline = ssize_t (*)(char**, std::size_t*, FILE*);
Getdelim real_getdelim = nullptr, real_udelim = nullptr;
Getline real_getline = nullptr;

template <typename Call>
ssize_t grown(char** line, std::size_t* n, Call call) {
    if (line == nullptr || n == nullptr) return call();
    char* const old = *line;
    const std::size_t before = *n;
    Asked was;
    const bool had = drop(old, &was);
    const ssize_t r = call();
    if (*line != old) givenreleased(old);
    if (*line != nullptr) {
        if (*line == old && *n == before) {
            if (had) note(old, was);
        } else {
            note(*line, Asked{*n, 0, 0});
        }
    }
    return r;
}
ssize_t w_getdelim(char** line, std::size_t* n, int delim, FILE* f) {
    return grown(line, n, [&] { return real_getdelim(line, n, delim, f); });
}
ssize_t w_udelim(char** line, std::size_t* n, int delim, FILE* f) {
    return grown(line, n, [&] { return real_udelim(line, n, delim, f); });
}
ssize_t w_getline(char** line, std::size_t* n, FILE* f) {
    return grown(line, n, [&] { return real_getline(line, n, f); });
}

// A library's dlclose: the objects it let go of are forgotten as seen, so
// that one opened again at the same place is watched again.
using Dlclose = int (*)(void*);
Dlclose real_dlclose = nullptr;
void forgetunloaded();
int w_dlclose(void* handle) {
    const int r = real_dlclose(handle);
    forgetunloaded();
    return r;
}

// The releases of the objects the program runs on: a block a library
// noted may reach the C library or the C++ runtime, which grow or free it
// through their own slots (argz_add, __cxa_demangle): it is forgotten
// there, so that no entry outlives its block.
void r_free(void* p) {
    forget(p);
    real.free_(p);
}
void* r_realloc(void* old, std::size_t n) {
    forget(old);
    return real.realloc_(old, n);
}
void* r_reallocarray(void* old, std::size_t n, std::size_t m) {
    forget(old);
    return real.reallocarray_(old, n, m);
}

// A function a library's slot may hold, what the process resolves it to
// and the wrapper put in its place.
struct Wrapped {
    const char* name;
    void* real;
    void* wrapper;
};

template <typename F>
void* address(F f) {
    return reinterpret_cast<void*>(f);
}

const std::vector<Wrapped>& wrapped() {
    static const std::vector<Wrapped> list = [] {
        auto find = [](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(RTLD_DEFAULT, name));
        };
        find(real.malloc_, "malloc");
        find(real.calloc_, "calloc");
        find(real.realloc_, "realloc");
        find(real.reallocarray_, "reallocarray");
        find(real.free_, "free");
        find(real.posix_memalign_, "posix_memalign");
        find(real.aligned_alloc_, "aligned_alloc");
        find(real.memalign_, "memalign");
        find(real.valloc_, "valloc");
        find(real.pvalloc_, "pvalloc");
        find(real_getdelim, "getdelim");
        find(real_udelim, "__getdelim");
        find(real_getline, "getline");
        find(real_dlclose, "dlclose");
        keb_real_dlsym = dlsym(RTLD_DEFAULT, "dlsym");
        keb_real_dlvsym = dlsym(RTLD_DEFAULT, "dlvsym");
        dlerror();
        std::vector<Wrapped> w = {
            {"malloc", address(real.malloc_), address(&w_malloc)},
            {"calloc", address(real.calloc_), address(&w_calloc)},
            {"realloc", address(real.realloc_), address(&w_realloc)},
            {"reallocarray", address(real.reallocarray_), address(&w_reallocarray)},
            {"free", address(real.free_), address(&w_free)},
            {"posix_memalign", address(real.posix_memalign_), address(&w_posix_memalign)},
            {"aligned_alloc", address(real.aligned_alloc_), address(&w_aligned_alloc)},
            {"memalign", address(real.memalign_), address(&w_memalign)},
            {"valloc", address(real.valloc_), address(&w_valloc)},
            {"pvalloc", address(real.pvalloc_), address(&w_pvalloc)},
            {"getdelim", address(real_getdelim), address(&w_getdelim)},
            {"__getdelim", address(real_udelim), address(&w_udelim)},
            {"getline", address(real_getline), address(&w_getline)},
            {"dlclose", address(real_dlclose), address(&w_dlclose)},
        };
#if defined(__x86_64__)
        if (keb_real_dlsym != nullptr) w.push_back({"dlsym", keb_real_dlsym, address(&keb_w_dlsym)});
        if (keb_real_dlvsym != nullptr) w.push_back({"dlvsym", keb_real_dlvsym, address(&keb_w_dlvsym)});
#endif
        // A block is only ever forgotten through free: without it nothing
        // is wrapped.
        if (real.free_ == nullptr) w.clear();
        return w;
    }();
    return list;
}

// The release functions in the slots of the objects the program runs on.
const std::vector<Wrapped>& releasing() {
    static const std::vector<Wrapped> list = [] {
        wrapped();  // the real functions found
        std::vector<Wrapped> r = {
            {"free", address(real.free_), address(&r_free)},
            {"realloc", address(real.realloc_), address(&r_realloc)},
            {"reallocarray", address(real.reallocarray_), address(&r_reallocarray)},
        };
        if (real.free_ == nullptr || real.realloc_ == nullptr) r.clear();
        return r;
    }();
    return list;
}

// The relocations that put a function's address in a slot: a call's, an
// address taken in code, one stored in data (such as a table of
// functions).
#if defined(__x86_64__)
constexpr unsigned kJumpSlot = R_X86_64_JUMP_SLOT, kGlobDat = R_X86_64_GLOB_DAT, kAbsolute = R_X86_64_64;
#elif defined(__aarch64__)
constexpr unsigned kJumpSlot = R_AARCH64_JUMP_SLOT, kGlobDat = R_AARCH64_GLOB_DAT, kAbsolute = R_AARCH64_ABS64;
#else
// On another machine no slot is known: a library's own blocks have no
// known size there.
constexpr unsigned kJumpSlot = ~0u, kGlobDat = ~0u, kAbsolute = ~0u;
#endif

// The address ranges of an object where its slots may lie: those made
// read-only after relocation, and its writable segments.
struct Ranges {
    ElfW(Addr) base = 0;
    std::uintptr_t page = 4096;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> readonly, writable;
    std::uintptr_t low = ~std::uintptr_t{0}, high = 0;  // what the object's segments span
};

int ranges_of(dl_phdr_info* info, std::size_t, void* data) {
    auto* r = static_cast<Ranges*>(data);
    if (info->dlpi_addr != r->base) return 0;
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[k];
        const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr, end = start + ph.p_memsz;
        // The loader protects the whole pages inside the range.
        if (ph.p_type == PT_GNU_RELRO) r->readonly.emplace_back(start & ~(r->page - 1), end & ~(r->page - 1));
        else if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) != 0) r->writable.emplace_back(start, end);
        if (ph.p_type == PT_LOAD) {
            r->low = std::min(r->low, start);
            r->high = std::max(r->high, end);
        }
    }
    return 1;
}

bool inside(const std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& list, std::uintptr_t a) {
    for (const auto& [start, end] : list)
        if (a >= start && a + sizeof(void*) <= end) return true;
    return false;
}

// Puts the wrapper in a slot: a read-only page is made writable for the
// write and read-only again; a slot in neither kind of range is left.
void put(void** slot, void* wrapper, const Ranges& r) {
    const auto a = reinterpret_cast<std::uintptr_t>(slot);
    if (inside(r.readonly, a)) {
        void* page = reinterpret_cast<void*>(a & ~(r.page - 1));
        if (mprotect(page, r.page, PROT_READ | PROT_WRITE) != 0) return;
        *slot = wrapper;
        mprotect(page, r.page, PROT_READ);
    } else if (inside(r.writable, a)) {
        *slot = wrapper;
    }
}

// The wrapper of a function of the list at its address, whatever the name
// it is reached by (the C library's __libc_free and cfree are its free);
// null for any other address.
void* wrapper_of(const std::vector<Wrapped>& list, const void* target) {
    if (target == nullptr) return nullptr;
    for (const Wrapped& w : list)
        if (w.real == target) return w.wrapper;
    return nullptr;
}

// What the process resolves a name to, as the loader would bind a slot not
// bound yet; looked up once a name.
void* resolved(const char* name) {
    static std::mutex m;
    static auto* known = new std::unordered_map<std::string, void*>();
    std::lock_guard<std::mutex> g(m);
    const auto at = known->find(name);
    if (at != known->end()) return at->second;
    using Dlsym = void* (*)(void*, const char*);
    void* found = keb_real_dlsym != nullptr ? reinterpret_cast<Dlsym>(keb_real_dlsym)(RTLD_DEFAULT, name) : nullptr;
    dlerror();
    known->emplace(name, found);
    return found;
}

// The slots of one loaded object that its relocations bound to the
// allocator's functions (each call, and each address taken or stored, goes
// through one), read from its dynamic section: a slot that holds the
// function the process resolves, under whatever name.
// With `lazy`, a call's slot not bound yet (it still leads into the
// object's own code, to the loader) is taken too: the loader would bind it
// to the function the process resolves for its name.
void watch(const link_map* l, const std::vector<Wrapped>& list, bool lazy) {
    const ElfW(Addr) base = l->l_addr;
    if (base == 0 || l->l_ld == nullptr || list.empty()) return;
    // The loader has made most addresses of the dynamic section absolute;
    // one it left as an offset lies below the object's base.
    auto at = [base](ElfW(Addr) a) { return a < base ? a + base : a; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    std::size_t namebytes = 0, pltbytes = 0, relabytes = 0, relaent = sizeof(ElfW(Rela));
    const char* plt = nullptr;
    const char* rela = nullptr;
    ElfW(Sxword) plttype = DT_RELA;
    for (const ElfW(Dyn)* d = l->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
            case DT_STRTAB: names = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
            case DT_STRSZ: namebytes = d->d_un.d_val; break;
            case DT_JMPREL: plt = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
            case DT_PLTRELSZ: pltbytes = d->d_un.d_val; break;
            case DT_PLTREL: plttype = static_cast<ElfW(Sxword)>(d->d_un.d_val); break;
            case DT_RELA: rela = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
            case DT_RELASZ: relabytes = d->d_un.d_val; break;
            case DT_RELAENT: relaent = d->d_un.d_val; break;
            default: break;
        }
    }
    if (symbols == nullptr || names == nullptr || relaent < sizeof(ElfW(Rela))) return;
    Ranges r;
    r.base = base;
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) r.page = static_cast<std::uintptr_t>(page);
    dl_iterate_phdr(ranges_of, &r);
    auto pass = [&](const char* table, std::size_t bytes) {
        if (table == nullptr) return;
        for (std::size_t off = 0; off + sizeof(ElfW(Rela)) <= bytes; off += relaent) {
            ElfW(Rela) rel;
            std::memcpy(&rel, table + off, sizeof rel);
            const auto type = static_cast<unsigned>(ELF64_R_TYPE(rel.r_info));
            if (type != kJumpSlot && type != kGlobDat && !(type == kAbsolute && rel.r_addend == 0)) continue;
            const ElfW(Sym)& sym = symbols[ELF64_R_SYM(rel.r_info)];
            if (sym.st_name >= namebytes) continue;
            const char* name = names + sym.st_name;
            void** slot = reinterpret_cast<void**>(base + rel.r_offset);
            // A slot bound elsewhere (an allocator of the library's own)
            // is left as it is.
            void* wrapper = wrapper_of(list, *slot);
            const auto now = reinterpret_cast<std::uintptr_t>(*slot);
            if (wrapper == nullptr && lazy && type == kJumpSlot && now >= r.low && now < r.high && *name != '\0')
                wrapper = wrapper_of(list, resolved(name));
            if (wrapper != nullptr) put(slot, wrapper, r);
        }
    };
    if (plttype == DT_RELA) pass(plt, pltbytes);
    pass(rela, relabytes);
}

const link_map* first_object() {
    void* self = dlopen(nullptr, RTLD_LAZY);
    link_map* map = nullptr;
    if (self == nullptr || dlinfo(self, RTLD_DI_LINKMAP, &map) != 0) map = nullptr;
    dlerror();
    while (map != nullptr && map->l_prev != nullptr) map = map->l_prev;
    return map;
}

// The objects seen loaded: the program's, those KEB opened itself, and the
// command libraries' (watched). What a command library opens itself later
// is watched once it looks a name up (dlsym, dlvsym) or its command
// returns, whichever comes first; one it closes is forgotten (dlclose), so
// that one opened again at the same place is watched again.
std::mutex& seenguard() {
    static auto* m = new std::mutex();
    return *m;
}
std::set<const void*>& seen() {
    static auto* s = new std::set<const void*>();
    return *s;
}

enum class Look { forget, note, watchnew };

void look(Look what) {
    std::lock_guard<std::mutex> g(seenguard());
    const std::set<const void*> now = extobjects();
    for (auto it = seen().begin(); it != seen().end();) it = now.count(*it) != 0 ? std::next(it) : seen().erase(it);
    if (what == Look::forget) return;
    for (const void* l : now)
        if (seen().insert(l).second && what == Look::watchnew) watch(static_cast<const link_map*>(l), wrapped(), true);
}

void forgetunloaded() { look(Look::forget); }

}  // namespace

void* extalloc(std::size_t bytes) {
    void* p = std::malloc(bytes > 0 ? bytes : 1);
    if (p == nullptr) return nullptr;
    const std::size_t usable = malloc_usable_size(p);
    if (usable > bytes) std::memset(static_cast<unsigned char*>(p) + bytes, kSlack, usable - bytes);
    const std::size_t held = allocated(p);
    std::lock_guard<std::mutex> g(guard());
    try {
        enter(p, Asked{bytes, usable, held});
    } catch (...) {
        std::free(p);
        return nullptr;
    }
    return p;
}

void extfree(void* block) {
    Asked was;
    drop(block, &was);
    std::free(block);
}

bool extasked(const void* block, std::size_t* bytes) {
    std::lock_guard<std::mutex> g(guard());
    const auto at = table().find(block);
    if (at == table().end()) return false;
    // An entry is trusted only for the block it saw made: one whose block
    // the allocator no longer counts the same (released unseen, another
    // block now there) is forgotten, the block's length unknown.
    if (allocated(block) != at->second.held) {
        erase(at);
        return false;
    }
    std::size_t end = at->second.bytes;
    const auto* b = static_cast<const unsigned char*>(block);
    for (std::size_t k = at->second.usable; k > end; --k)
        if (b[k - 1] != kSlack) {
            end = k;
            break;
        }
    *bytes = end;
    return true;
}

void extleave(const void* block) {
    if (block != nullptr && &__lsan_ignore_object != nullptr) __lsan_ignore_object(block);
}

std::set<const void*> extobjects() {
    std::set<const void*> objects;
    for (const link_map* l = first_object(); l != nullptr; l = l->l_next) objects.insert(l);
    return objects;
}

void extwatch(const std::set<const void*>& before) {
    // The C library and the C++ runtime, once: a block a library noted may
    // be released inside them.
    static const bool runtime = [] {
        for (const link_map* l = first_object(); l != nullptr; l = l->l_next) {
            const char* slash = l->l_name != nullptr ? std::strrchr(l->l_name, '/') : nullptr;
            const char* file = slash != nullptr ? slash + 1 : (l->l_name != nullptr ? l->l_name : "");
            if (std::strncmp(file, "libc.so.", 8) == 0 || std::strncmp(file, "libstdc++.so.", 13) == 0)
                watch(l, releasing(), true);
        }
        return true;
    }();
    (void)runtime;
    for (const link_map* l = first_object(); l != nullptr; l = l->l_next)
        if (before.count(l) == 0) watch(l, wrapped(), true);
    look(Look::note);
}

void extcallbegins() { look(Look::note); }

void extcallends() { look(Look::watchnew); }

}  // namespace keb

// The next definition after a library is the process's own for the
// allocator's functions: what the name resolves to from the start of the
// search is compared with them; any other answer is passed on as dlsym
// (dlvsym) finds it for the library.
void* keb_dlsym_wrapper(void* handle, const char* name) {
    if (name == nullptr || keb_real_dlsym == nullptr) return nullptr;
    keb::look(keb::Look::watchnew);
    using Dlsym = void* (*)(void*, const char*);
    void* found = reinterpret_cast<Dlsym>(keb_real_dlsym)(handle == RTLD_NEXT ? RTLD_DEFAULT : handle, name);
    dlerror();
    return keb::wrapper_of(keb::wrapped(), found);
}

void* keb_dlvsym_wrapper(void* handle, const char* name, const char* version) {
    if (name == nullptr || version == nullptr || keb_real_dlvsym == nullptr) return nullptr;
    keb::look(keb::Look::watchnew);
    using Dlvsym = void* (*)(void*, const char*, const char*);
    void* found =
        reinterpret_cast<Dlvsym>(keb_real_dlvsym)(handle == RTLD_NEXT ? RTLD_DEFAULT : handle, name, version);
    dlerror();
    return keb::wrapper_of(keb::wrapped(), found);
}
