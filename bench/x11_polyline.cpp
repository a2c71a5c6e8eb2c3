// Driver of bench/x11_polyline.sh: one frame of 100 polylines of 10,000
// points each, drawn through the device manager into the X11 device, and
// the same points drawn by plain Xlib with XDrawLines into a window of the
// same size on the same server. The two run RUNS times in alternating
// order (the device, Xlib, Xlib, the device, ...), each timed up to a round
// trip that returns once the server has drawn everything. Prints the
// median milliseconds of each on the first line, then per side the median
// user and system CPU seconds of this client (getrusage) and, when
// XVFB_PID names the server's process, the server's (from its /proc stat,
// in clock ticks), which does the drawing for both sides.
//
//   x11_polyline_bench RUNS
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/x11.h"
#include "usage_clock.h"

namespace {

constexpr int NLINES = 100;
constexpr int NPOINTS = 10000;

double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The user and system seconds the process PID has used, from its stat
// line; zero when there is none.
usage process_usage(const char* pid) {
    usage u{0, 0, 0};
    if (pid == nullptr) return u;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return u;
    char line[1024];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* p = got ? std::strrchr(line, ')') : nullptr;
    if (p == nullptr) return u;
    unsigned long ut = 0, st = 0;
    long minflt = 0;
    // After the name: state, 6 numbers, minflt, 3 numbers, utime, stime.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %ld %*u %*u %*u %lu %lu", &minflt, &ut, &st) != 3) return u;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return usage{ut / tick, st / tick, minflt};
}

usage difference(usage a, usage b) {
    return usage{b.user - a.user, b.sys - a.sys, b.minflt - a.minflt};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int nerr = 0;
    keb::inigem();
    keb::begingraphics(&nerr);
    keb::begindevice("xwindows", 9, &nerr);
    if (nerr != 0) {
        std::fprintf(stderr, "cannot begin the X11 device (%d)\n", nerr);
        return 1;
    }
    keb::beginframe(0, &nerr);
    float ratio = 0.75f;
    keb::getratio(&ratio);

    // Wiggly lines across the plot area, in view-space units.
    std::vector<float> x(static_cast<size_t>(NLINES) * NPOINTS), y(x.size());
    for (int l = 0; l < NLINES; ++l)
        for (int i = 0; i < NPOINTS; ++i) {
            const size_t k = static_cast<size_t>(l) * NPOINTS + static_cast<size_t>(i);
            x[k] = static_cast<float>(i) / (NPOINTS - 1);
            y[k] = ratio * (0.5f + 0.45f * std::sin(0.01f * static_cast<float>(i) + 0.3f * static_cast<float>(l)));
        }

    unsigned W = 0, H = 0;
    {
        // The plot area's size, for the plain window and its pixel points.
        Display* probe = XOpenDisplay(nullptr);
        Window root;
        int px, py;
        unsigned bw, depth;
        XGetGeometry(probe, keb::x11plotwindow(1), &root, &px, &py, &W, &H, &bw, &depth);
        XCloseDisplay(probe);
    }

    // The plain Xlib program's window, beside the device's.
    Display* d = XOpenDisplay(nullptr);
    const int s = DefaultScreen(d);
    Window win = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, W, H, 0, BlackPixel(d, s), WhitePixel(d, s));
    XMapWindow(d, win);
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, s));
    XSync(d, False);
    std::vector<XPoint> pts(NPOINTS);

    auto device_frame = [&] {
        keb::beginframe(0, &nerr);
        const double t0 = now();
        for (int l = 0; l < NLINES; ++l)
            keb::drawpolyline(&x[static_cast<size_t>(l) * NPOINTS], &y[static_cast<size_t>(l) * NPOINTS], NPOINTS);
        keb::endframe(0, &nerr);
        return now() - t0;
    };
    auto xlib_frame = [&] {
        XClearWindow(d, win);
        XSync(d, False);
        const double t0 = now();
        for (int l = 0; l < NLINES; ++l) {
            for (int i = 0; i < NPOINTS; ++i) {
                const size_t k = static_cast<size_t>(l) * NPOINTS + static_cast<size_t>(i);
                const float w1 = static_cast<float>(W - 1), h1 = static_cast<float>(H - 1);
                pts[static_cast<size_t>(i)].x = static_cast<short>(x[k] * w1);
                pts[static_cast<size_t>(i)].y = static_cast<short>(h1 - y[k] * w1);
            }
            XDrawLines(d, win, gc, pts.data(), NPOINTS, CoordModeOrigin);
        }
        XSync(d, False);
        return now() - t0;
    };
    // One frame of each untimed, then the timed ones in alternating order.
    device_frame();
    xlib_frame();
    const char* server = std::getenv("XVFB_PID");
    std::vector<double> ms[2];
    std::vector<usage> client[2], srv[2];
    for (int r = 0; r < 2 * runs; ++r) {
        // 0 1 1 0 0 1 ...: the device's frames at 0 and 3 of every four.
        const int side = (r % 4 == 0 || r % 4 == 3) ? 0 : 1;
        const usage s0 = process_usage(server), c0 = usage_now();
        ms[side].push_back(side == 0 ? device_frame() : xlib_frame());
        client[side].push_back(usage_since(c0));
        srv[side].push_back(difference(s0, process_usage(server)));
    }
    XFreeGC(d, gc);
    XCloseDisplay(d);
    keb::endgraphics(&nerr);
    std::printf("%.2f %.2f\n", median(ms[0]), median(ms[1]));
    const char* names[2] = {"device manager and X11 device", "plain Xlib XDrawLines"};
    for (int side = 0; side < 2; ++side) {
        auto& c = client[side];
        auto& v = srv[side];
        std::qsort(c.data(), c.size(), sizeof(usage), usage_cmp);
        std::qsort(v.data(), v.size(), sizeof(usage), usage_cmp);
        const usage cm = c[(c.size() - 1) / 2], vm = v[(v.size() - 1) / 2];
        std::printf("  %-30s client user %.4f s sys %.4f s; server user %.2f s sys %.2f s\n", names[side], cm.user,
                    cm.sys, vm.user, vm.sys);
    }
    return 0;
}
