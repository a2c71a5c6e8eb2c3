#include "runtime/tokscan.h"

#include <cstring>

#include "runtime/textmarks.h"

namespace keb {

CmTok cmtok;
KmTok kmtok;

namespace {
bool is_single(char c) {
    for (int i = 0; i < cmtok.nsingle && i < MTOKDEL; ++i)
        if (kmtok.ksingle[i] == c) return true;
    return false;
}
bool is_quote(char c) {
    for (int i = 0; i < cmtok.nquote && i < MTOKDEL; ++i)
        if (kmtok.kquote[i] == c) return true;
    return false;
}

// The text read as a line of the program, and its marks.
const char* scantext = nullptr;
const unsigned char* scanmarks = nullptr;

// How one text is read: tabs apart or not, the marks of its characters.
struct Reading {
    bool tabs;
    const unsigned char* marks;
    bool blank(char c) const { return c == ' ' || (tabs && c == '\t'); }
    // The character at 1-based position p stands for itself.
    bool ordinary(int p) const { return marks != nullptr && (marks[p - 1] & MARKORDINARY) != 0; }
};
Reading readingof(const char* line) {
    return line == scantext && line != nullptr ? Reading{true, scanmarks} : Reading{false, nullptr};
}
}  // namespace

MarkedScan::MarkedScan(const char* text, const unsigned char* marks) : savedtext_(scantext), savedmarks_(scanmarks) {
    scantext = text;
    scanmarks = marks;
}

MarkedScan::~MarkedScan() {
    scantext = savedtext_;
    scanmarks = savedmarks_;
}

void poptok(const char* line, int len, int* pos, int* first, int* last, int* kind) {
    const Reading r = readingof(line);
    // The line ends at len characters or at a NUL, whichever comes first.
    int n = len > 0 ? static_cast<int>(strnlen(line, static_cast<size_t>(len))) : 0;
    int p = *pos;
    if (p < 2) {
        p = 1;
        while (p <= n && r.blank(line[p - 1])) ++p;
    }
    *first = p;
    *last = p - 1;
    *kind = TOKNONE;
    bool inquote = false;
    char quote = '\0';
    while (p <= n) {
        char c = line[p - 1];
        if (!inquote) {
            if (r.blank(c)) {
                *last = p - 1;
                *kind = TOKWORD;
                break;
            }
            const bool ordinary = r.ordinary(p);
            if (!ordinary && is_single(c)) {
                if (p == *first) {
                    *last = p;
                    *kind = TOKSINGLE;
                } else {
                    *last = p - 1;
                    *kind = TOKWORD;
                    --p;  // the next call returns the one-character token
                }
                break;
            }
            if (!ordinary && is_quote(c)) {
                if (p != *first) {
                    *last = p - 1;
                    *kind = TOKWORD;
                    --p;
                    break;
                }
                quote = c;
                inquote = true;
                if (p == n) {  // an opening quote that ends the line
                    *last = p;
                    *kind = TOKQUOTED;
                    break;
                }
            } else if (p == n) {
                *last = p;
                *kind = TOKWORD;
                break;
            }
        } else {
            if (c == quote && !r.ordinary(p)) {
                *last = p - 1;
                *kind = TOKQUOTED;
                break;
            }
            if (p == n) {
                *last = p;
                *kind = TOKQUOTED;
                break;
            }
        }
        ++p;
    }
    // Stand on the first character of the next token.
    ++p;
    while (p <= n && r.blank(line[p - 1])) ++p;
    *pos = p;
}

bool popword(const char* line, int n, int* pos, int* first, int* last) {
    const Reading r = readingof(line);
    int p = *pos;
    if (p < 2) {  // a new scan begins at the first non-blank
        p = 1;
        while (p <= n && r.blank(line[p - 1])) ++p;
    }
    if (p > n || r.blank(line[p - 1])) return false;
    // The characters poptok treats apart, and the blank, which ends the
    // word: a table kept while the lists it was made from stay the same.
    static bool stop[256] = {};
    static bool blankapart = false;
    static CmTok madefor{-1, -1};
    static KmTok madefrom{};
    if (madefor.nsingle != cmtok.nsingle || madefor.nquote != cmtok.nquote ||
        std::memcmp(&madefrom, &kmtok, sizeof madefrom) != 0) {
        std::memset(stop, 0, sizeof stop);
        for (int i = 0; i < cmtok.nquote && i < MTOKDEL; ++i) stop[static_cast<unsigned char>(kmtok.kquote[i])] = true;
        for (int i = 0; i < cmtok.nsingle && i < MTOKDEL; ++i) stop[static_cast<unsigned char>(kmtok.ksingle[i])] = true;
        blankapart = stop[static_cast<unsigned char>(' ')];
        stop[static_cast<unsigned char>(' ')] = true;
        madefor = cmtok;
        madefrom = kmtok;
    }
    // A tab of a line of the program ends the word as a blank does; a
    // marked character is poptok's to read.
    int e = p;
    while (e <= n && !stop[static_cast<unsigned char>(line[e - 1])] && !(r.tabs && line[e - 1] == '\t')) ++e;
    if (e <= n && (!r.blank(line[e - 1]) || (line[e - 1] == ' ' && blankapart))) return false;
    *first = p;
    *last = e - 1;
    int next = e <= n ? e + 1 : e;
    while (next <= n && r.blank(line[next - 1])) ++next;
    *pos = next;
    return true;
}

[[gnu::hot]] void tokdel(const char* singles, int swidth, int scount, const char* quotes, int qwidth, int qcount) {
    cmtok.nsingle = scount < MTOKDEL ? (scount > 0 ? scount : 0) : MTOKDEL;
    for (int i = 0; i < cmtok.nsingle; ++i) kmtok.ksingle[i] = singles[static_cast<size_t>(i) * swidth];
    cmtok.nquote = qcount < MTOKDEL ? (qcount > 0 ? qcount : 0) : MTOKDEL;
    for (int i = 0; i < cmtok.nquote; ++i) kmtok.kquote[i] = quotes[static_cast<size_t>(i) * qwidth];
}

void initok() {
    cmtok.nsingle = 0;
    cmtok.nquote = 0;
}

int nccomp(const char* text, const char* list, int width, int count, int nchar) {
    if (nchar < 0) nchar = 0;
    if (nchar > width) nchar = width;  // never compare past an entry
    for (int j = 0; j < count; ++j)
        if (std::memcmp(list + static_cast<size_t>(j) * width, text, static_cast<size_t>(nchar)) == 0)
            return j + 1;
    return 0;
}

}  // namespace keb
