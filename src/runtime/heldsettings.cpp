#include "runtime/heldsettings.h"

#include <cstring>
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

// The parts of each module, gathered from what is registered the first
// time a command is held (every registration is made before main).
constexpr int kModules = 101;
struct ByModule {
    std::size_t registeredcount = static_cast<std::size_t>(-1);
    std::vector<HeldPart> parts[kModules];
};

const std::vector<HeldPart>& partsof(int module) {
    static ByModule by;
    static const std::vector<HeldPart> none;
    if (by.registeredcount != registered().size()) {
        for (auto& v : by.parts) v.clear();
        for (const HeldPart& p : registered())
            if (p.module >= 0 && p.module < kModules) by.parts[p.module].push_back(p);
        by.registeredcount = registered().size();
    }
    return module >= 0 && module < kModules ? by.parts[module] : none;
}

// The copies of the holds in force, the one made last at the end.
std::vector<unsigned char>& store() {
    static std::vector<unsigned char> bytes;
    return bytes;
}

bool holds(const HeldPart& p, int index) { return p.index == 0 || p.index == index; }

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

HeldSettings::HeldSettings(int module, int index) : module_(module), index_(index), at_(store().size()) {
    std::vector<unsigned char>& bytes = store();
    for (const HeldPart& p : partsof(module)) {
        if (!holds(p, index)) continue;
        const std::size_t at = bytes.size();
        bytes.resize(at + p.part.bytes);
        std::memcpy(bytes.data() + at, p.part.at, p.part.bytes);
    }
}

HeldSettings::~HeldSettings() { store().resize(at_); }

void HeldSettings::putback() const {
    const unsigned char* from = store().data() + at_;
    for (const HeldPart& p : partsof(module_)) {
        if (!holds(p, index_)) continue;
        std::memcpy(p.part.at, from, p.part.bytes);
        from += p.part.bytes;
    }
}

}  // namespace keb
