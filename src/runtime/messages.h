// The message system: one current message (number, type, up to five lines)
// built piece by piece and sent to the message sinks (standard output is
// sink 1; transcripts add file sinks), each with an on/off flag per type.
#pragma once
#include <cstdio>
#include <cstring>
#include <string_view>

namespace keb {

constexpr int MERRORS = 1;
constexpr int MWARNINGS = 2;
constexpr int MOUTPUT = 3;
constexpr int MCOMMANDS = 4;
constexpr int MMACROS = 5;
constexpr int MPROCESSED = 6;

constexpr int MAXSINKS = 5;
constexpr int MAXMSGLINES = 5;
constexpr int MAXMSGTEXTS = 500;
// The line limit: characters of one message line, and of one line typed
// at the prompt or read from a macro (a longer line is refused whole, error
// 1048); MCMSGLINE holds such a line and its terminator.
constexpr int MCMSG = 1001;
constexpr int MCMSGLINE = MCMSG + 1;

struct CmMsg {
    int msgnum;
    int msgtype;
    int nmsglines;
    int nmsgchars;
    int lautoout;
    int nsinks;
    FILE* sinkfp[MAXSINKS];
    int sinkon[MAXSINKS][6];
    int nmsgtexts;
    int msgtextnum[MAXMSGTEXTS];
};

struct KmMsg {
    char ktypenames[6][9];
    char kmsglines[MAXMSGLINES][MCMSG + 1];
    char kmsgtexts[MAXMSGTEXTS][MCMSG + 1];
};

extern CmMsg cmmsg;
extern KmMsg kmmsg;

void setmsg(const char* ktype, int number);
void apcmsg(const char* text, int len);
void apcmsg2(const char* text, int count);
void apimsg(int value);
void apfmsg(double value);
void apcmsgnum(int number);
// Appends the system's text of the error number err in parentheses,
// "(No such file or directory)", as one item of the message; with a cause,
// "(cause: No such file or directory)".
void apsysmsg(int err, std::string_view cause = {});
void aplmsg(const char* text, int len);
void clrmsg();
void typmsg(const char* ktype);
void getsmsg(int number, char* field, int size);
void outmsg();
// As outmsg, with a warning's number in its head (" WARNING 3007: "), for
// the warnings whose numbers the help pages give.
void outmsgnumbered();
void wrtmsg(FILE* stream);
void autooutmsg(int flag);
void sendmesg(FILE* stream, int lsend, const int flags[6]);
void inquiremsg(FILE* stream, int* lactive, int flags[6]);
void inimsg();

// A copy of the current message, taken while another step may begin its
// own, and put back with restore().
class SavedMessage {
public:
    SavedMessage() {
        num_ = cmmsg.msgnum;
        type_ = cmmsg.msgtype;
        lines_ = cmmsg.nmsglines;
        chars_ = cmmsg.nmsgchars;
        std::memcpy(text_, kmmsg.kmsglines, sizeof text_);
    }
    void restore() const {
        cmmsg.msgnum = num_;
        cmmsg.msgtype = type_;
        cmmsg.nmsglines = lines_;
        cmmsg.nmsgchars = chars_;
        std::memcpy(kmmsg.kmsglines, text_, sizeof text_);
    }

private:
    int num_, type_, lines_, chars_;
    char text_[MAXMSGLINES][MCMSG + 1];
};
void kebmsg(int* nerr);

// Conveniences for text held as std::string or a literal.
// apcmsg takes at most the first 1000 characters, as apcmsg2 does.
inline void apcmsg(std::string_view text) {
    apcmsg2(text.data(), text.size() > 1000 ? 1000 : static_cast<int>(text.size()));
}
inline void aplmsg(std::string_view text) {
    if (text.empty()) aplmsg("", 1);
    else aplmsg(text.data(), text.size() > MCMSG ? MCMSG + 1 : static_cast<int>(text.size()) + 1);
}

}  // namespace keb
