// Driver of bench/x11_polyline.sh: one frame of 100 polylines of 10,000
// points each, drawn through the device manager into the X11 device, and
// the same points drawn by plain Xlib with XDrawLines into a window of the
// same size on the same server. Each is timed up to a round trip that
// returns once the server has drawn everything; the best of RUNS is
// printed in milliseconds.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/x11.h"

namespace {

constexpr int NLINES = 100;
constexpr int NPOINTS = 10000;

double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        keb::beginframe(0, &nerr);
        const double t0 = now();
        for (int l = 0; l < NLINES; ++l)
            keb::drawpolyline(&x[static_cast<size_t>(l) * NPOINTS], &y[static_cast<size_t>(l) * NPOINTS], NPOINTS);
        keb::endframe(0, &nerr);
        best = std::min(best, now() - t0);
    }

    // The plain Xlib program.
    Display* d = XOpenDisplay(nullptr);
    const int s = DefaultScreen(d);
    Window win = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, W, H, 0, BlackPixel(d, s), WhitePixel(d, s));
    XMapWindow(d, win);
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, s));
    XSync(d, False);
    double anchor = 1e30;
    std::vector<XPoint> pts(NPOINTS);
    for (int r = 0; r < runs; ++r) {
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
        anchor = std::min(anchor, now() - t0);
    }
    XFreeGC(d, gc);
    XCloseDisplay(d);
    keb::endgraphics(&nerr);
    std::printf("%.2f %.2f\n", best, anchor);
    return 0;
}
