#include "command/substitute.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/exm.h"
#include "command/inline_numeric.h"
#include "command/inline_string.h"
#include "cmdline/tokeniser.h"
#include "command/lookup.h"
#include "datafile/hdrformat.h"
#include "datafile/hdrnames.h"
#include "runtime/blackboard.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/tokscan.h"
#include "runtime/textmarks.h"
#include "runtime/vars.h"
#include "cmdline/runningline.h"

namespace keb {

namespace {

constexpr int MPROCLINE = MCPFLINE - 1;  // usable characters of a processed line
constexpr int MEMBEDPAIRS = 50;

void setname(char* field, const char* name) { setfield(field, 9, name); }

// A blank or a tab: what ends a reference and parts words.
inline bool blankortab(char c) { return c == ' ' || c == '\t'; }

// The text of [first, last] (1-based, inclusive) of a line.
std::string part(const char* line, int first, int last) {
    if (last < first) return std::string();
    return std::string(line + first - 1, static_cast<size_t>(last - first + 1));
}

// The processed line being built, in a field of its own, with the mark of
// each character (runtime/textmarks.h): characters past the usable length
// are dropped, and noted, so that the line is refused rather than run cut.
// The marks are written from the first character that is not typed on:
// a line that no substitution touched never writes them.
struct Processed {
    char text[MPROCLINE];
    unsigned char mark[MPROCLINE];
    int size = 0;
    bool over = false;
    bool marked = false;  // mark[0, size) holds the marks; else all are typed
    int firstmarked = 0;  // no mark before it is set
    // Drops the characters from position n (0-based) on.
    void cut(int n) {
        size = n;
        if (firstmarked > n) firstmarked = n;
    }
    void clear() {
        size = 0;
        over = false;
        marked = false;
        firstmarked = 0;
    }
    void begin(unsigned char m) {
        if (m != MARKTYPED && !marked) {
            std::memset(mark, MARKTYPED, static_cast<size_t>(size));
            marked = true;
            firstmarked = size;
        }
    }
    void add(char c, unsigned char m = MARKTYPED) {
        begin(m);
        if (size < MPROCLINE) {
            if (marked) mark[size] = m;
            text[size++] = c;
        } else {
            over = true;
        }
    }
    void add(std::string_view s, unsigned char m = MARKTYPED) {
        begin(m);
        const size_t room = static_cast<size_t>(MPROCLINE - size);
        const size_t n = s.size() < room ? s.size() : room;
        if (n < s.size()) over = true;
        movechars(text + size, s.data(), n);
        if (marked) {
            // The short pieces of a line (a blank, a quote, a number) by
            // one word of marks; what it writes past them is not yet the
            // line's.
            if (n <= 8 && room >= 8) {
                const uint64_t word = 0x0101010101010101ULL * m;
                std::memcpy(mark + size, &word, 8);
            } else {
                std::memset(mark + size, m, n);
            }
        }
        size += static_cast<int>(n);
    }
    // A text with a mark for each of its characters.
    void add(std::string_view s, const unsigned char* marks) {
        begin(MARKDATA);
        const size_t room = static_cast<size_t>(MPROCLINE - size);
        const size_t n = s.size() < room ? s.size() : room;
        if (n < s.size()) over = true;
        if (n == 0) return;
        movechars(text + size, s.data(), n);
        std::memcpy(mark + size, marks, n);
        size += static_cast<int>(n);
    }
    // The marks of the characters from position `from` (0-based), null
    // when all are typed.
    const unsigned char* marksfrom(int from) const { return marked ? mark + from : nullptr; }
    std::string_view view() const { return std::string_view(text, static_cast<size_t>(size)); }
};

// The first header reference of the line processed last that could not be
// read, as typed, and the processed line it left: a line bound for the
// shell in which one failed is not run (the text "ERROR" stands where the
// reference was).
// A "$" word whose value had to be asked for because no macro argument
// has its name is kept the same way: the line is not what was typed.
struct FailedReference {
    bool any = false;
    std::string reference;
    std::string asked;  // the "$" word as typed, "" when none
    std::string processed;
};
FailedReference failedref;

// The name of the vars list of a context: its first eight characters,
// blank-filled, and a NUL (as setfield stores it, without the call: it is
// made for every macro argument of a line).
inline void listofcontext(char (&list)[9], const char* context) {
    const int k = std::min(indexb(context, 9), 8);
    std::memcpy(list, "        ", 9);
    if (k > 0) movechars(list, context, static_cast<size_t>(k));
}

// Whether the vars list of the context holds a macro argument of the name
// (with a value or not).
bool has_argument(const char* context, const std::string& name) {
    char list[9];
    listofcontext(list, context);
    const bool there = existsv(list, 9, name.c_str(), static_cast<int>(name.size()) + 1);
    clrmsg();
    return there;
}

// A macro argument looked up in the vars list of the context; a missing
// one, or one without value, is asked of the user and stored there.
[[gnu::hot]] void macro_argument(const char* context, const std::string& name, std::string* value, int* nerr,
                    bool* missing) {
    *nerr = 0;
    *missing = false;
    char list[9];
    listofcontext(list, context);
    const char* entry = name.c_str();  // with its NUL
    int esize = static_cast<int>(name.size()) + 1;
    // The value's words are read as they are (at most 1001 characters), in
    // place.
    int nvalues = 0, index = 0, e = 0;
    getventry(list, 9, entry, esize, VALUESTRING, &nvalues, &index, &e);
    if (e == 0) {
        size_t chars = static_cast<size_t>(nvalues) * 4;
        if (chars > MFUNCRESULT) chars = MFUNCRESULT;
        std::string_view text(reinterpret_cast<const char*>(vvaluewords(index)), chars);
        if (text.compare(0, 8, std::string_view(kmcpf.knovalue, 8)) != 0) {
            text = text.substr(0, strnlen(text.data(), text.size()));
            std::string_view::size_type last = text.find_last_not_of(' ');
            *value = last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
            return;
        }
    }
    *missing = e != 0;  // no entry at all, rather than one without value
    clrmsg();  // a missing value is asked for, not reported
    std::string prompt = name + "?  $";
    std::vector<char> reply(MFUNCRESULT + 1, ' ');
    // End of input gives no answer: the value is empty; so does standard
    // input that is no terminal, whose next line stays a command.
    std::string answer;
    if (replyfromterminal(prompt.c_str(), static_cast<int>(prompt.size()), false)) {
        int eofs = zgpmsg_eofs();
        zgpmsg(prompt.c_str(), static_cast<int>(prompt.size()), reply.data(), MFUNCRESULT + 1);
        if (zgpmsg_eofs() == eofs) answer = fieldtext(reply.data(), MFUNCRESULT + 1);
    }
    // At the terminal the answers are kept in a list of their own, made on
    // first use; no other list is touched.
    if (fieldtext(list, 9) == "terminal") {
        int node = 0;
        if (!existsvlist(list, 9, "MEMORY", &node)) {
            createvlist(list, 9, 200, &node, nerr);
            if (*nerr != 0) return;
        }
    }
    std::vector<char> text(answer.begin(), answer.end());
    text.push_back('\0');
    putvvstring(list, 9, entry, esize, static_cast<int>(answer.size()), text.data(),
                static_cast<int>(text.size()), nerr);
    if (*nerr == 0) *value = answer;
}

// The table an inline function's name was found in.
enum class FunctionTable { unknown, numeric, abbreviation, string, none };

// The names looked up before and what they named. The function tables
// are made by inicpf only, which forgets these.
struct KnownFunction {
    std::string word;
    FunctionTable table;
    int index;
};
std::vector<KnownFunction> knownfunctions;

// What lequal decides for the upper-cased word in one table without
// asking the user: 1 with the entry's number, 0 when no entry fits, -1
// when the word is ambiguous (lequal would ask which entry was meant).
int plainmatch(const std::string& word, const char* list, int count) {
    const int n = static_cast<int>(word.size());
    int candidates = 0, candidate = 0;
    for (int j = 0; j < count; ++j) {
        const char* entry = list + static_cast<size_t>(j) * 9;
        const int elen = static_cast<int>(strnlen(entry, 9));
        // The entry's text begins the word (blank-filled past its end).
        bool begins = true;
        for (int i = 0; i < elen && begins; ++i) begins = entry[i] == (i < n ? word[static_cast<size_t>(i)] : ' ');
        if (begins) return j + 1;
        if (n <= elen && std::memcmp(entry, word.data(), static_cast<size_t>(n)) == 0) {
            ++candidates;
            candidate = j + 1;
        }
    }
    return candidates == 0 ? 0 : candidates == 1 ? candidate : -1;
}

// The table and entry of a function name as processfunction's look-ups in
// the three tables decide them, when the word is a plain name that needs
// no question to the user; false otherwise (the caller asks lequal).
// The table and entry of a name looked up before: false when it was not.
bool seenfunction(std::string_view word, FunctionTable* table, int* index) {
    // A loop calls the same few functions over and over: the one a name
    // of its length met last is looked at first.
    static std::size_t lastfound[9] = {};
    if (word.size() < 9) {
        const std::size_t k = lastfound[word.size()];
        if (k < knownfunctions.size() && knownfunctions[k].word == word) {
            *table = knownfunctions[k].table;
            *index = knownfunctions[k].index;
            return true;
        }
    }
    for (const KnownFunction& k : knownfunctions) {
        if (k.word == word) {
            if (word.size() < 9) lastfound[word.size()] = static_cast<std::size_t>(&k - knownfunctions.data());
            *table = k.table;
            *index = k.index;
            return true;
        }
    }
    return false;
}

bool knownfunction(const std::string& word, FunctionTable* table, int* index) {
    if (seenfunction(word, table, index)) return true;
    if (word.empty() || word.size() > 8) return false;
    for (char c : word)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    struct Table {
        FunctionTable table;
        const char* list;
        int count;
    };
    const Table tables[] = {{FunctionTable::numeric, kmcpf.knumericfunc[0], cmcpf.nnumericfunc},
                            {FunctionTable::abbreviation, kmcpf.knumericabbrev[0], cmcpf.nnumericabbrev},
                            {FunctionTable::string, kmcpf.kstringfunc[0], cmcpf.nstringfunc}};
    for (const Table& t : tables) {
        const int m = plainmatch(word, t.list, t.count);
        if (m < 0) return false;
        if (m > 0) {
            *table = t.table;
            *index = m;
            if (knownfunctions.size() < 64) knownfunctions.push_back({word, t.table, m});
            return true;
        }
    }
    return false;
}

bool tofloat(const std::string& token, float* value) {
    std::string t = token + '\0';
    int code = 0;
    float v = 0.0f;
    cnvatf(t.c_str(), static_cast<int>(t.size()), &v, 0, &code);
    if (code != 0) return false;
    *value = v;
    return true;
}

}  // namespace

void inicpf() {
    knownfunctions.clear();
    setfield(kmcpf.knovalue, 9, "NO VALUE");
    setfield(kmcpf.kbbvar, 2, "%");
    setfield(kmcpf.khvvar, 2, "&");
    setfield(kmcpf.kmacvar, 2, "$");
    setfield(kmcpf.kescape, 2, "@");
    setfield(kmcpf.kfuncbeg, 2, "(");
    setfield(kmcpf.kfuncend, 2, ")");

    static const char* const stringnames[] = {"CHANGE",   "DELETE",   "BEFORE", "AFTER",
                                              "SUBSTRIN", "CONCATEN", "REPLY"};
    static const int stringargs[] = {3, 2, 2, 2, 3, -1, 1};
    cmcpf.nstringfunc = 7;
    for (int i = 0; i < MSTRINGFUNC; ++i) {
        setname(kmcpf.kstringfunc[i], i < 7 ? stringnames[i] : "");
        cmcpf.nstringargs[i] = i < 7 ? stringargs[i] : 0;
    }

    static const char* const numericnames[] = {
        "ADD",     "SUBTRACT", "MULTIPLY", "DIVIDE",   "SQRT",    "EXP",     "ALOG",    "POWER",
        "ALOG10",  "SINE",     "ARCSINE",  "COSINE",   "ARCCOSIN", "TANGENT", "ARCTANGE", "INTEGER",
        "PI",      "MINIMUM",  "MAXIMUM",  "ABSOLUTE", "GETTIME", "GETEPOCH"};
    static const int numericargs[] = {-1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 1,
                                      1,  1,  1,  1,  1, 0, -1, -1, 1, 1, 2};
    cmcpf.nnumericfunc = MNUMERICFUNC;
    for (int i = 0; i < MNUMERICFUNC; ++i) {
        setname(kmcpf.knumericfunc[i], numericnames[i]);
        cmcpf.nnumericargs[i] = numericargs[i];
    }

    static const char* const abbrevs[] = {"ASINE", "ACOSINE", "ATANGENT"};
    static const int targets[] = {11, 13, 15};
    cmcpf.nnumericabbrev = 3;
    for (int i = 0; i < MNUMERICABBREV; ++i) {
        setname(kmcpf.knumericabbrev[i], i < 3 ? abbrevs[i] : "");
        cmcpf.inumericabbrevs[i] = i < 3 ? targets[i] : 0;
    }

    setmacrolevel(0);
    setmacrostatus("OK", 2);
}

namespace {
// A failed inline function whose parentheses (positions open and close of
// the line) stand inside a quoted text, such as a label 'Time (s)': the
// message says that the parentheses were read as a function, and how to
// write parentheses that are to stay in the text.
void quotedfunction(const char* line, int start, int open, int close) {
    char quote = 0;
    for (int i = start; i < open; ++i) {
        const char c = line[i - 1];
        if (quote == 0 && (c == '\'' || c == '"')) quote = c;
        else if (c == quote) quote = 0;
    }
    if (quote == 0) return;
    aplmsg(std::string("in the quoted text, ") + std::string(line + open - 1, static_cast<size_t>(close - open + 1)) +
           " is read as an inline function; write " + kmcpf.kescape[0] + kmcpf.kfuncbeg[0] + " and " +
           kmcpf.kescape[0] + kmcpf.kfuncend[0] + " for parentheses that are to stay in the text");
}
}  // namespace

void processline(const char* context, const char* line, int len, char* processed, int size,
                 int* nprocessed, int* nerr) {
    processline(context, line, len, processed, size, nprocessed, nerr, nullptr);
}

namespace {

// What the reading of a line meets, in order: a line's steps depend on its
// characters alone (and on where it begins and which characters mark
// references), so that those of a line read before are taken again.
enum class Step : unsigned char {
    text,       // characters [a, b] go over as they are
    literal,    // the character at a goes over and stands for itself
    bb,         // a blackboard variable named by [a, b]; the blank or tab that ended it, `blank`
    hv,         // a header value named by [a, b]
    mac,        // a macro argument named by [a, b]
    open,       // an inline function's opening parenthesis at a
    close,      // its closing one at a
    nested,     // one opening parenthesis too many
    unopened,   // a closing parenthesis with none open
    unclosed,   // parentheses left open at the end
};
struct Event {
    Step step;
    char blank;  // of a reference a blank or a tab ended: that character, else 0
    int a, b;
    int esc = 0;  // of a "$" word: where the first escape in it stands, 0 none
    int tail = 0;  // of a "$" word a "$" closed: where the rest of the word ends, 0 none
};

// The steps of line[start, len] (1-based) under the marks (escape,
// blackboard, header, macro, function begin and end).
void readsteps(const char* line, int len, int start, const char marks[6], std::vector<Event>* steps) {
    steps->clear();
    const char escape = marks[0], bbvar = marks[1], hvvar = marks[2], macvar = marks[3];
    const char funcbeg = marks[4], funcend = marks[5];
    bool specialchar[256] = {};
    for (int k = 0; k < 6; ++k) specialchar[static_cast<unsigned char>(marks[k])] = true;
    auto special = [&](char c) { return specialchar[static_cast<unsigned char>(c)]; };
    auto add = [&](Step step, int a, int b, char blank = 0, int esc = 0) {
        // Characters that follow those going over just before join them.
        if (step == Step::text && !steps->empty() && steps->back().step == Step::text && steps->back().b + 1 == a) {
            steps->back().b = b;
            return;
        }
        steps->push_back(Event{step, blank, a, b, esc});
    };
    bool bbflag = false, hvflag = false, macflag = false;
    int bbstart = 0, hvstart = 0, macstart = 0;
    int macesc = 0;  // the first escape inside the open "$" word
    // Where the rest of a "$" word that a "$" closed ends, 0 when nothing
    // but a blank follows it or when the rest holds a mark other than the
    // escape: a "$" word that goes to the shell goes up to its blank.
    auto wordtail = [&](int close) {
        int j = close + 1;
        while (j <= len && !blankortab(line[j - 1])) {
            const char d = line[j - 1];
            if (d == escape) {
                j += j < len && !blankortab(line[j]) ? 2 : 1;
                continue;
            }
            if (special(d)) return 0;
            ++j;
        }
        return j - 1 > close ? std::min(j - 1, len) : 0;
    };
    int level = 0;
    // The end of the name of a reference that the character at position i
    // closes.
    auto refend = [&](int i, char c) {
        return (!blankortab(c) && c != bbvar && c != hvvar && c != macvar && i == len) ? i : i - 1;
    };
    for (int i = start; i <= len; ++i) {
        if (!bbflag && !hvflag && !macflag) {
            // Outside a reference, the text up to the next special
            // character goes over as it is, in one piece.
            int j = i;
            while (j <= len && !special(line[j - 1])) ++j;
            if (j > i) {
                add(Step::text, i, j - 1);
                i = j - 1;
                continue;
            }
        } else {
            // Inside one, the characters of its name up to the next
            // special character or blank, short of the last, add nothing.
            int j = i;
            while (j < len && !blankortab(line[j - 1]) && !special(line[j - 1])) ++j;
            if (j > i) {
                i = j - 1;
                continue;
            }
        }
        const char c = line[i - 1];
        const bool last = i == len;
        if (c == escape && macflag && !bbflag && !hvflag) {
            // Inside a "$" word the escape and the character after it stay
            // in the word: the word as typed is what a line bound for the
            // shell gets (b$DEST@x, "$@"); a macro argument's name ends
            // at the escape, and its value is followed by what the escapes
            // give. A blank after the escape still ends the word.
            if (macesc == 0) macesc = i;
            if (i < len && !blankortab(line[i])) ++i;
            continue;
        }
        if (c == escape) {
            // A mark given by the escape stands for itself in the line;
            // any other character is text.
            if (i < len) add(line[i] == bbvar || line[i] == hvvar ? Step::literal : Step::text, i + 1, i + 1);
            ++i;
            continue;
        }
        const char ended = blankortab(c) ? c : 0;
        if (c == bbvar || (bbflag && (ended || last))) {
            bbflag = !bbflag;
            if (bbflag) {
                bbstart = i + 1;
                continue;
            }
            add(Step::bb, bbstart, (c != bbvar && !ended && last) ? i : i - 1, ended);
            continue;
        }
        if (c == hvvar || (hvflag && (ended || last))) {
            hvflag = !hvflag;
            if (hvflag) {
                hvstart = i + 1;
                continue;
            }
            add(Step::hv, hvstart, refend(i, c), ended);
            continue;
        }
        if (c == macvar || (macflag && (ended || last))) {
            macflag = !macflag;
            if (macflag) {
                macstart = i + 1;
                macesc = 0;
                continue;
            }
            add(Step::mac, macstart, refend(i, c), ended, macesc);
            if (c == macvar) steps->back().tail = wordtail(i);
            continue;
        }
        if (c == funcbeg) {
            if (level == MFUNCNEST) {
                add(Step::nested, i, i);
                return;
            }
            ++level;
            add(Step::open, i, i);
            continue;
        }
        if (c == funcend) {
            if (level == 0) {
                add(Step::unopened, i, i);
                return;
            }
            add(Step::close, i, i);
            --level;
            continue;
        }
        if (!bbflag && !hvflag && !macflag) add(Step::text, i, i);
    }
    // A mark that is the line's last character opens no reference: it
    // stays in the line, standing for itself.
    if (bbflag && bbstart > len) add(Step::literal, len, len);
    if (hvflag && hvstart > len) add(Step::literal, len, len);
    if (macflag && macstart > len) add(Step::literal, len, len);
    // A "$" word whose last character an escape took ends with the line.
    if (macflag && macstart <= len && macesc > 0) add(Step::mac, macstart, len, 0, macesc);
    if (level > 0) add(Step::unclosed, len, len);
}

// The steps of the lines read last, by their text, where they begin and
// the marks they were read under.
struct KnownSteps {
    std::string line;
    int start = 0;
    char marks[6] = {};
    std::vector<Event> steps;
};
constexpr int KNOWNSTEPS = 64;        // lines whose steps are kept
constexpr int KNOWNLINE = 200;        // characters at most of a line whose steps are kept

unsigned stepslot(const char* line, int len) {
    std::uint64_t h = static_cast<std::uint64_t>(len) * 0x9E3779B97F4A7C15ull;
    if (len >= 8) {
        std::uint64_t first = 0, last = 0;
        std::memcpy(&first, line, 8);
        std::memcpy(&last, line + len - 8, 8);
        h ^= first * 0xBF58476D1CE4E5B9ull;
        h ^= last * 0x94D049BB133111EBull;
    } else {
        for (int i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(line[i])) * 0x100000001B3ull;
    }
    h ^= h >> 31;
    return static_cast<unsigned>(h % KNOWNSTEPS);
}

// The steps of a line: those kept for it, else read now (and kept when
// the line is short enough).
[[gnu::hot]] const std::vector<Event>& stepsof(const char* line, int len, int start, const char marks[6]) {
    static std::vector<KnownSteps> known(KNOWNSTEPS);
    static std::vector<Event> scratch;
    if (len > KNOWNLINE) {
        readsteps(line, len, start, marks, &scratch);
        return scratch;
    }
    KnownSteps& k = known[stepslot(line, len)];
    if (k.start != start || k.line.size() != static_cast<size_t>(len) || std::memcmp(k.marks, marks, 6) != 0 ||
        std::memcmp(k.line.data(), line, static_cast<size_t>(len)) != 0) {
        k.line.assign(line, static_cast<size_t>(len));
        k.start = start;
        std::memcpy(k.marks, marks, 6);
        readsteps(line, len, start, marks, &k.steps);
    }
    return k.steps;
}

}  // namespace

namespace {

// The quote and delimiter characters of the tokeniser, made again only
// when they change: a line one of whose characters marked ordinary is one
// of them is cut with its marks.
struct TokenChars {
    bool is[256];
    CmTpf counts{-1, -1};
    KmTpf chars{};
};
TokenChars tokenchars_made;

[[gnu::noinline]] void maketokenchars() {
    TokenChars& t = tokenchars_made;
    std::memset(t.is, 0, sizeof t.is);
    for (int q = 1; q <= cmtpf.nmsgdl && q <= MTPFCHARS; ++q) t.is[static_cast<unsigned char>(Kmsgdl(q))] = true;
    for (int d = 1; d <= cmtpf.ntokdl && d <= MTPFCHARS; ++d) t.is[static_cast<unsigned char>(Ktokdl(d))] = true;
    t.counts = cmtpf;
    t.chars = kmtpf;
}

[[gnu::always_inline]] inline const TokenChars& tokenchars() {
    const TokenChars& t = tokenchars_made;
    if (t.counts.ntokdl != cmtpf.ntokdl || t.counts.nmsgdl != cmtpf.nmsgdl ||
        std::memcmp(&t.chars, &kmtpf, sizeof t.chars) != 0)
        maketokenchars();
    return t;
}

// Whether a character of text[0, n) marked ordinary is a quote or
// delimiter character of the tokeniser.
bool tokenmarked(const char* text, const unsigned char* marks, int n) {
    const TokenChars& t = tokenchars();
    for (int k = 0; k < n; ++k)
        if ((marks[k] & MARKORDINARY) != 0 && t.is[static_cast<unsigned char>(text[k])]) return true;
    return false;
}

// The marks of a macro argument's value: those the MACRO line gave it when
// the running macro keeps them, else those of a value typed with MACRO (or
// as its default): its apostrophes and double quotes keep their meaning,
// its other characters are data. A loop variable's value is data whole.
// Null when every character is data; else the marks, one a character of
// value, valid until the next call.
const unsigned char* argumentmarks(const char* context, std::string_view name, std::string_view value) {
    bool quoted = false;
    for (const char c : value)
        if (c == '\'' || c == '"') {
            quoted = true;
            break;
        }
    if (!quoted || loopvariable(context, name.data(), static_cast<int>(name.size()))) return nullptr;
    const unsigned char* given = nullptr;
    if (macroargumentmarks(name, value, &given)) return given;
    static std::vector<unsigned char> marks;
    marks.assign(value.size(), MARKDATA);
    for (size_t k = 0; k < value.size(); ++k)
        if (value[k] == '\'' || value[k] == '"') marks[k] = MARKTYPED;
    return marks.data();
}

}  // namespace

void processline(const char* context, const char* line, int len, char* processed, int size,
                 int* nprocessed, int* nerr, int* filled) {
    *nerr = 0;
    *nprocessed = 0;
    if (len < 0) len = 0;

    // A line read while another is being processed (an inline function
    // that reads one) takes its steps apart from the kept ones.
    static int depth = 0;
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } inside;
    // Every way out fills the processed field (finish). The line of the
    // first depth is built where it stays: its text and marks are noted
    // for the executor where they are, given up before the next is built.
    static Processed outer;
    Processed inner;
    if (depth == 1) {
        releasenotedline();
        outer.clear();
    }
    Processed& out = depth == 1 ? outer : inner;
    if (len > MPROCLINE) {
        len = MPROCLINE;
        out.over = true;
    }
    int level = 0;
    int levelstart[MFUNCNEST + 1];
    int levelline[MFUNCNEST + 1];  // where each open parenthesis stands in the line

    const char marks[6] = {kmcpf.kescape[0], kmcpf.kbbvar[0],   kmcpf.khvvar[0],
                           kmcpf.kmacvar[0], kmcpf.kfuncbeg[0], kmcpf.kfuncend[0]};

    // A line that begins with the prompt (pasted together with it) is taken
    // without it.
    int start = 1;
    // Only a line whose first character is the prompt's can begin with it.
    if ((len > 0 ? line[0] : ' ') == kmexm.kprompt[0]) {
        int p = indexb(kmexm.kprompt, 13) - 1;
        if (p > 12) p = 12;
        bool same = true;
        for (int i = 0; i < p && same; ++i) {
            char c = i < len ? line[i] : ' ';
            if (c != kmexm.kprompt[i]) same = false;
        }
        if (same && p > 0) start = p + 1;
    }

    auto finish = [&]() {
        *nprocessed = out.size;
        if (depth == 1 && failedref.any) failedref.processed.assign(out.view());
        // The marks go with the line to the executor.
        if (depth == 1)
            notelinemarks(out.text, out.size, out.marksfrom(0), out.firstmarked, tokenmarked);
        if (size < 1) return;
        const int n = std::min(out.size, size - 1);
        if (filled != nullptr && *filled >= 0 && *filled <= size - 1) {
            if (n > 0) movechars(processed, out.text, static_cast<size_t>(n));
            if (*filled > n) std::memset(processed + n, ' ', static_cast<size_t>(*filled - n));
            processed[size - 1] = '\0';
        } else {
            setfield(processed, size, out.view());
        }
        if (filled != nullptr) *filled = n;
    };

    std::vector<Event> own;
    if (depth > 1) readsteps(line, len, start, marks, &own);
    if (depth == 1) {
        failedref.any = false;
        failedref.reference.clear();
        failedref.asked.clear();
    }
    // Where the line is bound, read from its first word when a "$" word
    // needs it.
    bool boundknown = false;
    LineBound bound = LineBound::program;
    auto boundnow = [&]() {
        if (!boundknown) {
            bound = boundbeforesubstitution(line + start - 1, len - start + 1);
            boundknown = true;
        }
        return bound;
    };
    // The rest of a "$" word that went to the shell as typed: its steps
    // have gone with it.
    int typedto = 0;
    for (const Event& e : depth > 1 ? own : stepsof(line, len, start, marks)) {
        // A line (or an inline function's text) that outgrew the line is
        // refused before anything evaluates or runs a part of it.
        if (out.over) break;
        if (e.a <= typedto) {
            // Only text and literal steps stand in such a rest; a text step
            // may run on past it.
            if (e.step == Step::text && e.b > typedto)
                out.add(std::string_view(line + typedto, static_cast<size_t>(e.b - typedto)));
            continue;
        }
        switch (e.step) {
            case Step::text: out.add(std::string_view(line + e.a - 1, static_cast<size_t>(e.b - e.a + 1))); break;
            case Step::literal: out.add(line[e.a - 1], MARKLITERAL); break;
            case Step::bb: {
                // The name is read where it stands: bbvalue looks at no more
                // than its length.
                const int namelen = e.b >= e.a ? e.b - e.a + 1 : 0;
                std::string_view value;
                if (!bbvalue(namelen > 0 ? line + e.a - 1 : "", namelen, MFUNCRESULT, &value, nerr)) {
                    finish();
                    return;
                }
                out.add(value, MARKDATA);
                if (e.blank) out.add(e.blank);
                break;
            }
            case Step::hv: {
                std::string ref = part(line, e.a, e.b);
                // A header value is at most 40 characters, a failure a word.
                char value[128];
                int err = 0;
                gethv(ref.c_str(), static_cast<int>(ref.size()), value, sizeof value, &err);
                // A name that is no header field reads UNDEFINED, as a field
                // without a value does: a failure for a line bound for the
                // shell all the same.
                bool nofield = false;
                if (err == 0 && std::strncmp(value, "UNDEFINED", 9) == 0) {
                    const std::string::size_type comma = ref.find(',');
                    std::string field = comma == std::string::npos ? std::string() : ref.substr(comma + 1);
                    field.erase(0, std::min(field.size(), field.find_first_not_of(' ')));
                    field.erase(field.find_last_not_of(' ') + 1);
                    int icat = 0, item = 0, found = 0;
                    hdrfld(field.c_str(), static_cast<int>(field.size()), &icat, &item, &found);
                    nofield = found == 0;
                }
                if (err != 0 || nofield) {
                    clrmsg();  // the inserted text tells of the failure
                    if (depth == 1 && failedref.reference.empty()) {
                        failedref.any = true;
                        failedref.reference = kmcpf.khvvar[0] + ref;
                        if (e.b < len && line[e.b] == kmcpf.khvvar[0]) failedref.reference += kmcpf.khvvar[0];
                    }
                }
                std::string_view text(value, static_cast<size_t>(indexb(value, sizeof value)));
                while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
                out.add(text, MARKDATA);
                if (e.blank) out.add(e.blank);
                break;
            }
            case Step::mac: {
                std::string name = part(line, e.a, e.esc > 0 ? e.esc - 1 : e.b);
                // In a line bound for the shell, a "$" word that names no
                // macro argument (at the prompt: any) is the shell's, and
                // goes to it as typed.
                const bool shell = depth == 1 && boundnow() == LineBound::shell;
                if (shell && (fieldtext(context, 9) == "terminal" || !has_argument(context, name))) {
                    out.add(part(line, e.a - 1, e.b));
                    if (e.b < len && line[e.b] == kmcpf.kmacvar[0]) out.add(kmcpf.kmacvar[0]);
                    if (e.tail > 0) {
                        // The rest of the word after the "$" that closed it,
                        // as typed too ($DEST/$F@v2).
                        out.add(part(line, e.b + 2, e.tail));
                        typedto = e.tail;
                    }
                    if (e.blank) out.add(e.blank);
                    break;
                }
                std::string value;
                bool missing = false;
                // A "$" right before an escape names nothing: it is dropped,
                // as a "$" that ends the line is.
                if (!(e.esc > 0 && name.empty())) macro_argument(context, name, &value, nerr, &missing);
                if (*nerr != 0) {
                    finish();
                    return;
                }
                // Where the line goes is not known yet, or a later command
                // of it may run a shell line: a "$" word that named no macro
                // argument was asked for as in any line, and is noted so that
                // the shell refuses the line.
                if (missing && depth == 1 && failedref.asked.empty()) {
                    failedref.asked = part(line, e.a - 1, e.b);
                    if (e.b < len && line[e.b] == kmcpf.kmacvar[0]) failedref.asked += kmcpf.kmacvar[0];
                    failedref.any = true;
                }
                // The value with the marks it was given (a loop variable's:
                // data whole).
                std::string_view trimmed(value);
                while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
                if (const unsigned char* marks = argumentmarks(context, name, trimmed)) out.add(trimmed, marks);
                else out.add(trimmed, MARKDATA);
                // The rest of the word from its first escape, each escape
                // giving the character after it.
                for (int k = e.esc; e.esc > 0 && k <= e.b; ++k) {
                    if (line[k - 1] != kmcpf.kescape[0]) {
                        out.add(line[k - 1]);
                        continue;
                    }
                    if (k >= e.b) break;
                    ++k;
                    const bool mark = line[k - 1] == kmcpf.kbbvar[0] || line[k - 1] == kmcpf.khvvar[0];
                    out.add(line[k - 1], mark ? MARKLITERAL : MARKTYPED);
                }
                if (e.blank) out.add(e.blank);
                break;
            }
            case Step::open:
                ++level;
                levelstart[level] = out.size + 1;
                levelline[level] = e.a;
                break;
            case Step::close: {
                int from = levelstart[level];
                // The function's text and result keep their room from call to
                // call; the text carries its marks to the function.
                static std::string textroom, resultroom;
                KeptRoom text(textroom), result(resultroom);
                text.text.clear();
                text.text.append(out.text + from - 1, static_cast<size_t>(out.size - from + 1));
                processfunction(text.text, out.marksfrom(from - 1), &result.text, nerr);
                if (*nerr != 0) {
                    // An unknown name or a wrong count of arguments: perhaps
                    // parentheses meant as text.
                    if (*nerr == 1020 || *nerr == 1021) quotedfunction(line, start, levelline[level], e.a);
                    finish();
                    return;
                }
                // The result takes the text's place, marks and all: it is
                // data.
                out.cut(from - 1);
                std::string_view value(result.text);
                while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
                out.add(value, MARKDATA);
                --level;
                break;
            }
            case Step::nested:
                *nerr = 1018;
                setmsg("ERROR", *nerr);
                apimsg(MFUNCNEST);
                finish();
                return;
            case Step::unopened:
                *nerr = 1019;
                setmsg("ERROR", *nerr);
                apcmsg("too many RIGHT parentheses.");
                finish();
                return;
            case Step::unclosed:
                *nerr = 1019;
                setmsg("ERROR", *nerr);
                apcmsg("too many LEFT parentheses.");
                finish();
                return;
        }
    }
    if (out.over) {
        *nerr = 1033;
        setmsg("ERROR", *nerr);
        apimsg(MPROCLINE);
        apcmsg("characters");
        finish();
        return;
    }
    finish();
    // The field keeps the last line processed: only what the line before
    // left beyond this one's end is blanked.
    static size_t lastlength = MCPFLINE - 1;
    const size_t length = std::min(static_cast<size_t>(out.size), static_cast<size_t>(MCPFLINE - 1));
    std::memcpy(kmcpf.klastline, out.text, length);
    if (lastlength > length) std::memset(kmcpf.klastline + length, ' ', lastlength - length);
    kmcpf.klastline[MCPFLINE - 1] = '\0';
    lastlength = length;
}

namespace {
// The processed line is the one processed last.
bool lastprocessed(const char* line, int len) {
    if (!failedref.any || line == nullptr) return false;
    auto trimmed = [](std::string_view t) {
        while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.remove_suffix(1);
        return t;
    };
    std::string_view text(line, static_cast<size_t>(std::max(len, 0)));
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    return trimmed(text) == trimmed(failedref.processed);
}
}  // namespace

std::string shelltext(const char* line, int len, int from, int to) {
    from = std::max(from, 0);
    to = std::max(std::min(to, len), from);
    const unsigned char* marks = linemarks(line);
    if (marks == nullptr) return std::string(line + from, static_cast<size_t>(to - from));
    // The characters before `from` decide the quotes open where it begins.
    std::string out;
    out.reserve(static_cast<size_t>(to - from) + 16);
    char quote = 0;        // the typed quote open: none, ' or "
    bool escaped = false;  // a typed backslash takes the next character
    for (int k = 0; k < to; ++k) {
        const char c = line[k];
        const bool shown = k >= from;
        if ((marks[k] & MARKVALUE) != 0 && !escaped) {
            if (!shown) continue;
            if (quote == '\'') {
                if (c == '\'') out += "'\\''";
                else out += c;
            } else if (quote == '"') {
                if (c == '$' || c == '`' || c == '"' || c == '\\') out += '\\';
                out += c;
            } else if (c == '\n') {
                // A newline of a value parts words as its blanks do, as the
                // shell splits a variable's value: it never ends the command.
                out += ' ';
            } else {
                if (c != '\0' && std::strchr("|&;<>()$`\\\"'#~={}!\r", c) != nullptr) out += '\\';
                out += c;
            }
            continue;
        }
        if (shown) out += c;
        if (escaped) {
            escaped = false;
        } else if (quote == '\'') {
            if (c == '\'') quote = 0;
        } else if (c == '\\') {
            escaped = true;
        } else if (quote == '"') {
            if (c == '"') quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        }
    }
    return out;
}

std::string askedreference(const char* line, int len) {
    return lastprocessed(line, len) ? failedref.asked : std::string();
}

std::string failedreference(const char* line, int len) {
    if (failedref.reference.empty()) return std::string();
    if (!failedref.any || line == nullptr) return std::string();
    auto trimmed = [](std::string_view t) {
        while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.remove_suffix(1);
        return t;
    };
    std::string_view text(line, static_cast<size_t>(std::max(len, 0)));
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    return trimmed(text) == trimmed(failedref.processed) ? failedref.reference : std::string();
}

void processfunction(const std::string& text, std::string* result, int* nerr) {
    processfunction(text, nullptr, result, nerr);
}

[[gnu::hot]] void processfunction(const std::string& text, const unsigned char* marks, std::string* result, int* nerr) {
    *nerr = 0;
    result->clear();
    // Tokens are separated by blanks and tabs; double and single quotes
    // enclose one, but those of a value, which stand for themselves.
    tokdel("", 1, 0, "\"'", 1, 2);
    const MarkedScan scan(text.c_str(), marks);
    int n = static_cast<int>(text.size());
    int pos = 1, first = 0, last = 0, kind = TOKNONE;
    // The name is the first word, as popword reads it under these
    // delimiters: up to a blank or the end of the text (its first NUL); one
    // that runs into a quote is poptok's to read.
    const char* t = text.c_str();
    int p = 0;
    while (blankortab(t[p])) ++p;
    if (t[p] != '\0') {
        int e = p;
        while (t[e] != '\0' && !blankortab(t[e]) && t[e] != '"' && t[e] != '\'') ++e;
        if (t[e] == '\0' || blankortab(t[e])) {
            first = p + 1;
            last = e;
            int next = blankortab(t[e]) ? e + 1 : e;
            while (blankortab(t[next])) ++next;
            pos = next + 1;
            kind = TOKWORD;
        }
    }
    if (kind == TOKNONE) poptok(t, n, &pos, &first, &last, &kind);
    int index = 0;
    FunctionTable table = FunctionTable::unknown;
    // A short name looked up before is known by its upper-cased text
    // alone, without building the strings the look-up needs.
    bool seen = false;
    if (kind != TOKNONE && last >= first && last - first < 8) {
        char upper[8];
        const int wlen = last - first + 1;
        for (int i = 0; i < wlen; ++i) {
            const char c = text[static_cast<size_t>(first - 1 + i)];
            upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        seen = seenfunction(std::string_view(upper, static_cast<size_t>(wlen)), &table, &index);
    }
    std::string word;
    if (!seen) word = kind == TOKNONE ? std::string() : uppertext(part(text.c_str(), first, last));
    if (!seen && word.empty()) {
        // "()" holds no name to classify.
        *nerr = 1020;
        setmsg("ERROR", *nerr);
        initok();
        return;
    }
    if (!seen && !knownfunction(word, &table, &index)) {
        std::string field = word + '\0';
        int wsize = static_cast<int>(field.size());
        if (lequal(field.c_str(), wsize, kmcpf.knumericfunc[0], 9, cmcpf.nnumericfunc, &index))
            table = FunctionTable::numeric;
        else if (lequal(field.c_str(), wsize, kmcpf.knumericabbrev[0], 9, cmcpf.nnumericabbrev, &index))
            table = FunctionTable::abbreviation;
        else if (lequal(field.c_str(), wsize, kmcpf.kstringfunc[0], 9, cmcpf.nstringfunc, &index))
            table = FunctionTable::string;
        else
            table = FunctionTable::none;
    }
    if (table == FunctionTable::numeric) {
        if (index == FUNCGETTIME) gettime(text, pos, result, nerr);
        else if (index == FUNCGETEPOCH) getepoch(text, pos, result, nerr);
        else processnumeric(text, pos, index, result, nerr);
    } else if (table == FunctionTable::abbreviation) {
        processnumeric(text, pos, Inumericabbrevs(index), result, nerr);
    } else if (table == FunctionTable::string) {
        processstring(text, pos, index, result, nerr);
    } else {
        float value = 0.0f;
        if (tofloat(word, &value)) {
            processembedded(text, pos, value, result, nerr);
        } else {
            *nerr = 1020;
            setmsg("ERROR", *nerr);
            apcmsg(word);
        }
    }
    initok();
}

void getembeddedargs(const std::string& text, int* pos, int maxpairs, char* operators,
                     float* values, int* npairs, int* nerr) {
    *nerr = 0;
    *npairs = 0;
    int n = static_cast<int>(text.size());
    for (;;) {
        int first = 0, last = 0, kind = TOKNONE;
        poptok(text.c_str(), n, pos, &first, &last, &kind);
        if (kind == TOKNONE) return;
        std::string op = part(text.c_str(), first, last);
        if (*npairs >= maxpairs) {
            *nerr = 1026;
            setmsg("ERROR", *nerr);
            apimsg(maxpairs);
            aplmsg(text);
            return;
        }
        char code;
        if (op.compare(0, 2, "**") == 0) code = '^';
        else if (!op.empty() && (op[0] == '+' || op[0] == '-' || op[0] == '*' || op[0] == '/'))
            code = op[0];
        else {
            *nerr = 1024;
            setmsg("ERROR", *nerr);
            apcmsg(op);
            aplmsg(text);
            return;
        }
        poptok(text.c_str(), n, pos, &first, &last, &kind);
        if (kind == TOKNONE) return;  // a trailing operator is ignored
        std::string token = part(text.c_str(), first, last);
        std::string number = kind == TOKQUOTED ? token.substr(1) : token;
        float value = 0.0f;
        if (kind == TOKSINGLE || !tofloat(number, &value)) {
            *nerr = 1025;
            setmsg("ERROR", *nerr);
            apcmsg(token);
            aplmsg(text);
            return;
        }
        operators[*npairs] = code;
        values[*npairs] = value;
        ++*npairs;
    }
}

void processembedded(const std::string& text, int pos, float first, std::string* result,
                     int* nerr) {
    *nerr = 0;
    char operators[MEMBEDPAIRS];
    float values[MEMBEDPAIRS];
    int npairs = 0;
    getembeddedargs(text, &pos, MEMBEDPAIRS, operators, values, &npairs, nerr);
    if (*nerr != 0) return;
    float r = first;
    for (int k = 0; k < npairs; ++k) {
        float v = values[k];
        switch (operators[k]) {
            case '+': r = r + v; break;
            case '-': r = r - v; break;
            case '*': r = r * v; break;
            case '/':
                if (v == 0.0f) {
                    *nerr = 1022;
                    setmsg("ERROR", *nerr);
                    apcmsg("division by zero.");
                    aplmsg(text);
                    return;
                }
                r = r / v;
                break;
            default: r = static_cast<float>(std::pow(static_cast<double>(r), static_cast<double>(v))); break;
        }
    }
    if (!std::isfinite(r)) {
        *nerr = 1022;
        setmsg("ERROR", *nerr);
        apcmsg(std::isnan(r) ? "result is not a number." : "result beyond the range of single precision.");
        aplmsg(text);
        return;
    }
    // The text of "%16.7g" without its leading blanks.
    char field[64];
    int n = numbertext(field, sizeof field, static_cast<double>(r), 'g', 0, 7);
    result->assign(field, static_cast<size_t>(n < 63 ? n : 63));
}

}  // namespace keb
