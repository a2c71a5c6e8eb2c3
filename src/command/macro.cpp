#include "command/macro.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "command/control.h"
#include "command/execute.h"
#include "command/macro_reader.h"
#include "command/macrostate.h"
#include "command/substitute.h"
#include "dbselect/dbselect.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/shell.h"
#include "runtime/terminal.h"
#include "runtime/textmarks.h"
#include "runtime/tokscan.h"
#include "runtime/vars.h"
#include "runtime/varsiter.h"

namespace keb {

namespace {

constexpr int MSCRIPTNAME = 257;

// What a running macro keeps beside its vars list.
struct MacroRun {
    std::string name;          // the path the file was opened under
    FILE* file = nullptr;      // the macro's own file
    bool listcreated = false;
    bool inlinemode = false;   // between $RUN and $ENDRUN
    FILE* script = nullptr;    // the inline program being written
    char scriptname[MSCRIPTNAME] = {};
    bool atterminal = false;   // reading from the terminal ($TERMINAL)
    // The variables the preamble set, to give them back to a list that
    // INITIALIZE emptied away.
    std::vector<std::pair<std::string, std::string>> preamble;
    bool inpreamble = false;
};

int imacrolevel = 0;
std::deque<MacroRun> runs(1);  // by level; references stay valid as it grows

// Set by the preamble readers when they met the end of the file.
bool preamble_at_eof = false;

// The runs by level, found without the deque's own arithmetic on every
// macro line.
std::vector<MacroRun*> runat{&runs[0]};
[[gnu::noinline]] void growruns(size_t level) {
    runs.resize(level + 1);
    runat.clear();
    for (MacroRun& r : runs) runat.push_back(&r);
}

MacroRun& current_run() {
    const size_t level = static_cast<size_t>(cmcpf.nmacrolevel);
    if (runat.size() <= level) growruns(level);
    return *runat[level];
}

const char* listname() { return kmcpf.kvarsname; }
constexpr int MACROLISTNAME = 9;

// A vars entry name as a field with its size.
struct Entry {
    std::vector<char> bytes;
    explicit Entry(const std::string& s) : bytes(s.begin(), s.end()) { bytes.push_back('\0'); }
    const char* data() const { return bytes.data(); }
    int size() const { return static_cast<int>(bytes.size()); }
};

// A variable of the running macro; with marks (one a character of value),
// an argument whose marks are kept beside it.
void putstring(const std::string& variable, const std::string& value, int* nerr,
               const unsigned char* marks = nullptr) {
    MacroRun& run = current_run();
    if (run.inpreamble) run.preamble.emplace_back(variable, value);
    if (marks != nullptr) keepargumentmarks(variable, value, marks);
    Entry e(variable);
    Entry v(value);
    putvvstring(listname(), MACROLISTNAME, e.data(), e.size(), static_cast<int>(value.size()), v.data(),
                v.size(), nerr);
}

bool getstring(const std::string& variable, std::string* value, int capacity, int* nerr) {
    Entry e(variable);
    std::vector<char> field(static_cast<size_t>(capacity) + 1, ' ');
    int length = 0;
    getvvstring(listname(), MACROLISTNAME, e.data(), e.size(), &length, field.data(), capacity + 1, nerr);
    if (*nerr != 0) return false;
    *value = std::string(field.data(), static_cast<size_t>(length));
    return true;
}

// A file kept under the macro list: a missing one, or one cleared when its
// macro ended, is a missing variable.
bool getfile(const char* variable, FILE** file, int* nerr) {
    *nerr = 0;
    FILE* f = nullptr;
    int e = 0;
    getvFILEptr(listname(), MACROLISTNAME, variable, static_cast<int>(std::strlen(variable)) + 1, &f, &e);
    if (e != 0 || f == nullptr) {
        *nerr = 1201;
        setmsg("ERROR", *nerr);
        apcmsg(variable);
        return false;
    }
    *file = f;
    return true;
}

void putfile(const char* variable, FILE* file, int* nerr) {
    putvFILEptr(listname(), MACROLISTNAME, variable, static_cast<int>(std::strlen(variable)) + 1, file,
                nerr);
    if (*nerr != 0) {
        *nerr = 301;
        setmsg("ERROR", *nerr);
        apcmsg(variable);
    }
}

void readfailure(const char* what, int* nerr) {
    *nerr = 114;
    setmsg("ERROR", *nerr);
    apcmsg(what);
    apcmsg(current_run().name);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string rtrim(const std::string& s) {
    std::string::size_type e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// One word of a text, as the preamble sees words: blank separated, a quoted
// word keeping both its quotes.
struct Word {
    int first = 0;  // 1-based
    int last = 0;
    std::string text;
};

// The words of text; `after` (1-based) receives, for each word, the scan
// position of the word that follows it (text.size() + 1 at the end). A tab
// parts words as a blank does; with marks (one a character of text), a
// quote character a value put in opens and closes no word.
std::vector<Word> words_of(const std::string& text, std::vector<int>* after = nullptr,
                           const unsigned char* marks = nullptr) {
    const MarkedScan scan(text.c_str(), marks);
    std::vector<Word> out;
    int n = static_cast<int>(text.size());
    int pos = 1;
    for (;;) {
        int first = 0, last = 0, kind = TOKNONE;
        poptok(text.c_str(), n, &pos, &first, &last, &kind);
        if (kind == TOKNONE) break;
        if (kind == TOKQUOTED && last < n && text[static_cast<size_t>(last)] == text[static_cast<size_t>(first - 1)])
            ++last;  // the closing quote belongs to the word
        Word w;
        w.first = first;
        w.last = last;
        w.text = last >= first ? text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1))
                               : std::string();
        out.push_back(w);
        if (after) after->push_back(pos);
    }
    return out;
}

// The first word of a line and the scan position after it.
std::string first_word(const std::string& line, int* pos) {
    const MarkedScan scan(line.c_str(), nullptr);
    int n = static_cast<int>(line.size());
    int p = 1, first = 0, last = 0, kind = TOKNONE;
    poptok(line.c_str(), n, &p, &first, &last, &kind);
    *pos = p;
    if (kind == TOKNONE) return std::string();
    return line.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

// The text from scan position pos to the last non-blank.
std::string rest_from(const std::string& line, int pos) {
    if (pos < 1 || pos > static_cast<int>(line.size())) return std::string();
    return rtrim(line.substr(static_cast<size_t>(pos - 1)));
}

// The marks of text[from, ...) (from 1-based), or null for a typed text.
const unsigned char* marksat(const unsigned char* marks, int from) {
    return marks == nullptr ? nullptr : marks + from - 1;
}

bool significant(const std::string& line) {
    return line.find_first_not_of(' ') != std::string::npos && line[0] != '*';
}

// The next significant line of the preamble: 1, 0 at the end of the file,
// -1 on a read failure.
int next_significant(FILE* file, std::string* line) {
    for (;;) {
        int r = mrgetline(file, MCMSG, line);
        if (r <= 0) return r;
        if (significant(*line)) return 1;
    }
}

// The directive word (after its "$", upper-cased) begins with the name.
bool directive_is(const std::string& word, const char* name) {
    return word.compare(0, std::strlen(name), name) == 0;
}

// True when some message sink shows messages of the type: the echoes of
// macro lines are built only then.
bool shown(int type) {
    for (int i = 0; i < cmmsg.nsinks && i < MAXSINKS; ++i)
        if (cmmsg.sinkfp[i] != nullptr && cmmsg.sinkon[i][type - 1]) return true;
    return false;
}

// The processed line differs from the raw one over the processed length.
bool differs(const char* out, int nout, std::string_view raw) {
    for (int i = 0; i < nout; ++i) {
        char c = i < static_cast<int>(raw.size()) ? raw[static_cast<size_t>(i)] : ' ';
        if (out[i] != c) return true;
    }
    return false;
}

// Characters of a macro file's line looked at before it is refused as
// too long.
constexpr int MREADLINE = 1 << 16;

void toolong(int* nerr) {
    *nerr = 1048;
    setmsg("ERROR", *nerr);
    apimsg(MCMSG);
    apcmsg("characters");
}

void abandon_script(MacroRun& r) {
    if (r.script != nullptr) {
        std::fclose(r.script);
        std::string path = fieldtext(r.scriptname, MSCRIPTNAME);
        if (!path.empty()) std::remove(path.c_str());
    }
    r.script = nullptr;
    r.inlinemode = false;
}

// INITIALIZE empties the vars store (and sets the level to 0, which the
// caller has put back) while a macro runs: the macro refills its list with
// what it needs to go on (its name, its file, the variables of its preamble, the
// state of its loops). Values typed in answer to prompts are asked again.
void recover_from_initialize(int* nerr) {
    *nerr = 0;
    // The list found last is there still while no list was made or freed.
    static unsigned long stamp = 0;
    static char seen[MACROLISTNAME] = {};
    static int seennode = 0;
    if (vlayoutstamp() == stamp && std::memcmp(seen, listname(), MACROLISTNAME) == 0) {
        cmvars.currentnode = seennode;  // as the look-up would have left it
        return;
    }
    int node = 0;
    if (existsvlist(listname(), MACROLISTNAME, "MEMORY", &node)) {
        stamp = vlayoutstamp();
        std::memcpy(seen, listname(), MACROLISTNAME);
        seennode = node;
        return;
    }
    MacroRun& run = current_run();
    createvlist(listname(), MACROLISTNAME, 200, &node, nerr);
    if (*nerr != 0) return;
    run.listcreated = true;
    putstring("macroname", run.name, nerr);
    if (*nerr == 0) putfile("fileunit", run.atterminal ? stdin : run.file, nerr);
    if (*nerr == 0 && run.atterminal) putfile("saveunit", run.file, nerr);
    if (*nerr == 0 && run.atterminal) {
        std::string::size_type slash = run.name.rfind('/');
        std::string base = slash == std::string::npos ? run.name : run.name.substr(slash + 1);
        if (base.size() > 124) base.resize(124);
        putstring("prompt", "KEB(" + base + ")> $", nerr);
    }
    for (size_t i = 0; *nerr == 0 && i < run.preamble.size(); ++i)
        putstring(run.preamble[i].first, run.preamble[i].second, nerr);
    if (*nerr == 0) restoreloops(listname(), nerr);
}

}  // namespace

namespace {

// What a line read asks of macroline.
enum class Directive { none, next, stop };

// A body directive ($TERMINAL, $RESUME, $KILL, $RUN, $ENDRUN) carried out:
// `next` to read the next line, `stop` to end the macro (nerr tells why,
// 0 for $KILL), `none` for a line that is no directive.
[[gnu::noinline, gnu::hot]] Directive rundirective(MacroRun& run, FILE* file, std::string_view raw, int* nerr) {
    int pos = 0;
    // Only a line whose first word begins with "$" or with a quote (which
    // poptok may take off) can begin with a directive.
    std::string word;
    std::string line;
    const size_t b = raw.find_first_not_of(' ');
    const char c0 = b == std::string_view::npos ? ' ' : raw[b];
    bool quote = false;
    for (int q = 0; q < cmtok.nquote && q < MTOKDEL; ++q)
        if (kmtok.kquote[q] == c0) quote = true;
    if (c0 == '$' || quote) {
        line.assign(raw);
        word = first_word(line, &pos);
    }
    if (!word.empty() && word[0] == '$') {
        std::string d = uppertext(word.substr(1)).substr(0, 8);
        if (directive_is(d, "TERMINAL")) {
            putfile("saveunit", file, nerr);
            if (*nerr != 0) return Directive::stop;
            putfile("fileunit", stdin, nerr);
            if (*nerr != 0) return Directive::stop;
            run.atterminal = true;
            std::string::size_type slash = run.name.rfind('/');
            std::string base = slash == std::string::npos ? run.name : run.name.substr(slash + 1);
            if (base.size() > 124) base.resize(124);
            putstring("prompt", "KEB(" + base + ")> $", nerr);
            if (*nerr != 0) return Directive::stop;
            std::string text = rest_from(line, pos);
            if (!text.empty()) {
                std::printf(" %s\n", line.substr(static_cast<size_t>(pos - 1)).c_str());
                std::fflush(stdout);
            }
            return Directive::next;
        }
        if (directive_is(d, "RESUME") || directive_is(d, "KILL")) {
            FILE* own = nullptr;
            if (!getfile("saveunit", &own, nerr)) return Directive::stop;
            putfile("fileunit", own, nerr);
            if (*nerr != 0) return Directive::stop;
            run.atterminal = false;
            if (directive_is(d, "KILL")) return Directive::stop;
            return Directive::next;
        }
        if (directive_is(d, "RUN")) {
            abandon_script(run);
            std::vector<int> after;
            std::vector<Word> w = words_of(line, &after);
            std::string program = w.size() > 1 ? w[1].text : std::string();
            std::string pargs = w.size() > 1 ? rest_from(line, after[1]) : std::string();
            Entry p(program), a(pargs);
            zrunname(p.data(), p.size(), a.data(), a.size(), &run.script, run.scriptname,
                     MSCRIPTNAME, nerr);
            if (*nerr != 0) {
                run.script = nullptr;
                return Directive::stop;
            }
            run.inlinemode = true;
            return Directive::next;
        }
        if (directive_is(d, "ENDRUN")) {
            if (run.inlinemode && run.script != nullptr) {
                FILE* script = run.script;
                run.script = nullptr;
                run.inlinemode = false;
                zrun(script, run.scriptname, MSCRIPTNAME, nerr);
                if (*nerr == -1) {
                    *nerr = 115;
                    setmsg("ERROR", *nerr);
                    apcmsg(fieldtext(run.scriptname, MSCRIPTNAME));
                }
                if (*nerr != 0) return Directive::stop;
            }
            run.inlinemode = false;
            return Directive::next;
        }
        if (!run.inlinemode) {
            *nerr = 1017;
            setmsg("ERROR", *nerr);
            apcmsg("$" + d);
            return Directive::stop;
        }
    }
    return Directive::none;
}

}  // namespace

namespace {

// The line of the running macro read last, as read, while it is being
// made a command line; none once it is one.
std::optional<std::string> lastraw;

// Error 1016 for the running macro, which ends: its name, the number of
// the line of its file read last (none for a line typed at its $TERMINAL),
// and the line.
void failedline(const std::string& failed, int* nerr) {
    MacroRun& run = current_run();
    std::string macroname = run.name;
    unsigned long reader = 0;
    std::size_t number = 0;
    const bool numbered = !run.atterminal && run.file != nullptr && mrplace(run.file, &reader, &number) && number > 0;
    int e = 0;
    closemacro(&e);
    *nerr = 1016;
    setmsg("ERROR", *nerr);
    if (numbered) {
        apcmsg(macroname + ",");
        apcmsg("line");
        apimsg(static_cast<int>(number));
    } else {
        apcmsg(macroname);
    }
    aplmsg("Command line is:");
    apcmsg(failed);
}

}  // namespace

[[gnu::hot]] void executemacro(const char* name, int namelen, const char* args, int argslen, int* nerr,
                              const unsigned char* argmarks) {
    *nerr = 0;
    ++imacrolevel;
    setmacrostatus("OK", 2);
    setmacrolevel(imacrolevel);
    // IF and loop levels opened by this macro do not outlive it.
    const int nif_before = cnd.nif;
    const int ndo_before = cnd.ndo;
    auto leave = [&]() {
        --imacrolevel;
        setmacrolevel(imacrolevel);
        if (cnd.nif > nif_before) cnd.nif = nif_before;
        if (cnd.ndo > ndo_before) cnd.ndo = ndo_before;
    };

    current_run() = MacroRun{};
    forgetargumentmarks();
    current_run().name = std::string(name, strnlen(name, static_cast<size_t>(namelen)));
    openmacro(name, namelen, args, argslen, nerr, argmarks);
    if (*nerr != 0) {
        int e = 0;
        closemacro(&e);
        leave();
        return;
    }
    std::vector<char> line(MCMSG + 1);
    int filled = -1;  // how much of the field the lines have written: not known yet
    for (;;) {
        int len = 0;
        int more = macroline(line.data(), MCMSG + 1, &len, nerr, &filled);
        if (*nerr != 0 && more == 0 && lastraw.has_value()) {
            // The line could not be read into a command line (a reference
            // or a function that failed, a line too long): its error is
            // told, then which macro and which line it was.
            reperr(*nerr);
            outmsg();
            clrmsg();
            failedline(*lastraw, nerr);
            leave();
            return;
        }
        if (!more || *nerr != 0) {
            // An IF block still open at the end of the macro lost its
            // ENDIF: said as for a false IF whose ENDIF is missing.
            const bool ifopen = *nerr == 0 && cnd.nif > nif_before;
            const std::string macroname = current_run().name;
            int e = 0;
            closemacro(&e);
            if (ifopen) {
                *nerr = 2705;
                setmsg("ERROR", *nerr);
                apcmsg("\"endif\"");
                apcmsg("in macro file");
                apcmsg(macroname);
                // Said, then the line that opened the branch left open, as
                // for any line of the macro that failed.
                std::size_t number = 0;
                std::string opened;
                if (branchline(cnd.nif, &number, &opened)) {
                    reperr(*nerr);
                    outmsg();
                    clrmsg();
                    *nerr = 1016;
                    setmsg("ERROR", *nerr);
                    apcmsg(macroname + ",");
                    apcmsg("line");
                    apimsg(static_cast<int>(number));
                    aplmsg("Command line is:");
                    apcmsg(opened);
                }
            }
            leave();
            return;
        }
        if (len > 0) kebcommands(line.data(), len, nerr);
        if (cmcpf.nmacrolevel != imacrolevel) setmacrolevel(imacrolevel);  // INITIALIZE ran
        if (*nerr == 0) recover_from_initialize(nerr);
        if (*nerr != 0 || macrostatus() == 0) {
            std::string failed(line.data(), static_cast<size_t>(len));
            failedline(failed, nerr);
            leave();
            return;
        }
    }
}

void openmacro(const char* name, int namelen, const char* args, int argslen, int* nerr,
               const unsigned char* argmarks) {
    *nerr = 0;
    MacroRun& run = current_run();
    int node = 0;
    createvlist(listname(), MACROLISTNAME, 200, &node, nerr);
    if (*nerr == 1202) {
        // Each running macro holds a list of its variables: the lists ran
        // out, which is how deep macros may nest.
        *nerr = 1049;
        setmsg("ERROR", *nerr);
        apimsg(cmcpf.nmacrolevel);
        std::string shown(1, '(');
        shown.append(name, strnlen(name, static_cast<size_t>(namelen)));
        shown += ')';
        apcmsg(shown);
        return;
    }
    if (*nerr != 0) return;
    run.listcreated = true;
    std::vector<char> field(name, name + strnlen(name, static_cast<size_t>(namelen)));
    field.push_back('\0');
    FILE* file = nullptr;
    mropen(field.data(), static_cast<int>(field.size()), &file, nerr);
    if (*nerr != 0) return;
    run.file = file;
    putstring("macroname", run.name, nerr);
    if (*nerr != 0) return;
    putfile("fileunit", file, nerr);
    if (*nerr != 0) return;
    macropreamble(args, argslen, file, nerr, argmarks);
}

void closemacro(int* nerr) {
    *nerr = 0;
    MacroRun& run = current_run();
    abandon_script(run);
    if (run.file != nullptr) mrclose(run.file);
    run.file = nullptr;
    if (run.listcreated) {
        // The files filed under the list are gone with it.
        FILE* f = nullptr;
        int e = 0;
        getvFILEptr(listname(), MACROLISTNAME, "fileunit", 9, &f, &e);
        if (e == 0) putvFILEptr(listname(), MACROLISTNAME, "fileunit", 9, nullptr, &e);
        e = 0;
        getvFILEptr(listname(), MACROLISTNAME, "saveunit", 9, &f, &e);
        if (e == 0) putvFILEptr(listname(), MACROLISTNAME, "saveunit", 9, nullptr, &e);
        deletevlist(listname(), MACROLISTNAME, "MEMORY", nerr);
        run.listcreated = false;
    }
}

void macropreamble(const char* args, int argslen, FILE* file, int* nerr, const unsigned char* argmarks) {
    *nerr = 0;
    current_run().inpreamble = true;
    // Words are separated by blanks; apostrophes and double quotes enclose one.
    tokdel("", 1, 0, "'\"", 1, 2);
    preamble_at_eof = false;
    std::string line;
    int r = next_significant(file, &line);
    if (r < 0) {
        readfailure("macro preamble for", nerr);
    } else if (r == 0) {
        preamble_at_eof = true;  // an empty macro
    } else {
        int pos = 0;
        std::string word = uppertext(first_word(line, &pos)).substr(0, 8);
        if (word.compare(0, 5, "$KEYS") == 0) {
            std::string keys = rest_from(line, pos);
            macrokeyword(args, argslen, file, keys.c_str(), static_cast<int>(keys.size()), nerr, argmarks);
        } else {
            std::vector<char> field(line.begin(), line.end());
            field.push_back('\0');
            macroordered(args, argslen, file, field.data(), static_cast<int>(field.size()), nerr, argmarks);
        }
        // The line that ended the preamble is the body's first line.
        if (*nerr == 0 && !preamble_at_eof) mrbackspace(file, 1);
    }
    current_run().inpreamble = false;
    initok();
}

void macroordered(const char* args, int argslen, FILE* file, char* linefield, int capacity,
                  int* nerr, const unsigned char* argmarks) {
    *nerr = 0;
    std::string argtext(args, strnlen(args, static_cast<size_t>(argslen)));
    if (!rtrim(argtext).empty()) {
        putstring("all", rtrim(argtext), nerr, argmarks);
        if (*nerr != 0) return;
    }
    std::vector<Word> words = words_of(argtext, nullptr, argmarks);
    for (size_t k = 0; k < words.size(); ++k) {
        putstring(std::to_string(k + 1), words[k].text, nerr, marksat(argmarks, words[k].first));
        if (*nerr != 0) return;
    }
    std::string line(linefield, strnlen(linefield, static_cast<size_t>(capacity)));
    for (;;) {
        int pos = 0;
        if (uppertext(first_word(line, &pos)) != "$DEFAULT") return;
        std::vector<int> after;
        std::vector<Word> w = words_of(line, &after);
        if (w.size() >= 2) {
            // A default fills only a variable that no argument gave.
            Entry e(w[1].text);
            if (!existsv(listname(), MACROLISTNAME, e.data(), e.size())) {
                putstring(w[1].text, rest_from(line, after[1]), nerr);
                if (*nerr != 0) return;
            }
        }
        int r = next_significant(file, &line);
        if (r == 0) {
            preamble_at_eof = true;
            return;
        }
        if (r < 0) {
            readfailure("macro ordered preamble for", nerr);
            return;
        }
    }
}

void macrokeyword(const char* args, int argslen, FILE* file, const char* keystext, int keyslen,
                  int* nerr, const unsigned char* argmarks) {
    *nerr = 0;
    std::string keytext = rtrim(std::string(keystext, strnlen(keystext, static_cast<size_t>(keyslen))));
    putstring("keys", keytext, nerr);
    if (*nerr != 0) return;
    std::vector<std::string> keys;
    for (const Word& w : words_of(keytext)) keys.push_back(w.text);
    const std::string novalue = fieldtext(kmcpf.knovalue, 9);
    for (const std::string& k : keys) {
        putstring(k, novalue, nerr);
        if (*nerr != 0) return;
    }
    // $DEFAULT lines: the first key with which the keyword begins takes the value.
    std::string line;
    for (;;) {
        int r = next_significant(file, &line);
        if (r == 0) {
            preamble_at_eof = true;
            return;
        }
        if (r < 0) {
            readfailure("macro keyword preamble for", nerr);
            return;
        }
        std::vector<int> after;
        std::vector<Word> w = words_of(line, &after);
        if (w.empty() || uppertext(w[0].text) != "$DEFAULT") break;
        if (w.size() < 2) continue;
        for (const std::string& k : keys) {
            if (w[1].text.compare(0, k.size(), k) == 0) {
                putstring(k, rest_from(line, after[1]), nerr);
                if (*nerr != 0) return;
                break;
            }
        }
    }
    // The arguments: a word that begins with a key (lower-cased outside
    // quotes) starts that key's value, which runs to the blank before the
    // next key word or to the end of the argument text.
    std::string argtext = rtrim(std::string(args, strnlen(args, static_cast<size_t>(argslen))));
    std::vector<Word> words = words_of(argtext, nullptr, argmarks);
    struct KeyWord {
        size_t key;
        size_t word;
    };
    std::vector<KeyWord> found;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& t = words[i].text;
        const bool typed = argmarks == nullptr || argmarks[words[i].first - 1] == MARKTYPED;
        bool quoted = !t.empty() && (t[0] == '\'' || t[0] == '"') && typed;
        std::string cmp = quoted ? t : lower(t);
        for (size_t k = 0; k < keys.size(); ++k) {
            if (!keys[k].empty() && cmp.compare(0, keys[k].size(), keys[k]) == 0) {
                found.push_back({k, i});
                break;
            }
        }
    }
    for (size_t j = 0; j < found.size(); ++j) {
        size_t w = found[j].word;
        std::string value;
        if (w + 1 < words.size()) {
            int from = words[w + 1].first;
            int to = j + 1 < found.size() ? words[found[j + 1].word].first - 2
                                          : static_cast<int>(argtext.size());
            if (to >= from)
                value = rtrim(argtext.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1)));
            putstring(keys[found[j].key], value, nerr, marksat(argmarks, from));
            if (*nerr != 0) return;
            continue;
        }
        putstring(keys[found[j].key], value, nerr);
        if (*nerr != 0) return;
    }
}

int macroline(char* linefield, int capacity, int* len, int* nerr) {
    return macroline(linefield, capacity, len, nerr, nullptr);
}

[[gnu::hot]] int macroline(char* linefield, int capacity, int* len, int* nerr, int* filled) {
    *nerr = 0;
    *len = 0;
    lastraw.reset();
    MacroRun& run = current_run();
    // A line typed keeps its room from line to line (macroline is never
    // entered again while it runs); a line of the file is read where the
    // reader keeps it.
    static std::string typed;
    std::string_view raw;
    for (;;) {
        FILE* file = nullptr;
        if (!getfile("fileunit", &file, nerr)) return 0;
        raw = std::string_view();
        if (file == stdin && (typed.clear(), mrterminal_take(&typed))) {
            // a line that a skipped IF block stopped at, typed already
            raw = typed;
        } else if (file == stdin) {
            std::string prompt;
            int e = 0;
            if (!getstring("prompt", &prompt, 128, &e)) {
                clrmsg();
                prompt.assign(1, '$');
            }
            std::vector<char> field(MCMSG + 1, ' ');
            const int cuts = zgpmsg_cuts();
            const int eofs = zgpmsg_eofs();
            zgpmsg(prompt.c_str(), static_cast<int>(prompt.size()), field.data(), MCMSG + 1);
            typed = fieldtext(field.data(), MCMSG + 1);
            raw = typed;
            // The end of the input ends a $RUN block being typed: the block
            // is given up, its temporary file removed, and the QUIT that
            // stands for the end of the input runs, as at the prompt.
            if (zgpmsg_eofs() != eofs && run.inlinemode) abandon_script(run);
            if (zgpmsg_cuts() != cuts) {
                toolong(nerr);
                lastraw.emplace(raw.substr(0, 60));
                lastraw->append(" ...");
                return 0;
            }
        } else {
            // The whole line is looked at, so that one longer than a line
            // may be is refused rather than run cut.
            int r = mrgetview(file, MREADLINE, &raw);
            if (r == 0) return 0;
            if (r < 0) {
                readfailure("macro body for", nerr);
                return 0;
            }
            if (raw.size() > static_cast<size_t>(MCMSG)) {
                const size_t last = raw.find_last_not_of(' ');
                raw = raw.substr(0, last == std::string_view::npos ? 0 : last + 1);
                if (raw.size() > static_cast<size_t>(MCMSG) && (run.inlinemode || raw[0] != '*')) {
                    toolong(nerr);
                    lastraw.emplace(raw.substr(0, 60));
                    lastraw->append(" ...");
                    return 0;
                }
            }
            if (shown(MMACROS)) {
                setmsg("MACROS", 99);
                apcmsg(dbMaskConnectPassword(std::string(raw)));
                outmsg();
                clrmsg();
            }
        }

        // Only a line with a "$" can begin with a directive.
        if (raw.find('$') != std::string_view::npos) {
            const Directive d = rundirective(run, file, raw, nerr);
            if (d == Directive::next) continue;
            if (d == Directive::stop) return 0;
        }

        if (!run.inlinemode && (raw.empty() || raw[0] == '*')) continue;

        // processline reads no further than the length it is given, and
        // fills the caller's field directly when it holds a whole line.
        std::array<char, MCPFLINE> spare;
        char* out = capacity >= MCPFLINE ? linefield : spare.data();
        const int outsize = capacity >= MCPFLINE ? capacity : MCPFLINE;
        int nout = 0;
        processline(listname(), raw.data(), static_cast<int>(raw.size()), out, outsize, &nout, nerr,
                    out == linefield ? filled : nullptr);
        if (*nerr != 0) {
            lastraw.emplace(raw);
            return 0;
        }
        if (shown(MPROCESSED) && differs(out, nout, raw)) {
            setmsg("PROCESSED", 99);
            apcmsg(std::string(out, static_cast<size_t>(nout)));
            outmsg();
            clrmsg();
        }
        if (run.inlinemode) {
            zruntext(out, MCPFLINE, run.script);
            continue;
        }
        int n = nout < capacity - 1 ? nout : capacity - 1;
        if (out != linefield) {
            setfield(linefield, capacity, std::string_view(out, static_cast<size_t>(n)));
            if (filled != nullptr) *filled = n;
        }
        *len = n;
        return 1;
    }
}

}  // namespace keb
