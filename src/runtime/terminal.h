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

// Number of times zgpmsg met end of input and supplied "quit" in its place.
int zgpmsg_eofs();

}  // namespace keb
