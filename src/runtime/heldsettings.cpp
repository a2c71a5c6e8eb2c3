#include "runtime/heldsettings.h"

#include <algorithm>
#include <cstring>
#include <memory>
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

// The parts each command holds, gathered from what is registered the first
// time a command is held (every registration is made before main): for
// each module, the parts of each command that holds parts of its own, and
// those of its other commands (the module's own parts). A command learns
// its parts, and whether it holds any, by one look.
constexpr int kModules = 101;
struct CommandParts {
    std::vector<SettingsPart> parts;  // in the order registered
    std::size_t bytes = 0;            // all of them together
};
struct ByCommand {
    std::size_t registeredcount = static_cast<std::size_t>(-1);
    std::vector<CommandParts> byindex[kModules];
    CommandParts common[kModules];
};

void addpart(CommandParts& c, const SettingsPart& p) {
    c.parts.push_back(p);
    c.bytes += p.bytes;
}

const CommandParts& partsof(int module, int index) {
    static ByCommand by;
    static const CommandParts none;
    if (by.registeredcount != registered().size()) {
        for (int m = 0; m < kModules; ++m) {
            by.byindex[m].clear();
            by.common[m] = CommandParts{};
        }
        for (const HeldPart& p : registered())
            if (p.module >= 0 && p.module < kModules && p.index > 0 &&
                by.byindex[p.module].size() <= static_cast<std::size_t>(p.index))
                by.byindex[p.module].resize(static_cast<std::size_t>(p.index) + 1);
        for (const HeldPart& p : registered()) {
            if (p.module < 0 || p.module >= kModules) continue;
            std::vector<CommandParts>& commands = by.byindex[p.module];
            if (p.index == 0) {
                addpart(by.common[p.module], p.part);
                for (CommandParts& c : commands) addpart(c, p.part);
            } else if (p.index > 0) {
                addpart(commands[static_cast<std::size_t>(p.index)], p.part);
            }
        }
        by.registeredcount = registered().size();
    }
    if (module < 0 || module >= kModules) return none;
    const std::vector<CommandParts>& commands = by.byindex[module];
    if (index > 0 && static_cast<std::size_t>(index) < commands.size()) return commands[static_cast<std::size_t>(index)];
    return by.common[module];
}

// The copies of the holds in force, the one made last at the end: room
// taken and given back without clearing it, since every byte taken is
// copied over at once.
struct Store {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
    unsigned char* take(std::size_t n) {
        if (n > capacity - size) {
            const std::size_t grown = std::max(size + n, 2 * capacity);
            std::unique_ptr<unsigned char[]> more(new unsigned char[grown]);
            if (size > 0) std::memcpy(more.get(), bytes.get(), size);
            bytes = std::move(more);
            capacity = grown;
        }
        unsigned char* at = bytes.get() + size;
        size += n;
        return at;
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

HeldSettings::HeldSettings(int module, int index) : module_(module), index_(index), at_(store.size) {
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
    const unsigned char* from = store.bytes.get() + at_;
    for (const SettingsPart& p : partsof(module_, index_).parts) {
        std::memcpy(p.at, from, p.bytes);
        from += p.bytes;
    }
}

}  // namespace keb
