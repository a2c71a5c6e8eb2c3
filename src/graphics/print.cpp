/*
 * Prints a frame file with two child processes run one after the other, handing a temporary file
 * from the first to the second. Each child is waited for, because its exit status decides the next
 * step and the file may be removed only when the spooler has finished.
 */
#include "graphics/print.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/messages.h"

extern char** environ;

namespace keb {

namespace {

// Runs a program found on PATH with its own argument vector (no shell) and
// waits: its exit status, or -1 when it could not be started or did not
// exit normally.
int spawnwait(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Buffered output goes out before the child writes, so that the two keep their order.
    std::fflush(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so it is waited for again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void warn(int number, const std::string& text) {
    setmsg("WARNING", number);
    apcmsg(text);
    outmsg();
    clrmsg();
}

}  // namespace

void printkgf(const char* kgffile, const char* printer) {
    const char* t = std::getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/kebprintXXXXXX";
    std::vector<char> ps(pattern.begin(), pattern.end());
    ps.push_back('\0');
    const int fd = ::mkstemp(ps.data());
    if (fd < 0) {
        warn(2406, kgffile);
        return;
    }
    ::close(fd);
    const std::string psfile = ps.data();
    if (spawnwait({"kgftops", kgffile, psfile}) != 0) {
        warn(2406, kgffile);
        ::unlink(psfile.c_str());
        return;
    }
    std::vector<std::string> lpr{"lpr"};
    if (printer != nullptr && printer[0] != '\0') {
        std::string p = printer;
        // For a name of blanks only, find_last_not_of gives npos, npos + 1 is 0, and the whole
        // string goes, so no -P is passed.
        p.erase(p.find_last_not_of(' ') + 1);
        if (!p.empty()) {
            lpr.push_back("-P");
            lpr.push_back(p);
        }
    }
    lpr.push_back(psfile);
    const int status = spawnwait(lpr);
    if (status != 0) warn(2407, std::to_string(status));
    ::unlink(psfile.c_str());
}

}  // namespace keb
