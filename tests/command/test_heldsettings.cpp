// The program's start-up resets every module's settings: every byte of the
// program's static data it writes must be held for a command of the module
// whose initialiser wrote it (or be registered as no setting). The writes
// are found by running the start-up with the static data read-only: each
// write faults once, its address and the step of the start-up that made it
// (the routine the start-up called, found on the stack) are noted, and the
// write is let through for one instruction.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <execinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "command/startup.h"
#include "datafile/dfm.h"
#include "runtime/heldsettings.h"
#include "signal/sam.h"

extern "C" char __data_start[];
extern "C" char _end[];

namespace keb {
namespace {

// What the handlers write lives outside the static data they watch.
struct Write {
    std::uintptr_t at;    // the byte written
    std::uintptr_t step;  // an address in the step of the start-up that wrote it
};
struct Trace {
    std::uintptr_t lo, hi;           // the pages watched
    std::uintptr_t startlo[2], starthi[2];  // the start-up routines' code
    std::uintptr_t open[16];         // pages let through for one instruction
    int nopen;
    std::uintptr_t step;             // the step of the write under way
    std::size_t count, room;
    Write writes[1];                 // room of them
};
Trace* trace = nullptr;

constexpr std::uintptr_t kTrapFlag = 0x100;

void note(std::uintptr_t at) {
    if (trace->count < trace->room) trace->writes[trace->count++] = {at, trace->step};
}

bool instartup(std::uintptr_t at) {
    for (int k = 0; k < 2; ++k)
        if (at >= trace->startlo[k] && at < trace->starthi[k]) return true;
    return false;
}

// The step of the start-up that the faulting instruction at `pc` belongs
// to: the routine the start-up called, or the start-up routine itself.
std::uintptr_t stepat(std::uintptr_t pc) {
    void* frames[128];
    const int n = backtrace(frames, 128);
    int first = 0;  // the faulting frame
    while (first < n && reinterpret_cast<std::uintptr_t>(frames[first]) != pc) ++first;
    for (int k = first; k < n; ++k) {
        const auto at = reinterpret_cast<std::uintptr_t>(frames[k]);
        if (!instartup(at)) continue;
        // A return address lies just past its call: one byte back is the call.
        return k == first ? at : reinterpret_cast<std::uintptr_t>(frames[k - 1]) - (k - 1 == first ? 0 : 1);
    }
    return 0;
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
    trace->step = stepat(static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]));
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

struct Code {
    std::uintptr_t lo, hi;
};
Code codeof(const char* name);

// The writes to static data that `run` makes, each with its step.
std::vector<Write> writesof(void (*run)()) {
    const std::size_t room = 1 << 22;
    const std::size_t bytes = sizeof(Trace) + room * sizeof(Write);
    void* area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return {};
    const auto pagesize = static_cast<std::uintptr_t>(getpagesize());
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder before the data is read-only
    trace = static_cast<Trace*>(area);
    const Code startups[2] = {codeof("keb::initkeb()"), codeof("keb::initcommon()")};
    for (int k = 0; k < 2; ++k) {
        trace->startlo[k] = startups[k].lo;
        trace->starthi[k] = startups[k].hi;
    }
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

    std::vector<Write> out(trace->writes, trace->writes + trace->count);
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

struct Symbol {
    std::size_t size;
    std::string name;
};

// The program's symbols by address, to name what a write hit and the code
// that made it.
const std::map<std::uintptr_t, Symbol>& symbols() {
    static const std::map<std::uintptr_t, Symbol> objects = [] {
        std::map<std::uintptr_t, Symbol> m;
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
    return objects;
}

// The symbol `at` lies in ("" where none), and how far into it.
std::pair<std::string, std::uintptr_t> symbolat(std::uintptr_t at) {
    const auto& objects = symbols();
    auto it = objects.upper_bound(at);
    if (it != objects.begin()) {
        --it;
        if (at < it->first + it->second.size) return {it->second.name, at - it->first};
    }
    return {"", 0};
}

std::string nameof(std::uintptr_t at) {
    const auto [name, offset] = symbolat(at);
    if (!name.empty()) return name + "+" + std::to_string(offset);
    char text[32];
    std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(at));
    return text;
}

Code codeof(const char* name) {
    for (const auto& [address, symbol] : symbols())
        if (symbol.name == name) return {address, address + symbol.size};
    ADD_FAILURE() << name << " is not among the program's symbols";
    return {0, 0};
}

// A step of the start-up that resets the settings of modules: its name as
// the symbol table has it, and the modules whose commands hold them.
struct Initialiser {
    const char* name;
    std::vector<int> modules;
};

TEST(HeldSettings, EveryModuleInitialiserResetsOnlyWhatItsCommandsHold) {
    // Every step of initkeb and initcommon that writes static data. A step
    // missing from here fails below on its first write that is a setting,
    // and a step listed here that the start-up no longer runs fails too.
    // The steps without modules reset stores of the program's machinery
    // (messages, the command stack and tokens, variables, the blackboard,
    // block memory, the command tables), which no command sets.
    const Initialiser initialisers[] = {
        {"inibom", {8}},      {"inidfm", {2}},     {"inieam", {9}},       {"iniexm", {1, 2}},   {"inifks", {18}},
        {"inigem", {4}},      {"inigam", {5}},     {"inihdr", {2}},       {"inilhf", {2}},      {"inisam", {6}},
        {"iniscm", {10}},     {"inispe", {11}},    {"inisss", {12}},      {"iniuom", {7}},      {"ininnm", {16}},
        {"inisnf", {2}},      {"inimat3c", {19}},  {"initsite", {99}},    {"inismm", {13}},     {"iniicm", {14}},
        {"inixyz", {17}},     {"initcontattr", {17}}, {"begingraphics", {3, 4}}, {"kgfstartvalues", {3}},
        {"endgraphics", {3}}, {"iniformats", {2}}, {"inikvi", {2}},       {"inidbselect", {2}}, {"inirespdb", {14}},
        {"wildch", {2}},      {"zgetgd", {5}},     {"zinfo", {1}},
        {"inimsg", {}},      {"inicom", {}},        {"inicsf", {}},       {"inicpf", {}},
        {"initok", {}},       {"initcomlists", {}}, {"inibbs", {}},       {"inivars", {}},      {"iniam", {}},
        {"createbbs", {}},    {"delims", {}},
    };
    // A session under way, which INITIALIZE resets: what is made the first
    // time is made.
    initkeb();
    initkeb();
    const std::vector<Write> writes = writesof(initkeb);
    ASSERT_FALSE(writes.empty());

    // Step -> object -> the places in it written.
    std::map<std::string, std::map<std::string, std::vector<std::uintptr_t>>> unheld;
    std::map<std::string, bool> seen;
    for (const Write& w : writes) {
        std::string step = symbolat(w.step).first;
        step = step.substr(0, step.find('('));
        if (step.rfind("keb::", 0) == 0) step = step.substr(5);
        const Initialiser* init = nullptr;
        for (const Initialiser& i : initialisers)
            if (step == i.name) init = &i;
        if (init != nullptr) seen[init->name] = true;
        bool held = init != nullptr && init->modules.empty();
        for (const SettingsPart& p : notsettingparts())
            if (within(w.at, p)) held = true;
        if (init != nullptr)
            for (const HeldPart& p : heldparts())
                for (const int module : init->modules)
                    if (p.module == module && within(w.at, p.part)) held = true;
        if (held) continue;
        auto [object, offset] = symbolat(w.at);
        if (object.empty()) object = nameof(w.at);
        unheld[step.empty() ? nameof(w.step) : step][object].push_back(offset);
    }
    for (const auto& [step, objects] : unheld) {
        const bool listed = std::any_of(std::begin(initialisers), std::end(initialisers),
                                        [&](const Initialiser& i) { return step == i.name; });
        std::string list;
        for (auto [name, offsets] : objects) {
            std::sort(offsets.begin(), offsets.end());
            offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
            list += "\n  " + name + " at";
            for (std::size_t k = 0; k < offsets.size() && k < 8; ++k) list += " +" + std::to_string(offsets[k]);
            if (offsets.size() > 8) list += " ... (" + std::to_string(offsets.size()) + " places)";
        }
        ADD_FAILURE() << step
                      << (listed ? " writes what no command of its modules holds:"
                                 : ", a step of the start-up listed as no module's initialiser, writes what is"
                                   " not registered as no setting:")
                      << list;
    }
    for (const Initialiser& init : initialisers)
        EXPECT_TRUE(seen[init.name]) << init.name << " wrote nothing at start-up: is it still a step of it?";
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
