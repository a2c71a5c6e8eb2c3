#include "command/macro_reader.h"

#include <cstring>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "runtime/textfile.h"

namespace keb {

namespace {

// A file's text as read so far, and the start of every line read from it.
struct Lines {
    std::string data;          // the bytes read from the file so far
    bool ended = false;        // the end of the file has been met
    bool failed = false;       // a read failed
    std::vector<size_t> start; // offset of line k in data; one past the last line read
    size_t line = 0;           // lines consumed before the read position
    unsigned long reader = 0;  // which opening of a file this is (mropen counts them)
};

std::unordered_map<FILE*, Lines>& readers() {
    static std::unordered_map<FILE*, Lines> table;
    return table;
}

// The file looked up last and its lines: a macro reads one file line after
// line. The table's entries stay where they are until erased.
FILE* lastfile = nullptr;
Lines* lastlines = nullptr;

[[gnu::hot]] Lines* lines_of(FILE* file) {
    if (file == lastfile && file != nullptr) return lastlines;
    auto it = readers().find(file);
    if (it == readers().end()) return nullptr;
    lastfile = file;
    lastlines = &it->second;
    return lastlines;
}

// Reads more of the file into data; false when nothing more came. A NUL
// read is kept as a blank, as every line holding one is given.
bool fill(FILE* file, Lines* r) {
    if (r->ended || r->failed) return false;
    char buf[65536];
    size_t got = std::fread(buf, 1, sizeof buf, file);
    if (got > 0 && std::memchr(buf, '\0', got) != nullptr)
        for (size_t i = 0; i < got; ++i)
            if (buf[i] == '\0') buf[i] = ' ';
    if (got > 0) r->data.append(buf, got);
    if (got < sizeof buf) {
        if (std::ferror(file)) r->failed = true;
        else r->ended = true;
    }
    return got > 0;
}

// A file not opened by mropen: read as it is.
int plain_getline(FILE* file, int capacity, std::string* line) {
    bool any = false;
    int c;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (static_cast<int>(line->size()) < capacity) line->push_back(c == '\0' ? ' ' : static_cast<char>(c));
    }
    if (c == EOF && std::ferror(file)) return -1;
    // Carriage returns before the end of the line are none of its
    // characters; one inside it is.
    while (!line->empty() && line->back() == '\r') line->pop_back();
    return any ? 1 : 0;
}

}  // namespace

void mropen(const char* name, int namesize, FILE** file, int* nerr) {
    zopens(file, name, namesize, "ROTEXT", 7, nerr);
    if (*nerr != 0 || *file == nullptr) return;
    static unsigned long openings = 0;
    Lines& r = readers()[*file];
    r = Lines{};
    r.start.assign(1, 0);
    r.reader = ++openings;
    lastfile = nullptr;
    // A macro file is read whole when it is opened: a macro that rewrites
    // its own file (cp new.m this.m) runs on with the text it began with,
    // never with a line of neither. A pipe or a terminal is read as its
    // lines come.
    struct stat st;
    if (::fstat(::fileno(*file), &st) == 0 && S_ISREG(st.st_mode)) {
        r.data.reserve(static_cast<size_t>(st.st_size));
        while (fill(*file, &r)) {
        }
    }
}

[[gnu::hot]] int mrgetview(FILE* file, int capacity, std::string_view* line) {
    *line = std::string_view();
    if (file == nullptr) return -1;
    Lines* found = lines_of(file);
    if (found == nullptr) {
        static std::string plain;
        plain.clear();
        const int r = plain_getline(file, capacity, &plain);
        *line = plain;
        return r;
    }
    Lines& r = *found;
    const size_t from = r.start[r.line];
    // A line read before ends where the next one starts, short of its end
    // of line: the end is not looked for again.
    size_t nl;
    size_t next;
    if (r.line + 1 < r.start.size() && r.start[r.line + 1] > from && r.data[r.start[r.line + 1] - 1] == '\n') {
        next = r.start[r.line + 1];
        nl = next - 1;
    } else {
        // A line ends at a newline.
        for (;;) {
            nl = r.data.find('\n', from);
            if (nl != std::string::npos || !fill(file, &r)) break;
        }
        if (nl == std::string::npos) {
            if (r.failed) return -1;
            if (from >= r.data.size()) return 0;
            nl = r.data.size();  // a last line without an end of line
            next = nl;
        } else {
            next = nl + 1;
        }
        if (r.line + 1 < r.start.size()) r.start[r.line + 1] = next;
        else r.start.push_back(next);
    }
    // Carriage returns right before the end of the line (a file written
    // with a carriage return and newline) are none of its characters; one
    // inside the line is.
    size_t n = nl - from;
    while (n > 0 && r.data[from + n - 1] == '\r') --n;
    if (n > static_cast<size_t>(capacity)) n = static_cast<size_t>(capacity);
    *line = std::string_view(r.data.data() + from, n);
    ++r.line;
    return 1;
}

int mrgetline(FILE* file, int capacity, std::string* line) {
    std::string_view text;
    const int r = mrgetview(file, capacity, &text);
    line->assign(text.data(), text.size());
    return r;
}

int mrbackspace(FILE* file, int nlines) {
    if (file == nullptr || file == stdin) return 1;
    Lines* found = lines_of(file);
    if (found == nullptr) return backspace(file, nlines);
    Lines& r = *found;
    size_t back = nlines < 0 ? 0 : static_cast<size_t>(nlines);
    r.line = back > r.line ? 0 : r.line - back;
    return 0;
}

bool mrplace(FILE* file, unsigned long* reader, std::size_t* line) {
    const Lines* r = file == nullptr || file == stdin ? nullptr : lines_of(file);
    if (r == nullptr) return false;
    *reader = r->reader;
    *line = r->line;
    return true;
}

void mrclose(FILE* file) {
    if (file == nullptr || file == stdin) return;
    readers().erase(file);
    lastfile = nullptr;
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
