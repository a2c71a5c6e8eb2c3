#include "datafile/readtable.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/dfm_commands.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "datafile/dfm.h"
#include "datafile/texttable.h"
#include "runtime/hooks.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/charlist.h"
#include "runtime/fixedtext.h"
#include "runtime/heldsettings.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"
#include "runtime/tokscan.h"
#include "runtime/wildcard.h"

extern char** environ;

namespace keb {

KmRtab kmrtab;
void (*rtabplot)(int* nerr) = nullptr;
namespace {
const NotSettings rtabplotset{{settingsof(rtabplot)}};  // set at start-up, by no command
}  // namespace

namespace {

constexpr int MTABLELINE = MCMSG;       // characters of a table line
constexpr int FIRSTCAPACITY = 500; // values an array holds before it first grows

// Lines to skip after the description line; cleared by the first call of
// the run only.
int nheader = 0;
const HoldSettings headerheld{{{2, 13}, {5, 15}}, {settingsof(nheader)}};

// One growing array of the block memory: the X values (entry 0) or the
// values of one Y channel.
struct Column {
    int slot = 0;
    float* values = nullptr;  // the block of the slot, the column's own
    int capacity = 0;
    int count = 0;
};

// Gives the column a block of twice its capacity (FIRSTCAPACITY at first)
// holding its values.
void grow(Column* c, int need, int* nerr) {
    int capacity = c->capacity > 0 ? c->capacity : FIRSTCAPACITY;
    while (capacity < need) capacity *= 2;
    int slot = 0;
    float* values = allamb(&cmmem, capacity, &slot, nerr);
    if (*nerr != 0) return;
    if (c->slot > 0) {
        copy(c->values, values, c->count);
        int rerr = 0;
        relamb(&cmmem, c->slot, &rerr);
    }
    c->slot = slot;
    c->values = values;
    c->capacity = capacity;
}

void release(Column* c) {
    int rerr = 0;
    if (c->slot > 0) relamb(&cmmem, c->slot, &rerr);
    *c = Column{};
}

// True when the print spooler's device listing ("lpstat -v", started
// without a shell) has a line holding the name.
bool spoolerknows(const std::string& name) {
    if (name.empty()) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char prog[] = "lpstat";
    char opt[] = "-v";
    char* argv[] = {prog, opt, nullptr};
    std::fflush(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, prog, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string listing;
    if (rc == 0) {
        char buf[4096];
        ssize_t got;
        while ((got = ::read(fds[0], buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0) listing.append(buf, static_cast<size_t>(got));
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(fds[0]);
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        if (std::string_view(listing).substr(start, end - start).find(name) != std::string_view::npos) return true;
        start = end + 1;
    }
    return false;
}

// The word after PRINT (*pending set) names the printer when the spooler
// knows it; it is then stored and consumed. Otherwise the printer name is
// cleared and the word is left to be read as an option.
bool takeprinter(bool* pending) {
    if (!*pending) return false;
    *pending = false;
    char kword[MCPFN + 1];
    int nword = 0;
    const int save = cmcom.itok;
    if (lcchar(MCPFN, kword, sizeof kword, &nword) && spoolerknows(std::string(kword, static_cast<size_t>(nword)))) {
        setfield(kmrtab.kprinter, sizeof kmrtab.kprinter, std::string_view(kword, static_cast<size_t>(nword)));
        return true;
    }
    cmcom.itok = save;
    setfield(kmrtab.kprinter, sizeof kmrtab.kprinter, "");
    return false;
}

// Reads one line of the table (at most MTABLELINE characters; a longer line
// goes on as the next one) with tabs made blanks. False at the end of the
// file with nothing read.
bool readline(FILE* fp, char* line, int* n) {
    const int got = keb::getline(fp, line, MTABLELINE + 1);
    if (got == -1) return false;
    *n = got < 0 ? -got - 1 : got;
    for (int i = 0; i < *n; ++i)
        if (line[i] == '\t') line[i] = ' ';
    return true;
}

// The per-file choices a description line may change.
struct TableForm {
    std::string content;
    std::string format;
    bool free = true;
};

bool beginswith(std::string_view word, std::string_view key) { return word.substr(0, key.size()) == key; }

// Reads the first line as a description line when its first word begins
// with CONTENT, FREE or FORMAT; otherwise the line is given back.
void description(FILE* fp, TableForm* form) {
    char line[MTABLELINE + 1];
    int n = 0;
    if (!readline(fp, line, &n)) return;
    modcase(1, line, n, line);
    auto next = [&](int* pos) -> std::string_view {
        int first = 0, last = 0, kind = TOKNONE;
        poptok(line, n, pos, &first, &last, &kind);
        if (kind == TOKNONE) return {};
        return std::string_view(line + first - 1, static_cast<size_t>(last - first + 1));
    };
    int pos = 0;
    std::string_view word = next(&pos);
    if (!beginswith(word, "CONTENT") && !beginswith(word, "FREE") && !beginswith(word, "FORMAT")) {
        backspace(fp, 1);
        return;
    }
    while (!word.empty()) {
        if (beginswith(word, "CONTENT")) {
            form->content = std::string(next(&pos));
        } else if (beginswith(word, "FORMAT")) {
            form->free = false;
            form->format = std::string(next(&pos));
        } else if (beginswith(word, "FREE")) {
            form->free = true;
            break;
        } else {
            break;
        }
        word = next(&pos);
    }
}

// Reads one table file into new data files after the cmdfm.ndfl files in
// memory. The file is open; it is closed by the caller.
void readtable(FILE* fp, const std::string& name, int* nerr) {
    *nerr = 0;
    TableForm form;
    form.content = fieldtext(kmdfm.kdcont, sizeof kmdfm.kdcont);
    form.format = fieldtext(kmdfm.kdform, sizeof kmdfm.kdform);
    form.free = cmdfm.ldfree != 0;
    description(fp, &form);
    if (!form.format.empty() && form.format.front() != '(') form.format = "(" + form.format + ")";

    char line[MTABLELINE + 1];
    int n = 0;
    for (int i = 0; i < nheader; ++i)
        if (!readline(fp, line, &n)) break;

    int nvals = 0;
    if (!form.free) detnum(form.format.c_str(), static_cast<int>(form.format.size()) + 1, &nvals);
    int icol[MTABCOLS];
    int ncols = 0, nxcols = 0, nychan = 0, lrest = 0;
    decont(form.content.c_str(), static_cast<int>(form.content.size()) + 1, MTABCOLS, &ncols, &nxcols, &nychan, icol,
           &lrest, nerr);
    if (*nerr != 0) return;
    if (nxcols > 1) {
        *nerr = 1361;
        setmsg("ERROR", *nerr);
        apcmsg("Can only have one X channel per file.");
        return;
    }

    // Columns: entry 0 the X values, entry k channel k.
    Column cols[MTABCOLS + 1];
    auto cleanup = [&] {
        for (auto& c : cols) release(&c);
    };
    float values[MTABCOLS];
    int nchan = 0;       // channels the first good line established
    int nlines = 0;      // data lines stored
    bool established = false;
    const bool lx = nxcols == 1;

    for (;;) {
        if (!readline(fp, line, &n)) break;
        int ncolsread = 0, cerr = 0;
        // Lines past the last label slot have no label to keep: theirs is
        // read into a scratch field, so that the last slot stays its line's.
        char spare[MTABLABEL];
        char* label = nlines < MTABLABELS ? kmrtab.klabels[nlines] : spare;
        if (form.free) {
            cnvfre(line, n + 1, MTABCOLS, &ncolsread, values, icol, label, MTABLABEL, 0, &cerr);
        } else {
            // Formatted lines are not converted: such a table yields no
            // data files.
            cnvfmt(line, n + 1, form.format.c_str(), static_cast<int>(form.format.size()) + 1, nvals, values,
                   &cerr);
            break;
        }
        if (cerr != 0) {
            if (cerr >= 100) typmsg("WARNING");  // the converter's own message and its limit
            else setmsg("WARNING", cerr);
            apcmsg("Trouble reading line. Skipping...");
            aplmsg(line, n + 1);
            outmsg();
            clrmsg();
            continue;
        }
        // A line without words holds no data (it would otherwise make an
        // empty first line and no channel).
        if (ncolsread == 0) continue;
        if (!established) {
            established = true;
            for (int j = 0; j < ncolsread; ++j)
                if (icol[j] > nchan) nchan = icol[j];
            if (nchan == 0) {
                *nerr = 1362;
                setmsg("ERROR", *nerr);
                cleanup();
                return;
            }
            for (int k = lx ? 0 : 1; k <= nchan; ++k) {
                grow(&cols[k], FIRSTCAPACITY, nerr);
                if (*nerr != 0) {
                    cleanup();
                    return;
                }
            }
        }
        for (int j = 0; j < ncolsread; ++j) {
            const int role = icol[j];
            if (role < COLX || role > nchan) continue;
            Column& c = cols[role];
            if (c.count == c.capacity) {
                grow(&c, c.capacity * 2, nerr);
                if (*nerr != 0) {
                    cleanup();
                    return;
                }
            }
            c.values[c.count++] = values[j];
        }
        ++nlines;
    }
    if (std::ferror(fp)) {
        *nerr = 114;
        setmsg("ERROR", *nerr);
        apcmsg(name);
        cleanup();
        return;
    }
    if (!established) return;  // no data line: no data files

    const int base = cmdfm.ndfl;
    if (base + nchan > MDFL) {
        *nerr = 6010;
        setmsg("ERROR", *nerr);
        cleanup();
        return;
    }
    // The X array must hold as many values as the longest channel that
    // takes it: values beyond those read are 0.
    if (lx) {
        int longest = 0;
        for (int k = 1; k <= nchan; ++k)
            if (cols[k].count > longest) longest = cols[k].count;
        if (cols[0].capacity < longest) {
            grow(&cols[0], longest, nerr);
            if (*nerr != 0) {
                cleanup();
                return;
            }
        }
    }

    // The data files, channel by channel.
    for (int k = 1; k <= nchan; ++k) {
        const int m = base + k;
        const int len = cols[k].count;
        int hslot = 0;
        allamb(&cmmem, MHDRBLOCK, &hslot, nerr);
        int xslot = 0;
        if (*nerr == 0 && lx && k > 1) {
            float* x = allamb(&cmmem, len > 0 ? len : 1, &xslot, nerr);
            if (*nerr == 0) copy(cmmem.kebmem[cols[0].slot], x, len);
        }
        if (*nerr != 0) {
            int rerr = 0;
            relamb(&cmmem, hslot, &rerr);
            for (int j = k; j <= nchan; ++j) release(&cols[j]);
            if (k == 1) release(&cols[0]);
            return;
        }
        Ndxhdr[m] = hslot;
        Ndxdta(m, 1) = cols[k].slot;
        Ndxdta(m, 2) = lx ? (k == 1 ? cols[0].slot : xslot) : 0;
        Ncomp[m] = lx ? 2 : 1;
        Nlndta[m] = len;
        cols[k] = Column{};

        newhdr();
        *npts = len;
        if (lx) {
            *leven = 0;
            *delta = cmhdr.fundef;
            float xmean = 0.0f;
            extrma(cmmem.kebmem[Ndxdta(m, 2)], 1, len, b, e, &xmean);
        } else {
            *leven = 1;
            *delta = 1.0f;
            *b = 0.0f;
            *e = *b + static_cast<float>(len - 1) * *delta;
        }
        extrma(cmmem.kebmem[Ndxdta(m, 1)], 1, len, depmin, depmax, depmen);

        std::string fname = name;
        if (nchan > 1) fname += std::string(kmdfm.ksuffx[k - 1], 2);
        int perr = 0;
        putcl(kmdfm.kdfl, LISTSIZE, fname.c_str(), static_cast<int>(fname.size()) + 1, &perr);
        if (perr != 0) clrmsg();  // a name that does not fit is reported after the last table
        cmdfm.ndfl = m;
        putfil(m, nerr);
        if (*nerr != 0) {
            for (int j = k + 1; j <= nchan; ++j) release(&cols[j]);
            if (k == 1) cols[0] = Column{};
            return;
        }
    }
    // File 1 of this table owns the X array.
    cols[0] = Column{};
}

}  // namespace

void printnames(const std::vector<std::string>& names) {
    setmsg("OUTPUT", 0);
    for (const std::string& name : names) {
        if (cmmsg.nmsglines >= MAXMSGLINES && cmmsg.nmsgchars + static_cast<int>(name.size()) + 1 > MCMSG) {
            wrtmsg(stdout);
            setmsg("OUTPUT", 0);
        }
        apcmsg(name);
    }
    wrtmsg(stdout);
    clrmsg();
}

void xrtab(int lplot, int* nerr) {
    *nerr = 0;
    bool lmore = false;
    bool wantprinter = false;
    int nnames = 0;
    char klist[MCMSG + 1];
    setfield(klist, sizeof klist, "");
    kmrtab.lprint = 0;
    for (auto& label : kmrtab.klabels) setfield(label, MTABLABEL, "");

    while (lcmore(nerr)) {
        char ktext[MCMSG + 1];
        int nchar = 0;
        if (lckey("&MORE$", 6)) {
            lmore = true;
        } else if (lkname("DIR#$", 5, MCPFN, ktext, MCPFN + 1, &nchar)) {
            std::string dir(ktext, static_cast<size_t>(nchar));
            if (beginswith(dir, "CURRENT") || beginswith(dir, "current")) dir.clear();
            else if (!dir.empty() && dir.back() != '/' && dir.size() < MCPFN) dir += '/';
            setfield(kmdfm.krddir, sizeof kmdfm.krddir, dir);
        } else if (lkint("HEADER$", 7, &nheader)) {
            if (nheader < 0) nheader = 0;
        } else if (lkchar("&CONTENT$", 9, MCMSG, ktext, sizeof ktext, &nchar)) {
            modcase(1, ktext, nchar, ktext);
            setfield(kmdfm.kdcont, sizeof kmdfm.kdcont, std::string_view(ktext, static_cast<size_t>(nchar)));
        } else if (lckey("&FREE$", 6)) {
            cmdfm.ldfree = 1;
        } else if (lkchar("&FORMAT$", 8, MCMSG, ktext, sizeof ktext, &nchar)) {
            modcase(1, ktext, nchar, ktext);
            setfield(kmdfm.kdform, sizeof kmdfm.kdform, std::string_view(ktext, static_cast<size_t>(nchar)));
            cmdfm.ldfree = 0;
        } else if (lcreconcile()) {
        } else if (lplot && takeprinter(&wantprinter)) {
        } else if (lplot && lckey("PRINT#$", 7)) {
            if (graphicsframeopen()) {
                setmsg("WARNING", 2403);
                outmsg();
                clrmsg();
                kmrtab.lprint = 0;
                setfield(kmrtab.kprinter, sizeof kmrtab.kprinter, "");
            } else {
                kmrtab.lprint = 1;
                wantprinter = true;
            }
        } else if (lklog("TRUST#$", 7, &cmdfm.ltrust)) {
        } else if (lcdfl(klist, sizeof klist, &nnames)) {
        } else {
            illegaloption();
        }
    }
    if (*nerr != 0) return;

    if (lmore) alignFiles(nerr);
    if (*nerr != 0) return;
    setFirstNewFile(lmore, nerr);
    if (*nerr != 0) return;

    // The files in memory stay aside until a table has made files of its
    // own; a READTABLE that makes none leaves them as they were.
    HeldFiles held(lmore);
    const bool deleteold = fieldtext(kmdfm.kecmem, sizeof kmdfm.kecmem) == "DELETE";

    int count = 0, expanded = 0;
    wildfl(kmdfm.krddir, sizeof kmdfm.krddir, klist, sizeof klist, kmdfm.kdflrq, LISTSIZE, &count, &expanded);
    clrmsg();  // names wildfl refused were reported already
    const std::vector<std::string> names = listitems(kmdfm.kdflrq, LISTSIZE);
    if (expanded && cmdfm.lechof && !names.empty()) printnames(names);

    int perr = 0;
    std::vector<std::string> why;
    if (!lfilesok(kmdfm.kdflrq, LISTSIZE, count, "", 1, lmore, 0, 0, &why, &perr)) {
        held.settle(deleteold);
        nofilesread(why, nerr);
        return;
    }

    // A table that fails ends the command, which gives memory and the
    // workset back as they were before it (the rule of every command that
    // may reconcile): files made from the tables before it would stand in
    // memory without rows in the workset, where the next command that
    // pairs them by position would take another file's row.
    std::vector<std::string> empty;  // tables without a data line
    for (const std::string& name : names) {
        const int before = cmdfm.ndfl;
        FILE* fp = nullptr;
        zopens(&fp, name.c_str(), static_cast<int>(name.size()) + 1, "ROTEXT", 7, nerr);
        if (*nerr != 0) return;
        readtable(fp, name, nerr);
        int status = 0;
        zcloses(fp, &status);
        if (*nerr != 0) return;
        if (cmdfm.ndfl == before) empty.push_back("No data line could be read: " + name);
    }

    if (cmdfm.ndfl <= held.base()) {
        held.settle(deleteold && !lmore);
        nofilesread(empty, nerr);
        return;
    }
    held.settle(false);
    for (int m = 1; m <= cmdfm.ndfl; ++m) {
        Ndsndx[m] = 1;
        int first = 0, last = 0;
        if (!lnumcl(kmdfm.kdfl, LISTSIZE, m, &first, &last))
            std::fputs("xrtab: no more tokens in file name list\n", stdout);
    }
    setrng();

    if (lplot && rtabplot) {
        rtabplot(nerr);
        if (*nerr != 0) return;
    }

    cmdfm.nreadflag = 2;
    cmdfm.lread = 1;
    kebToTrevak(!lmore, 0, 1, nerr);
    cmdfm.lread = 0;
}

}  // namespace keb
