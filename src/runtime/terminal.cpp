#include "runtime/terminal.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/exm.h"
#include "runtime/fixedtext.h"
#include "runtime/textfile.h"

namespace keb {

namespace {
int eofs = 0;
int cuts = 0;

// The program's standard output, counted: the bytes written through stdout
// so far, and the count when a prompt was the last thing written and the
// line typed after it was not echoed (standard input is no terminal).
bool counting = false;
unsigned long long written = 0;
unsigned long long promptat = ~0ULL;

ssize_t writeout(void*, const char* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(STDOUT_FILENO, buf + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (done == 0) return -1;
            break;
        }
        done += static_cast<size_t>(w);
    }
    written += done;
    return static_cast<ssize_t>(done);
}

// The printable part of a prompt: everything before its first "$".
std::string promptpart(const char* prompt, int promptlen) {
    int n = 0;
    while (n < promptlen && prompt[n] != '$' && prompt[n] != '\0') ++n;
    return std::string(prompt, static_cast<size_t>(n));
}
}  // namespace

void countoutput() {
    cookie_io_functions_t io{};
    io.write = writeout;
    FILE* counted = ::fopencookie(nullptr, "w", io);
    if (counted == nullptr) return;
    // Buffered as the library buffers the standard output itself: by line
    // at a terminal, else in blocks of the descriptor's own size.
    struct stat st;
    const size_t block = ::fstat(STDOUT_FILENO, &st) == 0 && st.st_blksize > 0 ? static_cast<size_t>(st.st_blksize) : BUFSIZ;
    std::setvbuf(counted, nullptr, ::isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF, block);
    stdout = counted;
    counting = true;
}

bool promptopen() {
    if (!counting) return false;
    std::fflush(stdout);
    return written == promptat;
}

void outputbyothers() { promptat = ~0ULL; }

int zgpmsg_eofs() { return eofs; }
int zgpmsg_cuts() { return cuts; }

void zgpmsg(const char* prompt, int promptlen, char* line, int capacity) {
    if (capacity < 1) return;
    const std::string shown = promptpart(prompt, promptlen);
    std::fputs(shown.c_str(), stdout);
    // Out at once, so that the prompt shows before the program waits for
    // the line and a log written to a file is whole up to this prompt.
    std::fflush(stdout);
    if (counting && !shown.empty() && ::isatty(STDIN_FILENO) != 1) promptat = written;
    // The line fills the field: blanks after the text, a NUL last. What
    // does not fit is read to the end of the line, so that it is never
    // taken as a following line, and a character other than a blank in it
    // counts the line as cut.
    int count = 0;
    bool eof = false, past = false;
    for (;;) {
        const int c = std::getchar();
        if (c == EOF) {
            eof = true;
            break;
        }
        if (c == '\n' || c == '\0') break;
        if (count < capacity - 1) line[count++] = static_cast<char>(c);
        else if (c != ' ' && c != '\r') past = true;
    }
    const int read = count;
    // Carriage returns right before the end of the line (a line written
    // with a carriage return and newline) are no characters of it; one
    // inside the line is.
    while (count > 0 && line[count - 1] == '\r') --count;
    if (count < capacity) std::memset(line + count, ' ', static_cast<size_t>(capacity - count));
    line[capacity - 1] = '\0';
    if (eof && read == 0 && capacity >= 5) {
        std::memcpy(line, "quit", 4);
        ++eofs;
        return;
    }
    if (past) ++cuts;
}

void zgtmsg(const char* prompt, int promptlen, char* line, int capacity) {
    std::fputs(promptpart(prompt, promptlen).c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    keb::getline(stdin, line, capacity);
    // As at the prompt, a carriage return that ends the line is none of it.
    if (capacity > 0) {
        size_t n = strnlen(line, static_cast<size_t>(capacity));
        while (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
    }
}

bool replyfromterminal(const char* prompt, int promptlen, bool newline) {
    if (::isatty(STDIN_FILENO) == 1) return true;
    if (prompt != nullptr) {
        std::fputs(promptpart(prompt, promptlen).c_str(), stdout);
        if (newline) std::fputc('\n', stdout);
    }
    std::fputs(newline ? " Empty reply taken: standard input is not a terminal.\n"
                       : "Empty reply taken: standard input is not a terminal.\n",
               stdout);
    std::fflush(stdout);
    return false;
}

void zwprmt(const char* text, int n) {
    if (n > 0) std::fwrite(text, 1, static_cast<size_t>(n), stdout);
    std::fflush(stdout);
}

void zgimsg(int argc, char** argv, char* line, int capacity) {
    if (capacity < 1) return;
    int k = 0;
    bool full = false;
    // Each argument and one blank after it, until the line is full; the
    // arguments that would pass the line are dropped with one warning.
    for (int i = 1; i < argc && !full; ++i) {
        const char* a = argv[i];
        size_t len = std::strlen(a);
        for (size_t j = 0; j <= len; ++j) {
            line[k++] = j < len ? a[j] : ' ';
            if (k >= capacity) {
                full = true;
                break;
            }
        }
    }
    if (full) std::fputs("warning:  command string too long.\n", stdout);
    // The significant part is at most capacity - 1 characters; the last
    // position is the terminator.
    line[capacity - 1] = '\0';
}

void setprompt(const char* text, int len) {
    int n = indexb(text, len);
    if (n > 10) n = 10;
    std::string p(text, static_cast<size_t>(n));
    p += " $";
    setfield(kmexm.kprompt, sizeof kmexm.kprompt, p);
}

void app_hist(const char*) {}

}  // namespace keb
