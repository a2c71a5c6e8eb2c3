#include "command/control.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/cmdstack.h"
#include "cmdline/runningline.h"
#include "runtime/exm.h"
#include "command/macro_reader.h"
#include "cmdline/options.h"
#include "command/macrostate.h"
#include "datafile/dfm.h"
#include "runtime/charlist.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/vars.h"
#include "runtime/wildcard.h"

namespace keb {

namespace {

// The list of values of each DO level. It is kept here, not among the
// macro's variables, so a variable or macro argument of any name is left alone.
std::string looplists[MCNDLEVELS];

// A DO FROM loop keeps its bounds and its current value instead of a list:
// it takes as many values as it counts.
struct NumericLoop {
    bool numeric = false;
    bool begun = false;
    double start = 0, end = 0, step = 1, value = 0;
};
NumericLoop numericloops[MCNDLEVELS];

// A whole number below 1e15 in magnitude as text: its digits as an
// integer's, what "%.0f" prints (0 for -0).
std::string wholetext(double x) {
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, static_cast<long long>(x));
    return std::string(text, r.ptr);
}

constexpr int MCONDITION = 1001;   // characters of a condition
constexpr int MWORDLIST = 32000;   // characters of a LIST or WILD list
constexpr int MSCANLINE = 1000;    // characters of a line read ahead
constexpr int MLOOPITEM = 1000;    // characters of a loop variable's value

// The word that decides what a line is in a block scan: up to the first
// blank, tab or ";", upper-cased (leading blanks and tabs skipped, so that
// indented blocks count). Only the control words matter: every other word,
// or a longer one, is `other`, and none is copied out of the line.
enum class Control { other, IF, ELSEIF, ELSE, ENDIF, DO, WHILE, ENDDO };
[[gnu::hot]] Control control_word(const std::string& line) {
    const size_t n = line.size();
    size_t b = 0;
    while (b < n && (line[b] == ' ' || line[b] == '\t')) ++b;
    size_t e = b;
    auto ends = [](char c) { return c == ' ' || c == '\t' || c == ';'; };
    while (e < n && !ends(line[e]) && e - b <= 6) ++e;
    if (e - b > 6 || (e < n && !ends(line[e]))) return Control::other;
    char word[8] = {};
    for (size_t i = b; i < e; ++i) {
        char c = line[i];
        word[i - b] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    static const struct {
        const char* word;
        Control control;
    } words[] = {{"IF", Control::IF},       {"ELSEIF", Control::ELSEIF}, {"ELSE", Control::ELSE},
                 {"ENDIF", Control::ENDIF}, {"DO", Control::DO},         {"WHILE", Control::WHILE},
                 {"ENDDO", Control::ENDDO}};
    for (const auto& w : words)
        if (std::strcmp(word, w.word) == 0) return w.control;
    return Control::other;
}

// The prompt of the running macro while it reads from the terminal; the
// program's prompt when no macro runs.
std::string scan_prompt() {
    int level = 0;
    char list[9];
    getmacroinfo(&level, list, 9);
    std::vector<char> field(130, ' ');
    int length = 0, e = 0;
    getvvstring(list, 9, "prompt", 7, &length, field.data(), 130, &e);
    if (e != 0) {
        clrmsg();
        return fieldtext(kmexm.kprompt, 13);
    }
    return std::string(field.data(), static_cast<size_t>(length));
}

// The size to give the vars routines for a loop's list or variable name
// field: up to its first blank. These names are single words (a macro list
// name, a token, a token and "list"), so the vars routines find the same
// name as in the whole field without stepping back over its padding.
int wordsize(const char* field) {
    int n = 0;
    while (n < MCNDNAME - 1 && field[n] != ' ' && field[n] != '\0') ++n;
    return n + 1;
}

// The next line of the block scan: 1 with a line, 0 at the end of the
// file (or of the input), -1 on a read failure.
int scanline(FILE* file, std::string* line) {
    if (file == stdin) {
        std::string prompt = scan_prompt();
        std::vector<char> field(MSCANLINE + 1, ' ');
        int eofs = zgpmsg_eofs();
        zgpmsg(prompt.c_str(), static_cast<int>(prompt.size()), field.data(), MSCANLINE + 1);
        if (zgpmsg_eofs() != eofs) return 0;
        *line = fieldtext(field.data(), MSCANLINE + 1);
        return 1;
    }
    return mrgetline(file, MSCANLINE, line);
}

// The next line of a loop body being scanned: false with error 2705 when
// the input ends before its "enddo", 2704 when it cannot be read.
bool scan_loop_line(FILE* file, std::string* line, int* nerr) {
    int r = scanline(file, line);
    if (r == 0) {
        *nerr = 2705;
        setmsg("ERROR", *nerr);
        apcmsg("\"enddo\"");
        return false;
    }
    if (r < 0) {
        *nerr = 2704;
        setmsg("ERROR", *nerr);
        return false;
    }
    return true;
}

void error1(int* nerr) {
    *nerr = 1;
    setmsg("ERROR", *nerr);
}

// ELSE, ELSEIF or ENDIF with no IF block open (1035), ENDDO or BREAK with
// no loop open (1036).
void noblock(int number, const char* word, int* nerr) {
    *nerr = number;
    setmsg("ERROR", *nerr);
    apcmsg(word);
}

// The name of the running macro's file, for messages.
std::string macro_name() {
    int level = 0;
    char list[9];
    getmacroinfo(&level, list, 9);
    if (level < 1) return std::string();
    std::vector<char> field(1002, ' ');
    int length = 0, e = 0;
    getvvstring(list, 9, "macroname", 10, &length, field.data(), 1002, &e);
    if (e != 0) {
        clrmsg();
        return std::string();
    }
    return std::string(field.data(), static_cast<size_t>(length));
}

// The rest of the command as one condition text: what lcrest gave, up to
// a NUL, or without trailing blanks when it holds none. The text stays in
// the condition's own field.
struct Condition {
    char field[MCONDITION + 1];
    std::string_view text;
    Condition() {
        int n = 0;
        lcrest(MCONDITION, field, MCONDITION + 1, &n);
        const size_t used = static_cast<size_t>(n < 0 ? 0 : n);
        if (const void* nul = std::memchr(field, '\0', used)) {
            text = std::string_view(field, static_cast<size_t>(static_cast<const char*>(nul) - field));
            return;
        }
        size_t k = used;
        while (k > 0 && field[k - 1] == ' ') --k;
        text = std::string_view(field, k);
    }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
};

// The answer of evallogical to a condition, as its word.
enum class Truth { TRUE, FALSE, ERROR, other };
Truth evaluate(std::string_view condition);

// The level of the running macro (0 at the prompt): a block belongs to
// the macro that opened it, and only that macro's lines close it.
int ownlevel() { return cmcpf.nmacrolevel; }

// The innermost IF block and loop are this macro's own.
bool own_if() { return cnd.nif >= 1 && Ifowner(cnd.nif) == ownlevel(); }
bool own_loop() { return cnd.ndo >= 1 && Doowner(cnd.ndo) == ownlevel(); }

bool open_if(int taken, int* nerr) {
    if (cnd.nif >= MCNDLEVELS) {
        // The blocks of the macros that called this one count too.
        *nerr = 1046;
        setmsg("ERROR", *nerr);
        apimsg(MCNDLEVELS);
        return false;
    }
    ++cnd.nif;
    Lifresp(cnd.nif) = taken;
    Ifowner(cnd.nif) = ownlevel();
    return true;
}

// The branch of the innermost IF level begins at the running line.
void branchbegins() {
    FILE* file = nullptr;
    int e = 0;
    getclun(&file, &e);
    unsigned long reader = 0;
    std::size_t number = 0;
    if (e != 0 || file == stdin || !mrplace(file, &reader, &number)) {
        clrmsg();
        setbranchline(cnd.nif, 0, {});
        return;
    }
    int n = 0;
    while (runningline.text != nullptr && n < runningline.len && runningline.text[n] != '\0') ++n;
    while (n > 0 && runningline.text[n - 1] == ' ') --n;
    const char* text = runningline.text != nullptr ? runningline.text : "";
    setbranchline(cnd.nif, number, std::string_view(text, static_cast<size_t>(n)));
}

bool open_loop(int* nerr) {
    if (cnd.ndo >= MCNDLEVELS) {
        *nerr = 1047;
        setmsg("ERROR", *nerr);
        apimsg(MCNDLEVELS);
        return false;
    }
    ++cnd.ndo;
    Doowner(cnd.ndo) = ownlevel();
    return true;
}

// The value the variable of DO level `level` holds now; false when it
// holds none.
bool currentitem(int level, std::string* item) {
    const NumericLoop& n = numericloops[level - 1];
    if (n.numeric) {
        if (!n.begun) return false;
        *item = wholetext(n.value);
        return true;
    }
    const std::string& text = looplists[level - 1];
    const int first = Idoin1(level), last = Idoin2(level);
    if (first < 1 || last < first || last > static_cast<int>(text.size())) return false;
    *item = text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
    if (item->size() > MLOOPITEM) item->resize(MLOOPITEM);
    return true;
}

// A loop closed: an enclosing DO of the same macro over the same variable
// gives the variable its own current item again, so that each loop keeps
// its value.
void reclaim_variable(int closed) {
    if (closed < 1 || closed > MCNDLEVELS || Ndotype(closed) != 0) return;
    const std::string var = fieldtext(Kdovar(closed), MCNDNAME);
    for (int level = closed - 1; level >= 1; --level) {
        if (Ndotype(level) != 0 || Doowner(level) != Doowner(closed) ||
            fieldtext(Kdovar(level), MCNDNAME) != var)
            continue;
        std::string item;
        if (!currentitem(level, &item)) return;
        int e = 0;
        putvvstring(Kdomacro(level), wordsize(Kdomacro(level)), Kdovar(level), wordsize(Kdovar(level)),
                    static_cast<int>(item.size()), item.c_str(), static_cast<int>(item.size()), &e);
        return;
    }
}

void loop_syntax(const char* how, const std::string& word, int* nerr) {
    *nerr = 2701;
    setmsg("ERROR", *nerr);
    apcmsg(std::string(how) + word);
}

// getdolen's failure, named with the macro file it happened in.
void name_loop_failure() {
    std::string name = macro_name();
    if (name.empty()) return;  // typed at the terminal
    apcmsg("in macro file");
    apcmsg(name);
}

// The current token as text, whether it is a number and its value; false
// at the end of the command.
bool token(std::string* text, bool* numeric, float* value) {
    char cell[9];
    int lnum = 0;
    float v = 0.0f;
    if (!lctok(cell, 9, &lnum, &v)) return false;
    *text = fieldtext(cell, 9);
    *numeric = lnum != 0;
    *value = v;
    return true;
}

// The bounds and the step of the numeric DO form. They are whole numbers,
// read in double precision from the text typed and truncated, so that a
// bound of eight or nine digits keeps its value.
void numeric_bounds(const std::string& formword, NumericLoop* loop, int* nerr) {
    *nerr = 0;
    std::string previous = formword;
    std::string word;
    bool numeric = false;
    float v = 0.0f;
    auto value = [&](double* out) {
        if (!token(&word, &numeric, &v)) {
            loop_syntax("after ", previous, nerr);
            return false;
        }
        char typed[41];
        int n = 0;
        if (numeric) lcitem(40, typed, sizeof typed, &n);
        const std::string text(typed, static_cast<size_t>(numeric ? n : 0));
        char* stop = nullptr;
        const double x = numeric ? std::strtod(text.c_str(), &stop) : 0.0;
        if (!numeric || stop == text.c_str() || *stop != '\0' || !(std::fabs(x) < 1e15)) {
            // a bound that is no number, or none a loop can count to
            loop_syntax("at ", numeric ? text : word, nerr);
            return false;
        }
        previous = text;
        *out = std::trunc(x);
        return true;
    };
    auto separator = [&](const char* a, const char* b, bool required, bool* present) {
        *present = false;
        if (!token(&word, &numeric, &v)) {
            if (required) loop_syntax("after ", previous, nerr);
            return !required;
        }
        if (word.compare(0, std::strlen(a), a) != 0 && word.compare(0, std::strlen(b), b) != 0 &&
            word.compare(0, 1, ",") != 0) {
            loop_syntax("at ", word, nerr);
            return false;
        }
        ictok(1);
        previous = word;
        *present = true;
        return true;
    };
    double start = 0, end = 0, step = 1;
    bool present = false;
    if (!value(&start)) return;
    if (!separator("TO", "to", true, &present)) return;
    if (!value(&end)) return;
    if (!separator("BY", "by", false, &present)) return;
    if (present && !value(&step)) return;
    if (step == 0.0 && start != end) {
        // A step of 0 (such as 0.5 truncated) never reaches the end.
        *nerr = 1034;
        setmsg("ERROR", *nerr);
        apcmsg(previous);
        return;
    }

    *loop = NumericLoop{};
    loop->numeric = true;
    loop->start = start;
    loop->end = end;
    loop->step = step;
}

// The list of a DO LIST form: the remaining tokens as texts. A token that
// cannot be stored (a quoted text holding the list's delimiter, a blank or
// a tab, or a list already full) is error 920 naming the item's number and the item,
// so that the loop does not run over a list that lost it.
void word_list(std::vector<char>* list, int* nerr) {
    list->assign(MWORDLIST + 1, ' ');
    (*list)[MWORDLIST] = '\0';
    int e = 0;
    for (int k = 1; lcmore(&e); ++k) {
        char item[129];
        int n = 0;
        lcitem(128, item, sizeof item, &n);
        // A tab parts words as the list's blank does: an item holding one
        // is refused as one holding a blank.
        if (std::memchr(item, '\t', static_cast<size_t>(n)) != nullptr) *nerr = 920;
        else putcl(list->data(), MWORDLIST + 1, item, sizeof item, nerr);
        if (*nerr != 0) {
            setmsg("ERROR", *nerr);
            const std::string which = "item " + std::to_string(k) + ": " + std::string(item, static_cast<size_t>(n));
            apcmsg2(which.data(), static_cast<int>(which.size()));
            return;
        }
    }
}

// The list of a DO WILD form: [DIR directory] patterns, expanded, as long
// as the names found make it. A directory too long is refused whole (916 in
// *nerr), never cut; so is a list that would lose a name: one longer than
// a name may be (916), one holding a blank or a tab, which would be split into two
// passes (920, as DO LIST refuses such a word), or a pattern whose listing
// failed (1111). The loop then runs no pass.
void wild_list(std::string* list, int* nerr) {
    std::string dir;
    std::vector<char> patterns(MWORDLIST + 1, ' ');
    patterns[MWORDLIST] = '\0';
    int e = 0;
    while (lcmore(&e)) {
        if (lckey("DIR#$", 5)) {
            char field[MCNDNAME];
            int n = 0;
            if (lcname(MCNDNAME - 1, field, MCNDNAME, &n)) dir = std::string(field, static_cast<size_t>(n));
            else dir.clear();
            if (!dir.empty() && dir.back() != '/') dir += '/';
            continue;
        }
        int count = 0;
        lccl(patterns.data(), MWORDLIST + 1, &count);
        break;
    }
    lcmore(nerr);
    if (*nerr != 0) return;
    std::vector<char> dirfield(MCNDNAME + 1, ' ');
    setfield(dirfield.data(), MCNDNAME + 1, dir);
    int count = 0, expanded = 0, why = 0;
    std::string refused;
    wildlist(dirfield.data(), MCNDNAME + 1, patterns.data(), MWORDLIST + 1, list, &count, &expanded, &refused,
             &why);
    if (!refused.empty()) {
        list->clear();
        *nerr = why;
        setmsg("ERROR", *nerr);
        apcmsg2(refused.data(), static_cast<int>(refused.size()));
        if (why == 916) {
            apcmsg("(a name holds at most");
            apimsg(MCWILDPART);
            apcmsg("characters)");
        }
    }
}

}  // namespace

void getclun(FILE** file, int* nerr) {
    *nerr = 0;
    // The running macro's vars list (getmacroinfo's name), read in place.
    const char* list = kmcpf.kvarsname;
    if (std::memcmp(list, "macro000", 9) == 0) {
        *file = stdin;
        return;
    }
    FILE* f = nullptr;
    getvFILEptr(list, 9, "fileunit", 9, &f, nerr);
    if (*nerr != 0 || f == nullptr) {
        *nerr = 1201;
        setmsg("ERROR", *nerr);
        apcmsg("fileunit");
        return;
    }
    *file = f;
}

void getdolen(int* nlines, int* nerr) {
    *nerr = 0;
    *nlines = 0;
    FILE* file = nullptr;
    getclun(&file, nerr);
    if (*nerr != 0) return;
    if (file == stdin) {
        // Lines typed at the terminal cannot be read again: a loop needs a
        // macro file.
        *nerr = 2704;
        setmsg("ERROR", *nerr);
        return;
    }
    // A WHILE counts its body on every pass: the count found from a place
    // of a macro file's reader is kept, and the scan, which reads ahead and
    // moves back to where it began, is not made again from there.
    struct Known {
        unsigned long reader = 0;  // 0: empty
        std::size_t line = 0;
        int count = 0;
    };
    static Known known[16];
    static unsigned next = 0;
    unsigned long reader = 0;
    std::size_t place = 0;
    const bool placed = mrplace(file, &reader, &place);
    if (placed) {
        for (const Known& k : known) {
            if (k.reader == reader && k.line == place) {
                *nlines = k.count;
                return;
            }
        }
    }
    int count = 0, depth = 0;
    std::string line;
    for (;;) {
        if (!scan_loop_line(file, &line, nerr)) {
            // The macro ended inside the loop: the reader goes back to the
            // loop's first line, so that the error names it.
            if (*nerr == 2705) mrbackspace(file, count);
            return;
        }
        ++count;
        const Control w = control_word(line);
        if (w == Control::WHILE || w == Control::DO) {
            ++depth;
        } else if (w == Control::ENDDO && --depth < 0) {
            if (mrbackspace(file, count) != 0) {
                *nerr = 2704;
                setmsg("ERROR", *nerr);
                return;
            }
            *nlines = count;
            if (placed) known[next++ % 16] = Known{reader, place, count};
            return;
        }
    }
}

void skipif(int* nerr) {
    *nerr = 0;
    FILE* file = nullptr;
    getclun(&file, nerr);
    if (*nerr != 0) return;
    int depth = 0, scanned = 0;
    std::string line;
    for (;;) {
        if (scanline(file, &line) <= 0) {
            // The macro ended inside the IF block being skipped: the reader
            // goes back to the line after the IF, so that the error names
            // the IF's line.
            if (file != stdin) mrbackspace(file, scanned);
            *nerr = 2705;
            setmsg("ERROR", *nerr);
            apcmsg("\"endif\"");
            return;
        }
        ++scanned;
        const Control w = control_word(line);
        bool stop = false;
        if (w == Control::IF) {
            ++depth;
        } else if (w == Control::ENDIF) {
            stop = --depth < 0;
        } else if ((w == Control::ELSE || w == Control::ELSEIF) && depth <= 0) {
            stop = true;
        }
        if (!stop) continue;
        // The line stopped at is executed next.
        if (file == stdin) mrterminal_pushback(line);
        else if (mrbackspace(file, 1) != 0) error1(nerr);
        return;
    }
}

void skipdo(int* nerr) {
    *nerr = 0;
    FILE* file = nullptr;
    getclun(&file, nerr);
    if (*nerr != 0) return;
    int depth = 0;
    std::string line;
    for (;;) {
        if (!scan_loop_line(file, &line, nerr)) return;
        const Control w = control_word(line);
        if (w == Control::WHILE || w == Control::DO) {
            ++depth;
        } else if (w == Control::ENDDO) {
            if (--depth < 0) break;
        } else if (w == Control::IF) {
            ++cnd.nif;  // a BREAK inside IF blocks leaves the IF level of before the loop
        } else if (w == Control::ENDIF) {
            --cnd.nif;
        }
    }
    if (cnd.nif < 0) cnd.nif = 0;
    if (cnd.ndo > 0) {
        reclaim_variable(cnd.ndo);
        --cnd.ndo;
    }
}

[[gnu::hot]] int ldolist(int* nerr) {
    *nerr = 0;
    int level = cnd.ndo;
    if (level < 1) return 0;
    NumericLoop& numeric = numericloops[level - 1];
    if (numeric.numeric) {
        // Whole numbers below 1e15 add exactly in double precision.
        const double x = numeric.begun ? numeric.value + numeric.step : numeric.start;
        const bool within = numeric.start == numeric.end
                                ? !numeric.begun
                                : (numeric.step > 0 ? numeric.start < numeric.end && x <= numeric.end
                                                    : numeric.start > numeric.end && x >= numeric.end);
        if (!within) return 0;
        numeric.begun = true;
        numeric.value = x;
        const std::string item = wholetext(x);
        const char* loopvar = Kdovar(level);
        const char* list = Kdomacro(level);
        putvvstring(list, wordsize(list), loopvar, wordsize(loopvar), static_cast<int>(item.size()), item.data(),
                    static_cast<int>(item.size()), nerr);
        return *nerr == 0 ? 1 : 0;
    }
    // The list is kept by the loop itself, apart from the macro's variables,
    // so that no variable or macro argument can meet it. The next item is
    // found as lnxtcl finds it in the list followed by one blank: its first
    // character is the delimiter, and the blank closes a last item when that
    // is a blank too.
    const std::string& text = looplists[level - 1];
    const int chars = static_cast<int>(text.size());
    const char* stored = text.data();
    const int end = chars + 1;  // the last position that takes part
    int& first = Idoin1(level);
    int& last = Idoin2(level);
    if (end < 2) {
        last = 0;
        return 0;
    }
    const char k = stored[0];
    int p = first <= 0 ? 2 : last + 2;
    int q = 0;
    for (;;) {
        first = p;
        if (p > end) break;
        const void* hit = p <= chars ? std::memchr(stored + p - 1, k, static_cast<size_t>(chars - p + 1)) : nullptr;
        q = hit != nullptr ? static_cast<int>(static_cast<const char*>(hit) - stored) + 1 : k == ' ' ? end : 0;
        if (q == 0) break;
        if (q == p) {
            ++p;  // an empty run between two delimiters
            q = 0;
            continue;
        }
        break;
    }
    if (q == 0) {
        last = 0;
        return 0;
    }
    last = q - 1;
    int n = last - first + 1;
    if (n > MLOOPITEM) n = MLOOPITEM;
    const char* loopvar = Kdovar(level);
    const char* list = Kdomacro(level);
    putvvstring(list, wordsize(list), loopvar, wordsize(loopvar), n, stored + first - 1, n, nerr);
    return *nerr == 0 ? 1 : 0;
}

void restoreloops(const char* list, int* nerr) {
    *nerr = 0;
    std::string name = fieldtext(list, 9);
    for (int level = 1; level <= cnd.ndo && level <= MCNDLEVELS; ++level) {
        if (Ndotype(level) != 0 || fieldtext(Kdomacro(level), MCNDNAME) != name) continue;
        std::string item;
        if (!currentitem(level, &item)) continue;
        const char* loopvar = Kdovar(level);
        putvvstring(Kdomacro(level), MCNDNAME, loopvar, static_cast<int>(strnlen(loopvar, MCNDNAME)) + 1,
                    static_cast<int>(item.size()), item.c_str(), static_cast<int>(item.size()) + 1, nerr);
        if (*nerr != 0) return;
    }
}

void xif(int* nerr) {
    *nerr = 0;
    const Condition condition;
    const Truth result = evaluate(condition.text);
    if (result == Truth::ERROR) {
        *nerr = 2703;
        setmsg("ERROR", *nerr);
        apcmsg(std::string(condition.text));
        return;
    }
    int taken = result == Truth::TRUE ? 1 : 0;
    if (!open_if(taken, nerr)) return;
    if (taken) branchbegins();
    else skipif(nerr);
}

void xelseif(int* nerr) {
    *nerr = 0;
    if (!own_if()) {
        noblock(1035, "ELSEIF", nerr);
        return;
    }
    if (Lifresp(cnd.nif)) {
        skipif(nerr);
        return;
    }
    const Condition condition;
    const Truth result = evaluate(condition.text);
    if (result == Truth::ERROR) {
        *nerr = 2703;
        setmsg("ERROR", *nerr);
        apcmsg(std::string(condition.text));
    } else if (result == Truth::TRUE) {
        Lifresp(cnd.nif) = 1;
        branchbegins();
    } else {
        skipif(nerr);
    }
}

void xelse(int* nerr) {
    *nerr = 0;
    if (!own_if()) {
        noblock(1035, "ELSE", nerr);
        return;
    }
    if (Lifresp(cnd.nif)) skipif(nerr);
    else branchbegins();
}

void xendif(int* nerr) {
    *nerr = 0;
    if (!own_if()) {
        noblock(1035, "ENDIF", nerr);
        return;
    }
    --cnd.nif;
}

void xdo(int* nerr) {
    *nerr = 0;
    const int before = cnd.ndo;
    if (!open_loop(nerr)) return;
    int level = cnd.ndo;
    int mlevel = 0;
    char mlist[9];
    getmacroinfo(&mlevel, mlist, 9);
    setfield(Kdomacro(level), MCNDNAME, fieldtext(mlist, 9));
    Ndotype(level) = 0;

    int count = 0;
    getdolen(&count, nerr);
    if (*nerr != 0) {
        // A loop without its end cannot run: the error ends the macro.
        name_loop_failure();
        cnd.ndo = before;
        return;
    }
    Ndolines(level) = count;

    auto fail = [&]() { cnd.ndo = before; };
    std::string word;
    bool numeric = false;
    float v = 0.0f;
    if (!token(&word, &numeric, &v)) {
        loop_syntax("after ", "DO", nerr);
        fail();
        return;
    }
    ictok(1);
    std::string variable = word;
    setfield(Kdovar(level), MCNDNAME, variable);

    std::string form;
    if (!token(&form, &numeric, &v)) {
        loop_syntax("after ", variable, nerr);
        fail();
        return;
    }
    std::string up = uppertext(form);
    std::vector<char> list;
    std::string wild;
    bool wildform = false;
    NumericLoop counted;
    if (up.compare(0, 4, "FROM") == 0 || up.compare(0, 1, "=") == 0) {
        ictok(1);
        numeric_bounds(form, &counted, nerr);
    } else if (up == "LIST") {
        ictok(1);
        word_list(&list, nerr);
    } else if (up == "WILD") {
        ictok(1);
        wildform = true;
        wild_list(&wild, nerr);
    } else {
        loop_syntax("at ", form, nerr);
    }
    if (*nerr != 0) {
        fail();
        return;
    }

    numericloops[level - 1] = counted;
    const int length = list.empty() ? 0 : indexb(list.data(), static_cast<int>(list.size()));
    if (wildform) {
        wild.erase(wild.find_last_not_of(' ') + 1);
        looplists[level - 1] = std::move(wild);
    } else {
        looplists[level - 1] = std::string(list.data(), static_cast<size_t>(length));
    }
    Idoin1(level) = 0;
    Idoin2(level) = 0;
    int taken = ldolist(nerr);
    if (*nerr != 0) {
        fail();
        return;
    }
    if (!taken) skipdo(nerr);
}

void xwhile(int* nerr) {
    *nerr = 0;
    int count = 0;
    getdolen(&count, nerr);
    if (*nerr != 0) {
        name_loop_failure();
        return;
    }
    const Condition condition;
    const Truth result = evaluate(condition.text);
    if (result == Truth::ERROR) {
        *nerr = 2703;
        setmsg("ERROR", *nerr);
        apcmsg(std::string(condition.text));
        return;
    }
    if (result != Truth::TRUE && result != Truth::FALSE) {
        error1(nerr);
        return;
    }
    if (!open_loop(nerr)) return;
    Ndotype(cnd.ndo) = 1;
    Ndolines(cnd.ndo) = count;
    if (result == Truth::FALSE) skipdo(nerr);
}

[[gnu::hot]] void xenddo(int* nerr) {
    *nerr = 0;
    if (!own_loop()) {
        noblock(1036, "ENDDO", nerr);
        return;
    }
    int level = cnd.ndo;
    FILE* file = nullptr;
    if (Ndotype(level) == 1) {
        // Back to the WHILE line, which evaluates its condition anew.
        getclun(&file, nerr);
        if (*nerr != 0) return;
        if (mrbackspace(file, Ndolines(level) + 1) != 0) {
            *nerr = 2704;
            setmsg("ERROR", *nerr);
        }
        --cnd.ndo;
        return;
    }
    int taken = ldolist(nerr);
    if (*nerr != 0) return;
    if (taken) {
        getclun(&file, nerr);
        if (*nerr != 0) return;
        if (mrbackspace(file, Ndolines(level)) != 0) {
            *nerr = 2704;
            setmsg("ERROR", *nerr);
        }
        return;
    }
    reclaim_variable(level);
    looplists[level - 1].clear();
    numericloops[level - 1] = NumericLoop{};
    --cnd.ndo;
}

void xbreak(int* nerr) {
    *nerr = 0;
    if (!own_loop()) {
        noblock(1036, "BREAK", nerr);
        return;
    }
    skipdo(nerr);
}

void xcndc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 1: xif(nerr); break;
        case 2: xelseif(nerr); break;
        case 3: xelse(nerr); break;
        case 4: xendif(nerr); break;
        case 5: xdo(nerr); break;
        case 6: xwhile(nerr); break;
        case 7: xenddo(nerr); break;
        case 8: xbreak(nerr); break;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XCNDC");
            break;
    }
}

namespace {

// The answer to a condition: TRUE, FALSE or ERROR.
[[gnu::hot]] Truth evaluate(std::string_view text) {
    // The first three blank-separated words.
    std::string_view words[3];
    size_t nwords = 0;
    for (size_t p = 0; nwords < 3;) {
        while (p < text.size() && text[p] == ' ') ++p;
        if (p == text.size()) break;
        size_t e = p;
        while (e < text.size() && text[e] != ' ') ++e;
        words[nwords++] = text.substr(p, e - p);
        p = e;
    }
    // A word holds no NUL and no blank: cnvatf reads all of it.
    auto number = [](std::string_view w, float* v) {
        int code = 0;
        cnvatf(w.data(), static_cast<int>(w.size()) + 1, v, 0, &code);
        return code == 0;
    };
    if (nwords == 0) return Truth::ERROR;
    float a = 0.0f, bvalue = 0.0f;
    bool anum = number(words[0], &a);
    if (nwords < 2) return Truth::ERROR;
    static const char operators[6][3] = {"LT", "LE", "GT", "GE", "EQ", "NE"};
    // The operator's first two characters, upper-cased.
    char op2[2] = {};
    const size_t oplen = std::min<size_t>(words[1].size(), 2);
    for (size_t i = 0; i < oplen; ++i) {
        const char c = words[1][i];
        op2[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    int index = 0;
    // A whole operator names itself; anything else is matched (and an
    // ambiguous one asked about) by lequal.
    for (int k = 0; k < 6 && oplen == 2; ++k)
        if (op2[0] == operators[k][0] && op2[1] == operators[k][1]) index = k + 1;
    if (index == 0) {
        CField opfield(std::string(op2, oplen));
        if (!lequal(opfield.data(), opfield.size(), operators[0], 3, 6, &index)) return Truth::ERROR;
    }
    if (nwords < 3) return Truth::ERROR;
    bool bnum = number(words[2], &bvalue);
    bool truth = false;
    if (anum && bnum) {
        float ratio = std::fabs(a - bvalue) / std::max((a + bvalue) / 2.0f, 1e-30f);
        switch (index) {
            case 1: truth = a < bvalue; break;
            case 2: truth = a <= bvalue; break;
            case 3: truth = a > bvalue; break;
            case 4: truth = a >= bvalue; break;
            case 5: truth = ratio <= 1e-6f; break;
            default: truth = ratio > 1e-6f; break;
        }
    } else {
        if (index == 5) truth = words[0] == words[2];
        else if (index == 6) truth = words[0] != words[2];
        else return Truth::ERROR;
    }
    return truth ? Truth::TRUE : Truth::FALSE;
}

}  // namespace

void evallogical(const char* condition, int len, char* result, int reslen) {
    const std::string_view text(condition, strnlen(condition, static_cast<size_t>(len < 0 ? 0 : len)));
    const Truth truth = evaluate(text);
    setfield(result, reslen, truth == Truth::TRUE ? "TRUE" : truth == Truth::FALSE ? "FALSE" : "ERROR");
}

}  // namespace keb
