#include "command/execute.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/fks.h"
#include "analysis/coda.h"
#include "analysis/sss.h"
#include "bridges/extcom.h"
#include "bridges/mat3cset.h"
#include "bridges/matlink.h"
#include "cmdline/cmdserial.h"
#include "cmdline/cmdstack.h"
#include "cmdline/digitcell.h"
#include "runtime/heldsettings.h"
#include "cmdline/runningline.h"
#include "runtime/textmarks.h"
#include "cmdline/commandlists.h"
#include "command/comlists.h"
#include "command/lookup.h"
#include "command/control.h"
#include "runtime/exm.h"
#include "command/exm_commands.h"
#include "command/macrostate.h"
#include "cmdline/options.h"
#include "command/site.h"
#include "command/substitute.h"
#include "cmdline/tokeniser.h"
#include "command/trace.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "formats/wscommands.h"
#include "graphics/gcm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "plot/gam.h"
#include "plot/picks.h"
#include "plot/grayscale.h"
#include "plot/spgcmds.h"
#include "plot/xyz.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/vars.h"
#include "response/icm.h"
#include "signal/bom.h"
#include "signal/decimation.h"
#include "signal/sam.h"
#include "signal/scm.h"
#include "signal/smm.h"
#include "signal/spe.h"
#include "signal/uom.h"
#include "signal/writenn.h"
#include "workset/heldwork.h"
#include "workset/kvi.h"

namespace keb {

namespace {

int subprocessof(const char* word);
int tableholding(const char* word);
std::string typedword(const char* word);
bool sameword(const std::string& unfound, const char* word);

using Dispatcher = void (*)(int index, int* nerr);

struct ModuleDispatcher {
    int module;
    Dispatcher run;
};

// Module 2: the workset file commands first, the data-file commands after.
void xdfmcall(int index, int* nerr) {
    if (!xwsdfmc(index, nerr)) xdfmc(index, nerr);
}

// The dispatcher of each module that exists; a module missing here is
// error 901. A module's issue adds its line.
const ModuleDispatcher dispatchers[] = {
    {1, xexmc},
    {15, xcndc},
    {2, xdfmcall},
    {3, xgcmc},
    {4, xgemc},
    {5, xgamc},
    {6, xsamc},
    {7, xuomc},
    {8, xbomc},
    {9, xeamc},
    {10, xscmc},
    {11, xspec},
    {12, xsssc},
    {13, xsmmc},
    {14, xicmc},
    {16, xnnmc},
    {17, xxyzc},
    {18, xfksc},
    {19, xmatc},
    {20, xcoda},
    {99, xsitecom},
    {100, zexecute},
};

Dispatcher dispatcher_of(int module) {
    for (const ModuleDispatcher& d : dispatchers)
        if (d.module == module) return d.run;
    return nullptr;
}

// The blackboard variables that record the outcome of commands.
enum Outcome { KEBERROR, NUMERROR, KEBNFILES };

// Sets a blackboard variable that records the outcome of commands. They are
// set after every command line, nearly always to the values they hold
// already: a value is written only when the text stored differs from the
// one it would write (or may have moved since this routine last wrote it).
// KEBERROR holds "TRUE" for a number other than 0, else "FALSE"; the others
// hold the number.
// The value words (bytes, a multiple of 4 up to 16) hold what was kept of
// them: compared four bytes at a time, as short as they are.
bool samewords(const char* stored, const char* kept, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += 4) {
        std::uint32_t a, b;
        std::memcpy(&a, stored + i, 4);
        std::memcpy(&b, kept + i, 4);
        if (a != b) return false;
    }
    return true;
}

// Where each outcome's text was left by its last write: while no list has
// changed its layout since (vlayoutstamp), the variable is still there with
// a value of as many words, and a text equal to what the write would store
// there needs no write. Whatever wrote over it in place (SETBB KEBERROR ...)
// shows in the comparison with the words the write left (its text and the
// blanks after it).
struct Placed {
    unsigned long stamp = 0;  // 0: not known
    int value = 0;               // the value written
    int node = 0;
    const char* base = nullptr;  // the list's words when it was found
    std::size_t offset = 0;      // of the value in them, in bytes
    std::size_t bytes = 0;       // of the value's words
    char words[16] = {};         // what the write left in them
};
Placed placed[3];

// The list's words of a node, asked of the vars store once for the outcomes
// checked together.
struct ListWords {
    int node = -1;
    const char* words = nullptr;
    const char* of(int n) {
        if (n != node) {
            node = n;
            words = reinterpret_cast<const char*>(vlistwords(n));
        }
        return words;
    }
};

// True when the outcome's variable holds the text a write of value would
// leave, where its last write left it.
bool stillplaced(const Placed& p, int value, unsigned long stamp, ListWords& words) {
    return p.stamp == stamp && p.value == value && cmvars.varsindex[p.node] >= 1 && words.of(p.node) == p.base &&
           samewords(p.base + p.offset, p.words, p.bytes);
}

// The write of an outcome whose variable does not hold its text where it
// was left.
[[gnu::noinline]] void write_outcome(Outcome which, int value, int* nerr) {
    static const char* const names[] = {"KEBERROR", "NUMERROR", "KEBNFILES"};
    Placed& p = placed[which];
    char text[16];
    std::size_t len = 0;
    if (which == KEBERROR) {
        const char* word = value != 0 ? "TRUE" : "FALSE";
        len = std::strlen(word);
        std::memcpy(text, word, len);
    } else {
        len = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text);
    }
    p = Placed{};
    const char* name = names[which];
    setbbv(name, text, nerr, static_cast<int>(std::strlen(name)), static_cast<int>(len));
    if (*nerr != 0) return;
    std::string_view stored;
    int e = 0;
    if (!bbvalue(name, static_cast<int>(std::strlen(name)), static_cast<int>(len), &stored, &e) ||
        stored.size() != len)
        return;
    const std::size_t bytes = (len == 0 ? 1 : (len - 1) / 4 + 1) * 4;
    if (bytes > sizeof p.words) return;
    // The words hold the text and blanks after it, as the write leaves them.
    for (std::size_t i = len; i < bytes; ++i)
        if (stored.data()[i] != ' ') return;
    const int node = cmvars.currentnode;
    p.value = value;
    p.node = node;
    p.base = reinterpret_cast<const char*>(vlistwords(node));
    p.offset = static_cast<std::size_t>(stored.data() - p.base);
    p.bytes = bytes;
    std::memcpy(p.words, stored.data(), bytes);
    p.stamp = vlayoutstamp();
}

inline void record_outcome_in_blackboard(Outcome which, int number, int* nerr, unsigned long stamp,
                                         ListWords& words) {
    const int value = which == KEBERROR ? (number != 0 ? 1 : 0) : number;
    *nerr = 0;
    const Placed& p = placed[which];
    if (stillplaced(p, value, stamp, words)) {
        cmvars.currentnode = p.node;  // as the write would have left it
        return;
    }
    write_outcome(which, value, nerr);
}

void record_outcome_in_blackboard(Outcome which, int number, int* nerr) {
    ListWords words;
    record_outcome_in_blackboard(which, number, nerr, vlayoutstamp(), words);
}

}  // namespace

// The offset in the running line of the command being run, or -1.
int runningcommandstart();

namespace {

// The running command's text in the running line and where it begins.
bool runningcommand(std::string* text, int* start);

// The command words of the shell line [from, n), read as the shell reads
// them: quotes and backslashes taken away ("ec'ho'" is echo, a quote
// escaped inside double quotes does not end them), a "#" that begins a
// word comments out the rest, a command begins the line and follows each
// ";", "|", "&", "(", ")", their doubled forms and the reserved words
// that a command follows; variable settings and redirections before it
// (and the word a redirection names) are passed over. A word that holds
// an expansion ($, `, ~) or an unquoted pattern character is not known
// before the shell runs: it is not checked, nor is the rest of a line
// from a "case", a "for" or a function's definition on. The words are
// those that begin with a letter, "/" or "." once unquoted.
std::vector<std::string> shellcommandwords(const char* line, int from, int n) {
    std::vector<std::string> words;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto isop = [](char c) { return c == ';' || c == '|' || c == '&' || c == '<' || c == '>' || c == '(' || c == ')' || c == '\n'; };
    bool start = true;       // the next word is a command word
    bool redirect = false;   // the next word is a redirection's target
    int p = from;
    while (p < n) {
        const char c = line[p];
        if (blank(c)) {
            ++p;
            continue;
        }
        if (isop(c)) {
            if (c == '<' || c == '>') {
                // <, >, >>, <<, <<-, <&, >&, <>, >|: the next word is a target.
                ++p;
                while (p < n && (line[p] == '<' || line[p] == '>' || line[p] == '&' || line[p] == '|' || line[p] == '-')) ++p;
                redirect = true;
                continue;
            }
            if (c == '&' && p + 1 < n && line[p + 1] == '>') {  // &>: a redirection
                ++p;
                continue;
            }
            if (c == '(' && !start) return words;  // name(): a function's definition
            start = true;
            redirect = false;
            ++p;
            continue;
        }
        if (c == '#') return words;  // a comment to the end of the line
        // One word, its quotes taken away.
        std::string word;
        bool unknown = false;  // holds an expansion or an unquoted pattern
        bool plain = true;     // no quote or backslash in it
        bool assignment = false;
        const int wordstart = p;
        while (p < n && !blank(line[p]) && !isop(line[p])) {
            const char d = line[p];
            if (d == '\\') {
                plain = false;
                if (p + 1 < n) word += line[p + 1];
                p += 2;
            } else if (d == '\'') {
                plain = false;
                ++p;
                while (p < n && line[p] != '\'') word += line[p++];
                ++p;
            } else if (d == '"') {
                plain = false;
                ++p;
                while (p < n && line[p] != '"') {
                    if (line[p] == '\\' && p + 1 < n && std::strchr("$`\"\\\n", line[p + 1]) != nullptr) {
                        word += line[p + 1];
                        p += 2;
                        continue;
                    }
                    if (line[p] == '$' || line[p] == '`') unknown = true;
                    word += line[p++];
                }
                ++p;
            } else {
                if (d == '$' || d == '`' || d == '*' || d == '?' || d == '[' || (d == '~' && p == wordstart)) unknown = true;
                if (d == '=' && plain && !assignment && p > wordstart) assignment = true;
                // $( ... ) and ` ... ` may hold blanks and operators.
                if (d == '$' && p + 1 < n && (line[p + 1] == '(' || line[p + 1] == '{')) {
                    const char open = line[p + 1], close = open == '(' ? ')' : '}';
                    int depth = 0;
                    do {
                        if (line[p] == open) ++depth;
                        else if (line[p] == close) --depth;
                        ++p;
                    } while (p < n && depth > 0);
                    continue;
                }
                if (d == '`') {
                    ++p;
                    while (p < n && line[p] != '`') p += line[p] == '\\' ? 2 : 1;
                    ++p;
                    continue;
                }
                word += d;
                ++p;
            }
        }
        if (redirect) {
            redirect = false;
            continue;
        }
        // The number of a redirection (2>, 0<) is no word.
        if (plain && p < n && (line[p] == '<' || line[p] == '>') &&
            word.find_first_not_of("0123456789") == std::string::npos)
            continue;
        if (!start) continue;
        // NAME=value before the command word sets a variable.
        if (assignment) {
            const std::size_t eq = word.find('=');
            bool name = eq > 0;
            for (std::size_t k = 0; k < eq && name; ++k) {
                const char x = word[k];
                name = x == '_' || std::isalpha(static_cast<unsigned char>(x)) ||
                       (k > 0 && std::isdigit(static_cast<unsigned char>(x)));
            }
            if (name) continue;
        }
        start = false;
        if (plain) {
            static const char* const leading[] = {"if", "then", "else", "elif", "while", "until", "do", "!", "{"};
            bool another = false;
            for (const char* k : leading) another = another || word == k;
            if (another) {
                start = true;
                continue;
            }
            if (word == "for" || word == "case" || word == "select" || word == "function") return words;
        }
        if (unknown || word.empty()) continue;
        const char f = word[0];
        if (std::isalpha(static_cast<unsigned char>(f)) || f == '/' || f == '.') words.push_back(word);
    }
    return words;
}

// The first word of the commands of the shell line [from, n) that the
// shell would not find, or "" when it finds all.
std::string shellunfound(const char* line, int from, int n) {
    for (const std::string& w : shellcommandwords(line, from, n))
        if (!zshellfinds(w)) return w;
    return std::string();
}

// A command word found in no table: the whole line goes to the shell, as
// the shell reads it, when it is the line's first command, except a line
// beginning "rm " (1125), a line whose first word begins with a pattern
// character ("*" or "?", 1123: the shell would run the first file name it
// matched), a line in which a header reference could not be read (1121
// with the reference in `word`) and a line in which a "$" word that named
// no macro argument was replaced by a reply (1122 with the word). A word
// found in no table after a command of the program is refused (1124 with
// the text of its command): a line begun by a command of the program is
// the program's, and none of its commands is handed to the shell. A line whose
// first word the shell would not find (a misspelt command) is not run at
// all: 1106 with that word in `word`, so that it stops a macro even when
// a pipe after it would end well. A line the shell ran that still found no
// command (status 127) or could not execute one (126), such as a later
// command of a pipeline, is 1120 with the line in `word`; any other status
// is the command's own and is not examined. Returns the error number (0
// when none).
int hand_to_shell(const char* line, int len, std::string* word) {
    int n = 0;
    for (int i = 0; i < len && line[i] != '\0'; ++i)
        if (line[i] != ' ') n = i + 1;
    if (n == 0) return 0;
    int i = 0;
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (runningline.command > 1) {
        std::string text;
        int at = 0;
        if (runningcommand(&text, &at)) {
            const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
            if (b != std::string::npos) *word = text.substr(b, e - b + 1);
        }
        return 1124;
    }
    const char c = line[i];
    if (n - i >= 3 && line[i] == 'r' && line[i + 1] == 'm' && (line[i + 2] == ' ' || line[i + 2] == '\t')) return 1125;
    if (c == '*' || c == '?') {
        int e = i;
        while (e < n && line[e] != ' ' && line[e] != '\t') ++e;
        word->assign(line + i, static_cast<size_t>(e - i));
        return 1123;
    }
    // A header reference that could not be read left "ERROR" in the line,
    // a "$" word a reply: the shell would run something other than what
    // was typed.
    *word = failedreference(line, n);
    if (!word->empty()) return 1121;
    *word = askedreference(line, n);
    if (!word->empty()) return 1122;
    // The text a substitution put in is data to the shell too.
    const std::string shell = shelltext(line, len, 0, n);
    const int start = std::max(runningcommandstart(), i);
    const std::string unfound =
        shellunfound(shell.data(), start, static_cast<int>(shell.size()));
    if (!unfound.empty()) {
        *word = unfound;
        return 1106;
    }
    std::vector<char> command(shell.begin(), shell.end());
    command.push_back('\0');
    int count = static_cast<int>(shell.size());
    int nerr = 0;
    int status = -1;
    zsysop(command.data(), static_cast<int>(command.size()), &count, &nerr, &status);
    if (nerr != 0) return 1106;
    if (status != 127 && status != 126) return 0;
    word->assign(line + i, static_cast<size_t>(n - i));
    return 1120;
}

bool oneof(char c, const char* list, int count) {
    for (int i = 0; i < count; ++i)
        if (list[i] == c) return true;
    return false;
}

// The current token as the command word: its text as lcchar reads it into
// a field of 8 characters, upper-cased as modcase does; advances past it.
// A plain cell without a quote (the usual command word) is read in one
// piece by lcchar's word rule and upper-cased by modcase's rule for eight
// characters (plainlength, casechange8); anything else goes through lcchar
// and modcase themselves.
void commandword(char word[9]) {
    const int j = cmcom.itok;
    int count = 0, span = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (j >= 1 && j <= cmcom.ntok && j <= MCOM && !optquoted(j, "'\"#", &count, &span)) {
            const char* cell = Ktok(j);
            std::uint64_t w;
            std::memcpy(&w, cell, 8);
            if (!quotein8(w)) {
                // The characters lcchar takes, blanks after them.
                w = casechange8(blankafter(w, plainlength(cell)), true);
                std::memcpy(word, &w, 8);
                word[8] = '\0';
                cmcom.itok = j + 1;
                return;
            }
        }
    }
    int nc = 0;
    lcchar(8, word, 9, &nc);
    modcase(1, word, 8, word);
}

}  // namespace

namespace {

// The running command's text in the running line and where it begins.
bool runningcommand(std::string* text, int* start);

}  // namespace

int runningcommandstart() {
    std::string text;
    int start = -1;
    return runningcommand(&text, &start) ? start : -1;
}

bool runningcommandrest(std::string* rest, int* offset) {
    rest->clear();
    std::string text;
    int start = 0;
    if (!runningcommand(&text, &start)) return false;
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    size_t after = text.find_first_of(" \t", first);
    if (after == std::string::npos) after = text.size();
    // The command word must be the one the stack gave.
    std::string head = uppertext(text.substr(first, std::min<size_t>(after - first, MCPW)));
    // (A command word longer than a cell, such as SYSTEMCOMMAND, is a long
    // word: its first characters are in its pieces.)
    int count = 0, span = 0;
    std::string typed = optquoted(1, "'", &count, &span) ? optquotedtext(1, count, span).substr(0, MCPW)
                                                         : fieldtext(Ktok(1), MCPW);
    typed = uppertext(typed);
    if (head != typed) return false;
    *rest = text.substr(after);
    if (offset != nullptr) *offset = start + static_cast<int>(after);
    return true;
}

namespace {

bool runningcommand(std::string* out, int* at) {
    const char* line = runningline.text;
    if (line == nullptr || runningline.command < 1) return false;
    int len = 0;
    while (len < runningline.len && line[len] != '\0') ++len;
    // The line cut into commands as the tokeniser cuts it: a delimiter ends
    // a command outside a quoted text; a quote character opens one, except
    // inside a word already longer than a token cell; neither is one where
    // a substitution put it in.
    const int ndelims = std::min(cmtpf.ntokdl, 8), nquotes = std::min(cmtpf.nmsgdl, 8);
    const unsigned char* marks = linemarks(line);
    int number = 1, start = 0, word = 0;
    char quote = 0;
    for (int i = 0; i <= len; ++i) {
        const char c = i < len ? line[i] : ';';
        const bool end = i == len;
        const bool ordinary = !end && marks != nullptr && (marks[i] & MARKORDINARY) != 0;
        if (quote != 0) {
            if (c == quote && !ordinary) quote = 0;
            if (!end) continue;
        } else if (!end && (c == ' ' || c == '\t')) {
            word = 0;
            continue;
        } else if (ordinary || (!end && !oneof(c, kmtpf.ktokdl, ndelims))) {
            if (word <= MCPW && !ordinary && oneof(c, kmtpf.kmsgdl, nquotes)) {
                quote = c;
                word = 0;
            } else {
                ++word;
            }
            continue;
        }
        if (number == runningline.command) {
            out->assign(line + start, static_cast<size_t>(i - start));
            *at = start;
            return true;
        }
        ++number;
        word = 0;
        start = i + 1;
    }
    return false;
}

}  // namespace

namespace {

constexpr int MBBFIELD = 65;  // a name or value of a simple SETBB line and its NUL

// A line that is SETBB with one name and one value, each a word of plain
// characters: the name a letter, then letters, digits and underscores; the
// value digits, letters, points, signs and underscores, but no A first
// (the word APPEND could be), as an inline function's number is written.
// The cutting into cells, the classification and SETBB's reading of its
// words would store just these two texts, so such a line stores them from
// where they stand. Anything else (a quote, a delimiter, another word, a
// command list without SETBB, procedure parameters that could stand for a
// word, a traced command) goes the general way.
struct SimpleSetbb {
    const char* name;
    int nname;
    const char* value;
    int nvalue;
    bool numberrule;  // a value longer than a cell that is a number is stored as SETBB writes it
};

// What a character may be in such a line: a letter, in a name, in a value.
enum : unsigned char { SETBBLETTER = 1, SETBBNAME = 2, SETBBVALUE = 4 };
constexpr auto setbbchars = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool name = letter || (c >= '0' && c <= '9') || c == '_';
        const bool value = name || c == '.' || c == '+' || c == '-';
        t[static_cast<size_t>(c)] = static_cast<unsigned char>((letter ? SETBBLETTER : 0) | (name ? SETBBNAME : 0) |
                                                               (value ? SETBBVALUE : 0));
    }
    return t;
}();

[[gnu::hot]] bool simplesetbb(const char* line, int len, SimpleSetbb* s) {
    constexpr int MWORD = 64;  // characters at most of the name and of the value
    auto is = [](char c, unsigned char what) { return (setbbchars[static_cast<unsigned char>(c)] & what) != 0; };
    int at = 0;
    auto blanks = [&]() {
        const int from = at;
        while (at < len && line[at] == ' ') ++at;
        return at > from;
    };
    blanks();
    // The line ends at len or at its first NUL, as the command stack reads it.
    if (len - at < 9 || (line[at] & ~0x20) != 'S') return false;
    static const char word[] = "SETBB";
    for (int i = 1; i < 5; ++i)
        if ((line[at + i] & ~0x20) != word[i]) return false;
    // The tokeniser reads a word longer than a cell as a number when it is
    // one, unless the command word is "setbb" in lower case.
    s->numberrule = std::memcmp(line + at, "setbb", 5) != 0;
    at += 5;
    if (!blanks() || at >= len || !is(line[at], SETBBLETTER)) return false;
    s->name = line + at;
    while (at < len && is(line[at], SETBBNAME)) ++at;
    s->nname = static_cast<int>(line + at - s->name);
    if (s->nname > MWORD || !blanks() || at >= len || line[at] == 'A' || line[at] == 'a') return false;
    s->value = line + at;
    while (at < len && is(line[at], SETBBVALUE)) ++at;
    s->nvalue = static_cast<int>(line + at - s->value);
    blanks();
    if ((at < len && line[at] != '\0') || s->nvalue < 1 || s->nvalue > MWORD) return false;
    if (cmexm.ntraced > 0 || cmcsf.nparnames > 0) return false;
    // None of the words' characters may be a delimiter or quote character
    // of the tokeniser, which would cut the words elsewhere.
    for (int i = 1; i <= cmtpf.ntokdl && i <= MTPFCHARS; ++i)
        if (is(Ktokdl(i), SETBBVALUE)) return false;
    for (int i = 1; i <= cmtpf.nmsgdl && i <= MTPFCHARS; ++i)
        if (is(Kmsgdl(i), SETBBVALUE)) return false;
    int found = 0, module = 0, index = 0;
    findcommand("SETBB   ", &found, &module, &index);
    return found && module == 1 && index == 16;
}

}  // namespace

namespace {

// Runs a whole-line workset command under the rule of the commands: READDB
// holds its settings, memory and the workset as every command that may
// reconcile does; COMMIT, RECALL and ROLLBACK are the reconciliations
// themselves and keep their own rule (a file that cannot be rebuilt stays
// as it was, the others are rebuilt).
[[gnu::noinline]] void runwholeline(int whole, const char* line, int len, int* nerr) {
    const HeldSettings held(WHOLELINE, whole);
    HeldWork work(WHOLELINE, whole, holdswork(WHOLELINE, whole) ? WorkRule::held : WorkRule::own);
    TrevakRun(whole, line, len, nerr);
    if (*nerr != 0) held.putback();
    work.end(*nerr != 0);
}

}  // namespace

[[gnu::hot]] void kebcommands(char* line, int len, int* nerr) {
    *nerr = 0;
    // SYSTEMCOMMAND's text and the words external commands receive come
    // from the line that runs them.
    RunningLineScope runningscope(line, len);
    int e = 0;
    if (const int whole = TrevakCommand(line, len); whole != 0) {
        ++commandserial;
        runwholeline(whole, line, len, &e);
        checkshared();
        // A whole-line workset command ran: report its outcome like a command's.
        reperr(e);
        if (e != 0) {
            if (cmmsg.msgnum != e) setmsg("ERROR", e);
            proerr(&e);
        }
        if (cmexm.ntraced > 0) {
            int terr = 0;
            tracereport(&terr);
        }
    } else if (SimpleSetbb s; simplesetbb(line, len, &s)) {
        ++runningline.command;
        char name[MBBFIELD], value[MBBFIELD];
        std::memcpy(name, s.name, static_cast<size_t>(s.nname));
        name[s.nname] = '\0';
        std::memcpy(value, s.value, static_cast<size_t>(s.nvalue));
        value[s.nvalue] = '\0';
        if (s.numberrule && s.nvalue > MCPW) {
            // A number longer than a cell is stored as SETBB stores the
            // value the tokeniser read from it.
            double v = 0.0;
            int code = 0;
            cnvatd(value, s.nvalue + 1, &v, 1, &code);
            if (code == 0) s.nvalue = numbertext(value, sizeof value, v, 'g', 16, 5);
        }
        ++commandserial;
        setbbv(name, value, &e, s.nname, s.nvalue);
        checkshared();
        reperr(e);
        if (e != 0) {
            if (cmmsg.msgnum != e) setmsg("ERROR", e);
            proerr(&e);
        }
        cszero();
    } else {
        pcmsg(line, len, &e);
        if (e != 0) {
            reperr(e);
            proerr(&e);
        }
        for (;;) {
            int more = 0;
            e = 0;
            gc(&more, &e);
            if (e != 0) {
                reperr(e);
                proerr(&e);
                continue;
            }
            if (!more) break;
            ++runningline.command;

            char word[9];
            commandword(word);
            int found = 0, module = 0, index = 0;
            findcommand(word, &found, &module, &index);
            if (!found) {
                std::string unrun;
                // Inside a sub-process a word of another table is a command
                // of the program: refused, naming where it belongs, and never
                // handed to the shell.
                const int elsewhere = cmcomlists.ncurlist != STDLIST ? tableholding(word) : 0;
                if (elsewhere != 0) {
                    e = elsewhere == STDLIST ? (cmcomlists.ncurlist == SPELIST ? 1133 : 1134) : elsewhere == SPELIST ? 1130 : 1131;
                    unrun = typedword(word);
                } else {
                    e = hand_to_shell(line, len, &unrun);
                }
                // A word the shell would not run either that is a command of
                // a sub-process: said so, with the command that enters it.
                const int sub = e == 1106 && sameword(unrun, word) ? subprocessof(word) : 0;
                if (sub != 0) {
                    e = sub == 2 ? 1130 : 1131;
                    if (unrun.empty()) unrun.assign(word, strnlen(word, 8));
                }
                reperr(e);
                if (e != 0) {
                    setmsg("ERROR", e);
                    if (!unrun.empty()) apcmsg(unrun);
                    proerr(&e);
                }
                cszero();  // the shell had the whole line
                break;
            }
            executecommand(module, index, &e);
            reperr(e);
            if (e != 0) {
                if (cmmsg.msgnum != e) setmsg("ERROR", e);
                proerr(&e);
            }
            if (cmexm.ntraced > 0) {
                int terr = 0;
                tracereport(&terr);
            }
        }
    }
    record_outcome_in_blackboard(KEBNFILES, cmdfm.ndfl, nerr);
}

namespace {

// The sub-process list (2: SPE, 3: SSS) other than the active one that
// holds a word; 0 when none does.
// Whether the word the shell would not find is the command word (read as
// the command word is, its first eight characters upper-cased).
bool sameword(const std::string& unfound, const char* word) {
    std::string w = unfound.substr(0, 8);
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string c(word, strnlen(word, 8));
    c.erase(c.find_last_not_of(' ') + 1);
    return w == c;
}

// The first table from `first` on, other than the active one, that holds a
// word; 0 when none does.
int tablefrom(const char* word, int first) {
    for (int list = first; list <= MCOMLISTS; ++list) {
        if (list == cmcomlists.ncurlist) continue;
        const int start = Icomliststart(list), count = Ncomlistentries(list);
        if (start < 1 || count < 0 || start - 1 + count > MCOMENTRIES) continue;
        int k = 0;
        if (lbsrch(word, 8, Kcomname(start), MCOMNAME, count, &k)) return list;
    }
    return 0;
}

int subprocessof(const char* word) { return tablefrom(word, SPELIST); }

// The table other than the active one that holds a word: the main table
// (1) first, then the sub-processes' (2: SPE, 3: SSS); 0 when none does.
int tableholding(const char* word) { return tablefrom(word, STDLIST); }

// The running command's first word as typed; the command word when the
// line cannot be read.
std::string typedword(const char* word) {
    std::string text;
    int at = 0;
    if (runningcommand(&text, &at)) {
        const size_t b = text.find_first_not_of(" \t");
        if (b != std::string::npos) return text.substr(b, text.find_first_of(" \t", b) - b);
    }
    std::string w(word, strnlen(word, 8));
    w.erase(w.find_last_not_of(' ') + 1);
    return w;
}

}  // namespace

[[gnu::hot]] void executecommand(int module, int index, int* nerr) {
    *nerr = 0;
    Dispatcher run = dispatcher_of(module);
    if (run == nullptr) {
        *nerr = 901;
        setmsg("ERROR", *nerr);
        apcmsg("in EXECUTECOMMAND");
        return;
    }
    ++commandserial;
    // A command that fails leaves the settings it may change as they were
    // (each settings block names the commands that hold it, beside its
    // definition), and one that may reconcile memory with the workset
    // leaves both as they were (the commands that may are named beside
    // their modules); a loaded library's command keeps memory and its rows
    // by its own rule.
    const HeldSettings held(module, index);
    HeldWork work(module, index, module == 100 ? WorkRule::own : holdswork(module, index) ? WorkRule::held : WorkRule::outside);
    run(index, nerr);
    if (*nerr != 0) held.putback();
    work.end(*nerr != 0);
    checkshared();
}

namespace {

// KEBERROR and NUMERROR checked one after the other against the layout
// they are given, taken again when the first one's write changed it; each
// written when it does not hold its text.
[[gnu::noinline]] void recorderror(int nerr, unsigned long stamp) {
    int e = 0;
    ListWords words;
    record_outcome_in_blackboard(KEBERROR, nerr, &e, stamp, words);
    const unsigned long after = vlayoutstamp();
    if (after != stamp) words = ListWords{};
    record_outcome_in_blackboard(NUMERROR, nerr, &e, after, words);
}

}  // namespace

[[gnu::hot]] void reperr(int nerr) {
    const unsigned long stamp = vlayoutstamp();
    // Both still hold their texts where writes at this layout left them.
    ListWords words;
    if (stillplaced(placed[KEBERROR], nerr != 0 ? 1 : 0, stamp, words) &&
        stillplaced(placed[NUMERROR], nerr, stamp, words)) {
        cmvars.currentnode = placed[NUMERROR].node;  // as the writes would have left it
        return;
    }
    recorderror(nerr, stamp);
}

void proerr(int* nerr) {
    if (*nerr == 1301) {
        std::string mode = fieldtext(kmexm.knofilesmode, sizeof kmexm.knofilesmode);
        if (mode == "WARNING") {
            typmsg("WARNING");
            outmsg();
            clrmsg();
            *nerr = 0;
            return;
        }
        if (mode == "IGNORE") {
            clrmsg();
            *nerr = 0;
            return;
        }
    }
    if (*nerr != 1001) outmsg();
    if (cmexm.lproduction) {
        setmsg("ERROR", 1101);
        outmsg();
        // A run that ends on an error says so in its exit status, so that a
        // batch caller sees the failure. Returns only when clean-up failed.
        zquit(1);
    }
    setmacrostatus("ERROR", 5);
    cszero();
    clrmsg();
    *nerr = 0;
}

}  // namespace keb
