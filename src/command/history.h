// The command history: the last 100 lines typed at the prompt, numbered for
// the whole run, with the "!" forms that recall them and the listing that
// the word "history" asks for. Everything the history prints goes to
// standard output directly, not through the message system.
#pragma once
#include <string>

namespace keb {

constexpr int MHISTORY = 100;  // entries kept

// Takes the typed line (a field of `size` bytes: blank-padded, NUL last),
// trims it, replaces a "!" form by the recalled text and records the result.
// The field receives the text to execute (cut to size - 1 characters) and
// the text is returned: empty when nothing is to run, seven blanks after
// the history listing.
std::string AddToHistory(char* line, int size);

// Writes the list of kept entries, oldest first.
void PrintHistory();

// Records a text as the next entry and returns the recorded copy.
std::string AddToList(const std::string& text);

// The text that replaces a line beginning "!!" (rest: the text after the
// "!!") or another "!" form (rest: the text after the "!"); empty when none.
std::string RepeatCommand(const std::string& rest);
std::string RepeatNumberedCommand(const std::string& rest);

// The text of the entry with that number; false when none is kept.
bool getCmdString(int number, std::string* text);

// Reads an entry number from the start of the text and replaces the number
// by blanks (see history.cpp); a number below 1 counts back from the newest.
int getCmdNum(std::string* text);

// Number of the newest entry whose text begins with the prefix; -1 if none.
int getCmdMatch(const std::string& prefix);

// The trimming of a typed line: blanks only, not tabs.
std::string RemoveLeadingBlanks(const std::string& text);
std::string RemoveTrailingBlanks(const std::string& text);

// Forgets every entry (for tests; the program keeps its history for the run).
void clearhistory();

}  // namespace keb
