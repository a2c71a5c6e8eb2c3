// The processed line whose commands are running, and the number of the
// running command in it (1 for the first). The command executor marks each
// line for as long as its commands run; when a macro called from it ends,
// the calling line is marked again. SYSTEMCOMMAND takes the text of its
// command from it, and external commands receive its words.
//
// A running line carries the marks of its characters (runtime/textmarks.h)
// that line substitution gave it: the tokeniser, the cutting into commands
// and the shell's form of the line read them, however many lines run
// between (a macro called from the line).
#pragma once

namespace keb {

struct RunningLine {
    const char* text = nullptr;  // not owned; null when no line runs
    int len = 0;
    int command = 0;  // 0 until the first command of the line is taken
    // One mark a character of text[0, len), a zero after; null when every
    // character is typed. Owned by the scope that marked the line.
    const unsigned char* marks = nullptr;
    // Some character the tokeniser takes for a quote or a delimiter is
    // marked ordinary: its cutting must look at the marks.
    bool tokenmarks = false;
    // The marks are still those of the line processed last, taken into the
    // scope's room when first asked for or before another line is
    // processed (a line that no one asks about, such as a plain SETBB,
    // copies nothing).
    bool pending = false;
};
extern RunningLine runningline;

// Line substitution notes the marks of the line it processed last (len
// characters of text, one mark each; null or none set: all typed; both
// kept where they are, unchanged until releasenotedline), with
// the test of whether a quote or delimiter character of the tokeniser is
// marked ordinary among them (run once, when the marks are first asked
// for, on the characters from the first that may be marked). No mark
// before position `first` (0-based) is set. The line marked running next
// takes them when its text is that line's.
using TokenMarkTest = bool (*)(const char* text, const unsigned char* marks, int len);
void notelinemarks(const char* text, int len, const unsigned char* marks, int first, TokenMarkTest tokenmarked);

// Before the text or marks noted last change: the running line takes its
// marks from them, and no line is noted until the next notelinemarks.
void releasenotedline();

// The marks of the line processed last, when `text` (len characters, up to
// a NUL and trailing blanks) is its text; null otherwise or when all typed.
const unsigned char* processedmarks(const char* text, int len);

// The marks of the characters of `line` when it is the running line's text
// (the same pointer); null otherwise or when all typed. tokenmarks: whether
// the tokeniser must look at them.
const unsigned char* linemarks(const char* line, bool* tokenmarks = nullptr);

// Marks a line as running for the scope's lifetime, with no command taken
// yet, and with the marks substitution noted for its text; the line marked
// before comes back at its end.
class RunningLineScope {
public:
    RunningLineScope(const char* text, int len);
    ~RunningLineScope();
    RunningLineScope(const RunningLineScope&) = delete;
    RunningLineScope& operator=(const RunningLineScope&) = delete;

private:
    RunningLine saved_;
};

}  // namespace keb
