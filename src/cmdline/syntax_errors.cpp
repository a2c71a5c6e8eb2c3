#include "cmdline/syntax_errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/exm.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "runtime/fixedtext.h"
#include "runtime/helppages.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/tokscan.h"

namespace keb {

namespace {

constexpr int kEchoColumns = 1001;  // columns of the command echo
// The label carries the number of the error the display reports (1001,
// the command's syntax error), as every other error line does.
const char kLabel[] = "ERROR 1001 interpreting command:";
constexpr int kLabelLen = sizeof kLabel - 1;  // 32

const char kPrompt[] = "Please enter correction (or type HELP)  $";

// Cells of the token that begins at j: a quoted form spans its marker, its
// count and its pieces.
int tokenspan(int j) {
    int count = 0, span = 0;
    if (optquoted(j, "'\"#", &count, &span)) return span;
    return 1;
}

// Whether a text in apostrophes may be a word the tokeniser kept so
// because it is longer than a cell: longer than a cell, and without a
// blank, a delimiter or a quote character.
bool longword(const std::string& text) {
    if (static_cast<int>(text.size()) <= MCPW) return false;
    for (const char c : text) {
        if (c == ' ') return false;
        for (int i = 1; i <= cmtpf.ntokdl && i <= MTPFCHARS; ++i)
            if (c == Ktokdl(i)) return false;
        for (int i = 1; i <= cmtpf.nmsgdl && i <= MTPFCHARS; ++i)
            if (c == Kmsgdl(i)) return false;
    }
    return true;
}

void clearcells(int from, int to) {
    for (int k = std::max(from, 1); k <= to && k <= MCOM; ++k) {
        setfield(Ktok(k), MCPTXT, "");
        Itypcm(k) = 0;
    }
}

// Moves the cells from..ntok by delta positions (texts, types, values).
void shiftcells(int from, int delta) {
    const int n = cmcom.ntok;
    if (delta > 0) {
        for (int k = n; k >= from; --k) {
            std::memcpy(Ktok(k + delta), Ktok(k), MCPTXT);
            Itypcm(k + delta) = Itypcm(k);
            Flnum(k + delta) = Flnum(k);
        }
    } else if (delta < 0) {
        for (int k = from; k <= n; ++k) {
            std::memcpy(Ktok(k + delta), Ktok(k), MCPTXT);
            Itypcm(k + delta) = Itypcm(k);
            Flnum(k + delta) = Flnum(k);
        }
        clearcells(n + delta + 1, n);
    }
    cmcom.ntok = n + delta;
}

// Puts word (its first 8 characters) into cell j and classifies it.
void putword(int j, const std::string& word) {
    setfield(Ktok(j), MCPTXT, word.substr(0, MCPW));
    int k = j;
    ctype(&k);
}

// The words of the reply after the answer word.
std::vector<std::string> words(const std::string& reply) {
    std::vector<std::string> out;
    int pos = 0, first = 0, last = 0, kind = 0;
    const int len = static_cast<int>(reply.size());
    for (;;) {
        poptok(reply.c_str(), len, &pos, &first, &last, &kind);
        if (kind == TOKNONE) break;
        if (last >= first)
            out.emplace_back(reply.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)));
        if (pos > len) break;
    }
    return out;
}

void printhelp() {
    static const char* const lines[] = {
        "To change the current symbol type: C symbol",
        "To insert a symbol before location type: I symbol",
        "To replace the rest of the command line type: R text",
        "To delete the current symbol type: D",
        "To error out of the current command type: E, Q, or <cr>",
        "To see the command syntax type: S",
    };
    for (const char* l : lines) std::printf(" %s\n", l);
}

}  // namespace

std::string zgtreply(const char* prompt, int promptlen, int keep, bool* eof) {
    char line[1002];
    zgtmsg(prompt, promptlen, line, sizeof line);
    const size_t got = strnlen(line, sizeof line);
    *eof = false;
    if (got + 1 >= sizeof line) {
        // The line did not fit: its rest is dropped up to the newline.
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') {
        }
        if (c == EOF) *eof = true;
    } else if (std::feof(stdin)) {
        *eof = true;
    }
    return std::string(line, std::min(got, static_cast<size_t>(std::max(keep, 0))));
}

void cerr(int n) {
    cmcom.ntokerr = n;
    if (n != 1001) {
        setmsg("ERROR", n);
        apimsg(cmcom.itok);
    }
}

void cfmt(const char* message, int len) {
    // A line refused already is shown once: a reader that gave up on a
    // value leaves its caller nothing more to refuse.
    if (cmcom.ntokerr != 0) return;
    cerr(1001);
    int mlen = 0;
    while (mlen < len && message[mlen] != '$' && message[mlen] != '\0') ++mlen;

    // The command, its first token at column s of the echo, so that it
    // stands two blanks after the longer of the label and the message.
    const int start = mlen <= kLabelLen ? 3 : mlen - kLabelLen + 3;
    std::string echo(static_cast<size_t>(start - 1), ' ');
    int pointer = 0;  // echo column (1-based) of the current token
    for (int j = 1; j <= cmcom.ntok && j <= MCOM;) {
        int count = 0, span = 0;
        std::string text;
        int cells = 1;
        if (optquoted(j, "'\"", &count, &span)) {
            const char q = Ktok(j)[0];
            text = optquotedtext(j, count, span);
            // A word longer than a cell is kept as a text in apostrophes:
            // shown as typed, without them. A text that could not be one
            // word (a blank, a delimiter or a quote in it, or no longer
            // than a cell) was typed in quotes, and keeps them.
            if (!(q == '\'' && longword(text))) text = q + text + q;
            cells = span;
        } else if (optquoted(j, "#", &count, &span)) {
            text = optquotedtext(j, count, span);
            cells = span;
        } else if (longnumber(j)) {
            // A number longer than its cell is shown as typed, not cut.
            text = longnumbertyped(j);
        } else {
            const char* cell = Ktok(j);
            const char* blank = static_cast<const char*>(std::memchr(cell, ' ', MCPW));
            text.assign(cell, blank ? static_cast<size_t>(blank - cell) : strnlen(cell, MCPW));
        }
        const int column = static_cast<int>(echo.size()) + 1;
        if (column + static_cast<int>(text.size()) - 1 <= kEchoColumns) {
            if (cmcom.itok >= j && cmcom.itok < j + cells) pointer = column;
            echo += text;
            if (static_cast<int>(echo.size()) < kEchoColumns) echo += ' ';
        }
        j += cells;
    }
    const size_t end = echo.find_last_not_of(' ');
    const std::string shown = end == std::string::npos ? std::string() : echo.substr(0, end + 1);

    // The pointer line: "^" under the current token, or "->" under the last
    // character of the echo and the blank after it.
    const int shift = kLabelLen - mlen;
    std::string mark;
    int at = 0;
    if (pointer > 0) {
        at = pointer + shift;
        mark = "^";
    } else {
        const int last = shown.empty() ? start - 1 : static_cast<int>(shown.size());
        at = last + shift;
        mark = "->";
    }
    std::string field(static_cast<size_t>(std::max(at - 1, 0)), ' ');
    field += mark;

    // The pointer stands under its word only when the echo starts the line:
    // after a prompt whose line was not echoed, the display starts anew.
    if (promptopen()) std::fputc('\n', stdout);
    std::printf("\a %s%s\n", kLabel, shown.c_str());
    std::printf(" %.*s%s\n", mlen, message, field.c_str());
    std::fflush(stdout);
}

void cresp() {
    while (cmexm.lcorrection) {
        // Only a terminal is asked: a script's next line is no correction.
        if (!replyfromterminal(kPrompt, sizeof kPrompt - 1)) return;
        bool eof = false;
        std::string reply = zgtreply(kPrompt, sizeof kPrompt - 1, MCPW, &eof);
        if (reply.empty()) return;  // give up
        for (char& c : reply)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        std::vector<std::string> w = words(reply);
        if (w.empty()) {
            if (eof) return;
            continue;
        }
        static const char* const answers[] = {"ERROR", "QUIT", "CHANGE", "INSERT", "DELETE", "REPLACE", "SYNTAX"};
        int answer = 0;
        for (int a = 0; a < 7 && answer == 0; ++a) {
            const std::string word = answers[a];
            if (w[0].size() <= word.size() && word.compare(0, w[0].size(), w[0]) == 0) answer = a + 1;
        }
        int j = cmcom.itok;
        switch (answer) {
            case 1:  // ERROR
            case 2:  // QUIT
                return;
            case 3:  // CHANGE: the current token becomes the next word
                if (w.size() < 2 || j < 1 || j > MCOM) break;
                if (j <= cmcom.ntok) {
                    shiftcells(j + tokenspan(j), 1 - tokenspan(j));
                } else {
                    cmcom.itok = j = cmcom.ntok + 1;
                    cmcom.ntok = j;
                }
                putword(j, w[1]);
                cmcom.ntokerr = 0;
                return;
            case 4:  // INSERT: the next word goes before the current token
                if (w.size() < 2 || j < 1 || j > cmcom.ntok + 1 || cmcom.ntok >= MCOM) break;
                shiftcells(j, 1);
                if (j > cmcom.ntok) cmcom.ntok = j;
                putword(j, w[1]);
                cmcom.ntokerr = 0;
                return;
            case 5:  // DELETE the current token
                if (j >= 1 && j <= cmcom.ntok) shiftcells(j + tokenspan(j), -tokenspan(j));
                cmcom.ntokerr = 0;
                return;
            case 6: {  // REPLACE the rest of the command by the further words
                if (j < 1 || j > MCOM) break;
                const int old = cmcom.ntok;
                int k = j;
                for (size_t i = 1; i < w.size() && k <= MCOM; ++i, ++k) {
                    setfield(Ktok(k), MCPTXT, w[i].substr(0, MCPW));
                }
                cmcom.ntok = k - 1;
                clearcells(cmcom.ntok + 1, std::max(old, cmcom.ntok));
                for (int c = j; c <= cmcom.ntok; ++c) {
                    int cc = c;
                    ctype(&cc);
                }
                cmcom.ntokerr = 0;
                return;
            }
            case 7: {  // SYNTAX: the help page of the command
                int nerr = 0;
                // The command word as typed (a long word is a quoted form).
                std::string first;
                int count = 0, span = 0;
                if (optquoted(1, "'", &count, &span)) first = optquotedtext(1, count, span);
                else first = fieldtext(optcell(1), MCPTXT);
                char item[129];
                setfield(item, sizeof item, first);
                wrhelp(item, sizeof item, HELPSYNTAX, 0, &nerr);
                if (nerr != 0) {
                    outmsg();
                    clrmsg();
                }
                break;
            }
            default:
                printhelp();
                break;
        }
        if (eof) return;
    }
}

void illegaloption() {
    // A line refused already is not refused again at the next word.
    if (cmcom.ntokerr != 0) return;
    cfmt("ILLEGAL OPTION:$", 16);
    cresp();
}

}  // namespace keb
