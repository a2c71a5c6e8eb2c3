#include "cmdline/options.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/digitcell.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "runtime/arrays.h"
#include "runtime/charlist.h"
#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/textmarks.h"
#include "runtime/messages.h"

namespace keb {

const char ktimerefs[NTIMEREFS][9] = {"N       ", "Z       ", "G       ", "B       ", "E       ", "O       ",
                                      "A       ", "T0      ", "T1      ", "T2      ", "T3      ", "T4      ",
                                      "T5      ", "T6      ", "T7      ", "T8      ", "T9      ", "F       "};

namespace {

constexpr int kKeyText = 136;   // characters of a quoted text compared with a keyword
constexpr int kListText = 128;  // characters of one item of a list reader
const char kBlankCell[MCPTXT] = "        ";

bool have(int j) { return j >= 1 && j <= cmcom.ntok && j <= MCOM; }

char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A plain cell's characters up to its first blank.
std::string plaintext(int j) {
    const char* c = optcell(j);
    const char* blank = static_cast<const char*>(std::memchr(c, ' ', MCPW));
    return std::string(c, blank ? static_cast<size_t>(blank - c) : strnlen(c, MCPW));
}

void show(const char* message) { cfmt(message, static_cast<int>(std::strlen(message))); }

// Warning 921: a text was taken cut to its first count characters.
void textcut(int count) {
    setmsg("WARNING", 921);
    apimsg(count);
    apcmsg("characters");
    outmsg();
    clrmsg();
}

// The whole text of token j read as a name, and the cells it spans: a
// quoted form's text, or a plain cell's characters.
std::string nametext(int j, int* span) {
    int count = 0, qspan = 0;
    if (optquoted(j, "'\"#", &count, &qspan)) {
        *span = qspan;
        return optquotedtext(j, count, qspan);
    }
    *span = 1;
    const char* cell = optcell(j);
    return std::string(cell, static_cast<size_t>(plainlength(cell)));
}

// A name longer than the room it is kept in is refused whole, never cut
// (a name cut short may well name another file): error 916 naming it
// becomes the command's pending error, which ends its option loop before
// anything is read or written.
void refusename(const std::string& name) {
    cmcom.ntokerr = 916;
    setmsg("ERROR", 916);
    apcmsg(name);
}

// A name holding a blank cannot be an item of a list whose items blanks
// part: it is refused whole, error 920 naming it and saying why, as the
// command's pending error, rather than dropped while the names before it
// are kept.
void refuseblank(const std::string& name) {
    cmcom.ntokerr = 920;
    setmsg("ERROR", 920);
    apcmsg(name);
    aplmsg("a name in a list of files may hold no blank or tab");
}

void intrange(long low, long high) { showrange(low, high, 10); }
void realrange(double low, double high) { showrange(low, high, 16); }

// After a bad value has been shown and the correction step has run: true
// when the recogniser is to look at the current token again.
bool retry() {
    int e = 0;
    return lcmore(&e) != 0;
}

// Token j read as an integer by the text reader (no overflow warning).
bool intcell(int j, int* value) {
    if (!have(j)) return false;
    int code = 0;
    int v = 0;
    cnvati(Ktok(j), MCPTXT, &v, 0, &code);
    if (code != 0) return false;
    *value = v;
    return true;
}

// Keyword matching of both lckey and lckeyExact.
int keymatch(const char* keyword, int len, bool exact) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    const int j = cmcom.itok;
    // The token's text: a plain cell's eight characters, or a quoted
    // text's characters read where they lie in its piece cells.
    const char* plain = nullptr;
    int chars = 0;
    int typed = 0;
    int span = 1;
    int count = 0, qspan = 0;
    // A text longer than kKeyText is compared by its first kKeyText
    // characters; it is said to be cut only when it is taken as the
    // keyword: a text that is not the keyword goes to the next reader whole.
    bool cut = false;
    if (optquoted(j, "'", &count, &qspan)) {
        chars = std::min(count, (qspan - 2) * MCPW);
        typed = count;
        if (typed > kKeyText) {
            typed = kKeyText;
            cut = true;
        }
        span = qspan;
    } else {
        plain = optcell(j);
        chars = MCPW;
        typed = indexb(plain, MCPTXT);
    }
    auto typedchar = [&](int i) {
        return i >= chars ? ' ' : up(plain != nullptr ? plain[i] : Ktok(j + 2 + i / MCPW)[i % MCPW]);
    };
    // Most keywords tried are not the token: the characters of the key
    // that are compared whatever the marks say (all of them for a keyword
    // typed in full, else those within what was typed) are compared as the
    // keyword is read, and the first that differs ends the matching.
    {
        const bool whole = len > 0 && keyword[0] == '&';
        const int sure = std::min(typed, kKeyText);
        bool marked = whole;
        int i = 0;
        for (int p = whole ? 1 : 0; p < len; ++p) {
            const char c = keyword[p];
            if (c == '$' || c == '\0') break;
            if (c == '#' && !marked) {
                marked = true;
                continue;
            }
            if (c == '#' && exact) continue;
            if ((whole || i < sure) && c != typedchar(i)) return 0;
            ++i;
        }
    }

    int klen = 0;
    while (klen < len && keyword[klen] != '$' && keyword[klen] != '\0') ++klen;
    // The keyword's characters without its marks, in room of its own
    // (short keywords, the usual ones, on the stack).
    char shortkey[64];
    std::string longkey;
    char* key = shortkey;
    if (klen > static_cast<int>(sizeof shortkey)) {
        longkey.resize(static_cast<size_t>(klen));
        key = longkey.data();
    }
    int klength = 0;
    bool whole = false;
    size_t least = 0;  // characters that must be typed
    int from = 0;
    if (klen > 0 && keyword[0] == '&') {
        from = 1;
        whole = true;
    }
    bool marked = whole;  // the first "#" is the mark unless "&" was
    for (int i = from; i < klen; ++i) {
        const char c = keyword[i];
        if (c == '#' && !marked) {
            marked = true;
            least = static_cast<size_t>(klength);
            continue;
        }
        if (c == '#' && exact) continue;
        key[klength++] = c;
    }

    if (exact && typed != klength) return 0;

    int n = whole ? std::max(klength, typed) : std::min({klength, typed, kKeyText});
    if (least > 0) n = std::max(n, static_cast<int>(least));
    for (int i = 0; i < n; ++i) {
        char k = i < klength ? key[static_cast<size_t>(i)] : ' ';
        if (k != typedchar(i)) return 0;
    }
    if (cut) textcut(kKeyText);
    if (have(j)) cmcom.itok = std::min(j + span, cmcom.ntok + 1);
    return 1;
}

// Two values, the first within [low, high], the second within [first,
// high]; the pair recognisers of integers and of reals.
template <typename V, typename L>
int readpair(L low, L high, V* first, V* second, const char* need, V (*get)(int), void (*range)(L, L)) {
    bool onfirst = true;
    V a{};
    for (;;) {
        if (onfirst) {
            if (!optisnum(cmcom.itok)) return 0;
            a = get(cmcom.itok);
            if (a < low || a > high) {
                show("OUTSIDE ALLOWED RANGE:$");
                range(low, high);
                cresp();
                if (!retry()) return 0;
                continue;
            }
            ++cmcom.itok;
            onfirst = false;
        }
        if (!optisnum(cmcom.itok)) {
            // The pair is read again from the mended token.
            show(need);
            cresp();
            if (!retry()) return 0;
            onfirst = true;
            continue;
        }
        V b = get(cmcom.itok);
        if (b < a || b > high) {
            show("OUTSIDE ALLOWED RANGE:$");
            range(static_cast<L>(a), high);
            cresp();
            if (!retry()) return 0;
            continue;
        }
        ++cmcom.itok;
        *first = a;
        *second = b;
        return 1;
    }
}

int getint(int j) { return optint(Flnum(j)); }
float getreal(int j) { return static_cast<float>(Flnum(j)); }

// Copies the first CHARS characters of the quoted text whose marker is
// token J: they lie in the piece cells after its count, MCPW to a cell.
void quotedchars(int j, int chars, char* dest) {
    for (int k = 0; k < chars; k += MCPW)
        std::memcpy(dest + k, Ktok(j + 2 + k / MCPW), static_cast<size_t>(std::min(MCPW, chars - k)));
}

}  // namespace

// --- Building blocks ------------------------------------------------------

int optint(double v) {
    double d = v;
    if (!(d == d)) return 0;
    d += d >= 0.0 ? 0.1 : -0.1;
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

bool optintfits(double v) {
    const double d = v + (v >= 0.0 ? 0.1 : -0.1);
    return d < static_cast<double>(INT_MAX) + 1.0 && d > static_cast<double>(INT_MIN) - 1.0;
}

const char* optcell(int j) { return have(j) ? Ktok(j) : kBlankCell; }

bool optisnum(int j) { return have(j) && Itypcm(j) == cmcom.itypnum; }

namespace {

// The count and span of the quoted form whose marker is token j, once the
// marker has been found: false when its count cell holds no count.
bool quotedcount(int j, int* count, int* span) {
    // The count as the tokeniser writes it, digits and blanks after them,
    // is read here; anything else as cnvati reads it once left-justified.
    const char* counted = Ktok(j + 1);
    int n = 0;
    if (!digitcell(counted, MCPW, &n)) {
        char countcell[MCPTXT];
        std::memcpy(countcell, counted, MCPTXT);
        ljust(countcell, MCPTXT);
        int code = 0;
        n = 0;
        cnvati(countcell, MCPTXT, &n, 0, &code);
        if (code != 0 || n < 0) return false;
    }
    // Pieces are read only from the command's own cells.
    int pieces = std::min(npieces(n), cmcom.ntok - (j + 1));
    *count = n;
    *span = 2 + pieces;
    return true;
}

}  // namespace

bool optquotedform(int j, int* count, int* span) {
    const char* cell = Ktok(j);
    // The cell holds the marker alone (indexb of 1): a NUL right after it,
    // or blanks up to the cell's end.
    if (!(cell[1] == '\0' || std::memcmp(cell + 1, kBlankCell, MCPW - 1) == 0) || !have(j + 1)) return false;
    // A command's readers ask about the same quoted form several times:
    // the answer depends only on j, the number of tokens and the eight
    // characters of the marker and count cells, kept with the last answer.
    static struct {
        int j = 0, ntok = 0, count = 0, span = 0;
        std::uint64_t marker = 0, counted = 0;
    } last;
    std::uint64_t marker, counted;
    std::memcpy(&marker, cell, MCPW);
    std::memcpy(&counted, Ktok(j + 1), MCPW);
    if (last.j == j && last.ntok == cmcom.ntok && last.marker == marker && last.counted == counted) {
        *count = last.count;
        *span = last.span;
        return true;
    }
    if (!quotedcount(j, count, span)) return false;
    last = {j, cmcom.ntok, *count, *span, marker, counted};
    return true;
}

std::string optquotedtext(int j, int count, int span) {
    int chars = std::min(count, (span - 2) * MCPW);
    std::string text(static_cast<size_t>(std::max(chars, 0)), ' ');
    quotedchars(j, chars, text.data());
    return text;
}

ListMatch optlistword(const char* list, int width, int count, int* index) {
    if (cmcom.ntokerr != 0) return ListMatch::none;  // the line is refused: nothing more is read
    for (;;) {
        const int j = cmcom.itok;
        if (!have(j)) return ListMatch::none;
        std::string cand;
        int typed = 0;
        int span = 1;
        int qcount = 0, qspan = 0;
        if (optquoted(j, "'", &qcount, &qspan)) {
            cand = optquotedtext(j, qcount, qspan).substr(0, MCPW);
            typed = MCPW;
            span = qspan;
        } else {
            cand.assign(Ktok(j), MCPW);
            typed = indexb(Ktok(j), MCPTXT);
        }
        cand.resize(MCPW, ' ');
        for (char& c : cand) c = up(c);

        int exact = 0;
        int matches[5] = {0, 0, 0, 0, 0};
        int nmatch = 0;
        for (int k = 1; k <= count; ++k) {
            const char* entry = list + static_cast<size_t>(k - 1) * static_cast<size_t>(width);
            char word[MCPW];
            bool ended = false;
            for (int i = 0; i < MCPW; ++i) {
                if (i >= width - 1 || entry[i] == '\0') ended = true;
                word[i] = ended ? ' ' : entry[i];
            }
            if (std::memcmp(word, cand.data(), MCPW) == 0) {
                exact = k;
                break;
            }
            if (std::memcmp(word, cand.data(), static_cast<size_t>(typed)) == 0) {
                if (nmatch < 5) matches[nmatch] = k;
                else matches[4] = k;
                ++nmatch;
            }
        }
        if (exact == 0 && nmatch == 1) exact = matches[0];
        if (exact > 0) {
            *index = exact;
            cmcom.itok = std::min(j + span, cmcom.ntok + 1);
            return ListMatch::found;
        }
        if (nmatch == 0) return ListMatch::none;
        show("AMBIGUOUS OPTION$");
        std::printf(" Possible matches are:\n");
        wrindx(list, width, matches, std::min(nmatch, 5));
        cresp();
        if (!retry()) return ListMatch::gaveup;
    }
}

// --- Positional recognisers -------------------------------------------------

int lcmore(int* nerr) {
    *nerr = cmcom.ntokerr;
    return have(cmcom.itok) && cmcom.ntokerr == 0;
}

int lctok(char* text, int width, int* lnumber, float* value) {
    if (!have(cmcom.itok) || cmcom.ntokerr != 0) return 0;
    const int j = cmcom.itok;
    setfield(text, width, std::string_view(Ktok(j), MCPW));
    *lnumber = optisnum(j) ? 1 : 0;
    *value = static_cast<float>(Flnum(j));
    return 1;
}

int lckey(const char* keyword, int len) { return keymatch(keyword, len, false); }

int lckeyExact(const char* keyword, int len) { return keymatch(keyword, len, true); }

namespace {

int readchars(int mchar, char* text, int fieldlen, int* nchar, bool fill) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    *nchar = 0;
    if (!have(cmcom.itok)) return 0;
    const int room = std::max(std::min(mchar, fieldlen - 1), 0);
    const int j = cmcom.itok;
    // The value's characters go straight into the field (as setfield
    // would put them: blanks after them, a NUL at its end). Whole cells
    // are copied where the field has room for them: what lies past the
    // text is blanked or ended after.
    int n = 0;
    int count = 0, span = 0;
    if (optquoted(j, "'\"#", &count, &span)) {
        n = std::min({std::max(count, 0), (span - 2) * MCPW, room});
        for (int k = 0; k < n; k += MCPW) {
            const char* piece = Ktok(j + 2 + k / MCPW);
            if (k + MCPW <= fieldlen - 1) std::memcpy(text + k, piece, MCPW);
            else std::memcpy(text + k, piece, static_cast<size_t>(std::min(MCPW, n - k)));
        }
        cmcom.itok = j + span;
    } else {
        const char* cell = Ktok(j);
        n = std::min(plainlength(cell), room);
        if (fieldlen - 1 >= MCPW) std::memcpy(text, cell, MCPW);
        else if (n > 0) std::memcpy(text, cell, static_cast<size_t>(n));
        cmcom.itok = j + 1;
    }
    if (fieldlen >= 1 && fill) {
        if (fieldlen - 1 == MCPW && std::endian::native == std::endian::little) {
            // A field of a cell's width (a command's name): blanks put in
            // after the text in one move.
            std::uint64_t w = 0x2020202020202020ull;
            if (n > 0) {
                std::memcpy(&w, text, MCPW);
                w = blankafter(w, n);
            }
            std::memcpy(text, &w, MCPW);
        } else {
            std::memset(text + n, ' ', static_cast<size_t>(fieldlen - 1 - n));
        }
        text[fieldlen - 1] = '\0';
    } else if (fieldlen >= 1) {
        text[n] = '\0';
    }
    *nchar = n;
    return 1;
}

}  // namespace

[[gnu::hot]] int lcchar(int mchar, char* text, int fieldlen, int* nchar) { return readchars(mchar, text, fieldlen, nchar, true); }

int lcname(int mchar, char* text, int fieldlen, int* nchar) {
    *nchar = 0;
    if (!have(cmcom.itok)) return 0;
    const int room = std::max(std::min(mchar, fieldlen - 1), 0);
    int span = 1;
    const std::string name = nametext(cmcom.itok, &span);
    if (static_cast<int>(name.size()) <= room) return lcchar(mchar, text, fieldlen, nchar);
    refusename(name);
    cmcom.itok = std::min(cmcom.itok + span, cmcom.ntok + 1);
    if (fieldlen >= 1) setfield(text, fieldlen, "");
    return 1;
}

bool madenamefits(const std::string& name, int room, int* nerr) {
    if (static_cast<int>(name.size()) <= room) return true;
    *nerr = 916;
    setmsg("ERROR", *nerr);
    apcmsg(name);
    return false;
}

int lccharlen(int mchar, char* text, int fieldlen, int* nchar) {
    return readchars(mchar, text, fieldlen, nchar, false);
}

int lcquot(int mchar, char* text, int fieldlen, int* nchar) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    int count = 0, span = 0;
    if (!optquoted(cmcom.itok, "'\"", &count, &span)) return 0;
    return lcchar(mchar, text, fieldlen, nchar);
}

int lcint(int* value) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    if (!optisnum(cmcom.itok)) return 0;
    *value = optint(Flnum(cmcom.itok));
    ++cmcom.itok;
    return 1;
}

int lcreal(float* value) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    if (!optisnum(cmcom.itok)) return 0;
    *value = static_cast<float>(Flnum(cmcom.itok));
    ++cmcom.itok;
    return 1;
}

int lcreal(double* value) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    if (!optisnum(cmcom.itok)) return 0;
    *value = Flnum(cmcom.itok);
    ++cmcom.itok;
    return 1;
}

int lcirc(int minimum, int maximum, int* value) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    for (;;) {
        if (!optisnum(cmcom.itok)) return 0;
        int n = optint(Flnum(cmcom.itok));
        if (optintfits(Flnum(cmcom.itok)) && n >= minimum && n <= maximum) {
            *value = n;
            ++cmcom.itok;
            return 1;
        }
        show("OUTSIDE ALLOWED RANGE:$");
        intrange(minimum, maximum);
        cresp();
        if (!retry()) return 0;
    }
}

int lcircp(int minimum, int maximum, int* first, int* second) {
    return readpair<int, long>(minimum, maximum, first, second, "NEED A INTEGER VARIABLE:$", getint, intrange);
}

int lcrrcp(double minimum, double maximum, float* first, float* second) {
    return readpair<float, double>(minimum, maximum, first, second, "NEED A REAL VARIABLE:$", getreal, realrange);
}

int lcia(int minimum, int maximum, int* values, int* count) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    *count = 0;
    for (;;) {
        while (*count < maximum && optisnum(cmcom.itok)) {
            values[(*count)++] = optint(Flnum(cmcom.itok));
            ++cmcom.itok;
        }
        if (*count >= minimum) return 1;
        if (*count == 0) return 0;
        show("NEED A INTEGER VARIABLE:$");
        cresp();
        if (!retry()) return 0;
    }
}

int optreals(int minimum, int maximum, float* values, int* count, bool failpending) {
    *count = 0;
    for (;;) {
        while (*count < maximum && optisnum(cmcom.itok)) {
            values[(*count)++] = static_cast<float>(Flnum(cmcom.itok));
            ++cmcom.itok;
        }
        if (*count >= minimum) return 1;
        char message[48];
        std::snprintf(message, sizeof message, "NEED AT LEAST %5ld REALS:$", static_cast<long>(minimum));
        show(message);
        cresp();
        if (!retry()) return failpending && cmcom.ntokerr != 0 ? 0 : 1;
    }
}

int lcra(int minimum, int maximum, float* values, int* count) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    return optreals(minimum, maximum, values, count, false);
}

int lclog(int* flag) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    if (!have(cmcom.itok)) return 0;
    const char* cell = Ktok(cmcom.itok);
    if (up(cell[0]) != 'O') return 0;
    const char second = up(cell[1]);
    if (second != 'N' && second != 'F') return 0;
    *flag = second == 'N' ? 1 : 0;
    ++cmcom.itok;
    return 1;
}

int lclog2(const char* word1, int len1, const char* word2, int len2, int* flag) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    if (lckey(word1, len1)) {
        *flag = 1;
        return 1;
    }
    if (lckey(word2, len2)) {
        *flag = 0;
        return 1;
    }
    return 0;
}

int lclist(const char* list, int width, int count, int* index) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    return optlistword(list, width, count, index) != ListMatch::none ? 1 : 0;
}

bool longnumber(int j) { return j >= 1 && j <= cmcom.ntok && optisnum(j) && Ktok(j)[MCPW - 1] == '$'; }

namespace {

// The text of such a number as typed, saved by the tokeniser (its value in
// "%16.5g", in `number`, only when no text was saved), up to its first blank.
std::string_view longnumbertext(int j, char (&number)[40]) {
    const char* saved = nullptr;
    int len = 0;
    getarg(j, &saved, &len);
    std::string_view t;
    if (saved != nullptr && len > 0) {
        t = std::string_view(saved, static_cast<size_t>(len));
    } else {
        const int n = std::snprintf(number, sizeof number, "%16.5g", Flnum(j));
        t = std::string_view(number, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof number) - 1)));
    }
    const size_t b = t.find_first_not_of(' ');
    t = b == std::string_view::npos ? std::string_view() : t.substr(b);
    return t.substr(0, t.find(' '));
}

}  // namespace

std::string commandword() {
    int count = 0, span = 0;
    std::string word = optquoted(1, "'", &count, &span) ? optquotedtext(1, count, span) : fieldtext(optcell(1), MCPTXT);
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return word;
}

std::string longnumbertyped(int j) {
    char number[40];
    return std::string(longnumbertext(j, number));
}

int lcitem(int mchar, char* text, int fieldlen, int* nchar) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    if (!longnumber(cmcom.itok)) return lcchar(mchar, text, fieldlen, nchar);
    // A list item is the text given, not the cell cut from it.
    char number[40];
    const std::string_view t = longnumbertext(cmcom.itok, number);
    const int n = std::min({static_cast<int>(t.size()), mchar, fieldlen - 1});
    setfield(text, fieldlen, t.substr(0, static_cast<size_t>(std::max(n, 0))));
    *nchar = std::max(n, 0);
    ++cmcom.itok;
    return 1;
}

int lccl(char* list, int listlen, int* count) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    *count = 0;
    int e = 0;
    while (lcmore(&e)) {
        char item[kListText + 1];
        int n = 0;
        lcitem(kListText, item, sizeof item, &n);
        int nerr = 0;
        putcl(list, listlen, item, sizeof item, &nerr);
        if (nerr != 0) break;  // the list is full: it keeps what it holds
        if (indexb(item, sizeof item) > 0) ++*count;
    }
    return *count > 0 ? 1 : 0;
}

int lcdfl(char* list, int listlen, int* count) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    setfield(list, listlen, "");
    *count = 0;
    // Every name is looked at before any is stored: one longer than an
    // item of the list (a base of numbered names: than leaves room for
    // their two digits), or one holding a blank or a tab (quoted), refuses the whole
    // list, which stays empty.
    for (int j = cmcom.itok; have(j);) {
        int span = 1;
        const std::string name = nametext(j, &span);
        j += span;
        int most = kListText;
        int a = 0, b = 0;
        if (intcell(j, &a)) {
            most = MBASENAME;
            j += intcell(j + 1, &b) ? 2 : 1;
        }
        if (static_cast<int>(name.size()) > most || name.find_first_of(" \t") != std::string::npos) {
            if (static_cast<int>(name.size()) > most) refusename(name);
            else refuseblank(name);
            cmcom.itok = cmcom.ntok + 1;
            return 1;
        }
    }
    int e = 0;
    while (lcmore(&e)) {
        char name[kListText + 1];
        int n = 0;
        lcchar(kListText, name, sizeof name, &n);
        int nerr = 0;
        int a = 0, b = 0;
        if (intcell(cmcom.itok, &a)) {
            int first = 1, last = a;
            if (intcell(cmcom.itok + 1, &b)) {
                first = a;
                last = b;
                cmcom.itok += 2;
            } else {
                cmcom.itok += 1;
            }
            basenm(name, sizeof name, first, last, list, listlen, &nerr);
        } else {
            putcl(list, listlen, name, sizeof name, &nerr);
        }
        if (nerr != 0) break;  // the names stored so far stay
    }
    int first = 0, last = 0;
    while (lnxtcl(list, listlen, &first, &last)) ++*count;
    return *count > 0 ? 1 : 0;
}

int lcidi(int* low, int* high) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    if (!have(cmcom.itok)) return 0;
    const std::string t = plaintext(cmcom.itok);
    const size_t dash = t.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= t.size()) return 0;
    auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    const std::string left = t.substr(0, dash), right = t.substr(dash + 1);
    if (!digits(left) || !digits(right)) return 0;
    const int a = std::stoi(left), b = std::stoi(right);
    *low = std::min(a, b);
    *high = std::max(a, b);
    ++cmcom.itok;
    return 1;
}

[[gnu::hot]] int lcrest(int mchar, char* text, int fieldlen, int* nchar) {
    return lcrest(mchar, text, fieldlen, nchar, nullptr);
}

[[gnu::hot]] int lcrest(int mchar, char* text, int fieldlen, int* nchar, std::vector<unsigned char>* marks) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    const int room = std::max(std::min(mchar, fieldlen - 1), 0);
    // The words go straight into a text that keeps its room from call to
    // call.
    static std::string out;
    out.clear();
    // Where the quotes that enclose a text stand: the only characters of
    // the rest whose meaning the tokeniser has not already taken.
    static std::vector<size_t> enclosing;
    enclosing.clear();
    for (int j = std::max(cmcom.itok, 1); j <= cmcom.ntok && static_cast<int>(out.size()) < room;) {
        int count = 0, span = 0;
        if (optquoted(j, "'\"", &count, &span)) {
            const int chars = std::max(std::min(count, (span - 2) * MCPW), 0);
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(chars));
            quotedchars(j, chars, out.data() + at);
            // Quotes keep a text with inner blanks or tabs (or none at all)
            // one word.
            const std::string_view t(out.data() + at, static_cast<size_t>(chars));
            const size_t blank = t.find_first_of(" \t");
            if (t.empty() || (blank != std::string_view::npos && blank + 1 < t.size())) {
                const char q = Ktok(j)[0];
                out.insert(at, 1, q);
                out += q;
                enclosing.push_back(at);
                enclosing.push_back(out.size() - 1);
            }
            j += span;
        } else if (longnumber(j)) {
            char number[40];
            out += longnumbertext(j, number);
            ++j;
        } else {
            // A plain cell's characters up to its first blank.
            const char* c = optcell(j);
            out.append(c, static_cast<size_t>(plainlength(c)));
            ++j;
        }
        out += ' ';
    }
    if (static_cast<int>(out.size()) > room) out.resize(static_cast<size_t>(room));
    setfield(text, fieldlen, out);
    *nchar = static_cast<int>(out.size());
    if (marks != nullptr) {
        marks->assign(out.size(), MARKDATA);
        for (const size_t q : enclosing)
            if (q < marks->size()) (*marks)[q] = MARKTYPED;
    }
    return out.empty() ? 0 : 1;
}

int lcrtw(int* flag, char* refs, int refwidth, double* offsets) {
    if (cmcom.ntokerr != 0) return 0;  // the line is refused: nothing more is read
    int e = 0;
    // A window is read only from tokens that are there: at the end of the
    // command nothing is taken for a window.
    if (!lcmore(&e)) return 0;
    if (lclog(flag)) return 1;
    std::string ref1 = "Z", ref2 = "Z";
    double off1 = 0.0, off2 = 0.0;
    if (lckey("S$", 2)) {
        ref1.assign(1, 'A');
        ref2.assign(1, 'F');
        off1 = -1.0;
        off2 = 1.0;
    } else {
        enum { start = 1, afterref1 = 2, afteroff1 = 3, afterref2 = 4, done = 5 };
        int state = start;
        bool any = false;
        while (state != done) {
            if (state != afterref2) {
                const int at = cmcom.itok;
                int index = 0;
                ListMatch m = optlistword(ktimerefs[0], sizeof ktimerefs[0], NTIMEREFS, &index);
                if (m == ListMatch::gaveup) return 0;
                if (m == ListMatch::found) {
                    std::string name = fieldtext(ktimerefs[index - 1], sizeof ktimerefs[0]);
                    if (state == start) {
                        if (name == "N") {
                            cmcom.itok = at;
                            cerr(1001);
                            return 0;
                        }
                        ref1 = ref2 = name;
                        state = afterref1;
                    } else {
                        ref2 = name;
                        state = afterref2;
                    }
                    any = true;
                    continue;
                }
            }
            double v = 0.0;
            if (!lcreal(&v)) break;
            any = true;
            if (state == start || state == afterref1) {
                off1 = v;
                state = afteroff1;
            } else {
                off2 = v;
                state = done;
            }
        }
        if (!any) return 0;
    }
    setfield(refs, refwidth, ref1);
    setfield(refs + refwidth, refwidth, ref2);
    offsets[0] = off1;
    offsets[1] = off2;
    *flag = 1;
    return 1;
}

// --- Whole-command option loops ---------------------------------------------

void xclog(int* flag, int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lclog(flag)) continue;
        show("ILLEGAL OPTION:$");
        cresp();
    }
}

void xclogr(int* flag, float* value, int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lclog(flag)) continue;
        if (lcreal(value)) {
            *flag = 1;
            continue;
        }
        show("ILLEGAL OPTION:$");
        cresp();
    }
}

void xcrrcp(double minimum, double maximum, float* first, float* second, int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lcrrcp(minimum, maximum, first, second)) continue;
        show("ILLEGAL OPTION:$");
        cresp();
    }
}

void xcrtw(int* flag, char* refs, int refwidth, double* offsets, int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lcrtw(flag, refs, refwidth, offsets)) continue;
        if (cmcom.ntokerr != 0) continue;  // refused already: the loop ends on it
        *nerr = 1001;
        show("ILLEGAL OPTION:$");
        cresp();
    }
}

namespace {

std::string boundtext(const char* format, int width, long v) {
    char text[64];
    std::snprintf(text, sizeof text, format, width, v);
    return text;
}

std::string boundtext(const char* format, int width, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, width, v);
    return text;
}

void printbounds(std::string low, std::string high) {
    if (high[0] != ' ') high.insert(high.begin(), ' ');
    std::printf(" Allowed range is: %s%s\n", low.c_str(), high.c_str());
}

}  // namespace

void showrange(long low, long high, int width) {
    printbounds(boundtext("%*ld", width, low), boundtext("%*ld", width, high));
}

void showrange(double low, double high, int width) {
    printbounds(boundtext("%*.5g", width, low), boundtext("%*.5g", width, high));
}

}  // namespace keb
