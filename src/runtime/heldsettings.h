// The settings a command may change, held while it runs: copied before the
// command reads its line and put back when it fails, so that a refused
// line (or a command that stops with an error) leaves every setting as it
// was and the next command without options runs as before it.
//
// Each settings block says which commands hold it where the block is
// defined (`HoldSettings` beside its definition), and what its module's
// initialiser resets that is not a setting (`NotSettings`: counts of files,
// block slots, handles, devices, what a command computed); a test walks
// every module's initialiser and fails on a byte it writes that is neither.
// The parts are plain bytes of the settings blocks (numbers and fixed
// texts, never a block slot, a handle or a pointer).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>

namespace keb {

// One part of a settings block: where it lies and how many bytes it holds.
struct SettingsPart {
    void* at;
    std::size_t bytes;
};

// Bytes of a settings block from field `first` up to, not including,
// field `past` (both members of the same object).
template <class T, class A, class B>
SettingsPart settingsspan(T& block, A T::*first, B T::*past) {
    char* from = reinterpret_cast<char*>(&(block.*first));
    char* to = reinterpret_cast<char*>(&(block.*past));
    return {from, static_cast<std::size_t>(to - from)};
}

// Bytes of a settings block from field `first` to its end.
template <class T, class A>
SettingsPart settingsfrom(T& block, A T::*first) {
    char* from = reinterpret_cast<char*>(&(block.*first));
    char* end = reinterpret_cast<char*>(&block) + sizeof block;
    return {from, static_cast<std::size_t>(end - from)};
}

template <class T>
SettingsPart settingsof(T& object) {
    return {&object, sizeof object};
}

// A part held for the commands of a module: every command of it (index 0)
// or the one command `index`.
struct HeldPart {
    int module;
    int index;
    SettingsPart part;
};

// A command that holds parts: command `index` of `module`, or every
// command of the module (index 0).
struct HeldFor {
    int module;
    int index;
};

// Registers parts held for commands; an object of this kind stands beside
// the definition of the block it names.
struct HoldSettings {
    HoldSettings(int module, int index, std::initializer_list<SettingsPart> parts);
    HoldSettings(std::initializer_list<HeldFor> commands, std::initializer_list<SettingsPart> parts);
};

// Registers parts that a module's initialiser resets and that are no
// setting: they are never held.
struct NotSettings {
    NotSettings(std::initializer_list<SettingsPart> parts);
};

// Every part registered.
std::span<const HeldPart> heldparts();
std::span<const SettingsPart> notsettingparts();

// The settings command `index` of `module` may change, held for as long
// as the object lives (holds nest: the one made last goes first).
class HeldSettings {
public:
    HeldSettings(int module, int index);
    ~HeldSettings();
    HeldSettings(const HeldSettings&) = delete;
    HeldSettings& operator=(const HeldSettings&) = delete;
    // Puts every part held back as it was copied.
    void putback() const;

private:
    int module_;
    int index_;
    std::size_t at_;     // where its copy begins in the store of the holds
    std::size_t bytes_;  // how many bytes it copied (none for a command that holds nothing)
};

}  // namespace keb
