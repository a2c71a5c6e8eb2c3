#include "cmdline/runningline.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace keb {

RunningLine runningline;

namespace {

// The line processed last, its marks and whether they matter to the
// tokeniser: kept in room that stays from line to line.
struct NotedLine {
    std::vector<char> text;
    std::vector<unsigned char> marks;
    int len = 0;
    bool any = false;
    bool tokenmarks = false;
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

}  // namespace

void notelinemarks(const char* text, int len, const unsigned char* marks, bool tokenmarks) {
    noted.any = false;
    if (marks == nullptr || len <= 0) return;
    const size_t n = static_cast<size_t>(len);
    // A line typed throughout needs nothing kept.
    size_t k = 0;
    while (k < n && marks[k] == 0) ++k;
    if (k == n) return;
    if (noted.text.size() < n) {
        noted.text.resize(n);
        noted.marks.resize(n);
    }
    std::memcpy(noted.text.data(), text, n);
    std::memcpy(noted.marks.data(), marks, n);
    noted.len = len;
    noted.any = true;
    noted.tokenmarks = tokenmarks;
}

const unsigned char* processedmarks(const char* text, int len) {
    if (!noted.any) return nullptr;
    const std::string_view t = significant(text, len);
    const std::string_view mine = significant(noted.text.data(), noted.len);
    return t == mine ? noted.marks.data() : nullptr;
}

const unsigned char* linemarks(const char* line, bool* tokenmarks) {
    const bool mine = line != nullptr && line == runningline.text;
    if (tokenmarks != nullptr) *tokenmarks = mine && runningline.tokenmarks;
    return mine ? runningline.marks : nullptr;
}

RunningLineScope::RunningLineScope(const char* text, int len) : saved_(runningline) {
    runningline = {text, len, 0, nullptr, false};
    ++depth;
    if (!noted.any || text == nullptr || len <= 0) return;
    const std::string_view t = significant(text, len);
    if (t.size() > static_cast<size_t>(noted.len) ||
        std::memcmp(t.data(), noted.text.data(), t.size()) != 0 ||
        significant(noted.text.data(), noted.len).size() != t.size())
        return;
    if (runningmarks.size() < static_cast<size_t>(depth)) runningmarks.resize(static_cast<size_t>(depth));
    std::vector<unsigned char>& room = runningmarks[static_cast<size_t>(depth - 1)];
    const size_t n = static_cast<size_t>(len);
    if (room.size() < n + 1) room.resize(n + 1);
    const size_t have = std::min(n, static_cast<size_t>(noted.len));
    std::memcpy(room.data(), noted.marks.data(), have);
    std::memset(room.data() + have, 0, n + 1 - have);
    runningline.marks = room.data();
    runningline.tokenmarks = noted.tokenmarks;
}

RunningLineScope::~RunningLineScope() {
    --depth;
    runningline = saved_;
}

}  // namespace keb
