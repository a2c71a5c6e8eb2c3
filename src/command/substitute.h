// Line substitution: every line that reaches the executive passes once,
// left to right, through processline, which replaces blackboard variables
// (%name%), header values (&file,field&), macro arguments ($name$) and
// inline functions ((name arguments), innermost first); "@" takes the next
// character literally. The line-processing state lives in cmcpf / kmcpf
// (command/macrostate.h).
#pragma once
#include <string>

#include "command/macrostate.h"

namespace keb {

constexpr int MFUNCNEST = 10;     // open parentheses at most

// Numbers of the numeric functions that read the data in memory.
constexpr int FUNCGETTIME = 21;
constexpr int FUNCGETEPOCH = 22;

// The first header reference (as typed, "&1" or "&1,KSTNM&") that could
// not be read in the line whose processed text is the first len characters
// of `line`, or "" when each was read or the line is not the one processed
// last: the commands that hand a line to the shell refuse it then.
std::string failedreference(const char* line, int len);
// The same for the first "$" word (as typed) of that line that named no
// macro argument and was asked for, where the line's first word could not
// tell before substitution that the line goes to the shell.
std::string askedreference(const char* line, int len);
// Characters [from, to) of the running line (cmdline/runningline.h; the
// same pointer) as the shell is to get them: the text a substitution put
// in stays data where it stands, by the marks of its characters (outside
// quotes an operator, quote, expansion, comment or carriage-return
// character of it gets a backslash, a newline of it becomes a blank, its
// blanks and tabs still part words and its pattern characters still
// match, as a variable's value does; inside double quotes "$", "`", the
// double quote and the backslash get one; inside apostrophes an apostrophe
// becomes '\''). The characters as they are for any other line.
std::string shelltext(const char* line, int len, int from, int to);

// Start values of both blocks; macro level 0, macro status OK. klastline
// is left as it is.
void inicpf();

// Substitutes the first len characters of line (a field of MCPFLINE bytes)
// into processed (a field of `size` bytes, blank-padded, NUL last), giving
// its length. context: the vars list of the macro arguments, or "terminal".
// On error the pass ends: nerr is the error number, its message begun.
void processline(const char* context, const char* line, int len, char* processed, int size,
                 int* nprocessed, int* nerr);

// The same for a caller that keeps the field from line to line: *filled
// is how many of its first characters may be other than blanks (the rest
// are blanks, NUL last; below 0 when not known), and it is left so.
// Only what the line before left beyond this line's end is blanked.
void processline(const char* context, const char* line, int len, char* processed, int size,
                 int* nprocessed, int* nerr, int* filled);

// Evaluates the text between a pair of parentheses; the result is the text
// to put in their place (the caller cuts trailing blanks). With marks (one
// a character of text, runtime/textmarks.h), a quote character a value put
// in stands for itself among the arguments; a tab parts them as a blank.
void processfunction(const std::string& text, std::string* result, int* nerr);
void processfunction(const std::string& text, const unsigned char* marks, std::string* result, int* nerr);

// The arithmetic form "a op b op c ...": first is the number already read,
// pos the scan position (1-based) after it.
void processembedded(const std::string& text, int pos, float first, std::string* result,
                     int* nerr);
void getembeddedargs(const std::string& text, int* pos, int maxpairs, char* operators,
                     float* values, int* npairs, int* nerr);

}  // namespace keb
