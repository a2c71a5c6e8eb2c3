#include "runtime/heldsettings.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace keb {

namespace {

std::vector<HeldPart>& registered() {
    static std::vector<HeldPart> parts;
    return parts;
}

std::vector<SettingsPart>& notsettings() {
    static std::vector<SettingsPart> parts;
    return parts;
}

// The parts each command holds, gathered from what is registered (every
// registration is made before main) the first time the command is held,
// and kept: a command learns its parts, and whether it holds any, by one
// look.
constexpr int kModules = 101;
struct CommandParts {
    std::vector<SettingsPart> parts;  // in the order registered
    std::size_t bytes = 0;            // all of them together
    bool made = false;
};
struct ByCommand {
    std::size_t registeredcount = 0;
    std::vector<CommandParts> commands[kModules];  // by command index
};

void gather(CommandParts& c, int module, int index) {
    for (const HeldPart& p : registered())
        if (p.module == module && (p.index == 0 || p.index == index)) {
            c.parts.push_back(p.part);
            c.bytes += p.part.bytes;
        }
    c.made = true;
}

[[gnu::hot]] const CommandParts& partsof(int module, int index) {
    static ByCommand by;
    static const CommandParts none;
    if (module < 0 || module >= kModules) return none;
    if (index < 0) {
        // No command has such an index: gathered each time.
        static CommandParts other;
        other = CommandParts{};
        gather(other, module, index);
        return other;
    }
    if (by.registeredcount != registered().size()) {
        for (std::vector<CommandParts>& commands : by.commands) commands.clear();
        by.registeredcount = registered().size();
    }
    std::vector<CommandParts>& commands = by.commands[module];
    const auto at = static_cast<std::size_t>(index);
    if (at >= commands.size()) commands.resize(at + 1);
    CommandParts& c = commands[at];
    if (!c.made) gather(c, module, index);
    return c;
}

// The copies of the holds in force, the one made last at the end: room
// taken and given back without clearing it, since every byte taken is
// copied over at once. The room is mapped by itself, apart from the
// allocator's heap, whose small blocks a large one taken or given back
// there would make it merge, and kept until the program ends.
struct Store {
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    unsigned char* take(std::size_t n) {
        if (n > capacity - size) grow(size + n);
        unsigned char* at = bytes + size;
        size += n;
        return at;
    }
    [[gnu::noinline]] void grow(std::size_t need) {
        constexpr std::size_t page = 4096;
        const std::size_t grown = (std::max({need, 2 * capacity, 16 * page}) + page - 1) / page * page;
        void* more = ::mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (more == MAP_FAILED) throw std::bad_alloc();
        if (size > 0) std::memcpy(more, bytes, size);
        if (bytes != nullptr) ::munmap(bytes, capacity);
        bytes = static_cast<unsigned char*>(more);
        capacity = grown;
    }
};
Store store;

}  // namespace

HoldSettings::HoldSettings(int module, int index, std::initializer_list<SettingsPart> parts)
    : HoldSettings({{module, index}}, parts) {}

HoldSettings::HoldSettings(std::initializer_list<HeldFor> commands, std::initializer_list<SettingsPart> parts) {
    for (const HeldFor& c : commands)
        for (const SettingsPart& p : parts) registered().push_back({c.module, c.index, p});
}

NotSettings::NotSettings(std::initializer_list<SettingsPart> parts) {
    for (const SettingsPart& p : parts) notsettings().push_back(p);
}

std::span<const HeldPart> heldparts() { return registered(); }

std::span<const SettingsPart> notsettingparts() { return notsettings(); }

[[gnu::hot]] HeldSettings::HeldSettings(int module, int index) : module_(module), index_(index), at_(store.size) {
    const CommandParts& held = partsof(module, index);
    bytes_ = held.bytes;
    if (bytes_ == 0) return;
    unsigned char* to = store.take(bytes_);
    for (const SettingsPart& p : held.parts) {
        std::memcpy(to, p.at, p.bytes);
        to += p.bytes;
    }
}

HeldSettings::~HeldSettings() {
    if (bytes_ != 0) store.size = at_;
}

void HeldSettings::putback() const {
    if (bytes_ == 0) return;
    const unsigned char* from = store.bytes + at_;
    for (const SettingsPart& p : partsof(module_, index_).parts) {
        std::memcpy(p.at, from, p.bytes);
        from += p.bytes;
    }
}

namespace {

// The commands held (HoldWork), by module: a byte per command index, 1 for
// every command of the module at index 0.
std::vector<unsigned char>& workcommands(int module) {
    static std::vector<unsigned char> by[kModules];
    return by[module];
}

struct Running {
    WorkRule rule = WorkRule::none;
    int module = 0, index = 0;
    bool stands = false;
};
Running running;

}  // namespace

HoldWork::HoldWork(std::initializer_list<HeldFor> commands) {
    for (const HeldFor& c : commands) {
        if (c.module < 0 || c.module >= kModules || c.index < 0) continue;
        std::vector<unsigned char>& held = workcommands(c.module);
        const auto at = static_cast<std::size_t>(c.index);
        if (held.size() <= at) held.resize(at + 1, 0);
        held[at] = 1;
    }
}

bool holdswork(int module, int index) {
    if (module < 0 || module >= kModules || index < 0) return false;
    const std::vector<unsigned char>& held = workcommands(module);
    if (held.empty()) return false;
    const auto at = static_cast<std::size_t>(index);
    return held[0] != 0 || (at < held.size() && held[at] != 0);
}

CommandRule::CommandRule(WorkRule rule, int module, int index)
    : rule_(running.rule), module_(running.module), index_(running.index), stands_(running.stands) {
    running = Running{rule, module, index, false};
}

CommandRule::~CommandRule() { running = Running{rule_, module_, index_, stands_}; }

void reconciling(const char* routine) {
#ifdef KEB_HELD_CHECK
    if (running.rule != WorkRule::outside) return;
    std::fprintf(stderr,
                 "KEB internal error: command %d.%d reached %s outside the hold of memory and the workset; "
                 "name it in a HoldWork beside its module\n",
                 running.module, running.index, routine);
    std::fflush(stderr);
    std::abort();
#else
    (void)routine;
#endif
}

void* HoldRoom::do_allocate(std::size_t bytes, std::size_t alignment) {
    for (;;) {
        if (piece_ < pieces_.size()) {
            Piece& p = pieces_[piece_];
            const std::size_t at = (used_ + alignment - 1) / alignment * alignment;
            if (at <= p.size && bytes <= p.size - at) {
                used_ = at + bytes;
                return p.bytes + at;
            }
            if (piece_ + 1 < pieces_.size()) {
                ++piece_;
                used_ = 0;
                continue;
            }
        }
        // A new piece, as large as the request and at least twice the
        // last, so that a hold of many files takes few.
        constexpr std::size_t page = 4096;
        const std::size_t last = pieces_.empty() ? 0 : pieces_.back().size;
        const std::size_t size = (std::max({bytes + alignment, 2 * last, std::size_t{256} * 1024}) + page - 1) / page * page;
        void* more = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (more == MAP_FAILED) throw std::bad_alloc();
        pieces_.push_back(Piece{static_cast<unsigned char*>(more), size});
        piece_ = pieces_.size() - 1;
        used_ = 0;
    }
}

void HoldRoom::release() {
    piece_ = 0;
    used_ = 0;
}

HoldRoom& holdroom() {
    static HoldRoom room;
    return room;
}

void failurestands() { running.stands = true; }

bool failurestood() { return running.stands; }

}  // namespace keb
