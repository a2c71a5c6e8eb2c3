// Option parsing: the positional recognisers ("lc": they look at the
// current token of the command record), the whole-command loops ("xc") and
// the time-window grammar.
//
// Shared rules of every recogniser (here and in option_keywords.h):
// - A command loops while lcmore() reports tokens, tries its recognisers in
//   a fixed order and reports any other token with
//   cfmt("ILLEGAL OPTION:$") and cresp() (syntax_errors.h); the pending
//   error returned by lcmore() is then the command's error (1001: a syntax
//   error already shown).
// - Keywords end with "$"; a "#" marks the shortest accepted abbreviation;
//   without one any leading part is accepted; a keyword that begins with
//   "&" must be typed in full. A typed token longer than the keyword
//   matches when it begins with the whole keyword.
// - Integers are taken from the token's value plus 0.1 (minus 0.1 when
//   negative), truncated (optint).
// - Text values keep the case in which they were typed; a quoted form gives
//   its whole text, read only from the command's own cells.
// - ON and OFF are told by their first two letters, either case.
// - A recogniser that meets a bad value shows the error display, runs the
//   correction step and, when the user mended the command, looks at the
//   current token again; it gives up when no token is left or an error is
//   pending.
// Results come back through out-arguments; the routine's result (1 or 0)
// tells whether it accepted what it looked at.
#pragma once
#include <vector>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "cmdline/tokeniser.h"

namespace keb {

// --- Building blocks shared by the recognisers ---------------------------

// The integer rule: v + 0.1 (v - 0.1 when negative), truncated. The value
// is the token's as typed, so that every count a 32-bit integer holds is
// taken exactly.
int optint(double v);
// Whether the integer rule gives v itself rather than the bound of a 32-bit
// integer it was held at: a number beyond that range (3e9) fits no integer
// option and is out of any range a recogniser allows.
bool optintfits(double v);

// Cell j of the command, or a blank cell when j is not one of its tokens.
const char* optcell(int j);

// The characters of a plain cell (one that opens no quoted form) that
// lcchar reads: those before its first blank, or before its first NUL when
// it has no blank. Eight at a time where bytes are in that order.
inline int plainlength(const char* cell) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        std::uint64_t w;
        std::memcpy(&w, cell, MCPW);
        // The lowest byte flagged by the zero-byte test is the first zero.
        const std::uint64_t x = w ^ 0x2020202020202020ull;
        const std::uint64_t blank = (x - ones) & ~x & highs;
        if (blank != 0) return __builtin_ctzll(blank) / 8;
        const std::uint64_t nul = (w - ones) & ~w & highs;
        return nul != 0 ? __builtin_ctzll(nul) / 8 : MCPW;
    } else {
        const char* blank = static_cast<const char*>(std::memchr(cell, ' ', MCPW));
        return blank ? static_cast<int>(blank - cell) : static_cast<int>(strnlen(cell, MCPW));
    }
}

// True when token j exists and is numeric.
bool optisnum(int j);

// The quoted form at token j, once j is known to be a token that begins
// with a marker (optquoted below).
bool optquotedform(int j, int* count, int* span);

// When token j opens a quoted form whose marker is one of the characters
// of markers (an apostrophe, a double quote, "#"), its character count and
// the number of cells it spans (marker, count and the pieces the command
// holds); otherwise false.
inline bool optquoted(int j, const char* markers, int* count, int* span) {
    // Most tokens asked about begin with no marker: told here, without a call.
    if (j < 1 || j > cmcom.ntok || j > MCOM) return false;
    const char c0 = Ktok(j)[0];
    const char* m = markers;
    while (*m != '\0' && *m != c0) ++m;
    if (c0 == '\0' || *m == '\0') return false;
    return optquotedform(j, count, span);
}

// The whole text of the quoted form at j (as found by optquoted).
std::string optquotedtext(int j, int count, int span);
// The command word (token 1) as typed, upper-cased: a word of more than 8
// characters is held as a long word (marker, count, pieces).
std::string commandword();

// Token j is a number longer than its cell, which holds its first seven
// characters and "$"; its text as typed (up to its first blank).
bool longnumber(int j);
std::string longnumbertyped(int j);

// Matching of the current token against a list of words of width bytes
// (8 characters compared): an exact word, or a unique leading part. On a
// match the token is consumed. Several candidates show "AMBIGUOUS OPTION",
// the candidates (at most 5) and the correction step, and the match is
// tried again on the mended token.
enum class ListMatch { none, found, gaveup };
ListMatch optlistword(const char* list, int width, int count, int* index);

// --- Positional recognisers ----------------------------------------------

// True when a token remains and no error is pending; *nerr is the pending
// error of the command.
int lcmore(int* nerr);

// The current cell's text (into a field of width bytes), whether it is
// numeric and its value; does not advance. False at the end of the command
// or with an error pending.
int lctok(char* text, int width, int* lnumber, float* value);

// The keyword at the current token; advances past it when it matches.
int lckey(const char* keyword, int len);
// The same, but the keyword must be typed in full.
int lckeyExact(const char* keyword, int len);

// The current token as text of at most mchar characters into a field of
// fieldlen bytes (blank-filled, NUL last): a plain token's characters up to
// its first blank, or the whole text of a quoted form. Advances past what
// was read; false only at the end of the command. *nchar is the length.
int lcchar(int mchar, char* text, int fieldlen, int* nchar);

// As lcchar, for a name (of a file, a directory or a base of numbered
// names), which is never cut: a text longer than mchar or the field is
// refused whole, error 916 naming it becoming the command's pending error
// (which ends its option loop); the token is passed over and the field
// left empty.
int lcname(int mchar, char* text, int fieldlen, int* nchar);
// A name a command made from one it was given (a part added before or
// after it) checked whole against the room it is kept in: one longer than
// `room` characters is refused, never cut, with error 916 naming it in
// *nerr, and false returned.
bool madenamefits(const std::string& name, int room, int* nerr);

// As lcchar, for an item of a list of texts: a number too long for its
// cell gives the text typed, not the cell's seven characters and "$".
int lcitem(int mchar, char* text, int fieldlen, int* nchar);

// As lcchar, for a caller that reads the text by its length: the
// characters and a NUL after them; what follows in the field is of no use.
int lccharlen(int mchar, char* text, int fieldlen, int* nchar);

// As lcchar, but only a text quoted with an apostrophe or a double quote.
int lcquot(int mchar, char* text, int fieldlen, int* nchar);

int lcint(int* value);
int lcreal(float* value);
// A real kept as typed, for a time or another value that is used in
// double precision.
int lcreal(double* value);

// The line " Allowed range is:" with the two bounds, each right-justified
// in a field of width columns and never run together: a bound that fills
// its field is set off by a blank.
void showrange(long low, long high, int width = 10);
void showrange(double low, double high, int width);

// An integer within [minimum, maximum]; out of range: the display with the
// allowed range and the correction step (true when given up).
int lcirc(int minimum, int maximum, int* value);

// Two integers: the first within [minimum, maximum], the second within
// [first, maximum].
int lcircp(int minimum, int maximum, int* first, int* second);

// Two reals: the first within [minimum, maximum], the second within
// [first, maximum].
int lcrrcp(double minimum, double maximum, float* first, float* second);

// Up to maximum integers (reals); fewer than minimum before a non-number is
// a syntax error.
int lcia(int minimum, int maximum, int* values, int* count);
int lcra(int minimum, int maximum, float* values, int* count);

// The reading behind lcra and lkra: up to maximum reals, asking again with
// "NEED AT LEAST n REALS" while fewer than minimum are there. When the user
// gives up it returns 1, or 0 if failpending and a token error is pending.
int optreals(int minimum, int maximum, float* values, int* count, bool failpending);

// ON or OFF.
int lclog(int* flag);
// One of two keywords: flag 1 for the first, 0 for the second.
int lclog2(const char* word1, int len1, const char* word2, int len2, int* flag);

// One word of a list of count entries of width bytes: its 1-based index.
int lclist(const char* list, int width, int count, int* index);

// Every remaining token (as text of up to 128 characters) appended to the
// character list of listlen bytes; *count is the number appended. True when
// at least one was stored.
int lccl(char* list, int listlen, int* count);

// A data-file list into the (first blanked) character list: names, and
// names followed by n or by a and b standing for the numbered names
// name01 .. name<n> or name<a> .. name<b>. A name too long for an item
// (a base: too long to leave room for the digits) is refused before any
// is stored, as lcname refuses it, and so is a (quoted) name holding a
// blank, which parts the list's items (920 naming it); the list stays
// empty and the result is true, the error pending.
int lcdfl(char* list, int listlen, int* count);

// A token "a-b" of digits: the two numbers in ascending order.
int lcidi(int* low, int* high);

// The rest of the command as one text (tokens joined by one blank, each
// followed by one); does not advance. True when the text is not empty.
int lcrest(int mchar, char* text, int fieldlen, int* nchar);
// The same with the mark of each character of the text (runtime/textmarks.h):
// the tokeniser has read the rest's quotes and delimiters already, so that
// every character is data but the quotes that enclose a text, typed.
int lcrest(int mchar, char* text, int fieldlen, int* nchar, std::vector<unsigned char>* marks);

// The names of the time references a time window may use, in the order
// the data-file module numbers them: N, Z, G, B, E, O, A, T0 .. T9, F;
// blank-padded entries of 8 characters and a NUL.
constexpr int NTIMEREFS = 18;
extern const char ktimerefs[NTIMEREFS][9];

// A time window: ON, OFF, "S" (the signal window A-1 to F+1), or up to two
// reference names of the pick list with offsets. refs holds two fields of
// refwidth bytes, offsets two values, kept as typed.
int lcrtw(int* flag, char* refs, int refwidth, double* offsets);

// --- Whole-command option loops (the last option given wins) -------------

void xclog(int* flag, int* nerr);
void xclogr(int* flag, float* value, int* nerr);
void xcrrcp(double minimum, double maximum, float* first, float* second, int* nerr);
void xcrtw(int* flag, char* refs, int refwidth, double* offsets, int* nerr);

}  // namespace keb
