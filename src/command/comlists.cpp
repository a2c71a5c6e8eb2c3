/*
 * Fills one shared table with the command words of three text files and offers a binary search
 * over sorted names. Loading takes the files in turn, splits each line and stores it at the next
 * free slot, so that a list is a contiguous run known by its start and its count. Switching lists
 * changes only the current list's number. The search does not read these tables itself: it works
 * on the names its caller passes, and loading keeps file order without sorting.
 */
#include "command/comlists.h"

#include <bit>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "cmdline/commandlists.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

CmComlists cmcomlists;
KmComlists kmcomlists;

namespace {

// In the order of the tables' numbers: STDLIST, SPELIST, SSSLIST.
const char* const listfiles[MCOMLISTS] = {"clstd", "clspe", "clsss"};

// One line of a command-table file, however long.
bool readline(FILE* fp, std::string* line) {
    line->clear();
    int c;
    bool any = false;
    while ((c = std::getc(fp)) != EOF) {
        any = true;
        if (c == '\n') return true;
        *line += static_cast<char>(c);
    }
    // A last line without a newline still counts. An empty line gives true with empty text, which
    // parse_entry then refuses.
    return any;
}

bool integer_of(const std::string& text, int* value) {
    if (text.empty()) return false;
    int code = 0;
    std::string field = text;
    cnvati(field.c_str(), static_cast<int>(field.size()) + 1, value, 0, &code);
    return code == 0;
}

// module "." index " " word [" " anything]. The module number may have
// leading blanks; the other fields are split at exactly one separator.
bool parse_entry(const std::string& line, int* module, int* index, std::string* word) {
    // "12.3 WORD rest" has its dot at 2 and its blank at 4, giving module 12, index 3 and word
    // "WORD".
    std::string::size_type dot = line.find('.');
    if (dot == std::string::npos) return false;
    std::string::size_type blank = line.find(' ', dot + 1);
    if (blank == std::string::npos) return false;
    std::string mod = line.substr(0, dot);
    mod.erase(0, mod.find_first_not_of(' '));
    std::string idx = line.substr(dot + 1, blank - dot - 1);
    std::string::size_type end = line.find(' ', blank + 1);
    *word = line.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
    // With CR LF line ends the CR sticks to the word when nothing follows it.
    if (!word->empty() && word->back() == '\r') word->pop_back();
    return !idx.empty() && !word->empty() && integer_of(mod, module) && integer_of(idx, index);
}

// Replaces whatever code the failed call gave by 901. The message is only composed here;
// initcomlists writes it once at its end.
void problem(int* nerr, const char* what, const std::string& path) {
    *nerr = 901;
    setmsg("ERROR", 901);
    apcmsg("in INITCOMLISTS.");
    aplmsg(what);
    apcmsg(path);
}

}  // namespace

void initcomlists(int* nerr) {
    *nerr = 0;
    cmcomlists.nextcomnames = 0;
    // Covers all five slots, so lists that are not read, or not reached after a failure, count as
    // empty.
    for (int m = 1; m <= 5; ++m) Icomliststart(m) = 1, Ncomlistentries(m) = 0;
    int next = 1;
    for (int m = 1; m <= MCOMLISTS && *nerr == 0; ++m) {
        char aux[129];
        zbasename(aux, sizeof aux);
        char path[257];
        setfield(path, sizeof path, fieldtext(aux, sizeof aux));
        crname(path, sizeof path, '/', listfiles[m - 1], static_cast<int>(std::strlen(listfiles[m - 1])) + 1,
               nerr);
        std::string pathtext = fieldtext(path, sizeof path);
        if (*nerr != 0) {
            problem(nerr, "Problems opening Command List:", pathtext);
            break;
        }
        FILE* fp = nullptr;
        zopens(&fp, path, sizeof path, "ROTEXT", 7, nerr);
        if (*nerr != 0) {
            problem(nerr, "Problems opening Command List:", pathtext);
            break;
        }
        Icomliststart(m) = next;
        int stored = 0;
        std::string line;
        while (readline(fp, &line)) {
            int module = 0, index = 0;
            std::string word;
            if (!parse_entry(line, &module, &index, &word)) {
                problem(nerr, "Problems reading Command List:", pathtext);
                break;
            }
            // Entry 801 would run past the module and index arrays, and its word would land in the
            // slots of the loaded external names.
            if (next > MCOMENTRIES) {
                *nerr = 901;
                setmsg("ERROR", 901);
                apcmsg("in INITCOMLISTS: table overflow");
                break;
            }
            Icommodule(next) = module;
            Icomindex(next) = index;
            setfield(Kcomname(next), MCOMNAME, word.substr(0, MCOMNAME - 1));
            ++next;
            ++stored;
        }
        // Also reached after a bad line: the entries stored before it stay counted, and the file
        // is still closed.
        Ncomlistentries(m) = stored;
        int status = 0;
        zcloses(fp, &status);
    }
    cmcomlists.ncurlist = STDLIST;
    if (*nerr != 0) wrtmsg(stdout);
}

void setcomlist(int n) {
    if (n >= 1 && n <= MCOMLISTS) cmcomlists.ncurlist = n;
}

// Exactly keylen bytes of each name are compared, so keylen must not exceed width, and a shorter
// key matches a name that merely begins with it.
int lbsrch(const char* key, int keylen, const char* list, int width, int count, int* index) {
    *index = 0;
    // An empty list holds nothing to compare with.
    if (count < 1 || keylen < 1) return 0;
    auto name = [&](int i) { return list + static_cast<size_t>(i - 1) * width; };
    // Command words are eight characters: compared as one big-endian number,
    // which orders them as memcmp does.
    auto word8 = [](const char* p) {
        uint64_t w;
        // Names may start at any address, such as every 9 bytes, so the word is copied rather than
        // read through a cast pointer.
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        return w;
    };
    const uint64_t key8 = keylen == 8 ? word8(key) : 0;
    auto cmp = [&](int i) {
        if (keylen == 8) {
            const uint64_t w = word8(name(i));
            return key8 < w ? -1 : key8 > w ? 1 : 0;
        }
        return std::memcmp(key, name(i), static_cast<size_t>(keylen));
    };
    if (cmp(1) < 0 || cmp(count) > 0) return 0;
    // Both bounds are exclusive and stay at least 2 apart, so mid is always a valid entry. With 5
    // names and the key at 4, mid is 3, then (3 + 6) / 2 = 4.
    int low = 0, high = count + 1;
    for (;;) {
        int mid = (low + high) / 2;
        int c = cmp(mid);
        if (c == 0) {
            *index = mid;
            return 1;
        }
        if (c < 0) {
            if (mid - low == 1) return 0;
            high = mid;
        } else {
            if (high - mid == 1) return 0;
            low = mid;
        }
    }
}

}  // namespace keb
