// The terminal: prompts printed up to their "$", lines read from standard
// input, the program's arguments joined into one line.
#pragma once

namespace keb {

void zgpmsg(const char* prompt, int promptlen, char* line, int capacity);
void zgtmsg(const char* prompt, int promptlen, char* line, int capacity);
void zwprmt(const char* text, int n);
void zgimsg(int argc, char** argv, char* line, int capacity);
void setprompt(const char* text, int len);
void app_hist(const char* text);

// A reply the command language asks for (the correction dialogue, the
// choice among ambiguous words, a value asked for by name, a confirmation)
// is read only from a terminal. True when standard input is one: the
// caller prints its prompt and reads the reply. Otherwise the prompt (up to
// its "$"; none when null) is printed, followed by a newline when newline
// is set, then the words saying that the empty reply is taken, and the
// result is false: the caller goes on as with an empty reply, and the next
// line of a script piped into the program stays a command.
bool replyfromterminal(const char* prompt = nullptr, int promptlen = 0, bool newline = true);

// Number of times zgpmsg met end of input and supplied "quit" in its place.
int zgpmsg_eofs();
// Number of lines zgpmsg read that held more than their field: a
// character other than a blank past it.
int zgpmsg_cuts();

}  // namespace keb
