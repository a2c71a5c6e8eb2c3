#include "cmdline/runningline.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/fixedtext.h"

namespace keb {

RunningLine runningline;

namespace {

// The line processed last, its marks and whether they matter to the
// tokeniser: where substitution keeps them (not owned).
struct NotedLine {
    const char* text = nullptr;
    const unsigned char* marks = nullptr;
    int len = 0;
    int first = 0;  // no mark before it is set
    bool any = false;
    TokenMarkTest tokenmarked = nullptr;
};
NotedLine noted;

// The marks of each running line by its depth (a macro called from a line
// runs lines of its own), in room that stays.
std::vector<std::vector<unsigned char>> runningmarks;
int depth = 0;

// The text without what follows its first NUL and without trailing blanks.
std::string_view significant(const char* text, int len) {
    std::string_view t(text, len > 0 ? strnlen(text, static_cast<size_t>(len)) : 0);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

// The running line's marks taken from the noted line into the room of its
// depth, one a character of the line and a zero after.
void takenoted() {
    if (!runningline.pending) return;
    runningline.pending = false;
    if (runningmarks.size() < static_cast<size_t>(depth)) runningmarks.resize(static_cast<size_t>(depth));
    std::vector<unsigned char>& room = runningmarks[static_cast<size_t>(depth - 1)];
    const size_t n = static_cast<size_t>(runningline.len);
    if (room.size() < n + 1) room.resize(n + 1);
    const size_t have = std::min(n, static_cast<size_t>(noted.len));
    movechars(reinterpret_cast<char*>(room.data()), reinterpret_cast<const char*>(noted.marks), have);
    room[n] = 0;
    if (have < n) fillbytes(room.data() + have, 0, n - have);
    runningline.marks = room.data();
    runningline.tokenmarks =
        noted.tokenmarked != nullptr &&
        noted.tokenmarked(noted.text + noted.first, noted.marks + noted.first, noted.len - noted.first);
}

}  // namespace

void notelinemarks(const char* text, int len, const unsigned char* marks, int first, TokenMarkTest tokenmarked) {
    // The running line keeps the marks it was given.
    takenoted();
    noted.any = false;
    if (marks == nullptr || len <= 0) return;
    const size_t n = static_cast<size_t>(len);
    // A line typed throughout needs nothing kept.
    size_t k = first > 0 ? static_cast<size_t>(first) : 0;
    while (k < n && marks[k] == 0) ++k;
    if (k >= n) return;
    noted.text = text;
    noted.marks = marks;
    noted.len = len;
    noted.first = static_cast<int>(k);
    noted.any = true;
    noted.tokenmarked = tokenmarked;
}

void releasenotedline() {
    takenoted();
    noted.any = false;
}

const unsigned char* processedmarks(const char* text, int len) {
    if (!noted.any) return nullptr;
    const std::string_view t = significant(text, len);
    const std::string_view mine = significant(noted.text, noted.len);
    return t == mine ? noted.marks : nullptr;
}

const unsigned char* linemarks(const char* line, bool* tokenmarks) {
    const bool mine = line != nullptr && line == runningline.text;
    if (mine) takenoted();
    if (tokenmarks != nullptr) *tokenmarks = mine && runningline.tokenmarks;
    return mine ? runningline.marks : nullptr;
}

RunningLineScope::RunningLineScope(const char* text, int len) {
    // The line running before keeps its marks whatever this one notes.
    takenoted();
    saved_ = runningline;
    runningline = {text, len, 0, nullptr, false, false};
    ++depth;
    if (!noted.any || text == nullptr || len <= 0) return;
    // The line noted is usually run as it was given, of the same length.
    const size_t n = static_cast<size_t>(len);
    if (len != noted.len || !samechars(text, noted.text, n)) {
        const std::string_view t = significant(text, len);
        if (t.size() > static_cast<size_t>(noted.len) || std::memcmp(t.data(), noted.text, t.size()) != 0 ||
            significant(noted.text, noted.len).size() != t.size())
            return;
    }
    runningline.pending = true;
}

RunningLineScope::~RunningLineScope() {
    --depth;
    runningline = saved_;
}

}  // namespace keb
