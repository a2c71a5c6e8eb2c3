/*
 * Copies the named byte ranges end to end into one buffer, then walks the same list in the same
 * order to copy them back, so no offsets need storing.
 */
#include "cmdline/heldsettings.h"

#include <cstring>

namespace keb {

void HeldSettings::hold(const SettingsPart* parts, std::size_t count) {
    parts_.assign(parts, parts + count);
    std::size_t total = 0;
    for (const SettingsPart& p : parts_) total += p.bytes;
    bytes_.resize(total);
    std::size_t at = 0;
    for (const SettingsPart& p : parts_) {
        std::memcpy(bytes_.data() + at, p.at, p.bytes);
        at += p.bytes;
    }
}

void HeldSettings::putback() const {
    std::size_t at = 0;
    for (const SettingsPart& p : parts_) {
        std::memcpy(p.at, bytes_.data() + at, p.bytes);
        at += p.bytes;
    }
}

}  // namespace keb
