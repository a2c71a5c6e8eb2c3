#include "cmdline/tokeniser.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/digitcell.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/textmarks.h"
#include "cmdline/runningline.h"

namespace keb {

CmTpf cmtpf;
KmTpf kmtpf;
CmCom cmcom;
KmCom kmcom;

namespace {

// Full texts of the arguments of the current command, by argument number.
std::vector<std::string> saved_args;
// An argument that is a plain cell's eight characters, or any other short
// text (a long number, say), is kept as those characters beside its (then
// unused) string: most arguments are.
constexpr int SHORTARG = 31;  // characters at most of an argument kept so
struct PlainArg {
    bool plain = false;
    int len = 0;
    char text[SHORTARG + 1];  // NUL-ended, as a string's text is
};
std::vector<PlainArg> saved_plain;
// The arguments in use: saved_args[0, saved_count). The strings past it
// are kept, with their room, for the next command's arguments.
size_t saved_count = 0;

bool is_marker(const char* cell) { return std::memcmp(cell, "'       ", MCPW) == 0; }

}  // namespace

void inicom() {
    cmcom.itypnum = 1;
    cmcom.itypalpha = 2;
    cmcom.itok = 0;
    cmcom.ntok = 0;
    cmcom.ntokerr = 0;
    cmcom.nargs = 0;
    saved_args.clear();
    saved_args.shrink_to_fit();
    saved_plain.clear();
    saved_plain.shrink_to_fit();
    saved_count = 0;
}

void delims(const char* dlist, int dwidth, int dcount, const char* qlist, int qwidth, int qcount) {
    cmtpf.ntokdl = std::clamp(dcount, 0, MTPFCHARS);
    for (int i = 1; i <= cmtpf.ntokdl; ++i) Ktokdl(i) = dlist[static_cast<size_t>(i - 1) * dwidth];
    cmtpf.nmsgdl = std::clamp(qcount, 0, MTPFCHARS);
    for (int i = 1; i <= cmtpf.nmsgdl; ++i) Kmsgdl(i) = qlist[static_cast<size_t>(i - 1) * qwidth];
}

namespace {

// What each character is, looked up in tables rather than in the
// delimiter lists for every character; the tables are made again only
// when the lists they were made from have changed. A blank or a tab
// separates words (outside a quoted text, where a tab stays a tab); inside
// a long word a delimiter ends it first.
enum : unsigned char { PLAIN, DELIM, QUOTE, BLANK };
struct CharTables {
    unsigned char kind[256] = {};
    bool wordchar[256] = {};  // continues a word of at most a cell
    bool longend[256] = {};   // ends a long word
    CmTpf madefor{-1, -1};
    KmTpf madefrom{};
};

const CharTables& chartables() {
    static CharTables t;
    if (t.madefor.ntokdl != cmtpf.ntokdl || t.madefor.nmsgdl != cmtpf.nmsgdl ||
        std::memcmp(&t.madefrom, &kmtpf, sizeof t.madefrom) != 0) {
        std::memset(t.kind, PLAIN, sizeof t.kind);
        t.kind[static_cast<unsigned char>('\t')] = BLANK;
        for (int i = cmtpf.nmsgdl < MTPFCHARS ? cmtpf.nmsgdl : MTPFCHARS; i >= 1; --i)
            t.kind[static_cast<unsigned char>(Kmsgdl(i))] = QUOTE;
        for (int i = cmtpf.ntokdl < MTPFCHARS ? cmtpf.ntokdl : MTPFCHARS; i >= 1; --i)
            t.kind[static_cast<unsigned char>(Ktokdl(i))] = DELIM;
        t.kind[static_cast<unsigned char>(' ')] = BLANK;
        for (int c = 0; c < 256; ++c) {
            t.wordchar[c] = c != ' ' && c != '\t' && c != '\0' && t.kind[c] == PLAIN;
            t.longend[c] = c == ' ' || c == '\t' || c == '\0' || t.kind[c] == DELIM;
        }
        t.madefor = cmtpf;
        t.madefrom = kmtpf;
    }
    return t;
}

// The cutting, for cells of Width bytes (0: of the width given): the
// cells of the command stack, the usual ones, have their width built in.
// With Literal, the flags `lit` tell the quote and delimiter characters
// that a substitution put in: they are data, neither opening or closing a
// quoted text nor ending a word or a command.
template <int Width, bool Literal = false>
[[gnu::hot]] void cut(const char* line, int len, int limit, char* cells, int givenwidth, int* ncells, int* lastpos,
         const unsigned char* lit = nullptr) {
    const int width = Width != 0 ? Width : givenwidth;
    *ncells = 0;
    *lastpos = 0;
    const int per = width - 1;
    if (per < 1 || limit < 2) return;
    const int n = len > 0 ? static_cast<int>(strnlen(line, static_cast<size_t>(len))) : 0;
    const CharTables& t = chartables();
    const unsigned char* const kind = t.kind;
    const bool* const wordchar = t.wordchar;
    const bool* const longend = t.longend;
    auto at = [line](int p) { return static_cast<unsigned char>(line[p]); };
    const int most = limit - 1;  // cells that come from one line
    const char* const end = line + n;
    int nc = 0;                  // cells written (reserved count cells included)
    // A cell's characters, blanks after them and a NUL: this runs for
    // every word of every line, so a cell of eight characters is made in
    // one move where the line holds eight characters from the text on.
    // avail: the characters that may be read from text on.
    auto fillcell = [per](char* to, const char* text, int k, std::ptrdiff_t avail) {
        if (per == MCPW) {
            std::uint64_t w = 0x2020202020202020ull;
            if (k > 0 && avail >= MCPW && std::endian::native == std::endian::little) {
                std::memcpy(&w, text, MCPW);
                w = blankafter(w, k);
            } else {
                // Copies of a size known here are plain moves.
                switch (k) {
                    case 8: std::memcpy(&w, text, 8); break;
                    case 7: std::memcpy(&w, text, 7); break;
                    case 6: std::memcpy(&w, text, 6); break;
                    case 5: std::memcpy(&w, text, 5); break;
                    case 4: std::memcpy(&w, text, 4); break;
                    case 3: std::memcpy(&w, text, 3); break;
                    case 2: std::memcpy(&w, text, 2); break;
                    case 1: std::memcpy(&w, text, 1); break;
                    default: break;
                }
            }
            std::memcpy(to, &w, MCPW);
        } else {
            if (k > 0) std::memcpy(to, text, static_cast<size_t>(k));
            std::memset(to + k, ' ', static_cast<size_t>(per - k));
        }
        to[per] = '\0';
    };
    auto putk = [&](const char* text, int k, std::ptrdiff_t avail) {
        if (nc >= most) return;
        fillcell(cells + static_cast<size_t>(nc) * width, text, k < per ? k : per, avail);
        ++nc;
    };
    // Characters of the line, and texts of the tokeniser's own.
    auto put = [&](const char* text, int k) { putk(text, k, end - text); };
    auto putown = [&](const char* text, int k) { putk(text, k, k); };
    auto putcount = [&](int cell, int count) {
        char* c = cells + static_cast<size_t>(cell) * width;
        // The count left-justified, as cnvita and ljust would make it.
        char digits[24];
        const auto made = std::to_chars(digits, digits + sizeof digits, count);
        const int nd = static_cast<int>(made.ptr - digits);
        if (made.ec == std::errc() && width >= 2 && nd <= width - 1) {
            fillcell(c, digits, nd, nd);
        } else {
            cnvita(count, c, width);
            ljust(c, width);
        }
    };

    // A quoted text or long word still open when the cutting ends: its
    // count cell, its characters so far and the piece not yet written.
    int open = 0;  // 0 none, 1 quoted text, 2 long word
    int countcell = 0, count = 0;
    const char* rest = nullptr;
    int restlen = 0;
    // Writes the pieces of the text at from (chars characters): each as it
    // fills, until the cells run out. Returns the characters written; what
    // is left is the piece not yet full.
    auto pieces = [&](const char* from, int chars) {
        int done = 0;
        while (chars - done >= per) {
            put(from + done, per);
            done += per;
            if (nc >= most) break;
        }
        return done;
    };

    int p = 0, last = 0;
    bool stopped = false;
    while (p < n && nc < most) {
        const unsigned char c = at(p);
        if (kind[c] == BLANK) {
            last = ++p;
            continue;
        }
        if (kind[c] == DELIM && !(Literal && (lit[p] & MARKORDINARY))) {
            put(line + p, 1);
            last = ++p;
            continue;
        }
        if (kind[c] == QUOTE && !(Literal && (lit[p] & MARKORDINARY))) {
            last = p + 1;
            if (nc + 3 >= most) {
                stopped = true;
                break;
            }
            put(line + p, 1);
            countcell = nc;
            putown("", 0);
            const int from = p + 1;
            const void* close = std::memchr(line + from, c, static_cast<size_t>(n - from));
            if constexpr (Literal) {
                // A quote character a substitution put in closes nothing.
                while (close != nullptr && (lit[static_cast<const char*>(close) - line] & MARKORDINARY)) {
                    const char* after = static_cast<const char*>(close) + 1;
                    close = std::memchr(after, c, static_cast<size_t>(end - after));
                }
            }
            const int stop = close != nullptr ? static_cast<int>(static_cast<const char*>(close) - line) : n;
            const int done = pieces(line + from, stop - from);
            if (done > 0) last = from + done;
            const bool cut = nc >= most;
            if (cut || close == nullptr) {
                // Cut off where the cells ran out, or open to the end of the line.
                if (!cut) last = stop;
                open = 1;
                count = cut ? done : stop - from;
                rest = line + from + done;
                restlen = cut ? 0 : stop - from - done;
                break;
            }
            // The closing quote: the piece not yet full (one blank piece for
            // an empty text), then the count.
            last = stop + 1;
            if (stop - from - done > 0 || stop == from) put(line + from + done, stop - from - done);
            putcount(countcell, stop - from);
            p = stop + 1;
            continue;
        }
        // A word: as long as a cell, or longer.
        int r = p + 1;
        const int scanto = n - p > per ? p + per + 1 : n;
        if constexpr (Literal) {
            while (r < scanto && (wordchar[at(r)] || ((lit[r] & MARKORDINARY) && (kind[at(r)] == QUOTE || kind[at(r)] == DELIM)))) ++r;
            // A lone quote or delimiter character of data would read as a
            // quoted text's marker or as the end of a command: it is cut
            // as a long word is, marker, count and piece.
            if (r - p == 1 && kind[c] != PLAIN && per >= 1) {
                if (nc + 3 >= most) {
                    last = p + 1;
                    stopped = true;
                    break;
                }
                putown("'", 1);
                countcell = nc;
                putown("", 0);
                put(line + p, 1);
                putcount(countcell, 1);
                last = p = r;
                continue;
            }
        } else {
            while (r < scanto && wordchar[at(r)]) ++r;
        }
        if (r - p <= per) {
            put(line + p, r - p);
            if (r < n && nc >= most) {
                // The character after the word was looked at, and ended it.
                last = r + 1;
                break;
            }
            last = p = r;
            continue;
        }
        // The character after a cell's worth makes it a long word: marker,
        // count and pieces; quotes are ordinary characters in it.
        last = p + per + 1;
        if (nc + 3 >= most) {
            stopped = true;
            break;
        }
        putown("'", 1);
        countcell = nc;
        putown("", 0);
        put(line + p, per);
        const int from = p + per;
        int e = from + 1;
        if constexpr (Literal) {
            while (e < n && (!longend[at(e)] || ((lit[e] & MARKORDINARY) && kind[at(e)] == DELIM))) ++e;
        } else {
            while (e < n && !longend[at(e)]) ++e;
        }
        int done = 0;
        if (per >= 2) {
            done = pieces(line + from, e - from);
            if (done > 0) last = from + done;
        }
        const bool cut = nc >= most;
        if (cut || e == n) {
            if (!cut) last = e;
            open = 2;
            count = per + (cut ? done : e - from);
            rest = line + from + done;
            restlen = cut ? 0 : e - from - done;
            break;
        }
        last = e + 1;
        if (e - from - done > 0) put(line + from + done, e - from - done);
        putcount(countcell, e - p);
        if (kind[at(e)] == DELIM) put(line + e, 1);
        p = e + 1;
    }
    if (!stopped && open != 0) {
        if (restlen > 0 || (open == 1 && count == 0)) putk(rest, restlen, end - rest);
        putcount(countcell, count);
    }
    *lastpos = last;
    *ncells = nc;
}

}  // namespace

[[gnu::hot]] void tokens(const char* line, int len, int limit, char* cells, int width, int* ncells, int* lastpos) {
    // The running line's characters that a substitution or an escape put
    // in stand for themselves: they are looked at when one of them is a
    // quote or a delimiter character.
    bool look = false;
    if (const unsigned char* marks = linemarks(line, &look); look) {
        cut<0, true>(line, len, limit, cells, width, ncells, lastpos, marks);
        return;
    }
    if (width == MCPTXT) cut<MCPTXT>(line, len, limit, cells, width, ncells, lastpos);
    else cut<0>(line, len, limit, cells, width, ncells, lastpos);
}

bool non_num_com(const char* first, int width) {
    static constexpr std::string_view words[] = {"r ", "read ", "rh ", "readhdr ", "readcss ", "rcss ", "merge ", "setbb "};
    for (std::string_view w : words) {
        if (static_cast<int>(w.size()) <= width - 1 && first[0] == w[0] && std::memcmp(first, w.data(), w.size()) == 0)
            return true;
    }
    return false;
}

namespace {

// Room for arguments 0 .. want - 1 (the first time for 100 at once).
[[gnu::noinline]] void growargs(size_t want) {
    try {
        if (saved_args.capacity() == 0) {
            saved_args.reserve(100);
            saved_plain.reserve(100);
        }
    } catch (const std::bad_alloc&) {
        std::fputs("Error allocating initial argument storage--savearg\n quitting\n", stdout);
        std::exit(1);
    }
    try {
        if (saved_args.size() < want) {
            saved_args.resize(want);
            saved_plain.resize(want);
        }
    } catch (const std::bad_alloc&) {
        std::fputs("Error increasing size of argument storage array--savearg\n quitting\n", stdout);
        std::exit(1);
    }
}

// Makes argument n the last one in use (1 starts a new command's), the
// ones between the last saved and n empty; false when n is below 1.
bool takearg(int n) {
    if (n < 1) return false;
    cmcom.nargs = n;
    if (n == 1) saved_count = 0;
    const size_t want = static_cast<size_t>(n) + 1;
    if (saved_count < want) {
        if (saved_args.size() < want) growargs(want);
        // Arguments not given since are empty, as new ones are.
        for (size_t k = saved_count; k < want; ++k) {
            saved_args[k].clear();
            saved_plain[k].plain = false;
        }
        saved_count = want;
    }
    return true;
}

// Saves a plain cell's eight characters as the full text of argument n.
void savecell(int n, const char* cell) {
    if (!takearg(n)) return;
    PlainArg& a = saved_plain[static_cast<size_t>(n)];
    std::memcpy(a.text, cell, MCPW);
    a.text[MCPW] = '\0';
    a.len = MCPW;
    a.plain = true;
}

}  // namespace

void savearg(int n, const char* text, int len) {
    if (len < 0) len = 0;
    if (!takearg(n)) return;
    PlainArg& a = saved_plain[static_cast<size_t>(n)];
    if (len <= SHORTARG) {
        movechars(a.text, text, static_cast<size_t>(len));
        a.text[len] = '\0';
        a.len = len;
        a.plain = true;
        return;
    }
    a.plain = false;
    try {
        saved_args[static_cast<size_t>(n)].assign(text, static_cast<size_t>(len));
    } catch (const std::bad_alloc&) {
        std::fputs("Error increasing size of argument storage array--savearg\n quitting\n", stdout);
        std::exit(1);
    }
}

void getarg(int n, const char** text, int* len) {
    if (n < 1) n = cmcom.itok;
    if (n < 1 || n > cmcom.nargs || n >= static_cast<int>(saved_count)) {
        *text = nullptr;
        *len = 0;
        return;
    }
    const PlainArg& a = saved_plain[static_cast<size_t>(n)];
    if (a.plain) {
        *text = a.text;
        *len = a.len;
        return;
    }
    const std::string& s = saved_args[static_cast<size_t>(n)];
    *text = s.c_str();
    *len = static_cast<int>(s.size());
}

namespace {
void ctypelong(int* jp, int j, char* cell);
}  // namespace

[[gnu::hot]] void ctype(int* jp) {
    const int j = *jp;
    if (j < 1 || j > cmcom.ntok) return;
    char* cell = Ktok(j);
    if (!is_marker(cell)) {
        savecell(j, cell);
        // A word that begins with a letter is text, as cnvatf would find
        // at once (an exponent with no number before it is none).
        const char c0 = cell[0];
        if ((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z')) {
            Itypcm(j) = cmcom.itypalpha;
            return;
        }
        // A whole number of digits and blanks after them is that number,
        // as cnvatd reads it.
        int whole = 0;
        if (c0 >= '0' && c0 <= '9' && digitcell(cell, MCPW, &whole)) {
            Flnum(j) = whole;
            Itypcm(j) = cmcom.itypnum;
            return;
        }
        double v = 0.0;
        int code = 0;
        cnvatd(cell, MCPTXT, &v, 1, &code);
        if (code == 0) {
            Flnum(j) = v;
            Itypcm(j) = cmcom.itypnum;
        } else {
            Itypcm(j) = cmcom.itypalpha;
        }
        return;
    }
    ctypelong(jp, j, cell);
}

namespace {

// A quoted text or long word: marker, count cell, pieces. Only the
// command's own cells are read, whatever the count claims. Kept apart
// from the plain words, which need none of its room.
[[gnu::noinline]] void ctypelong(int* jp, int j, char* cell) {
    int n = 0;
    const bool hascount = j + 1 <= cmcom.ntok;
    if (hascount) {
        double v = 0.0;
        int code = 0;
        // The count as the tokeniser writes it, digits and blanks after
        // them, is read here; anything else as cnvatd reads it.
        const char* countcell = Ktok(j + 1);
        int whole = 0;
        if (digitcell(countcell, 6, &whole)) v = whole;
        else cnvatd(countcell, MCPTXT, &v, 0, &code);
        if (code == 0) {
            Flnum(j + 1) = v;
            if (v > 0.0) n = v > 100000.0 ? 100000 : static_cast<int>(v + 0.1);
        }
    }
    int pieces = hascount ? std::min(npieces(n), cmcom.ntok - (j + 1)) : 0;
    int chars = std::min({n, pieces * MCPW, 1001});
    char joined[1002];
    if (pieces > 0) copykc(Ktok(j + 2), MCPTXT, chars, joined);
    else chars = 0, joined[0] = '\0';
    const int span = (hascount ? 1 : 0) + pieces;

    double v = 0.0;
    int code = 1;
    if (!non_num_com(Ktok(1), MCPTXT) && chars > 0) cnvatd(joined, chars + 1, &v, 1, &code);
    savearg(j, joined, chars);
    if (code != 0) {
        Itypcm(j) = cmcom.itypalpha;
        *jp = j + span;
        return;
    }
    Itypcm(j) = cmcom.itypnum;
    Flnum(j) = v;
    // The cell keeps the number's first seven characters and "$".
    std::memset(cell, ' ', MCPW);
    std::memcpy(cell, joined, static_cast<size_t>(std::min(chars, MCPW - 1)));
    cell[MCPW - 1] = '$';
    cell[MCPW] = '\0';
    // The count and piece cells go; later cells move down over them.
    for (int k = j + 1; k + span <= cmcom.ntok; ++k) std::memcpy(Ktok(k), Ktok(k + span), MCPTXT);
    for (int k = cmcom.ntok - span + 1; k <= cmcom.ntok; ++k) {
        std::memset(Ktok(k), ' ', MCPW);
        Ktok(k)[MCPW] = '\0';
        Itypcm(k) = 0;
    }
    cmcom.ntok -= span;
}

}  // namespace

void wrcom() {
    std::string out;
    for (int j = 1; j <= cmcom.ntok; ++j) {
        const char* cell = Ktok(j);
        std::string text;
        bool quotemark = (cell[0] == '\'' || cell[0] == '"') && indexb(cell, MCPTXT) == 1;
        if (quotemark && j + 1 <= cmcom.ntok) {
            int n = static_cast<int>(Flnum(j + 1) + 0.1);
            if (n < 0) n = 0;
            int pieces = std::min(npieces(n), cmcom.ntok - (j + 1));
            int chars = std::min({n, pieces * MCPW, 1001});
            char joined[1002];
            if (pieces > 0) copykc(Ktok(j + 2), MCPTXT, chars, joined);
            else chars = 0, joined[0] = '\0';
            text.assign(joined, static_cast<size_t>(chars));
            if (chars > 1 && text.find_first_of(" \t") < static_cast<size_t>(chars - 1))
                text = std::string(1, cell[0]) + text + cell[0];
            j += 1 + pieces;
        } else if (Itypcm(j) == cmcom.itypnum && cell[MCPW - 1] == '$') {
            char num[40];
            std::snprintf(num, sizeof num, "%16.5g", Flnum(j));
            text = num;
            text.erase(0, text.find_first_not_of(' '));
        } else {
            const char* blank = static_cast<const char*>(std::memchr(cell, ' ', MCPW));
            text.assign(cell, blank ? static_cast<size_t>(blank - cell) : strnlen(cell, MCPW));
        }
        out += text;
        out += ' ';
    }
    if (out.size() > 1001) out.resize(1001);
    std::printf(" %s\n", out.c_str());
}

}  // namespace keb
