// The X11 window device on a private Xvfb, once on a 24-bit TrueColor
// screen and once on an 8-bit PseudoColor screen: window geometry, colours
// on the screen (captured with xwd), images, line styles, resizing, the
// cursor driven with xdotool, and X errors that must not end the program.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "graphics/ctable.h"
#include "graphics/drivers.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/images.h"
#include "graphics/x11.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "x11_server.h"

namespace keb::test {
namespace {

unsigned rgb8(double r, double g, double b) {
    auto c = [](double v) { return static_cast<unsigned>(std::lround(v * 255.0)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

// Colours compared channel by channel, one step of 255 apart at most (the
// colour cells of an 8-bit screen keep 16-bit values).
::testing::AssertionResult samecolour(unsigned got, unsigned want) {
    for (int s = 0; s <= 16; s += 8) {
        const int a = static_cast<int>((got >> s) & 0xff), b = static_cast<int>((want >> s) & 0xff);
        if (std::abs(a - b) > 1) {
            char text[64];
            std::snprintf(text, sizeof text, "got %06x, want %06x", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class X11 : public ::testing::TestWithParam<int> {
protected:
    std::unique_ptr<XvfbServer> server;
    int W = 0, H = 0;

    void SetUp() override {
        setenv("KEBAUX", KEB_AUX_DIR, 1);
        inimsg();
        server = std::make_unique<XvfbServer>(GetParam(), serverargs());
        resetgddevices();
        cmgdm = CmGdm{};
        icolmode = 0;
        bellON = 1;
        setfield(kdefdev, sizeof kdefdev, "xwindows");
        inigem();
        int nerr = 0;
        begingraphics(&nerr);
        ASSERT_EQ(nerr, 0);
        begindevice("xwindows", 9, &nerr);
        ASSERT_EQ(nerr, 0);
        ASSERT_TRUE(Lgdon(3));
        beginframe(0, &nerr);
        ASSERT_EQ(nerr, 0);
        size();
        clrmsg();
    }

    virtual std::vector<std::string> serverargs() const { return {}; }

    void TearDown() override {
        int nerr = 0;
        endgraphics(&nerr);
        resetgddevices();
        clrmsg();
        server.reset();
    }

    Display* dpy() const { return server->display(); }
    unsigned long plot() const { return x11plotwindow(cmgdm.iwindow); }
    unsigned long base() const { return x11basewindow(cmgdm.iwindow); }

    void size() {
        Window root;
        int x, y;
        unsigned w, h, bw, depth;
        ASSERT_TRUE(XGetGeometry(dpy(), plot(), &root, &x, &y, &w, &h, &bw, &depth));
        W = static_cast<int>(w);
        H = static_cast<int>(h);
    }

    // View-space y of the centre of pixel row k counted from the bottom.
    double yrow(int k) const { return (k + 0.5) / (W - 1); }
    double xcol(int k) const { return (k + 0.5) / (W - 1); }

    void hline(int colour, int k) {
        setcolor(colour);
        move(0.0, yrow(k));
        draw(1.0, yrow(k));
    }

    Capture frameshot() {
        int nerr = 0;
        endframe(0, &nerr);
        EXPECT_EQ(nerr, 0);
        flushbuffer(&nerr);
        return capturewindow(plot());
    }

    // Runs xdotool with the arguments once the program waits for the cursor.
    std::thread drive(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        const std::string display = server->name();
        const unsigned long window = plot();
        return std::thread([display, window, args] {
            if (!waitforkeys(display, window)) return;
            runprogram(args);
            // A wait that the keys did not end is ended by a Return sent to
            // the window, so that the test fails instead of hanging.
            if (!waitkeysgone(display, window))
                runprogram({"xdotool", "key", "--window", std::to_string(window), "Return"});
        });
    }
    std::string plotid() const { return std::to_string(plot()); }
    std::string titleid() const {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        std::string id;
        if (XQueryTree(dpy(), base(), &root, &parent, &kids, &n)) {
            for (unsigned i = 0; i < n; ++i)
                if (kids[i] != plot()) id = std::to_string(kids[i]);
            XFree(kids);
        }
        return id;
    }
};

TEST_P(X11, WindowOneIsABaseWindowWithTitleBarAndPlotArea) {
    struct Expect {
        unsigned long window;
        int x, y, w, h;
    };
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    ASSERT_TRUE(XQueryTree(dpy(), base(), &root, &parent, &kids, &n));
    XFree(kids);
    EXPECT_EQ(parent, DefaultRootWindow(dpy()));
    EXPECT_EQ(n, 2u);
    const unsigned long title = std::stoul(titleid());
    for (const Expect& e : {Expect{base(), 57, 44, 920, 523}, Expect{title, -4, -4, 920, 25},
                            Expect{plot(), -4, 25, 920, 494}}) {
        int x, y;
        unsigned w, h, bw, depth;
        ASSERT_TRUE(XGetGeometry(dpy(), e.window, &root, &x, &y, &w, &h, &bw, &depth));
        EXPECT_EQ(x, e.x);
        EXPECT_EQ(y, e.y);
        EXPECT_EQ(static_cast<int>(w), e.w);
        EXPECT_EQ(static_cast<int>(h), e.h);
        EXPECT_EQ(bw, 4u);
    }
    float ratio = 0;
    getratio(&ratio);
    EXPECT_FLOAT_EQ(ratio, 494.0f / 920.0f);

    // The title bar holds the title in the "9x15" font at column 6,
    // baseline 17: the same text drawn by this test into a window of its
    // own gives the same pixels.
    Window ref = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 0, 600, 920, 25, 0,
                                     BlackPixel(dpy(), 0), WhitePixel(dpy(), 0));
    XMapWindow(dpy(), ref);
    XFontStruct* font = XLoadQueryFont(dpy(), "9x15");
    ASSERT_NE(font, nullptr);
    GC gc = XCreateGC(dpy(), ref, 0, nullptr);
    XSetForeground(dpy(), gc, BlackPixel(dpy(), 0));
    XSetFont(dpy(), gc, font->fid);
    XClearWindow(dpy(), ref);
    XDrawString(dpy(), ref, gc, 6, 17, "Graphics Window:  1", 19);
    XSync(dpy(), False);
    XImage* a = XGetImage(dpy(), title, 0, 0, 920, 25, AllPlanes, ZPixmap);
    XImage* b = XGetImage(dpy(), ref, 0, 0, 920, 25, AllPlanes, ZPixmap);
    ASSERT_TRUE(a && b);
    int differ = 0, inked = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 920; ++x) {
            differ += XGetPixel(a, x, y) != XGetPixel(b, x, y);
            inked += XGetPixel(a, x, y) == BlackPixel(dpy(), 0);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inked, 100);
    XDestroyImage(a);
    XDestroyImage(b);
    XFreeGC(dpy(), gc);
    XFreeFont(dpy(), font);
}

TEST_P(X11, DeviceColoursReachTheScreenInBothColourModes) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        int nerr = 0;
        if (mode == 2) {
            setpsctable(&nerr);
            ASSERT_EQ(nerr, 0);
            ASSERT_EQ(icolmode, 2);
            beginframe(0, &nerr);
        }
        for (int i = 0; i <= cmgdm.nctmax; ++i) hline(i, 20 + 4 * i);
        // The corners of the coordinate rule: (0, 0) is column 0, row H - 1;
        // (1, H / W) is column W - 1, row 0.
        setcolor(1);
        move(0.0, 0.0);
        draw(0.0, 0.0);
        move(1.0, static_cast<double>(H) / W);
        draw(1.0, static_cast<double>(H) / W);
        const Capture c = frameshot();
        ASSERT_EQ(c.width, W);
        for (int i = 0; i <= cmgdm.nctmax; ++i) {
            const unsigned want = rgb8(cmgdm.ctred[i], cmgdm.ctgreen[i], cmgdm.ctblue[i]);
            for (int x : {0, W / 2, W - 1}) EXPECT_TRUE(samecolour(c.at(x, H - 1 - (20 + 4 * i)), want)) << i;
        }
        const unsigned red = rgb8(cmgdm.ctred[1], cmgdm.ctgreen[1], cmgdm.ctblue[1]);
        EXPECT_TRUE(samecolour(c.at(0, H - 1), red));
        EXPECT_TRUE(samecolour(c.at(W - 1, 0), red));
        EXPECT_TRUE(samecolour(c.at(1, H - 2), 0xffffff));
    }
}

TEST_P(X11, ImagesAndColourBarsShowTheImageTableAndItsGreyRamp) {
    int nerr = 0;
    setpsctable(&nerr);
    ASSERT_EQ(nerr, 0);
    const int m = cmgdm.npsct, n = cmgdm.nctmax + 1;
    ASSERT_GT(m, 10);
    // Two rows of four columns; the data's last row is drawn on top.
    const int js[2][4] = {{0, 3, 7, m - 1}, {1, 2, m / 2, m - 2}};
    float data[8];
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) data[r * 4 + k] = static_cast<float>((js[r][k] + 0.5) / m * 100.0);
    for (int kind : {2, 1}) {
        SCOPED_TRACE(kind);
        if (kind == 1) {
            changectable(n, 1);
            icolmode = 1;
        }
        beginframe(0, &nerr);
        ImageSet* img = fill_image(2, 4, data, 0.0, 100.0, m, cmgdm.nctmax, 7, &nerr);
        ASSERT_EQ(nerr, 0);
        put_image(img, 100, 50, 4, 2, &nerr);
        ASSERT_EQ(nerr, 0);
        ImageSet* bar = fill_colorbar(m, 3, cmgdm.nctmax, 7, &nerr);
        ASSERT_EQ(nerr, 0);
        put_image(bar, 300, 10, 3, static_cast<unsigned>(m), &nerr);
        const Capture c = frameshot();
        auto want = [&](int j) {
            if (kind == 2)
                return rgb8(cmpsct.psred[j] / 65535.0, cmpsct.psgreen[j] / 65535.0, cmpsct.psblue[j] / 65535.0);
            const double g = ((254 - j) * 256 - 1) / 65535.0;
            return rgb8(g, g, g);
        };
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(samecolour(c.at(100 + k, 50 + 1 - r), want(js[r][k])));
        for (int row : {0, 1, m / 2, m - 1})
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(samecolour(c.at(300 + k, 10 + row), want(m - 1 - row))) << row;
        EXPECT_TRUE(samecolour(c.at(303, 10), 0xffffff));
        // Device colours still draw with their own entries.
        hline(2, 5);
        const Capture d = frameshot();
        EXPECT_TRUE(samecolour(d.at(10, H - 6), rgb8(cmgdm.ctred[2], cmgdm.ctgreen[2], cmgdm.ctblue[2])));
    }
}

TEST_P(X11, LineStylesDashOrDrawSolid) {
    struct Case {
        int style, expected;
        const char* pattern;  // 8 pixels from column 0, '#' drawn
    };
    const Case cases[] = {{9, 1, "########"}, {1, 1, "########"}, {4, 4, "####...."}, {2, 2, "###.###."}};
    int k = 10;
    for (const Case& c : cases) {
        setlinestyle(c.style);
        int style = 0;
        getlinestyle(&style);
        EXPECT_EQ(style, c.expected);
        hline(cmgdm.nctmax, k);
        k += 10;
    }
    const Capture shot = frameshot();
    k = 10;
    for (const Case& c : cases) {
        std::string got;
        for (int x = 0; x < 8; ++x) got += shot.at(x, H - 1 - k) == 0 ? '#' : '.';
        EXPECT_EQ(got, c.pattern) << c.style;
        k += 10;
    }
}

TEST_P(X11, ResizedWindowGivesTheNextFrameItsRatio) {
    ASSERT_EQ(runprogram({"xdotool", "windowsize", std::to_string(base()), "600", "400"}), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The server has resized the window once this client sees the new size.
    bool resized = false;
    while (!resized && std::chrono::steady_clock::now() < deadline) {
        XWindowAttributes a;
        resized = XGetWindowAttributes(dpy(), base(), &a) && a.width == 600 && a.height == 400;
    }
    ASSERT_TRUE(resized);
    // The device learns the size from the ConfigureNotify event on its own
    // connection, which may arrive after this client saw the new size when
    // the machine is loaded: the frames begun until then keep the old size,
    // and a later one takes the new ratio.
    int nerr = 0;
    float ratio = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        beginframe(0, &nerr);
        ASSERT_EQ(nerr, 0);
        getratio(&ratio);
        if (ratio == 371.0f / 600.0f) break;
        endframe(0, &nerr);
        ASSERT_EQ(nerr, 0);
    }
    EXPECT_FLOAT_EQ(ratio, 371.0f / 600.0f);
    // The device fits its plot area to the new size with requests that
    // reach the server when it next flushes: the plot area has the new
    // geometry once the server has them.
    flushbuffer(&nerr);
    ASSERT_EQ(nerr, 0);
    while (std::chrono::steady_clock::now() < deadline) {
        size();
        if (W == 600 && H == 371) break;
    }
    EXPECT_EQ(W, 600);
    EXPECT_EQ(H, 371);
    // The new size is drawn in: the top right corner of the view space.
    setcolor(1);
    move(1.0, static_cast<double>(ratio));
    draw(1.0, static_cast<double>(ratio));
    const Capture c = frameshot();
    EXPECT_TRUE(samecolour(c.at(599, 0), 0xff0000));
}

TEST_P(X11, CursorReturnsKeysButtonsAndPositions) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // xdotool's arguments
        char expected;
        int x, y;
    };
    const std::string p = plotid(), t = titleid();
    const Case cases[] = {
        {"a key in the title bar does not end the wait",
         {"mousemove", "--window", t, "20", "10", "key", "q", "mousemove", "--window", p, "100", "200", "key", "a"},
         'a', 100, 200},
        {"a button returns the character passed in",
         {"mousemove", "--window", p, "50", "60", "click", "1"}, 'z', 50, 60},
        {"a modifier alone does not end the wait",
         {"mousemove", "--window", p, "7", "8", "key", "Shift_L", "key", "x"}, 'x', 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float x = 0.5f, y = 0.2f;
        char key = 'z';
        std::thread driver = drive(c.keys);
        cursor0(&x, &y, &key);
        driver.join();
        EXPECT_EQ(key, c.expected);
        EXPECT_FLOAT_EQ(x, static_cast<float>(c.x) / static_cast<float>(W - 1));
        EXPECT_FLOAT_EQ(y, static_cast<float>(H - 1 - c.y) / static_cast<float>(W - 1));
    }
}

TEST_P(X11, CrosshairFollowsThePointerInTheCurrentColourAndIsRemoved) {
    setcolor(1);
    const std::string display = server->name();
    const unsigned long window = plot();
    const int w = W;
    bool seen = false;
    std::thread driver([&] {
        if (!waitforkeys(display, window)) return;
        runprogram({"xdotool", "mousemove", "--window", std::to_string(window), "100", "200"});
        // The crosshair follows once the program has read the motion.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!seen && std::chrono::steady_clock::now() < end) {
            const Capture c = capturewindow(window);
            seen = c.width == w && c.at(100, 5) == 0xff0000 && c.at(w - 5, 200) == 0xff0000 &&
                   c.at(101, 5) == 0xffffff;
        }
        runprogram({"xdotool", "key", "a"});
    });
    float x = 0, y = 0;
    char key = 'z';
    cursor0(&x, &y, &key);
    driver.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(key, 'a');
    int nerr = 0;
    flushbuffer(&nerr);
    const Capture c = capturewindow(plot());
    EXPECT_EQ(c.at(100, 5), 0xffffffu);
    EXPECT_EQ(c.at(W - 5, 200), 0xffffffu);
}

TEST_P(X11, TypedLinesEndWithReturn) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        std::string expected;
        int x, y;
    };
    const std::string p = plotid();
    const std::string longline(140, 'k');
    const Case cases[] = {
        {"three letters at the first key's position",
         {"mousemove", "--window", p, "30", "40", "key", "a", "mousemove", "--window", p, "90", "95", "key", "b", "c",
          "Return"},
         "abc", 30, 40},
        {"Return alone", {"mousemove", "--window", p, "11", "12", "key", "Return"}, "", 11, 12},
        {"characters past 131 are dropped",
         {"mousemove", "--window", p, "5", "6", "type", "--delay", "0", longline + "\r"},
         std::string(131, 'k'), 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float x = 0, y = 0;
        char text[1002];
        std::memset(text, 'X', sizeof text);
        std::thread driver = drive(c.keys);
        cursortext(&x, &y, text, sizeof text);
        driver.join();
        EXPECT_EQ(std::string(text), c.expected);
        EXPECT_FLOAT_EQ(x, static_cast<float>(c.x) / static_cast<float>(W - 1));
        EXPECT_FLOAT_EQ(y, static_cast<float>(H - 1 - c.y) / static_cast<float>(W - 1));
    }
}

TEST_P(X11, PlotAreaDestroyedByAnotherClientGivesAWarningNotAnExit) {
    const unsigned long old = plot();
    XDestroyWindow(dpy(), old);
    XSync(dpy(), False);
    ::testing::internal::CaptureStdout();
    hline(1, 10);
    int nerr = 0;
    endframe(0, &nerr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 0);
    EXPECT_NE(out.find("X11 request failed"), std::string::npos) << out;
    EXPECT_NE(out.find("in X_"), std::string::npos) << out;
    EXPECT_TRUE(Lgdon(3));
    // The next frame makes the window again and draws in it.
    ::testing::internal::CaptureStdout();
    beginframe(0, &nerr);
    EXPECT_EQ(nerr, 0);
    ASSERT_NE(plot(), 0u);
    EXPECT_NE(plot(), old);
    hline(1, 10);
    const Capture c = frameshot();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(samecolour(c.at(10, H - 11), 0xff0000));
}

TEST_P(X11, LostConnectionEndsTheDeviceNotTheProgram) {
    server->stop();
    ::testing::internal::CaptureStdout();
    hline(1, 10);
    int nerr = 0;
    endframe(0, &nerr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("X11 connection lost; device ended"), std::string::npos) << out;
    EXPECT_FALSE(Lgdon(3));
    int any = 1;
    getstatus("ANY", &any);
    EXPECT_EQ(any, 0);
    // (Beginning the device again is not tried: the display number is free
    // now, and a test running beside this one may have taken it.)
}

TEST_P(X11, LongPolylinesAreDrawnWhole) {
    // More points than one request may carry: the line stays connected.
    const int n = getenv("NPTS") ? atoi(getenv("NPTS")) : 300000;
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<float>(xcol(i * 800 / n));
        y[i] = static_cast<float>(yrow(100));
    }
    setcolor(1);
    drawpolyline(x.data(), y.data(), n);
    const Capture c = frameshot();
    for (int col = 0; col < 800; ++col) ASSERT_TRUE(samecolour(c.at(col, H - 101), 0xff0000)) << col;
}

INSTANTIATE_TEST_SUITE_P(Screens, X11, ::testing::Values(24, 8),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 24 ? std::string("TrueColor") : std::string("PseudoColor");
                         });

// A server whose only fonts are the built-in ones has "fixed" but no
// "9x15": the titles are written in "fixed".
class X11BuiltinFonts : public X11 {
protected:
    std::vector<std::string> serverargs() const override { return {"-fp", "built-ins"}; }
};

TEST_P(X11BuiltinFonts, TitlesFallBackToFixed) {
    ASSERT_EQ(XLoadQueryFont(dpy(), "9x15"), nullptr);
    XFontStruct* fixed = XLoadQueryFont(dpy(), "fixed");
    ASSERT_NE(fixed, nullptr);
    const unsigned long title = std::stoul(titleid());
    const Capture c = capturewindow(title);
    ASSERT_EQ(c.width, 920);
    // Ink from column 6 up to the end of the text in "fixed", none after it.
    const int end = 6 + XTextWidth(fixed, "Graphics Window:  1", 19);
    int inside = 0, after = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) (x < end ? inside : after) += c.at(x, y) != 0xffffff;
    EXPECT_GT(inside, 50);
    EXPECT_EQ(after, 0);
    XFreeFont(dpy(), fixed);
}

INSTANTIATE_TEST_SUITE_P(Screens, X11BuiltinFonts, ::testing::Values(24, 8),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == 24 ? std::string("TrueColor") : std::string("PseudoColor");
                         });

// Without a server the device stays off.
TEST(X11NoServer, BeginningTheDeviceGives203) {
    setenv("KEBAUX", KEB_AUX_DIR, 1);
    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved ? saved : "";
    // A display number far above those the servers of parallel tests take.
    for (const char* display : {static_cast<const char*>(nullptr), ":4093", "/nonexistent/x11:0"}) {
        SCOPED_TRACE(display ? display : "unset");
        if (display) setenv("DISPLAY", display, 1);
        else unsetenv("DISPLAY");
        resetgddevices();
        cmgdm = CmGdm{};
        int nerr = 0;
        begingraphics(&nerr);
        begindevice("xwindows", 9, &nerr);
        EXPECT_EQ(nerr, 203);
        EXPECT_FALSE(Lgdon(3));
        clrmsg();
        endgraphics(&nerr);
    }
    if (saved) setenv("DISPLAY", keep.c_str(), 1);
    else unsetenv("DISPLAY");
}

// Front-end mode: device words starting with "x" name the GUI device in
// slot 5, which has one window, number 1; its entries draw nothing without
// a front end.
TEST(X11GuiMode, XWordsNameTheGuiDeviceWithItsOneWindow) {
    setenv("KEBAUX", KEB_AUX_DIR, 1);
    resetgddevices();
    cmgdm = CmGdm{};
    cmgdm.lgui = 1;
    int nerr = 0;
    begingraphics(&nerr);
    ASSERT_EQ(nerr, 0);
    char name[MGDNAME];
    getdevicename(5, name, sizeof name);
    EXPECT_STREQ(name, "GUI         ");
    begindevice("xwindows", 9, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_TRUE(Lgdon(5));
    EXPECT_FALSE(Lgdon(3));
    beginwindow(4, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmgdm.iwindow, 1);
    int w = 1, exists = 0;
    getwindowstatus(&w, &exists);
    EXPECT_EQ(exists, 1);
    beginframe(0, &nerr);
    EXPECT_EQ(nerr, 0);
    move(0.1, 0.1);
    draw(0.5, 0.5);
    float x = 0.25f, y = 0.5f;
    char key = 'k';
    cursor0(&x, &y, &key);
    EXPECT_EQ(key, 'k');
    EXPECT_FLOAT_EQ(x, 0.25f);
    endframe(0, &nerr);
    EXPECT_EQ(nerr, 0);
    endgraphics(&nerr);
    EXPECT_EQ(nerr, 0);
    cmgdm.lgui = 0;
    begingraphics(&nerr);
    getdevicename(5, name, sizeof name);
    EXPECT_EQ(std::string(name).find_first_not_of(' '), std::string::npos);
    endgraphics(&nerr);
}

}  // namespace
}  // namespace keb::test
