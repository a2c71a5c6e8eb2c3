#include "command/lookup.h"

#include <cstdint>
#include <cstring>

#include "command/comlists.h"
#include "command/macrostate.h"
#include "command/site.h"
#include "workset/kvi.h"

namespace keb {

namespace {

bool same_word(const char* a, const char* b) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
}

// The words found last and where: a macro runs the same few commands over
// and over. An answer is given again only while the counts of the tables
// are as they were and its entry still holds the word, module and index.
struct FoundCommand {
    char word[8] = {};
    int module = 0;   // 0: empty
    int index = 0;
    int slot = 0;     // of the entry in its table
    int ncurlist = 0, nextcomnames = 0, nsitecom = 0, start = 0, count = 0;
};
// Four ways in each of sixteen sets, so that the words of one loop seldom
// push one another out; a set's ways are filled in turn.
constexpr int FOUNDSETS = 16, FOUNDWAYS = 4;
FoundCommand foundcommands[FOUNDSETS][FOUNDWAYS];
unsigned foundnext[FOUNDSETS];

int foundset(const char* word) {
    std::uint64_t w;
    std::memcpy(&w, word, 8);
    w *= 0x9E3779B97F4A7C15ull;
    w ^= w >> 29;
    return static_cast<int>((w * 0xBF58476D1CE4E5B9ull) >> 60);
}

bool stillfound(const FoundCommand& f, const char* word) {
    if (f.module == 0 || !same_word(f.word, word) || f.ncurlist != cmcomlists.ncurlist ||
        f.nextcomnames != cmcomlists.nextcomnames || f.nsitecom != cmsite.nsitecom)
        return false;
    if (f.module == 100)
        return f.slot >= 1 && f.slot <= MEXTCOMNAMES && same_word(word, Kcomname(MCOMENTRIES + f.slot)) &&
               Iextcomindex(f.slot) == f.index;
    if (f.module == 99)
        return f.slot >= 1 && f.slot <= MSITECOMS && same_word(word, Ksitecomname(f.slot)) &&
               Isitecomindex(f.slot) == f.index;
    const int list = cmcomlists.ncurlist;
    return list >= 1 && list <= MCOMLISTS && Icomliststart(list) == f.start &&
           Ncomlistentries(list) == f.count && f.slot >= 1 && f.slot <= MCOMENTRIES &&
           same_word(word, Kcomname(f.slot)) && Icommodule(f.slot) == f.module && Icomindex(f.slot) == f.index;
}

void keepfound(const char* word, int module, int index, int slot, int start, int count) {
    const int set = foundset(word);
    FoundCommand* f0 = nullptr;
    for (FoundCommand& way : foundcommands[set])
        if (way.module != 0 && same_word(way.word, word)) f0 = &way;
    if (f0 == nullptr) f0 = &foundcommands[set][foundnext[set]++ % FOUNDWAYS];
    FoundCommand& f = *f0;
    std::memcpy(f.word, word, 8);
    f.module = module;
    f.index = index;
    f.slot = slot;
    f.ncurlist = cmcomlists.ncurlist;
    f.nextcomnames = cmcomlists.nextcomnames;
    f.nsitecom = cmsite.nsitecom;
    f.start = start;
    f.count = count;
    // A module number of 0 would read as an empty entry: not kept.
    if (module == 0) f.module = 0;
}

// The tables searched for a word the remembered ones do not answer.
[[gnu::noinline]] void searchcommand(const char* word, int* found, int* module, int* index) {
    for (int i = 1; i <= cmcomlists.nextcomnames && i <= MEXTCOMNAMES; ++i) {
        if (same_word(word, Kcomname(MCOMENTRIES + i))) {
            *found = 1;
            *module = 100;
            *index = Iextcomindex(i);
            keepfound(word, 100, *index, i, 0, 0);
            return;
        }
    }
    for (int i = 1; i <= cmsite.nsitecom && i <= MSITECOMS; ++i) {
        if (same_word(word, Ksitecomname(i))) {
            *found = 1;
            *module = 99;
            *index = Isitecomindex(i);
            keepfound(word, 99, *index, i, 0, 0);
            return;
        }
    }
    int list = cmcomlists.ncurlist;
    if (list < 1 || list > MCOMLISTS) return;
    int start = Icomliststart(list);
    int count = Ncomlistentries(list);
    if (start < 1 || count < 0 || start - 1 + count > MCOMENTRIES) return;
    int k = 0;
    if (lbsrch(word, 8, Kcomname(start), MCOMNAME, count, &k)) {
        *found = 1;
        *module = Icommodule(start + k - 1);
        *index = Icomindex(start + k - 1);
        // Modules 99 and 100 are told apart by their own tables above.
        if (*module != 99 && *module != 100) keepfound(word, *module, *index, start + k - 1, start, count);
    }
}

}  // namespace

[[gnu::hot]] void findcommand(const char* word, int* found, int* module, int* index) {
    *found = 0;
    *module = 0;
    *index = 0;
    for (const FoundCommand& f : foundcommands[foundset(word)]) {
        if (f.module != 0 && same_word(f.word, word)) {
            if (stillfound(f, word)) {
                *found = 1;
                *module = f.module;
                *index = f.index;
                return;
            }
            break;
        }
    }
    searchcommand(word, found, module, index);
}

[[gnu::hot]] LineBound boundbeforesubstitution(const char* line, int len) {
    const int n = len > 0 ? static_cast<int>(strnlen(line, static_cast<std::size_t>(len))) : 0;
    int b = 0;
    while (b < n && (line[b] == ' ' || line[b] == '\t')) ++b;
    // The blanks and tabs before the first word are white space to the
    // whole-line commands as well.
    if (TrevakLine(line + b, n - b)) return LineBound::program;
    const char marks[] = {kmcpf.kescape[0], kmcpf.kbbvar[0], kmcpf.khvvar[0],
                          kmcpf.kmacvar[0], kmcpf.kfuncbeg[0], kmcpf.kfuncend[0]};
    // The command word as the tokeniser reads it: up to a blank or the
    // command delimiter, its quotes taken away.
    char word[9] = "        ";
    int k = 0;
    for (int i = b; i < n && line[i] != ' ' && line[i] != '\t' && line[i] != ';'; ++i) {
        const char c = line[i];
        if (c == marks[0] || c == marks[1] || c == marks[2] || c == marks[3] || c == marks[4] || c == marks[5])
            return LineBound::unknown;
        if (c == '\'' || c == '"') continue;
        if (k < 8) word[k++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (k == 0) return LineBound::shell;
    int found = 0, module = 0, index = 0;
    findcommand(word, &found, &module, &index);
    if (!found) return LineBound::shell;
    return module == 1 && index == 6 ? LineBound::shell : LineBound::program;  // SYSTEMCOMMAND
}

}  // namespace keb
