// The device manager: turning devices on and off, frames, windows, status
// and ratio queries, as the recording devices see them.
#include <unistd.h>

#include <algorithm>

#include "graphics_fixture.h"

namespace keb::test {
namespace {

using Log = std::vector<std::string>;

TEST_F(Graphics, BeginningOneDeviceEndsTheOthersAListKeepsAll) {
    on("xwindows");
    EXPECT_TRUE(Lgdon(3));
    on("kgf");
    EXPECT_TRUE(Lgdon(2));
    EXPECT_FALSE(Lgdon(3));
    EXPECT_EQ(slotlog(3).back(), "enddevice");
    both();
    EXPECT_TRUE(Lgdon(2) && Lgdon(3));
    // Case and abbreviation do not matter.
    on("Xw");
    EXPECT_TRUE(Lgdon(3));
    EXPECT_FALSE(Lgdon(2));
}

TEST_F(Graphics, UnknownNameTurnsEveryDeviceOffWithoutError) {
    both();
    int nerr = -1;
    begindevice("plotter", 8, &nerr);
    EXPECT_EQ(nerr, 0);
    for (int n = 1; n <= 5; ++n) EXPECT_FALSE(Lgdon(n)) << n;
    int any = 1;
    getstatus("ANY", &any);
    EXPECT_EQ(any, 0);
    // A blank name names no device either (slots 1, 4 and 5 have blank names).
    begindevice("   ", 4, &nerr);
    EXPECT_EQ(nerr, 0);
    for (int n = 1; n <= 5; ++n) EXPECT_FALSE(Lgdon(n)) << n;
}

TEST_F(Graphics, EndingAnUnknownDeviceIsError201WithTheName) {
    on("kgf");
    int nerr = 0;
    enddevice("plotter", 8, &nerr);
    EXPECT_EQ(nerr, 201);
    EXPECT_NE(message().find("plotter"), std::string::npos) << message();
    EXPECT_TRUE(Lgdon(2));
    clrmsg();
    enddevice("KGF", 4, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_FALSE(Lgdon(2));
}

TEST_F(Graphics, EndingAllEndsTheLayerAndTheNextBeginStartsItAgain) {
    both();
    int nerr = 0;
    enddevice("ALL", 4, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_FALSE(cmgdm.lginit);
    EXPECT_FALSE(Lgdon(2) || Lgdon(3));
    cmgdm.iwindow = 7;
    cmgdm.nctmax = 0;
    on("kgf");
    EXPECT_TRUE(cmgdm.lginit);
    EXPECT_EQ(cmgdm.iwindow, 1);
    EXPECT_EQ(cmgdm.nctmax, 7);  // the colour table was read again
}

TEST_F(Graphics, WindowNumbersAreClampedToOneAndTen) {
    on("xwindows");
    for (auto [asked, got] : {std::pair{0, 1}, {11, 10}, {-3, 1}, {5, 5}}) {
        int nerr = 0;
        beginwindow(asked, &nerr);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(cmgdm.iwindow, got) << asked;
        Log l = slotlog(3);
        auto last = std::find_if(l.rbegin(), l.rend(), [](const std::string& e) { return e.rfind("beginwindow", 0) == 0; });
        ASSERT_NE(last, l.rend());
        EXPECT_EQ(*last, "beginwindow " + std::to_string(got));
    }
}

TEST_F(Graphics, NewWindowYExtentFollowsTheDevicesThatAreOn) {
    // Only a page device: the window's y extent is scaled by the device
    // ratio and limited to it.
    on("kgf");
    Log k = slotlog(2);
    EXPECT_NE(std::find(k.begin(), k.end(), "createwindow 1 0.0500 0.8500 0.3000 0.7125"), k.end());
    EXPECT_EQ(icolmode, 2);
    EXPECT_EQ(cmgdm.icolor, cmgdm.nctmax);  // a new window starts in the last colour
    // With the window device on the extent stands as it is; each device
    // limits it to its own screen.
    calllog().clear();
    x11.windows.clear();
    int nerr = 0;
    both();
    beginwindow(2, &nerr);
    Log x = slotlog(3);
    EXPECT_NE(std::find(x.begin(), x.end(), "createwindow 2 0.0700 0.8700 0.4200 0.9700"), x.end());
    Log k2 = slotlog(2);
    EXPECT_NE(std::find(k2.begin(), k2.end(), "createwindow 2 0.0700 0.8700 0.4200 0.7500"), k2.end());
    EXPECT_EQ(icolmode, 0);  // the window device's colour maps hold no image table
}

TEST_F(Graphics, AnyAndActiveAndCursorStatusByKeyword) {
    on("kgf");
    struct Case {
        const char* keyword;
        int want;
    } cases[] = {{"ANY", 1}, {"any", 1}, {"Any", 0}, {"ACTIVE", 0}, {"PASSIVE", 1}, {"CURSOR", 0}, {"x", 0}};
    for (const Case& c : cases) {
        int got = -1;
        getstatus(c.keyword, &got);
        EXPECT_EQ(got, c.want) << c.keyword;
    }
    both();
    int got = 0;
    getstatus("ac", &got);
    EXPECT_EQ(got, 1);
    getstatus("C", &got);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(cmgdm.igdcur, 3);
}

TEST_F(Graphics, FrameWithNoDeviceBeginsTheDefaultDevice) {
    setfield(kdefdev, sizeof kdefdev, "kgf");
    int nerr = 0;
    beginframe(0, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_TRUE(Lgdon(2));
    EXPECT_TRUE(cmgdm.lframe);
    // The file device starts every frame with the current attributes.
    Log k = slotlog(2);
    auto f = std::find(k.begin(), k.end(), "beginframe");
    ASSERT_NE(f, k.end());
    ASSERT_GE(k.end() - f, 4);
    EXPECT_EQ(f[1], "setcolor " + std::to_string(cmgdm.icolor));
    EXPECT_EQ(f[2], "setlinestyle 1");
    EXPECT_EQ(f[3], "settextsize 0.0133 0.0200");
    // The view space follows the page.
    float x0, x1, y0, y1;
    getvspace(&x0, &x1, &y0, &y1);
    EXPECT_FLOAT_EQ(y1, 0.75f);
}

TEST_F(Graphics, EndingOneDeviceEndsTheOpenFrameEverywhereFirst) {
    both();
    int nerr = 0;
    beginframe(0, &nerr);
    calllog().clear();
    enddevice("kgf", 4, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(calllog(), (Log{"2:endframe", "3:endframe", "2:enddevice"}));
    EXPECT_FALSE(cmgdm.lframe);
    EXPECT_TRUE(cmgem.autoframe);
}

TEST_F(Graphics, ADeviceErrorStopsTheLaterSlotsAndKeepsTheState) {
    both();
    kgf.errors["beginframe"] = 7;
    int nerr = 0;
    beginframe(0, &nerr);
    EXPECT_EQ(nerr, 7);
    EXPECT_FALSE(cmgdm.lframe);
    EXPECT_TRUE(slotlog(3).empty() || slotlog(3).back() != "beginframe");
    kgf.errors.clear();
    beginframe(0, &nerr);
    x11.errors["endframe"] = 9;
    endframe(0, &nerr);
    EXPECT_EQ(nerr, 9);
    EXPECT_TRUE(cmgdm.lframe);  // a frame that fails to end stays open
    x11.errors.clear();
    endframe(0, &nerr);
    EXPECT_FALSE(cmgdm.lframe);
    // A device that fails to begin keeps its flag.
    on("kgf");
    x11.errors["begindevice"] = 203;
    on("kgf");
    begindevice("xwindows", 9, &nerr);
    EXPECT_EQ(nerr, 203);
    EXPECT_FALSE(Lgdon(3));
}

TEST_F(Graphics, RatiosAreTheLowestAnswerOrOne) {
    float r = 0;
    getratio(&r);
    EXPECT_FLOAT_EQ(r, 1.0f);
    both();
    getratio(&r);
    EXPECT_FLOAT_EQ(r, 0.6f);
    getdeviceratio(&r);
    EXPECT_FLOAT_EQ(r, 0.75f);
    x11.answersratio = false;
    on("xwindows");
    getratio(&r);
    EXPECT_FLOAT_EQ(r, 1.0f);
}

TEST_F(Graphics, BeginningADeviceSetsTheWidthUnitOfTheLastOneInSlotOrder) {
    on("kgf");
    EXPECT_FLOAT_EQ(cmgem.widunit, 0.0003f);
    on("xwindows");
    EXPECT_FLOAT_EQ(cmgem.widunit, 0.00095f);
    on("kgf");
    both();  // KGF stays on, X11 begins last
    EXPECT_FLOAT_EQ(cmgem.widunit, 0.00095f);
}

TEST_F(Graphics, DeviceNamesAndTheirCount) {
    int count = 0;
    getmaxdevices(&count);
    EXPECT_EQ(count, 5);
    char name[13];
    const char* want[] = {"", "", "KGF", "XWINDOWS", "", "", ""};
    for (int n = 0; n <= 6; ++n) {
        getdevicename(n, name, sizeof name);
        EXPECT_EQ(fieldtext(name, sizeof name), want[n]) << n;
    }
}

TEST_F(Graphics, ThePageIsUnlimitedWhenStandardInputOrOutputIsNoTerminal) {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) GTEST_SKIP() << "run at a terminal";
    // Whatever device serves text: the window device, or the null device.
    x11.alphalines = 40;
    int n = 0;
    char fill[2];
    getalphainfo(&n, fill, sizeof fill);
    EXPECT_EQ(n, MUNLIMITEDPAGE);
    cmgdm.igdtxt = 4;
    getalphainfo(&n, fill, sizeof fill);
    EXPECT_EQ(n, MUNLIMITEDPAGE);
    EXPECT_EQ(fill[0], ' ');
}

TEST_F(Graphics, EraseAndFlushReachEveryDeviceUntilOneFails) {
    both();
    calllog().clear();
    int nerr = 0;
    erase(&nerr);
    flushbuffer(&nerr);
    EXPECT_EQ(calllog(), (Log{"2:erase", "3:erase", "2:flushbuffer", "3:flushbuffer"}));
    kgf.errors["flushbuffer"] = 3;
    calllog().clear();
    flushbuffer(&nerr);
    EXPECT_EQ(nerr, 3);
    EXPECT_EQ(calllog(), (Log{"2:flushbuffer"}));
}

TEST_F(Graphics, PrintingAFrameWithOnlyTheWindowBeginsATemporaryFileDevice) {
    on("xwindows");
    int nerr = 0;
    beginframe(1, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_TRUE(Lgdon(2));
    EXPECT_TRUE(cmgem.printtemp);
    EXPECT_TRUE(cmgem.printreq);
    endframe(0, &nerr);
    EXPECT_FALSE(Lgdon(2));
    EXPECT_TRUE(Lgdon(3));
    EXPECT_FALSE(cmgem.printtemp || cmgem.printreq);
    EXPECT_FALSE(cmgdm.lframe);
}

}  // namespace
}  // namespace keb::test
