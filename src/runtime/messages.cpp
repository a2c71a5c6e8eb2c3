#include "runtime/messages.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/convert.h"
#include "runtime/fixedtext.h"
#include "runtime/textfile.h"
#include "runtime/heldsettings.h"

namespace keb {

CmMsg cmmsg;
KmMsg kmmsg;

#ifndef KEB_USER_LIBRARY  // the user library holds no settings
namespace {
// The message being built and its sinks (the transcripts open).
const NotSettings msgstate{{settingsof(cmmsg), settingsof(kmmsg)}};
}  // namespace
#endif

namespace {

char* msgline(int i) { return kmmsg.kmsglines[i]; }

void blankline(int i) { setfield(msgline(i), MCMSG + 1, ""); }

// Text of line i (0-based) up to its last non-blank, at least one character.
std::string linetext(int i) {
    int n = indexb(msgline(i), MCMSG + 1);
    if (n < 1) n = 1;
    return std::string(msgline(i), static_cast<size_t>(n));
}

}  // namespace

void clrmsg() {
    cmmsg.msgnum = 0;
    cmmsg.msgtype = 0;
    int used = cmmsg.nmsglines < 1 ? 1 : cmmsg.nmsglines;
    if (used > MAXMSGLINES) used = MAXMSGLINES;
    for (int i = 0; i < used; ++i) blankline(i);
    // Lines never used may hold nothing yet: keep every line a valid field.
    for (int i = used; i < MAXMSGLINES; ++i)
        if (kmmsg.kmsglines[i][MCMSG] != '\0') blankline(i);
    cmmsg.nmsglines = 1;
    cmmsg.nmsgchars = 0;
}

void typmsg(const char* ktype) {
    char first = ktype[0];
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
    for (int i = 0; i < 6; ++i) {
        if (kmmsg.ktypenames[i][0] == first && first != '\0') {
            cmmsg.msgtype = i + 1;
            return;
        }
    }
    cmmsg.msgtype = MOUTPUT;
}

namespace {

// The entry of message text `number`, or -1. The entries where numbers
// were found are remembered by the number's low bits and used again only
// while the entry still holds that number.
int msgtextentry(int number) {
    static int seen[64] = {};
    int& slot = seen[static_cast<unsigned>(number) % 64];
    const int count = cmmsg.nmsgtexts < MAXMSGTEXTS ? cmmsg.nmsgtexts : MAXMSGTEXTS;
    if (slot < count && cmmsg.msgtextnum[slot] == number) return slot;
    for (int i = 0; i < count; ++i) {
        if (cmmsg.msgtextnum[i] == number) {
            slot = i;
            return i;
        }
    }
    return -1;
}

// The text of entry i up to its first NUL or last non-blank.
std::string_view msgtext(int i) {
    return std::string_view(kmmsg.kmsgtexts[i], static_cast<size_t>(indexb(kmmsg.kmsgtexts[i], MCMSG + 1)));
}

// The word appended to the current message line after the characters
// already there, one blank after it: the text up to its first NUL or last
// non-blank, n characters.
[[gnu::hot]] void appendword(const char* text, int n) {
    int limit = cmmsg.nmsglines <= 1 ? 991 : MCMSG;
    if (cmmsg.nmsgchars + n + 1 > limit) {
        if (cmmsg.nmsglines < MAXMSGLINES) {
            cmmsg.nmsglines++;
        } else if (cmmsg.lautoout) {
            int type = cmmsg.msgtype;
            outmsg();
            clrmsg();
            cmmsg.msgtype = type;
        } else {
            blankline(MAXMSGLINES - 1);
        }
        cmmsg.nmsgchars = 0;
    }
    if (n > 0) {
        if (n > MCMSG) n = MCMSG;
        char* line = msgline(cmmsg.nmsglines - 1);
        const int first = cmmsg.nmsgchars;
        if (first < MCMSG) {
            int last = first + n;  // the word and one blank after it
            if (last > MCMSG - 1) last = MCMSG - 1;
            const int count = last - first + 1;
            // Blanks from the line's text up to the word, the word (as much
            // of it as fits), blanks to the end of its place.
            const int cur = static_cast<int>(strnlen(line, MCMSG));
            if (cur < first) std::memset(line + cur, ' ', static_cast<size_t>(first - cur));
            const int k = n < count ? n : count;
            std::memmove(line + first, text, static_cast<size_t>(k));
            if (k < count) std::memset(line + first + k, ' ', static_cast<size_t>(count - k));
            line[MCMSG] = '\0';
        }
    }
    cmmsg.nmsgchars += n + 1;
    if (cmmsg.nmsgchars > MCMSG) cmmsg.nmsgchars = MCMSG;
}

}  // namespace

void getsmsg(int number, char* field, int size) {
    if (size < 1) return;
    const int i = msgtextentry(number);
    if (i >= 0) {
        setfield(field, size, msgtext(i).substr(0, static_cast<size_t>(size - 1)));
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "Number%5d", number);
    setfield(field, size, buf);
}

void setmsg(const char* ktype, int number) {
    clrmsg();
    typmsg(ktype);
    if (number >= 100) {
        // A known text goes in as it stands, without a copy to measure again.
        const int i = msgtextentry(number);
        if (i >= 0) {
            const std::string_view text = msgtext(i);
            appendword(text.data(), static_cast<int>(text.size()));
        } else {
            char text[MCMSG + 1];
            getsmsg(number, text, MCMSG + 1);
            apcmsg(text, MCMSG + 1);
        }
    }
    cmmsg.msgnum = number;
}

void apcmsg(const char* text, int len) { appendword(text, indexb(text, len)); }

[[gnu::hot]] void apcmsg2(const char* text, int count) {
    if (count < 0) count = 0;
    if (count > 1000) count = 1000;
    char buf[1001];
    if (count > 0) std::memcpy(buf, text, static_cast<size_t>(count));
    buf[count] = '\0';
    apcmsg(buf, count + 1);
}

void apimsg(int value) {
    // Room for every int, sign included: a narrower field would print
    // "BADINPUT" for the ten-digit counts that memory messages carry.
    char field[12];
    cnvita(value, field, 12);
    ljust(field, 12);
    apcmsg(field, 12);
}

void apfmsg(double value) {
    char field[40];
    // Sixteen characters and the terminator: the word ends at its last
    // non-blank, never at the blanks that left-justifying leaves behind.
    std::snprintf(field, sizeof field, "%16.5g", value);
    ljust(field, 17);
    apcmsg(field, 17);
}

void apsysmsg(int err, std::string_view cause) {
    // Appended to rather than inserted into: GCC 12 warns of an overlap
    // (-Wrestrict) that cannot happen in the insertion of a literal.
    std::string text = "(";
    if (!cause.empty()) {
        text += cause;
        text += ": ";
    }
    text += std::strerror(err);
    text += ')';
    apcmsg(text);
}

void apcmsgnum(int number) {
    char text[MCMSG + 1];
    getsmsg(number, text, MCMSG + 1);
    apcmsg(text, MCMSG + 1);
}

void aplmsg(const char* text, int len) {
    if (cmmsg.nmsglines >= MAXMSGLINES && cmmsg.lautoout) {
        int type = cmmsg.msgtype;
        outmsg();
        clrmsg();
        cmmsg.msgtype = type;
    } else if (cmmsg.nmsglines < MAXMSGLINES) {
        cmmsg.nmsglines++;
    }
    int n = indexb(text, len);
    if (n > MCMSG) n = MCMSG;
    setfield(msgline(cmmsg.nmsglines - 1), MCMSG + 1,
             std::string_view(text, static_cast<size_t>(n < 0 ? 0 : n)));
    cmmsg.nmsgchars = n + 1;
}

namespace {

// The head of a message's first line by its type: an error's number, a
// warning's only when asked.
std::string messagehead(bool warning_number) {
    // The number is formatted only for the heads that show it: a plain
    // message, the most frequent, pays nothing for it.
    char num[32] = "";
    if (cmmsg.msgtype == MERRORS || (cmmsg.msgtype == MWARNINGS && warning_number))
        std::snprintf(num, sizeof num, "%4d", cmmsg.msgnum);
    switch (cmmsg.msgtype) {
        case MERRORS: return std::string("\a ERROR ") + num + ": ";
        case MWARNINGS: return warning_number ? std::string(" WARNING ") + num + ": " : std::string(" WARNING: ");
        case MPROCESSED: return " ==> ";
        default: return " ";
    }
}

void send_message(bool warning_number) {
    if (cmmsg.msgtype < 1 || cmmsg.msgtype > 6) return;
    int t = cmmsg.msgtype - 1;
    std::string first = linetext(0);
    const std::string head = messagehead(warning_number);
    for (int s = 0; s < cmmsg.nsinks; ++s) {
        if (!cmmsg.sinkon[s][t] || cmmsg.sinkfp[s] == nullptr) continue;
        // The bell rings at the screen only: a transcript file keeps the
        // line as text.
        const bool bell = !head.empty() && head[0] == '\a';
        std::fputs(head.c_str() + (bell && cmmsg.sinkfp[s] != stdout ? 1 : 0), cmmsg.sinkfp[s]);
        std::fputs(first.c_str(), cmmsg.sinkfp[s]);
        std::fputc('\n', cmmsg.sinkfp[s]);
    }
    for (int i = 1; i < cmmsg.nmsglines; ++i) {
        std::string text = linetext(i);
        for (int s = 0; s < cmmsg.nsinks; ++s) {
            if (!cmmsg.sinkon[s][t] || cmmsg.sinkfp[s] == nullptr) continue;
            std::fputc(' ', cmmsg.sinkfp[s]);
            std::fputs(text.c_str(), cmmsg.sinkfp[s]);
            std::fputc('\n', cmmsg.sinkfp[s]);
        }
    }
}

}  // namespace

void outmsg() { send_message(false); }
void outmsgnumbered() { send_message(true); }

void wrtmsg(FILE* stream) {
    if (stream == nullptr) return;
    for (int i = 0; i < cmmsg.nmsglines; ++i) {
        int n = indexb(msgline(i), MCMSG + 1);
        std::string text(msgline(i), static_cast<size_t>(n));
        if (i == 0) {
            if (cmmsg.msgtype == MERRORS) std::fputs("\a ERROR: ", stream);
            else if (cmmsg.msgtype == MWARNINGS) std::fputs("WARNING: ", stream);
        }
        std::fputs(text.c_str(), stream);
        std::fputc('\n', stream);
    }
}

void autooutmsg(int flag) {
    cmmsg.lautoout = flag;
    if (!flag) {
        outmsg();
        clrmsg();
    }
}

void sendmesg(FILE* stream, int lsend, const int flags[6]) {
    int found = -1;
    for (int s = 0; s < cmmsg.nsinks; ++s)
        if (cmmsg.sinkfp[s] == stream) found = s;
    if (lsend) {
        if (found < 0) {
            if (cmmsg.nsinks >= MAXSINKS) return;
            found = cmmsg.nsinks++;
            cmmsg.sinkfp[found] = stream;
        }
        for (int t = 0; t < 6; ++t) cmmsg.sinkon[found][t] = flags[t];
    } else if (found >= 0) {
        for (int s = found; s + 1 < cmmsg.nsinks; ++s) {
            cmmsg.sinkfp[s] = cmmsg.sinkfp[s + 1];
            for (int t = 0; t < 6; ++t) cmmsg.sinkon[s][t] = cmmsg.sinkon[s + 1][t];
        }
        cmmsg.nsinks--;
        cmmsg.sinkfp[cmmsg.nsinks] = nullptr;
    }
}

void inquiremsg(FILE* stream, int* lactive, int flags[6]) {
    for (int s = 0; s < cmmsg.nsinks; ++s) {
        if (cmmsg.sinkfp[s] == stream) {
            *lactive = 1;
            for (int t = 0; t < 6; ++t) flags[t] = cmmsg.sinkon[s][t];
            return;
        }
    }
    *lactive = 0;
    for (int t = 0; t < 6; ++t) flags[t] = 0;
}

void inimsg() {
    static const char* names[6] = {"ERRORS", "WARNINGS", "OUTPUT", "COMMANDS", "MACROS", "PROCESSE"};
    for (int i = 0; i < 6; ++i) setfield(kmmsg.ktypenames[i], 9, names[i]);
    cmmsg.msgnum = 0;
    cmmsg.msgtype = 0;
    cmmsg.lautoout = 0;
    cmmsg.nmsgtexts = 0;
    cmmsg.nmsglines = 1;
    for (int i = 0; i < MAXMSGLINES; ++i) blankline(i);
    cmmsg.nmsgchars = 0;
    cmmsg.nsinks = 0;
    for (int s = 0; s < MAXSINKS; ++s) cmmsg.sinkfp[s] = nullptr;
    static const int stdflags[6] = {1, 1, 1, 0, 0, 0};
    sendmesg(stdout, 1, stdflags);
    int nerr = 0;
    kebmsg(&nerr);
#ifdef KEB_USER_LIBRARY
    // A user program goes on without the texts: a message then shows its
    // number in place of its text.
    if (nerr != 0) clrmsg();
#else
    if (nerr != 0) outmsg();
#endif
}

namespace {

// The number at the start of a line of the message file: blanks skipped,
// then at most four characters of an optional sign and digits (as "%4d"
// reads it). False when no digit stands there.
bool leadingnumber(const char* line, int* num) {
    const char* p = line;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    int width = 4;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
        --width;
    }
    int value = 0, digits = 0;
    for (; width > 0 && *p >= '0' && *p <= '9'; ++p, --width, ++digits) value = value * 10 + (*p - '0');
    if (digits == 0) return false;
    *num = negative ? -value : value;
    return true;
}

}  // namespace

void kebmsg(int* nerr) {
    *nerr = 0;
    char aux[129];
    zbasename(aux, 129);
#ifdef KEB_USER_LIBRARY
    if (indexb(aux, 129) == 0) {  // no auxiliary directory
        *nerr = 108;
        return;
    }
#endif
    char name[129];
    setfield(name, 129, fieldtext(aux, 129));
    crname(name, 129, '/', "messages", 9, nerr);
    if (*nerr != 0) return;
    FILE* fp = nullptr;
    zopens(&fp, name, 129, "ROTEXT", 7, nerr);
    if (*nerr != 0) return;
    char line[1002];
    int lineno = 0;
    for (;;) {
        int got = keb::getline(fp, line, 1001);
        if (got < 0 && std::ferror(fp)) {     // a read failure, not the end
            *nerr = 100;
            break;
        }
        if (got == -1) break;                 // end of file, nothing read
        bool last = got < 0;
        int len = last ? -got - 1 : got;
        ++lineno;
        if (cmmsg.nmsgtexts >= MAXMSGTEXTS) {  // a line beyond the 500th
            *nerr = 919;
            break;
        }
        // The number: a decimal integer of at most four characters at the
        // start of the line, leading blanks skipped.
        int num = 0;
        if (!leadingnumber(line, &num)) {
            std::fputs("error reading KEB message file-kebmsg\n", stdout);
            *nerr = 100;
            break;
        }
        int k = cmmsg.nmsgtexts++;
        cmmsg.msgtextnum[k] = num;
        setfield(kmmsg.kmsgtexts[k], MCMSG + 1,
                 len > 5 ? std::string_view(line + 5, static_cast<size_t>(len - 5)) : std::string_view());
        if (last) break;
    }
    int status = 0;
    zcloses(fp, &status);
    if (*nerr == 100) {
        setmsg("ERROR", 100);
        apimsg(lineno);
        apcmsgnum(114);
        apcmsg(name, 129);
    } else if (*nerr == 919) {
        setmsg("ERROR", 919);
    }
}

}  // namespace keb
