#include "command/macro_reader.h"

#include <unordered_map>
#include <vector>

#include "runtime/textfile.h"

namespace keb {

namespace {

struct LineStarts {
    std::vector<long> start;  // byte offset of line k (0-based); one past the last line read
    size_t line = 0;          // lines consumed before the read position
};

std::unordered_map<FILE*, LineStarts>& readers() {
    static std::unordered_map<FILE*, LineStarts> table;
    return table;
}

}  // namespace

void mropen(const char* name, int namesize, FILE** file, int* nerr) {
    zopens(file, name, namesize, "ROTEXT", 7, nerr);
    if (*nerr != 0 || *file == nullptr) return;
    LineStarts& r = readers()[*file];
    r.start.assign(1, 0L);
    r.line = 0;
}

int mrgetline(FILE* file, int capacity, std::string* line) {
    line->clear();
    if (file == nullptr) return -1;
    auto it = readers().find(file);
    LineStarts* r = it == readers().end() ? nullptr : &it->second;
    long consumed = 0;
    bool any = false;
    int c;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        ++consumed;
        if (c == '\n') break;
        if (static_cast<int>(line->size()) < capacity) line->push_back(c == '\0' ? ' ' : static_cast<char>(c));
    }
    if (c == EOF && std::ferror(file)) return -1;
    if (!any) return 0;
    if (r != nullptr) {
        long next = r->start[r->line] + consumed;
        ++r->line;
        if (r->line < r->start.size()) r->start[r->line] = next;
        else r->start.push_back(next);
    }
    return 1;
}

int mrbackspace(FILE* file, int nlines) {
    if (file == nullptr || file == stdin) return 1;
    auto it = readers().find(file);
    if (it == readers().end()) return backspace(file, nlines);
    LineStarts& r = it->second;
    size_t back = nlines < 0 ? 0 : static_cast<size_t>(nlines);
    r.line = back > r.line ? 0 : r.line - back;
    std::clearerr(file);
    return std::fseek(file, r.start[r.line], SEEK_SET) == 0 ? 0 : 1;
}

void mrclose(FILE* file) {
    if (file == nullptr || file == stdin) return;
    readers().erase(file);
    int status = 0;
    zcloses(file, &status);
}

}  // namespace keb

namespace keb {

namespace {
std::vector<std::string>& terminal_lines() {
    static std::vector<std::string> lines;
    return lines;
}
}  // namespace

void mrterminal_pushback(const std::string& line) { terminal_lines().push_back(line); }

bool mrterminal_take(std::string* line) {
    if (terminal_lines().empty()) return false;
    *line = terminal_lines().back();
    terminal_lines().pop_back();
    return true;
}

}  // namespace keb
