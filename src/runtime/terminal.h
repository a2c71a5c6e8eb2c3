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

// The program's standard output is counted from here on (the program calls
// it once, before anything is written; the user library never does): stdout
// becomes a stream of the same buffering that writes to descriptor 1 and
// counts what it writes.
void countoutput();
// True when the last thing written to the standard output is a prompt whose
// line was read from input that is no terminal, so that the line was not
// echoed and the output goes on on the prompt's line. A display that marks
// columns starts on a line of its own then.
bool promptopen();
// Another program was given the output (the shell, a tool): what stands
// last on the line is no longer known to be the prompt.
void outputbyothers();

// Number of times zgpmsg met end of input and supplied "quit" in its place.
int zgpmsg_eofs();
// Number of lines zgpmsg read that held more than their field: a
// character other than a blank past it.
int zgpmsg_cuts();

}  // namespace keb
