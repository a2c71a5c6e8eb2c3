// The graphics-environment state (start-up values, save and restore, the
// cyclic attribute lists) and the cursor bracket.
#include "graphics_fixture.h"

namespace keb::test {
namespace {

using Log = std::vector<std::string>;

TEST_F(Graphics, StartUpEnvironment) {
    EXPECT_FLOAT_EQ(cmgem.xvpfrlo, 0.1f);
    EXPECT_FLOAT_EQ(cmgem.xvpfrhi, 0.9f);
    EXPECT_FLOAT_EQ(cmgem.yvpfrlo, 0.15f);
    EXPECT_FLOAT_EQ(cmgem.yvpfrhi, 0.9f);
    EXPECT_FLOAT_EQ(cmgem.yvsp[1], 0.75f);
    EXPECT_TRUE(cmgem.annobot && cmgem.annoleft && !cmgem.annotop && !cmgem.annoright);
    EXPECT_TRUE(cmgem.ticktop && cmgem.tickbot && cmgem.tickright && cmgem.tickleft);
    EXPECT_FLOAT_EQ(cmgem.txdef, 0.02f);
    EXPECT_EQ(cmgem.icolcur, 2147483647);
    EXPECT_EQ(cmgem.nsymlist, 15);
    EXPECT_EQ(cmgem.iisym[14], 16);
    EXPECT_EQ(fieldtext(kmgem.ktxtype, 9), "SOFTWARE");
    EXPECT_EQ(fieldtext(kmgem.kloc[3], 9), "LEFT");
    EXPECT_TRUE(cmgdm.lsofttx);
}

TEST_F(Graphics, SaveAndRestoreTheWholeEnvironmentOnce) {
    // Restoring with nothing saved changes nothing.
    cmgem.xfixed = 1;
    plrest();
    EXPECT_EQ(cmgem.xfixed, 1);
    plsave();
    cmgem.xfixed = 0;
    cmgem.nylab = 12;
    setfield(kmgem.ktitle, MTITLE, "changed");
    plrest();
    EXPECT_EQ(cmgem.xfixed, 1);
    EXPECT_EQ(cmgem.nylab, 0);
    EXPECT_EQ(fieldtext(kmgem.ktitle, MTITLE), "");
    cmgem.xfixed = 5;
    plrest();  // a second restore without a new save
    EXPECT_EQ(cmgem.xfixed, 5);
}

TEST_F(Graphics, EndingAFrameClearsThePrintRequestInTheSaveAreaToo) {
    on("xwindows");
    plsave();
    int nerr = 0;
    cmgem.autoframe = 0;
    beginframe(0, &nerr);
    cmgem.printreq = 1;
    cmgemsav.printreq = 1;
    setfield(kmgem.kprinter, MPRINTER, "lp0");
    cmgemsav.autoframe = 0;
    endframe(0, &nerr);
    plrest();
    EXPECT_TRUE(cmgem.autoframe);
    EXPECT_FALSE(cmgem.printreq);
    EXPECT_EQ(kmgem.kprinter[0], '\0');
}

TEST_F(Graphics, CyclicListsStepAndRestart) {
    const int list[4] = {1, 2, 3, 4};
    struct Case {
        int current, position, wantnext, wantpos;
    } cases[] = {
        {3, 0, 4, 4},  // located, then stepped
        {3, 4, 1, 1},  // a valid position is trusted and wraps
        {9, 0, 1, 1},  // a value not in the list restarts the list
        {1, 2, 3, 3},  // the position wins over the value
        {2, 7, 3, 3},  // a position beyond the list is located again
    };
    for (const Case& c : cases) {
        int pos = c.position, next = 0;
        incat(c.current, list, 4, &pos, &next);
        EXPECT_EQ(next, c.wantnext) << c.current << " " << c.position;
        EXPECT_EQ(pos, c.wantpos) << c.current << " " << c.position;
    }
}

TEST_F(Graphics, CursorBracketLeavesOnlyTheCursorDevice) {
    // Only the window: nothing changes.
    on("xwindows");
    calllog().clear();
    cursoron();
    cursoroff();
    EXPECT_TRUE(calllog().empty());
    // File and window: the file device is off while the cursor is read and
    // back afterwards, with the window still on; an open frame is ended.
    both();
    int nerr = 0;
    beginframe(0, &nerr);
    calllog().clear();
    cursoron();
    EXPECT_FALSE(Lgdon(2));
    EXPECT_TRUE(Lgdon(3));
    EXPECT_FALSE(cmgdm.lframe);
    EXPECT_EQ(calllog(), (Log{"2:endframe", "3:endframe", "2:enddevice"}));
    float x = 0.1f, y = 0.2f;
    char key = ' ';
    cursor0(&x, &y, &key);
    EXPECT_EQ(key, 'A');
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    EXPECT_EQ(slotlog(3).back(), "cursor");
    EXPECT_EQ(slotlog(3)[slotlog(3).size() - 2], "move 0.1000 0.2000");
    cursoroff();
    EXPECT_TRUE(Lgdon(2) && Lgdon(3));
    // With only the file device there is no cursor device: the cursor
    // returns its arguments, and the file device comes back afterwards.
    on("kgf");
    cursoron();
    EXPECT_FALSE(Lgdon(2));
    x = 0.1f;
    key = ' ';
    cursor0(&x, &y, &key);
    EXPECT_EQ(key, ' ');
    EXPECT_FLOAT_EQ(x, 0.1f);
    cursoroff();
    EXPECT_TRUE(Lgdon(2));
    EXPECT_FALSE(Lgdon(3));
}

TEST_F(Graphics, WorldCursorAnswersInWorldCoordinates) {
    on("xwindows");
    setworld(0, 10, -1, 1);
    setvport(0.0, 1.0, 0.0, 0.5);
    float x = 2.0f, y = 0.0f;
    char key = ' ';
    worldcursor(&x, &y, &key);
    EXPECT_NEAR(x, 5.0f, 1e-5);  // the device answers (0.5, 0.25)
    EXPECT_NEAR(y, 0.0f, 1e-5);
    EXPECT_EQ(key, 'A');
    char text[8];
    x = 0.3f;
    cursortext(&x, &y, text, sizeof text);
    EXPECT_EQ(fieldtext(text, sizeof text), "typed");
}

}  // namespace
}  // namespace keb::test
