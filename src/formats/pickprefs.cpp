#include "formats/pickprefs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/pickprefs_option.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {

namespace {

constexpr size_t kLineMax = 119;
constexpr const char* kNoPicks = "  readcss will not read picks.";

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void warn(int number, const std::string& text) {
    setmsg("WARNING", number);
    apcmsg(text);
    outmsg();
    clrmsg();
}

// The file's lines, each cut to the line limit, without line ends.
bool readlines(const std::string& name, std::vector<std::string>* lines) {
    FILE* f = fopenlines(name.c_str());
    if (f == nullptr) return false;
    std::string line;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            lines->push_back(line.substr(0, kLineMax));
            line.clear();
            any = false;
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (any) lines->push_back(line.substr(0, kLineMax));
    std::fclose(f);
    return true;
}

// The words of a line split at white space.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && white(line[i])) ++i;
        size_t j = i;
        while (j < line.size() && !white(line[j])) ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// A phase line "t<number> phase author": the phase and the author, or
// false when the line does not yield both or either is too long.
bool phaseline(const std::string& line, std::string* phase, std::string* author) {
    size_t i = 0;
    if (line.empty() || line[0] != 't') return false;
    i = 1;
    while (i < line.size() && white(line[i])) ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    const size_t digits = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == digits) return false;
    std::vector<std::string> w = words(line.substr(i));
    if (w.size() < 2) return false;
    if (w[0].size() > 8 || w[1].size() > 15) return false;
    *phase = w[0];
    *author = lower(w[1]);
    return true;
}

std::string prefsfile() { return fieldtext(kmdfm.kprefsFileName, sizeof kmdfm.kprefsFileName); }

// An optional file name after FILE, PHASE or AUTHOR replaces the file.
// A name too long is refused whole (916 in *nerr, false): the file stays.
bool takefilename(int* nerr) {
    char text[MCPFN + 1];
    int nchar = 0;
    int e = 0;
    if (lcmore(&e) && lcname(MCPFN, text, sizeof text, &nchar) && nchar > 0)
        setfield(kmdfm.kprefsFileName, sizeof kmdfm.kprefsFileName, std::string(text, static_cast<size_t>(nchar)));
    *nerr = cmcom.ntokerr;
    return *nerr == 0;
}

}  // namespace

void getprefs(int authors, int phases) {
    const std::string name = prefsfile();
    std::vector<std::string> lines;
    if (!readlines(name, &lines)) {
        // A file there that cannot be read (a pipe no program writes to)
        // is named with the reason.
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) warn(108, name + ".  readcss will not read picks.");
        else warn(101, name + " (" + std::strerror(err) + ").  readcss will not read picks.");
        return;
    }
    // The author part ends at the first line beginning with white space
    // (or an empty line), which is skipped.
    size_t next = 0;
    std::vector<std::string> found;
    while (next < lines.size()) {
        const std::string& l = lines[next++];
        if (l.empty() || white(l[0])) break;
        size_t end = 0;
        while (end < l.size() && end < 15 && !white(l[end])) ++end;
        found.push_back(lower(l.substr(0, end)));
    }
    if (authors) {
        kmdfm.kauthors.clear();
        cmdfm.iauthors = 0;
    }
    bool early = false;
    if (phases) {
        for (int k = 0; k < 10; ++k) {
            std::string phase, author;
            if (next >= lines.size() || !phaseline(lines[next], &phase, &author)) {
                warn(125, kNoPicks);
                early = true;
                break;
            }
            ++next;
            setfield(kmdfm.ktPh[k], sizeof kmdfm.ktPh[k], phase);
            setfield(kmdfm.ktAu[k], sizeof kmdfm.ktAu[k], author);
        }
    }
    if (authors && !early) {
        kmdfm.kauthors = found;
        cmdfm.iauthors = static_cast<int>(found.size());
    }
}

void xpickprefs(int* nerr) {
    *nerr = 0;
    int e = 0;
    if (!lcmore(&e)) {
        cmdfm.lpref = cmdfm.lpref ? 0 : 1;
        return;
    }
    if (lckeyExact("ON#$", 4)) {
        cmdfm.lpref = 1;
    } else if (lckeyExact("OFF#$", 5)) {
        cmdfm.lpref = 0;
    } else {
        *nerr = 1394;
        setmsg("ERROR", *nerr);
    }
}

void xpickauthor(int* nerr) {
    *nerr = 0;
    int e = 0;
    if (!lcmore(&e)) {
        getprefs(1, 0);
        return;
    }
    if (lckey("FILE$", 5)) {
        if (!takefilename(nerr)) return;
        getprefs(1, 0);
        return;
    }
    if (lckey("PHASE$", 6)) {
        if (!takefilename(nerr)) return;
        getprefs(1, 1);
        return;
    }
    std::vector<std::string> list;
    while (lcmore(&e)) {
        char text[17];
        int nchar = 0;
        if (!lcchar(15, text, sizeof text, &nchar)) break;
        list.push_back(lower(std::string(text, static_cast<size_t>(nchar))));
    }
    kmdfm.kauthors = list;
    cmdfm.iauthors = static_cast<int>(list.size());
}

void xpickphase(int* nerr) {
    *nerr = 0;
    int e = 0;
    if (!lcmore(&e)) {
        getprefs(0, 1);
        return;
    }
    if (lckey("FILE$", 5)) {
        if (!takefilename(nerr)) return;
        getprefs(0, 1);
        return;
    }
    if (lckey("AUTH#OR$", 8)) {
        if (!takefilename(nerr)) return;
        getprefs(1, 1);
        return;
    }
    lkt(nerr);
    // The group reader printed its error with the word it refused: mark the
    // error as reported so that it is not printed a second time.
    if (*nerr != 0) {
        cmmsg.msgnum = *nerr;
        cmmsg.msgtype = 0;
    }
}

}  // namespace keb
