// Each module's initialiser resets its module's settings: every byte of the
// program's static data it writes must be held for a command of that module
// (or be registered as no setting). The writes are found by running the
// initialiser with the static data read-only: each write faults once, its
// address is noted, and the write is let through for one instruction.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analysis/module_init.h"
#include "bridges/mat3cset.h"
#include "datafile/dfm.h"
#include "runtime/heldsettings.h"
#include "signal/module_init.h"
#include "signal/sam.h"
#include "signal/scm.h"
#include "signal/smm.h"
#include "signal/uom.h"
#include "signal/writenn.h"

extern "C" char __data_start[];
extern "C" char _end[];

namespace keb {
namespace {

// What the handlers write lives outside the static data they watch.
struct Trace {
    std::uintptr_t lo, hi;       // the pages watched
    std::uintptr_t open[16];     // pages let through for one instruction
    int nopen;
    std::size_t count, room;
    std::uintptr_t addresses[1];  // room of them
};
Trace* trace = nullptr;

constexpr std::uintptr_t kTrapFlag = 0x100;

void note(std::uintptr_t at) {
    if (trace->count < trace->room) trace->addresses[trace->count++] = at;
}

// A forward "rep stos" or "rep movs" (the string moves of memset and
// memcpy): carried out here whole, each byte it writes noted, instead of
// one step per byte.
bool repstring(ucontext_t* context) {
    greg_t* r = context->uc_mcontext.gregs;
    const auto* code = reinterpret_cast<const unsigned char*>(r[REG_RIP]);
    if (code[0] != 0xF3 || (r[REG_EFL] & 0x400) != 0) return false;  // rep, direction forward
    int at = 1;
    std::size_t size = 1;
    if (code[at] == 0x48) {
        size = 8;
        ++at;
    }
    const unsigned char op = code[at];
    if (op == 0xAB || op == 0xA5) size = size == 8 ? 8 : 4;
    else if (op != 0xAA && op != 0xA4) return false;
    const std::size_t n = static_cast<std::size_t>(r[REG_RCX]) * size;
    auto* to = reinterpret_cast<unsigned char*>(r[REG_RDI]);
    const auto first = reinterpret_cast<std::uintptr_t>(to);
    const auto pagesize = static_cast<std::uintptr_t>(getpagesize());
    const std::uintptr_t from = std::max(first, trace->lo) & ~(pagesize - 1);
    const std::uintptr_t past = (std::min(first + n, trace->hi) + pagesize - 1) & ~(pagesize - 1);
    if (past > from) mprotect(reinterpret_cast<void*>(from), past - from, PROT_READ | PROT_WRITE);
    if (op == 0xAA || op == 0xAB) {
        const auto value = static_cast<std::uint64_t>(r[REG_RAX]);
        for (std::size_t k = 0; k < n; ++k) to[k] = static_cast<unsigned char>(value >> (8 * (k % size)));
    } else {
        const auto* source = reinterpret_cast<const unsigned char*>(r[REG_RSI]);
        for (std::size_t k = 0; k < n; ++k) to[k] = source[k];
        r[REG_RSI] += static_cast<greg_t>(n);
    }
    for (std::size_t k = 0; k < n; ++k)
        if (first + k >= trace->lo && first + k < trace->hi) note(first + k);
    if (past > from) mprotect(reinterpret_cast<void*>(from), past - from, PROT_READ);
    r[REG_RDI] += static_cast<greg_t>(n);
    r[REG_RCX] = 0;
    r[REG_RIP] += at + 1;
    return true;
}

void onwrite(int, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (at < trace->lo || at >= trace->hi || trace->nopen == 16) {
        signal(SIGSEGV, SIG_DFL);  // a fault of another kind: it shows again as it is
        return;
    }
    if (repstring(static_cast<ucontext_t*>(context))) return;
    note(at);
    const std::uintptr_t page = at & ~static_cast<std::uintptr_t>(getpagesize() - 1);
    mprotect(reinterpret_cast<void*>(page), static_cast<std::size_t>(getpagesize()), PROT_READ | PROT_WRITE);
    trace->open[trace->nopen++] = page;
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

void onstep(int, siginfo_t*, void* context) {
    for (int k = 0; k < trace->nopen; ++k)
        mprotect(reinterpret_cast<void*>(trace->open[k]), static_cast<std::size_t>(getpagesize()), PROT_READ);
    trace->nopen = 0;
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
}

// The addresses of static data that `run` writes.
std::vector<std::uintptr_t> writesof(void (*run)()) {
    const std::size_t room = 1 << 22;
    const std::size_t bytes = sizeof(Trace) + room * sizeof(std::uintptr_t);
    void* area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return {};
    const auto pagesize = static_cast<std::uintptr_t>(getpagesize());
    trace = static_cast<Trace*>(area);
    trace->lo = reinterpret_cast<std::uintptr_t>(__data_start) & ~(pagesize - 1);
    trace->hi = (reinterpret_cast<std::uintptr_t>(_end) + pagesize - 1) & ~(pagesize - 1);
    trace->room = room;

    struct sigaction write {}, step{}, oldwrite{}, oldstep{};
    write.sa_sigaction = onwrite;
    write.sa_flags = SA_SIGINFO | SA_NODEFER;
    step.sa_sigaction = onstep;
    step.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &write, &oldwrite);
    sigaction(SIGTRAP, &step, &oldstep);
    mprotect(reinterpret_cast<void*>(trace->lo), trace->hi - trace->lo, PROT_READ);
    run();
    mprotect(reinterpret_cast<void*>(trace->lo), trace->hi - trace->lo, PROT_READ | PROT_WRITE);
    sigaction(SIGSEGV, &oldwrite, nullptr);
    sigaction(SIGTRAP, &oldstep, nullptr);

    std::vector<std::uintptr_t> out(trace->addresses, trace->addresses + trace->count);
    const bool full = trace->count == trace->room;
    munmap(area, bytes);
    trace = nullptr;
    EXPECT_FALSE(full) << "more writes than the trace holds";
    return out;
}

bool within(std::uintptr_t at, const SettingsPart& p) {
    const auto from = reinterpret_cast<std::uintptr_t>(p.at);
    return at >= from && at < from + p.bytes;
}

// The program's static objects by address, to name what a write hit.
std::string nameof(std::uintptr_t at) {
    static std::map<std::uintptr_t, std::pair<std::size_t, std::string>> objects = [] {
        std::map<std::uintptr_t, std::pair<std::size_t, std::string>> m;
        // The place of a symbol known both ways gives the load offset.
        const auto known = reinterpret_cast<std::uintptr_t>(&cmdfm);
        std::uintptr_t base = 0;
        char exe[4096] = {};
        if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return m;
        FILE* nm = popen(("nm -C -S --defined-only '" + std::string(exe) + "' 2>/dev/null").c_str(), "r");
        if (nm == nullptr) return m;
        std::vector<std::tuple<std::uintptr_t, std::size_t, std::string>> rows;
        char line[4096];
        while (std::fgets(line, sizeof line, nm) != nullptr) {
            unsigned long long address = 0, size = 0;
            char kind = 0;
            int used = 0;
            if (std::sscanf(line, "%llx %llx %c %n", &address, &size, &kind, &used) != 3) continue;
            std::string name(line + used);
            if (!name.empty() && name.back() == '\n') name.pop_back();
            if (name == "keb::cmdfm") base = known - address;
            rows.emplace_back(address, size, name);
        }
        pclose(nm);
        for (const auto& [address, size, name] : rows) m[address + base] = {size, name};
        return m;
    }();
    auto it = objects.upper_bound(at);
    if (it != objects.begin()) {
        --it;
        if (at < it->first + it->second.first)
            return it->second.second + "+" + std::to_string(at - it->first);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(at));
    return text;
}

struct Initialiser {
    const char* name;
    int module;
    void (*run)();
};

TEST(HeldSettings, EveryModuleInitialiserResetsOnlyWhatItsCommandsHold) {
    // The initialisers whose every write is accounted for. Those of modules
    // 1 to 5, 8, 9, 11, 12, 14 and 17 also reset state that is no setting
    // (file counts, slots, hooks, the contour store), not yet registered
    // apart: each joins this table once its blocks are.
    const Initialiser initialisers[] = {
        {"inisam", 6, inisam},   {"iniuom", 7, iniuom}, {"iniscm", 10, iniscm}, {"inismm", 13, inismm},
        {"ininnm", 16, ininnm},  {"inifks", 18, inifks}, {"inimat3c", 19, inimat3c},
    };
    for (const Initialiser& init : initialisers) {
        std::map<std::string, int> unheld;
        for (const std::uintptr_t at : writesof(init.run)) {
            bool held = false;
            for (const HeldPart& p : heldparts())
                if (p.module == init.module && within(at, p.part)) held = true;
            for (const SettingsPart& p : notsettingparts())
                if (within(at, p)) held = true;
            if (!held) ++unheld[nameof(at)];
        }
        std::string list;
        for (const auto& [name, count] : unheld) list += "\n  " + name;
        EXPECT_TRUE(unheld.empty()) << init.name << " writes what no command of module " << init.module
                                    << " holds:" << list;
    }
}

// A hold nested in another puts back its own parts only, and a command
// that fails puts back what it changed.
TEST(HeldSettings, NestedHoldsPutBackTheirOwn) {
    const float width = cmsam.tapwidth;
    {
        const HeldSettings outer(10, 6);
        cmsam.tapwidth = 0.25f;
        {
            const HeldSettings inner(10, 6);
            cmsam.tapwidth = 0.5f;
            inner.putback();
            EXPECT_EQ(cmsam.tapwidth, 0.25f);
        }
        outer.putback();
    }
    EXPECT_EQ(cmsam.tapwidth, width);
}

}  // namespace
}  // namespace keb
