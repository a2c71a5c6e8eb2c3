#include "runtime/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/terminal.h"
#include "runtime/textfile.h"

extern char** environ;

namespace keb {

void zsysop(char* command, int size, int* n, int* nerr, int* status) {
    if (status != nullptr) *status = -1;
    if (command == nullptr || size < 1) return;  // no field, nothing to run
    int k = *n;
    if (k < 0) k = 0;
    if (k > size - 1) k = size - 1;
    command[k] = '\0';
    std::fflush(nullptr);
    outputbyothers();
    // The shell is started as "sh -c line": a line beginning with "-" or
    // "+" would be read as its options, so such a line gets a blank before
    // it, which the shell passes over.
    std::string led;
    if (command[0] == '-' || command[0] == '+') led = std::string(" ") + command;
    int rc = std::system(led.empty() ? command : led.c_str());
    if (status != nullptr && rc != -1 && WIFEXITED(rc)) *status = WEXITSTATUS(rc);
    if (rc == -1 || (WIFEXITED(rc) && WEXITSTATUS(rc) == 127 && std::system(nullptr) == 0)) {
        *nerr = 1111;
        setmsg("ERROR", *nerr);
    }
}

namespace {
// A NULL-ended vector of pointers into texts that outlive it.
std::vector<char*> cvector(const std::vector<std::string>& texts) {
    std::vector<char*> v;
    for (const auto& t : texts) v.push_back(const_cast<char*>(t.c_str()));
    v.push_back(nullptr);
    return v;
}

bool spawnwait(const std::vector<std::string>& argv, char* const* envp) {
    if (argv.empty()) return false;
    std::vector<char*> args = cvector(argv);
    std::fflush(nullptr);
    outputbyothers();
    pid_t pid;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp) != 0) return false;
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}
}  // namespace

bool zspawnwait(const std::vector<std::string>& argv) { return spawnwait(argv, environ); }

namespace {

bool runnablefile(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

// The reserved words and builtins of the system shell (/bin/sh), which it
// finds without looking at PATH.
bool shellknows(const std::string& name) {
    static const char* const words[] = {
        "!",      ".",       ":",       "[",       "{",      "}",        "alias",  "bg",     "break",
        "case",   "cd",      "chdir",   "command", "continue", "do",     "done",   "echo",   "elif",
        "else",   "esac",    "eval",    "exec",    "exit",   "export",   "false",  "fg",     "fi",
        "for",    "getopts", "hash",    "if",      "in",     "jobs",     "kill",   "local",  "printf",
        "pwd",    "read",    "readonly", "return", "set",    "shift",    "test",   "then",   "times",
        "trap",   "true",    "type",    "ulimit",  "umask",  "unalias",  "unset",  "until",  "wait",
        "while"};
    for (const char* w : words)
        if (name == w) return true;
    return false;
}

// A program of that name in a folder of PATH (an empty entry is the
// working folder), as the shell looks for it.
bool onpath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string candidate;
    for (const char* p = path;; ++p) {
        const char* end = std::strchr(p, ':');
        const std::size_t n = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
        candidate.assign(p, n);
        if (candidate.empty()) candidate.assign(1, '.');
        candidate += '/';
        candidate += name;
        if (runnablefile(candidate.c_str())) return true;
        if (end == nullptr) break;
        p = end;
    }
    return false;
}

// Asks the shell itself, with the name as an argument: for a name neither
// the table nor PATH knows, before a line is refused for it.
bool shellanswers(const std::string& name) {
    const std::vector<std::string> argv = {"/bin/sh", "-c", "command -v -- \"$1\" >/dev/null 2>&1", "sh", name};
    std::vector<char*> args = cvector(argv);
    std::fflush(nullptr);
    pid_t pid;
    // Without a shell to ask, the line is left to the shell to judge.
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, args.data(), environ) != 0) return true;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

}  // namespace

bool zshellfinds(const std::string& name) {
    if (name.find('/') != std::string::npos) return runnablefile(name.c_str());
    if (name.empty()) return false;
    return shellknows(name) || onpath(name) || shellanswers(name);
}

bool zspawnwait(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    return spawnwait(argv, cvector(env).data());
}

bool zspawndetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args = cvector(argv);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The go-between starts the program and leaves at once: the program
        // passes to init, which reaps it, and it runs in a process group of
        // its own, so that an interrupt typed to KEB does not reach it.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid;
        const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
        ::_exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Inline programs. The script is a private temporary file; its input is a
// here-document with a quoted delimiter, so the shell expands nothing in the
// program's lines, and the delimiter is one that no line of the body equals.
namespace {
struct InlineProgram {
    std::string delimiter;
    bool clash = false;
};
InlineProgram inline_program;

std::string fresh_delimiter() {
    static unsigned counter = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "endrun_%ld_%u_%lx", static_cast<long>(::getpid()), ++counter,
                  static_cast<unsigned long>(std::time(nullptr)));
    return buf;
}

std::string tmpdir() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}
}  // namespace

void zrunname(const char* program, int progsize, const char* args, int argsize, FILE** stream,
              char* script, int scriptsize, int* nerr) {
    *nerr = 0;
    *stream = nullptr;
    std::string templ = tmpdir() + "/kebrunXXXXXX";
    std::vector<char> path(templ.begin(), templ.end());
    path.push_back('\0');
    int fd = ::mkstemp(path.data());
    if (fd < 0 || static_cast<int>(std::strlen(path.data())) > scriptsize - 1) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.data());
        }
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apcmsg(templ);
        apcmsg("(i/o error number =");
        apimsg(1);
        apcmsg(")");
        return;
    }
    setfield(script, scriptsize, path.data());
    *stream = ::fdopen(fd, "w");
    if (*stream == nullptr) {
        ::close(fd);
        ::unlink(path.data());
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apcmsg(path.data(), static_cast<int>(std::strlen(path.data())) + 1);
        return;
    }
    inline_program.delimiter = fresh_delimiter();
    inline_program.clash = false;
    int pn = indexb(program, progsize);
    int an = indexb(args, argsize);
    std::string first(program, static_cast<size_t>(pn));
    first += ' ';
    // Empty arguments still take one character: a blank.
    first += an > 0 ? std::string(args, static_cast<size_t>(an)) : std::string(" ");
    first += " << '" + inline_program.delimiter + "'\n";
    std::fputs(first.c_str(), *stream);
}

void zruntext(const char* line, int size, FILE* stream) {
    if (stream == nullptr) return;
    int n = indexb(line, size);
    std::string text = n < 1 ? std::string(1, size > 0 && line[0] != '\0' ? line[0] : ' ')
                             : std::string(line, static_cast<size_t>(n));
    if (text == inline_program.delimiter) inline_program.clash = true;
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
}

namespace {
// Rewrites the script with a new delimiter when a body line happened to
// equal the old one.
bool redelimit(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return false;
    std::vector<std::string> lines;
    char* buf = nullptr;
    size_t cap = 0;
    ssize_t len;
    while ((len = ::getline(&buf, &cap, in)) >= 0) lines.emplace_back(buf, static_cast<size_t>(len));
    std::free(buf);
    std::fclose(in);
    std::string old = inline_program.delimiter;
    std::string fresh;
    bool again = true;
    while (again) {
        fresh = fresh_delimiter();
        again = false;
        for (size_t i = 1; i + 1 < lines.size(); ++i)
            if (lines[i] == fresh + "\n") again = true;
    }
    if (lines.size() < 2) return false;
    std::string::size_type at = lines[0].rfind("'" + old + "'");
    if (at == std::string::npos) return false;
    lines[0].replace(at, old.size() + 2, "'" + fresh + "'");
    lines.back() = fresh + "\n";
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    for (const auto& l : lines) std::fputs(l.c_str(), out);
    return std::fclose(out) == 0;
}
}  // namespace

void zrun(FILE* stream, char* script, int scriptsize, int* nerr) {
    *nerr = 0;
    if (stream == nullptr) {  // no script was started: nothing to close or run
        *nerr = -1;
        return;
    }
    std::fputs((inline_program.delimiter + "\n").c_str(), stream);
    int status = 0;
    zcloses(stream, &status);
    if (status != 0) {
        *nerr = -1;
        return;
    }
    std::string path = filename_of(script, scriptsize);
    if (inline_program.clash && !redelimit(path)) {
        *nerr = 101;
        setmsg("ERROR", *nerr);
        apcmsg(path);
        return;
    }
    // The script's path is handed to sh as an argument, never spliced into
    // a command line.
    if (!zspawnwait({"sh", path})) {
        *nerr = 1111;
        setmsg("ERROR", *nerr);
        return;
    }
    ::unlink(path.c_str());
}

namespace {
// A clean-up step that failed without a message number (a close or a
// removal refused by the system reports -1) still leaves a message that
// QUIT can print: "System operation failed" and what could not be done.
int quit_failure(int nerr, const std::string& what) {
    if (nerr > 0) return nerr;
    setmsg("ERROR", 1111);
    apcmsg(what);
    return 1111;
}
}  // namespace

int zquit(int status) {
    int nerr = 0;
    if (runtimehooks.endgraphics) runtimehooks.endgraphics(&nerr);
    if (nerr != 0) return quit_failure(nerr, "(ending graphics devices)");
    nerr = 0;
    if (runtimehooks.capf) runtimehooks.capf(&nerr);
    if (nerr != 0) return quit_failure(nerr, "(closing the alphanumeric pick file)");
    nerr = 0;
    if (runtimehooks.chpf) runtimehooks.chpf(&nerr);
    if (nerr != 0) return quit_failure(nerr, "(closing the HYPO pick file)");
    // The scratch family ZDFL01 ... is not removed here: nothing in KEB
    // writes those names, so a file of such a name in the working
    // directory is somebody else's and stays.
    if (runtimehooks.xyzcleanup) runtimehooks.xyzcleanup();
    std::fflush(nullptr);
    std::exit(status);
}

void zsleep(int* ms) {
    if (*ms <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
}

void zinfo(char* ktime, int, char* kdate, int, char* ksystem, int) {
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    ::localtime_r(&now, &lt);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    std::memcpy(ktime, buf, 9);
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", lt.tm_mon + 1, lt.tm_mday, lt.tm_year % 100);
    std::memcpy(kdate, buf, 9);
    std::memcpy(ksystem, "UNIX", 5);
}

void zgetgd(char* device, int size) {
    const char* d = std::getenv("KEBGRAPHICSDEVICE");
    std::string name = d ? d : "xwindows";
    for (int i = 0; i < size; ++i) device[i] = i < static_cast<int>(name.size()) ? name[static_cast<size_t>(i)] : ' ';
}

void zgwindowsize_(int* rows, int* cols, int* nerr) {
    struct winsize ws;
    if (::isatty(0) && ::ioctl(0, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
        *rows = ws.ws_row;
        *cols = ws.ws_col;
        *nerr = 0;
    } else {
        *nerr = 1;
    }
}

}  // namespace keb
