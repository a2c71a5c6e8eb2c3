#include "cmdline/cmdstack.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline/digitcell.h"
#include "cmdline/options.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/textfile.h"

namespace keb {

CmCsf cmcsf;
KmCsf kmcsf;

namespace {

bool same(const char* a, const char* b) { return std::memcmp(a, b, MCPW) == 0; }

void copycell(char* to, const char* from) {
    std::memcpy(to, from, MCPW);
    to[MCPW] = '\0';
}

void blankcell(char* cell) {
    std::memset(cell, ' ', MCPW);
    cell[MCPW] = '\0';
}

// The first characters of the stack's special tokens, as a set: a cell
// whose first character is not in it is none of them. The set is made
// again whenever the tokens' first characters are not those it was made
// from, which are compared side by side in one word.
class SpecialStarts {
public:
    static const SpecialStarts& now() {
        static SpecialStarts set;
        const char* const tokens[8] = {kmcsf.kpass, kmcsf.kcall, kmcsf.kjoin, kmcsf.kskip,
                                       kmcsf.kbegin, kmcsf.kend, kmcsf.kzend, kmcsf.ksep};
        std::uint64_t starts = 0;
        for (int k = 0; k < 8; ++k) starts |= std::uint64_t{static_cast<unsigned char>(tokens[k][0])} << (8 * k);
        if (!set.made_ || starts != set.starts_) {
            set = SpecialStarts();
            for (int k = 0; k < 8; ++k) {
                const auto c = static_cast<unsigned char>(starts >> (8 * k));
                set.bits_[c >> 6] |= std::uint64_t{1} << (c & 63);
            }
            set.starts_ = starts;
            set.made_ = true;
        }
        return set;
    }
    // None of the count cells from the first (cells of the slots' width)
    // can be one of the special tokens.
    bool plainrun(const char* first, int count) const {
        const std::uint64_t b0 = bits_[0], b1 = bits_[1], b2 = bits_[2], b3 = bits_[3];
        std::uint64_t found = 0;
        for (int k = 0; k < count; ++k) {
            const auto c = static_cast<unsigned char>(first[static_cast<size_t>(k) * MCPTXT]);
            const std::uint64_t word = c < 128 ? (c < 64 ? b0 : b1) : (c < 192 ? b2 : b3);
            found |= word >> (c & 63);
        }
        return (found & 1) == 0;
    }
    // The cell cannot be one of the special tokens.
    bool plain(const char* cell) const {
        const auto c = static_cast<unsigned char>(cell[0]);
        return ((bits_[c >> 6] >> (c & 63)) & 1) == 0;
    }

private:
    std::uint64_t bits_[4] = {};
    std::uint64_t starts_ = 0;
    bool made_ = false;
};

// A cell that may open a quoted text or a long word: a quote character of
// the tokeniser, or the long word's marker, alone.
bool quotemarker(const char* cell) {
    if (std::memcmp(cell + 1, "       ", MCPW - 1) != 0) return false;
    if (cell[0] == '\'') return true;
    for (int i = 1; i <= cmtpf.nmsgdl && i <= MTPFCHARS; ++i)
        if (cell[0] == Kmsgdl(i)) return true;
    return false;
}

// The slots a quoted text or long word takes from slot j on (its marker,
// its count and its pieces), 0 when slot j opens none: its pieces are its
// own characters, a ";" or ":E" among them included, never a separator or
// a mark of the stack.
int quotedspan(int j) {
    if (j + 1 > cmcsf.jlast || !quotemarker(Kslot(j))) return 0;
    int count = 0;
    if (!digitcell(Kslot(j + 1), MCPW, &count)) return 0;
    return std::min(2 + npieces(count), cmcsf.jlast - j + 1);
}

// The count of cells of the line csinit cut last when none of them is a
// special token and the stack holds that line alone, untouched since; -1
// otherwise. cspop then takes the line's cells in one go.
int freshcells = -1;

void fail(int* nerr, int number) {
    *nerr = number;
    setmsg("ERROR", number);
}

// Index (0-based) of the parameter whose name equals cell, or -1.
int parameter_of(const char* cell) {
    for (int k = 0; k < cmcsf.nparnames && k < MCSPARAMS; ++k)
        if (same(cell, kmcsf.kparnames[k])) return k;
    return -1;
}

// Counts a slot as taken by the current level.
void take(int n) {
    cmcsf.jnext += n;
    if (cmcsf.level >= 1 && cmcsf.level <= MCSLEVELS) Nlvusd(cmcsf.level) += n;
}

// Moves count slots starting at slot from to slot to (1-based), overlap allowed.
void moveslots(int to, int from, int count) {
    if (count <= 0 || to == from) return;
    std::memmove(Kslot(to), Kslot(from), static_cast<size_t>(count) * MCPTXT);
}

}  // namespace

void inicsf() {
    freshcells = -1;
    cmcsf.jnext = 1;
    cmcsf.jlast = 0;
    cmcsf.ntail = 0;
    cmcsf.lempty = 1;
    cmcsf.level = 0;
    for (int l = 1; l <= MCSLEVELS; ++l) Nlvusd(l) = Nlvlen(l) = 0;
    cmcsf.nparnames = 0;
    cmcsf.nparvalues = 0;
    cmcsf.maxparams = MCSPARAMS;
    cmcsf.nscratch = 0;
    for (int i = 1; i <= MCSSLOTS; ++i) setfield(Kslot(i), MCPTXT, "");
    setfield(kmcsf.kprocfile, MCSFILE, "");
    for (int k = 0; k < MCSPARAMS; ++k) {
        setfield(kmcsf.kparnames[k], MCPTXT, "");
        setfield(kmcsf.kparvalues[k], MCPTXT, "");
    }
    setfield(kmcsf.ksep, MCPTXT, ";");
    cmcsf.ncsdelims = 1;
    setfield(kmcsf.kcsdelims[0], MCPTXT, ";");
    cmcsf.ncsquotes = 4;
    static const char* const quotes[4] = {"'", "\"", "%", "&"};
    for (int k = 0; k < 4; ++k) setfield(kmcsf.kcsquotes[k], MCPTXT, quotes[k]);
    setfield(kmcsf.kbegin, MCPTXT, ":B");
    setfield(kmcsf.kend, MCPTXT, ":E");
    setfield(kmcsf.kzend, MCPTXT, ":Z");
    setfield(kmcsf.kpass, MCPTXT, ":P");
    setfield(kmcsf.kskip, MCPTXT, ":A");
    setfield(kmcsf.kcall, MCPTXT, ":I");
    setfield(kmcsf.kjoin, MCPTXT, ":J");
    setfield(kmcsf.kcomment, MCPTXT, ":C");
    setfield(kmcsf.kquery, MCPTXT, ":Q");
    setfield(kmcsf.kdrop, MCPTXT, ":D");
}

[[gnu::hot]] void pcmsg(const char* line, int len, int* nerr) {
    // Up to the last non-blank before a NUL.
    int n = 0;
    if (len > 0) {
        const void* nul = std::memchr(line, '\0', static_cast<size_t>(len));
        n = nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - line) : len;
        while (n > 0 && line[n - 1] == ' ') --n;
    }
    csinit(line, n, nerr);
}

[[gnu::hot]] void csinit(const char* line, int len, int* nerr) {
    *nerr = 0;
    int n = 0, last = 0;
    // The line is cut straight into the slots after the level's opening
    // one: a line gives at most MCOM - 1 cells, which the slots hold with
    // the three of the level around them.
    static_assert(MCOM - 1 + 3 <= MCSSLOTS - 1);
    tokens(line, len, MCOM, Kslot(2), MCPTXT, &n, &last);
    cmcsf.nscratch = n;
    copycell(Kslot(1), kmcsf.kbegin);
    copycell(Kslot(n + 2), kmcsf.kend);
    copycell(Kslot(n + 3), kmcsf.kzend);
    cmcsf.level = 0;
    Nlvusd(1) = 0;
    Nlvlen(1) = n + 2;
    cmcsf.jnext = 1;
    cmcsf.jlast = n + 3;
    cmcsf.lempty = 0;
    freshcells = SpecialStarts::now().plainrun(Kslot(2), n) ? n : -1;
}

[[gnu::hot]] void cspop(char* cells, int width, int* ntok, int* icall, int* nerr) {
    *nerr = 0;
    *icall = 0;
    if (freshcells >= 0) {
        // A line just cut, none of whose cells is special: its cells, then
        // the state the steps below would leave after its opening marker,
        // its cells, its closing marker and the end marker.
        const int n = freshcells;
        freshcells = -1;
        if (width == MCPTXT && *ntok == 0 && n < MCOM && cmcsf.nparnames <= 0 && cmcsf.level == 0 &&
            cmcsf.jnext == 1 && cmcsf.jlast == n + 3 && Nlvlen(1) == n + 2 && same(Kslot(1), kmcsf.kbegin) &&
            same(Kslot(n + 2), kmcsf.kend) && same(Kslot(n + 3), kmcsf.kzend)) {
            if (n > 0) std::memcpy(cells, Kslot(2), static_cast<size_t>(n) * MCPTXT);
            for (int k = 0; k < n; ++k) cells[static_cast<size_t>(k) * MCPTXT + MCPW] = '\0';
            *ntok = n;
            Nlvusd(1) = 0;
            cmcsf.jnext = n + 4;
            cmcsf.lempty = 1;
            return;
        }
    }
    const SpecialStarts& specials = SpecialStarts::now();
    auto plaincell = [&specials](const char* cell) { return specials.plain(cell); };
    auto append = [&](const char* cell) {
        if (*ntok >= MCOM) {
            // Only joined procedures can collect this many tokens.
            fail(nerr, 1007);
            apcmsg(fieldtext(kmcsf.kprocfile, MCSFILE));
            return false;
        }
        char* to = cells + static_cast<size_t>(*ntok) * width;
        if (width == MCPTXT) copycell(to, cell);
        else setfield(to, width, std::string_view(cell, MCPW));
        ++*ntok;
        return true;
    };
    for (;;) {
        if (cmcsf.jnext > cmcsf.jlast) {
            cmcsf.lempty = 1;
            break;
        }
        const char* cell = Kslot(cmcsf.jnext);
        if (const int span = quotedspan(cmcsf.jnext); span > 0) {
            for (int k = 0; k < span; ++k) {
                if (!append(Kslot(cmcsf.jnext))) return;
                take(1);
            }
            continue;
        }
        // Most cells are a command's own words: a run of them goes over in
        // one copy when the cells are as wide as the slots (up to a marker,
        // whose pieces are taken above).
        if (cmcsf.nparnames <= 0 && plaincell(cell)) {
            if (width == MCPTXT && *ntok < MCOM) {
                int run = 1;
                while (cmcsf.jnext + run <= cmcsf.jlast && *ntok + run < MCOM &&
                       plaincell(Kslot(cmcsf.jnext + run)) && !quotemarker(Kslot(cmcsf.jnext + run)))
                    ++run;
                char* to = cells + static_cast<size_t>(*ntok) * MCPTXT;
                std::memcpy(to, cell, static_cast<size_t>(run) * MCPTXT);
                for (int k = 0; k < run; ++k) to[static_cast<size_t>(k) * MCPTXT + MCPW] = '\0';
                *ntok += run;
                take(run);
                continue;
            }
            if (!append(cell)) return;
            take(1);
            continue;
        }
        if (same(cell, kmcsf.kpass)) {
            if (cmcsf.jnext + 1 <= cmcsf.jlast && !append(Kslot(cmcsf.jnext + 1))) return;
            take(2);
            continue;
        }
        int par = parameter_of(cell);
        if (par >= 0) {
            char* value = kmcsf.kparvalues[par];
            if (same(value, kmcsf.kquery)) {
                std::string prompt = fieldtext(kmcsf.kparnames[par], MCPTXT) + "? $";
                char reply[1002];
                setfield(reply, sizeof reply, "");
                // A script's next line is never taken as the value.
                if (replyfromterminal(prompt.c_str(), static_cast<int>(prompt.size())))
                    zgtmsg(prompt.c_str(), static_cast<int>(prompt.size()), reply, sizeof reply);
                std::string answer(reply, strnlen(reply, MCPW));
                setfield(value, MCPTXT, answer);
            }
            if (!same(value, kmcsf.kdrop) && !append(value)) return;
            take(1);
            continue;
        }
        if (same(cell, kmcsf.kcall)) {
            if (*ntok > 0) break;
            if (!append(cell)) return;
            *icall = *ntok;
            take(1);
            continue;
        }
        if (same(cell, kmcsf.kjoin)) {
            if (*icall != 0) break;
            if (!append(cell)) return;
            *icall = *ntok;
            take(1);
            continue;
        }
        if (same(cell, kmcsf.kskip)) {
            take(1);
            continue;
        }
        if (same(cell, kmcsf.kbegin)) {
            if (cmcsf.level >= MCSLEVELS) {
                fail(nerr, 901);
                apcmsg("CSPOP #1");
                return;
            }
            ++cmcsf.level;
            Nlvusd(cmcsf.level) = 1;
            ++cmcsf.jnext;
            continue;
        }
        if (same(cell, kmcsf.kend)) {
            take(1);
            if (cmcsf.level >= 1) {
                if (Nlvusd(cmcsf.level) != Nlvlen(cmcsf.level)) {
                    fail(nerr, 901);
                    apcmsg("CSPOP #1");
                    return;
                }
                Nlvusd(cmcsf.level) = 0;
            }
            --cmcsf.level;
            if (cmcsf.level < 0) {
                fail(nerr, 901);
                apcmsg("CSPOP #2");
                return;
            }
            continue;
        }
        if (same(cell, kmcsf.kzend)) {
            if (cmcsf.level != 0) {
                fail(nerr, 901);
                apcmsg("CSPOP #3");
                return;
            }
            if (*icall == 0) {
                cmcsf.lempty = 1;
                take(1);
            }
            break;
        }
        if (same(cell, kmcsf.ksep)) {
            if (*icall == 0) take(1);
            break;
        }
        if (!append(cell)) return;
        take(1);
    }
    if (*icall != 0) cmcsf.ntail = cmcsf.jlast - cmcsf.jnext + 1;
}

void cspush(int icall, int* nerr) {
    *nerr = 0;
    freshcells = -1;
    sctok(icall + 1);
    char name[MCSFILE];
    int nc = 0;
    if (!lcname(MCSFILE - 1, name, MCSFILE, &nc) || nc == 0) {
        // A name too long was refused whole (916): that is the error.
        if (cmcom.ntokerr != 0) {
            *nerr = cmcom.ntokerr;
            return;
        }
        fail(nerr, 1008);
        return;
    }
    // Every following cell is one argument.
    int nvalues = cmcom.ntok - cmcom.itok + 1;
    if (nvalues < 0) nvalues = 0;
    if (nvalues > MCSPARAMS) {
        fail(nerr, 1009);
        apcmsg("invocation:");
        apimsg(MCSPARAMS);
        return;
    }
    if (cmcsf.level + 1 > MCSLEVELS) {
        // Procedures nest at most four deep below the typed line.
        fail(nerr, 1007);
        apcmsg(fieldtext(name, MCSFILE));
        return;
    }
    FILE* fp = nullptr;
    zopens(&fp, name, MCSFILE, "ROTEXT", 7, nerr);
    if (*nerr != 0) return;

    std::memcpy(kmcsf.kprocfile, name, MCSFILE);
    for (int k = 0; k < MCSPARAMS; ++k) {
        if (k < nvalues) copycell(kmcsf.kparvalues[k], Ktok(cmcom.itok + k));
        else copycell(kmcsf.kparvalues[k], kmcsf.kquery);
    }
    cmcsf.nparvalues = nvalues;
    cmcsf.nparnames = 0;

    // The slots not yet taken go to the top end; the body is written from
    // slot 1 below them.
    const int tail = std::max(0, cmcsf.jlast - cmcsf.jnext + 1);
    cmcsf.ntail = tail;
    const int top = MCSSLOTS - tail + 1;
    moveslots(top, cmcsf.jnext, tail);
    const int limit = MCSSLOTS - tail;
    int nbody = 0;

    auto put = [&](const char* cell) {
        if (nbody + 1 > limit) {
            fail(nerr, 1007);
            apcmsg(fieldtext(name, MCSFILE));
            return false;
        }
        copycell(Kslot(++nbody), cell);
        return true;
    };

    bool inbody = false, done = false;
    char line[1001];
    while (!done && *nerr == 0) {
        int got = keb::getline(fp, line, sizeof line);
        if (got == -1) break;  // end of the file
        bool lastline = got < 0;
        int len = lastline ? -got - 1 : got;
        int ncells = 0, lastpos = 0;
        tokens(line, len, MCOM, kmcsf.kscratch[0], MCPTXT, &ncells, &lastpos);
        cmcsf.nscratch = ncells;
        int bodycells = 0;  // cells of this line that are commands' tokens
        for (int k = 0; k < ncells && *nerr == 0; ++k) {
            const char* cell = kmcsf.kscratch[k];
            if (same(cell, kmcsf.kcomment)) break;
            if (!inbody) {
                if (same(cell, kmcsf.kbegin)) {
                    if (nvalues > cmcsf.nparnames) {
                        fail(nerr, 1010);
                        apimsg(nvalues);
                        apimsg(cmcsf.nparnames);
                        break;
                    }
                    inbody = true;
                    put(cell);
                } else if (same(cell, kmcsf.kend)) {
                    fail(nerr, 1011);
                } else if (cmcsf.nparnames >= MCSPARAMS) {
                    fail(nerr, 1009);
                    apcmsg("definition:");
                    apimsg(MCSPARAMS);
                } else {
                    copycell(kmcsf.kparnames[cmcsf.nparnames++], cell);
                }
            } else {
                if (same(cell, kmcsf.kbegin)) {
                    fail(nerr, 1011);
                    break;
                }
                if (!put(cell)) break;
                if (same(cell, kmcsf.kend)) {
                    done = true;
                    break;
                }
                ++bodycells;
            }
        }
        // Each body line is one command. A line without tokens (the rest of
        // the ":B" line, a blank line) adds none, so that a joining call
        // takes the first line that holds a command.
        if (*nerr == 0 && inbody && !done && bodycells > 0) put(kmcsf.ksep);
        if (lastline || std::ferror(fp)) break;
    }
    int status = 0;
    zcloses(fp, &status);

    // The tail comes back right after the body.
    moveslots(nbody + 1, top, tail);
    if (*nerr != 0) {
        cmcsf.jnext = 1;
        cmcsf.jlast = nbody + tail;
        return;
    }
    if (cmcsf.level + 1 <= MCSLEVELS) {
        Nlvusd(cmcsf.level + 1) = 0;
        Nlvlen(cmcsf.level + 1) = nbody;
    }
    cmcsf.jnext = 1;
    cmcsf.jlast = nbody + tail;
}

[[gnu::hot]] void gc(int* lcmd, int* nerr) {
    *lcmd = 0;
    *nerr = 0;
    for (int k = 1; k <= cmcom.ntok && k <= MCOM; ++k) {
        blankcell(Ktok(k));
        Itypcm(k) = 0;
    }
    cmcom.ntokerr = 0;

    // Classifies tokens first .. ntok; *call follows the cells it removes.
    auto classify = [](int first, int* call) {
        for (int j = first; j <= cmcom.ntok; ++j) {
            int before = cmcom.ntok;
            int jj = j;
            ctype(&jj);
            int removed = before - cmcom.ntok;
            if (removed > 0 && *call > j) *call = std::max(j + 1, *call - removed);
            j = jj;
        }
    };

    for (;;) {
        cmcom.ntok = 0;
        if (cmcsf.lempty) return;
        int icall = 0;
        cspop(kmcom.ktok[0], MCPTXT, &cmcom.ntok, &icall, nerr);
        if (*nerr != 0) return;
        if (cmcom.ntok == 0) continue;
        classify(1, &icall);
        bool empty = false;
        while (icall != 0) {
            cspush(icall, nerr);
            if (*nerr != 0) return;
            int held = icall - 1;
            for (int k = held + 1; k <= cmcom.ntok; ++k) {
                setfield(Ktok(k), MCPTXT, "");
                Itypcm(k) = 0;
            }
            cmcom.ntok = held;
            cspop(kmcom.ktok[0], MCPTXT, &cmcom.ntok, &icall, nerr);
            if (*nerr != 0) return;
            if (cmcom.ntok == 0) {
                empty = true;
                break;
            }
            classify(held + 1, &icall);
        }
        if (empty) continue;
        cmcom.itok = 1;
        *lcmd = 1;
        return;
    }
}

void cszero() {
    cmcsf.lempty = 1;
    freshcells = -1;
}

void ictok(int n) { sctok(cmcom.itok + n); }

void sctok(int n) { cmcom.itok = std::clamp(n, 1, cmcom.ntok + 1); }

}  // namespace keb
