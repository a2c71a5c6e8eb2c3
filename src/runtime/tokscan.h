// Delimited words taken from any text line: the scanner poptok, the
// characters it treats as one-character tokens and as quotes (tokdel,
// initok), and the list test nccomp.
#pragma once

namespace keb {

constexpr int MTOKDEL = 5;  // at most 5 one-character tokens and 5 quote characters

// Token-delimiter block: counts in cmtok, characters in kmtok.
struct CmTok {
    int nsingle;  // number of one-character tokens
    int nquote;   // number of quote characters
};
struct KmTok {
    char ksingle[MTOKDEL];
    char kquote[MTOKDEL];
};
extern CmTok cmtok;
extern KmTok kmtok;

// Token kinds returned by poptok.
constexpr int TOKNONE = 0;    // the line is used up
constexpr int TOKWORD = 1;    // a word
constexpr int TOKSINGLE = 2;  // a one-character token
constexpr int TOKQUOTED = 3;  // a quoted text: first at the opening quote

// Finds the next token of line (len characters; a NUL ends it sooner).
// pos is the 1-based scan position, in and out; below 2 starts a new scan.
// first and last are 1-based positions of the token; kind one of the above.
void poptok(const char* line, int len, int* pos, int* first, int* last, int* kind);

// poptok's answer for the next token when it is a plain word (no quote
// character or one-character token in it, which poptok treats apart),
// found without poptok's general scan: true with first, last and pos set
// as poptok sets them (its kind is TOKWORD). False, with nothing changed,
// for any other token; the caller then asks poptok. n is where poptok's
// scan ends: len, or a NUL before it.
bool popword(const char* line, int n, int* pos, int* first, int* last);

// While a MarkedScan lives, poptok and popword read its text (the same
// pointer) as a line of the program: a tab separates tokens as a blank
// does, and a character whose mark (runtime/textmarks.h) is ordinary is
// neither a quote nor a one-character token. Marks null: the text is typed
// throughout. Other texts are read as before; scans nest.
class MarkedScan {
public:
    MarkedScan(const char* text, const unsigned char* marks);
    ~MarkedScan();
    MarkedScan(const MarkedScan&) = delete;
    MarkedScan& operator=(const MarkedScan&) = delete;

private:
    const char* savedtext_;
    const unsigned char* savedmarks_;
};

// Installs the first character of each of the first min(count, 5) entries
// of each list (entries of the given width).
void tokdel(const char* singles, int swidth, int scount, const char* quotes, int qwidth, int qcount);

// No one-character tokens, no quote characters.
void initok();

// 1-based index of the first of count entries (each width bytes) whose
// first nchar characters equal text's; 0 when none.
int nccomp(const char* text, const char* list, int width, int count, int nchar);

}  // namespace keb
