// The string inline functions (CHANGE, DELETE, BEFORE, AFTER, SUBSTRING,
// CONCATENATE, REPLY), the functions that read the data in memory (GETTIME,
// GETEPOCH), and the text routines they share with the writers' file-name
// options.
#pragma once
#include <string>

namespace keb {

constexpr int MSTRINGARGS = 10;  // arguments of one string function at most

// Reads up to maxargs argument tokens of the function text from the scan
// position pos (1-based). first and last (0-based arrays) receive each
// argument's 1-based positions in text, without its quotes.
void getstringargs(const std::string& text, int* pos, int maxargs, int* first, int* last,
                   int* nargs, int* nerr);

// Evaluates string function `function` (1 to 7) on the arguments after pos.
void processstring(const std::string& text, int pos, int function, std::string* result,
                   int* nerr);

// GETTIME [MAX | MIN] [value]: the time of the first sample of file 1 that
// reaches the value (default DEPMAX or DEPMIN), "%16.5f".
void gettime(const std::string& text, int pos, std::string* result, int* nerr);

// GETEPOCH offset file: "epoch:" and the epoch time of the file's reference
// time plus the offset.
void getepoch(const std::string& text, int pos, std::string* result, int* nerr);

// Position (1-based) at which pattern (plen characters) first occurs in
// string (slen characters), from the front when forward is true, else from
// the back; with match false, the first position at which it does not
// occur. 0 when there is none.
int indexs(const char* string, int slen, const char* pattern, int plen, int forward, int match);

// Fixed-length forms: every length includes one terminator position; out
// receives outlen - 1 characters, blank-filled, and a NUL.
// out = string with its first occurrence of old replaced by new.
void changestring(const char* oldtext, int oldlen, const char* newtext, int newlen,
                  const char* string, int stringlen, char* out, int outlen);
// out = string without its first occurrence of what.
void deletestring(const char* what, int whatlen, const char* string, int stringlen, char* out,
                  int outlen);
// out = base followed by suffix, each up to its first blank or NUL.
void appendstring(const char* suffix, int suffixlen, const char* base, int baselen, char* out,
                  int outlen);
// out = the prefixlen - 1 characters of prefix, then the baselen - 1
// characters of base.
void prependstring(const char* prefix, int prefixlen, const char* base, int baselen, char* out,
                   int outlen);
// Characters before the first blank or NUL, at most len - 1.
int nstrlensp(const char* string, int len);

}  // namespace keb
