// The tokeniser: a processed line cut into token cells of 8 characters,
// and the command record that holds the tokens of the command being parsed.
#pragma once

#include <vector>

namespace keb {

constexpr int MCOM = 200;  // token cells of one command (and of one cut line)
constexpr int MCPW = 8;    // characters of a token cell
constexpr int MCPTXT = 9;  // bytes of a token cell: 8 characters and a NUL
constexpr int MTPFCHARS = 8;

// Token-parser block: the token delimiters and quote characters that
// tokens() uses, installed by delims().
struct CmTpf {
    int ntokdl;  // number of token delimiters
    int nmsgdl;  // number of quote characters
};
struct KmTpf {
    char ktokdl[MTPFCHARS];
    char kmsgdl[MTPFCHARS];
};
extern CmTpf cmtpf;
extern KmTpf kmtpf;
inline char& Ktokdl(int i) { return kmtpf.ktokdl[i - 1]; }
inline char& Kmsgdl(int i) { return kmtpf.kmsgdl[i - 1]; }

// Command record: the tokens of the one command being parsed.
struct CmCom {
    int itypcm[MCOM];   // 0 not classified, itypnum, itypalpha
    double flnum[MCOM];  // value of a numeric token as typed; count of a quoted form
    int itok;           // current token, 1-based
    int ntok;           // number of tokens
    int ntokerr;        // pending parse error (0 none)
    int itypnum;        // 1
    int itypalpha;      // 2
    int nargs;          // number of the argument last saved
};
struct KmCom {
    char ktok[MCOM][MCPTXT];
};
extern CmCom cmcom;
extern KmCom kmcom;
inline char* Ktok(int j) { return kmcom.ktok[j - 1]; }
inline int& Itypcm(int j) { return cmcom.itypcm[j - 1]; }
inline double& Flnum(int j) { return cmcom.flnum[j - 1]; }

// Number of piece cells that follow the count cell of a quoted text or long
// word of count characters. An empty quoted text is one blank piece with a
// count of 0, so that every reader takes exactly the cells that were written.
inline int npieces(int count) { return count < 1 ? 1 : (count - 1) / MCPW + 1; }

// Start state of the command record and the argument store.
void inicom();

// Installs the first character of each of the first min(count, 8) entries
// of the delimiter and quote lists (entries of the given widths).
void delims(const char* dlist, int dwidth, int dcount, const char* qlist, int qwidth, int qcount);

// Cuts len characters of line into cells of width bytes (width - 1
// characters, blank-padded, NUL last), at most limit - 1 cells of ordinary
// cutting. ncells: cells written; lastpos: 1-based position last examined.
// The running line is cut with its marks (cmdline/runningline.h): a quote
// or delimiter character marked ordinary neither opens nor closes a quoted
// text nor ends a word or a command.
void tokens(const char* line, int len, int limit, char* cells, int width, int* ncells, int* lastpos);

// Classifies token *j of the command record; after a quoted or long text
// that stays text, *j is left on its last piece cell.
void ctype(int* j);

// True when the command whose first token is given keeps its quoted and
// long arguments as text.
bool non_num_com(const char* first, int width);

// Saves len characters of text as the full text of argument n.
void savearg(int n, const char* text, int len);

// The saved text of argument n (below 1: the current token); null and 0
// when n is beyond the last one saved. Valid until argument 1 is saved again.
void getarg(int n, const char** text, int* len);

// Writes the current command back as one line to standard output.
void wrcom();

}  // namespace keb
