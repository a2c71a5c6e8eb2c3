// A private X server for one test: Xvfb on a display number it picks
// itself (-displayfd), so that tests running side by side never share a
// server, and a second connection of the test's own to look at the screen.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace keb::test {

class XvfbServer {
public:
    // depth 24: TrueColor; depth 8: PseudoColor.
    // extra: more arguments for the server.
    explicit XvfbServer(int depth, const std::vector<std::string>& extra = {}) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = "1152x900x" + std::to_string(depth);
        // -noreset: the server would otherwise reset when its last client
        // leaves and hang up on a client connecting meanwhile.
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp",
                                         "-noreset"};
        if (depth == 8) args.insert(args.end(), {"-cc", "3"});
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        // The server writes its display number when it is ready.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("Xvfb gave no display number");
        }
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
        dpy_ = XOpenDisplay(name_.c_str());
        if (dpy_ == nullptr) {
            stop();
            throw std::runtime_error("cannot connect to Xvfb");
        }
        // The test's own connection survives a server that a test stops.
        XSetIOErrorExitHandler(dpy_, [](Display*, void*) {}, nullptr);
    }
    ~XvfbServer() {
        if (dpy_) XCloseDisplay(dpy_);
        stop();
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& name() const { return name_; }
    Display* display() const { return dpy_; }

    // Ends the server (a lost connection for its clients).
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }
private:
    pid_t pid_ = 0;
    std::string name_;
    Display* dpy_ = nullptr;
};

// Runs a program with an argument vector; its exit status (-1 when it could
// not run).
inline int runprogram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A screen capture of one window through xwd and xwdtopnm, as 8-bit RGB.
struct Capture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The colour at column x, row y as 0xRRGGBB.
    unsigned at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return static_cast<unsigned>(rgb[i]) << 16 | static_cast<unsigned>(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

inline Capture capturewindow(unsigned long window) {
    char cmd[128];
    std::snprintf(cmd, sizeof cmd, "xwd -silent -nobdrs -id 0x%lx | xwdtopnm -quiet", window);
    Capture c;
    FILE* p = ::popen(cmd, "r");
    if (p == nullptr) return c;
    char magic[3] = {0};
    int maxval = 0;
    if (std::fscanf(p, "%2s %d %d %d", magic, &c.width, &c.height, &maxval) == 4 && std::string(magic) == "P6" &&
        maxval > 0) {
        std::fgetc(p);
        const size_t n = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3;
        c.rgb.resize(n);
        const int bytes = maxval > 255 ? 2 : 1;
        for (size_t i = 0; i < n; ++i) {
            int v = std::fgetc(p);
            if (bytes == 2) v = v << 8 | std::fgetc(p);
            c.rgb[i] = static_cast<unsigned char>((v * 255 + maxval / 2) / maxval);
        }
    }
    ::pclose(p);
    return c;
}

// Waits (bounded by `seconds`) until whether some client selects key presses
// on the window is `wanted`; true when it came to be. A display that cannot
// be opened counts as one where nobody selects them.
inline bool waitkeyselection(const std::string& display, unsigned long window, bool wanted, int seconds) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return !wanted;
    bool done = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done && std::chrono::steady_clock::now() < end) {
        XWindowAttributes a;
        const bool selected = XGetWindowAttributes(d, window, &a) && (a.all_event_masks & KeyPressMask);
        done = selected == wanted;
    }
    XCloseDisplay(d);
    return done;
}

// Waits until some client selects key presses on the window: the program
// has begun waiting for the cursor.
inline bool waitforkeys(const std::string& display, unsigned long window) {
    return waitkeyselection(display, window, true, 60);
}

// Waits until no client selects key presses on the window any more; false
// when some still does after the time allowed.
inline bool waitkeysgone(const std::string& display, unsigned long window) {
    return waitkeyselection(display, window, false, 60);
}

}  // namespace keb::test
