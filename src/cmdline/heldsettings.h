// The settings a command may change, held while it runs: copied before the
// command reads its line and put back when it fails, so that a refused
// line (or a command that stops with an error) leaves every setting as it
// was and the next command without options runs as before it. The parts
// are plain bytes of the settings blocks (numbers and fixed texts, never a
// block slot, a handle or a pointer), named by the caller.
#pragma once

#include <cstddef>
#include <vector>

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

class HeldSettings {
public:
    // Copies the parts (the copy of an earlier hold is dropped).
    void hold(const SettingsPart* parts, std::size_t count);
    // Puts every part held back as it was copied.
    void putback() const;

private:
    std::vector<SettingsPart> parts_;
    std::vector<unsigned char> bytes_;
};

}  // namespace keb
