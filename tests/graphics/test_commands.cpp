// The device commands (module 3) and graphics-environment commands
// (module 4) run from typed command lines against recording devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "cmdline/cmdstack.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "graphics/gcm.h"
#include "graphics/gemcmd.h"
#include "graphics/kgf.h"
#include "graphics_fixture.h"
#include "runtime/exm.h"
#include "runtime/fixedtext.h"

namespace keb::test {
namespace {

// Adds the command-line state to the Graphics fixture, so that a test can type a line, run it and
// then look at the shared blocks such as cmgem and cmgdm that the command changed.
class Commands : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        inimsg();
        inicom();
        inicsf();
        iniexm();
        // Set after iniexm, so that this value holds whatever iniexm stores.
        cmexm.lcorrection = 0;
        // The delimiters and quotes are read from the kmcsf and cmcsf fields, so inicsf has to run
        // before this.
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
    }

    // Runs line (command word first) through the dispatcher of its module;
    // the command's error number.
    static int run(int module, int index, const std::string& line) {
        int nerr = 0, more = 0;
        // The line is stored first, then gc reports through more that a command is waiting. Both
        // checks let the test go on, so a failure here shows up next to the line that caused it.
        pcmsg(line.c_str(), static_cast<int>(line.size()), &nerr);
        EXPECT_EQ(nerr, 0) << line;
        gc(&more, &nerr);
        EXPECT_EQ(more, 1) << line;
        char word[9];
        int n = 0;
        // Takes the command word off the line. The dispatcher picks the command by index and must
        // find only the arguments left, which is why "zz" will do as a word in some tests.
        lcchar(8, word, sizeof word, &n);
        // Complaints about arguments go to standard output, so they are captured here and kept for
        // printed().
        testing::internal::CaptureStdout();
        if (module == 3) xgcmc(index, &nerr);
        else xgemc(index, &nerr);
        printed() = testing::internal::GetCapturedStdout();
        return nerr;
    }
    // Holds the output of the latest run() only, since each call replaces it. Check it before
    // running another line.
    static std::string& printed() {
        static std::string text;
        return text;
    }
};

TEST_F(Commands, DispatchersRefuseIndicesWithoutACommand) {
    // A copy of the whole block, so that a change to any field shows, not just to the ones a test
    // would think of.
    const CmGem before = cmgem;
    EXPECT_EQ(run(4, 48, "zz"), 0);
    EXPECT_EQ(std::memcmp(&before, &cmgem, sizeof cmgem), 0) << "index 48 changes nothing";
    struct Case { int module, index; const char* where; } cases[] = {{4, 49, "in XGEMC"}, {4, 0, "in XGEMC"},
                                                                    {3, 6, "in XGCMC"}, {3, 0, "in XGCMC"}};
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.module, c.index, "zz"), 901) << c.index;
        EXPECT_NE(message().find(c.where), std::string::npos) << message();
        // The next case may expect the same routine name, and an old message left in place would
        // satisfy it.
        clrmsg();
    }
}

TEST_F(Commands, ScaleWordsSetBothAxes) {
    // Commands 1 to 4 set one axis to 0 or 1 and leave the other alone; 5 to 8 set both, with x
    // given first, so 7 is x = 1 and y = 0.
    struct Case { int index, x, y; } cases[] = {{1, 0, -1}, {2, 1, -1}, {3, -1, 0}, {4, -1, 1},
                                              {5, 0, 0},  {6, 0, 1},  {7, 1, 0},  {8, 1, 1}};
    for (const auto& c : cases) {
        // -1 is neither of the two settings, so it marks an axis that the command did not touch.
        cmgem.ixscal = cmgem.iyscal = -1;
        EXPECT_EQ(run(4, c.index, "zz"), 0);
        EXPECT_EQ(cmgem.ixscal, c.x) << c.index;
        EXPECT_EQ(cmgem.iyscal, c.y) << c.index;
    }
}

TEST_F(Commands, TicksAndAxesSides) {
    // The expected switches follow from the start-up state: all ticks on, and axes at the bottom
    // and left. So "ticks off left" leaves the other three on, and "axes on top" adds to bottom
    // and left. ONLY clears the rest, including the right side that ON had just set in the last
    // line.
    struct Case { int index; const char* line; int top, bottom, right, left; } cases[] = {
        {20, "ticks only left", 0, 0, 0, 1},
        {20, "ticks off all", 0, 0, 0, 0},
        {20, "ticks off left", 1, 1, 1, 0},
        {19, "axes only bottom left", 0, 1, 0, 1},
        {19, "axes on top", 1, 1, 0, 1},
        {19, "axes on right only top", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Back to the start-up switches before each line; otherwise the result would depend on the
        // lines before it.
        inigem();
        ASSERT_EQ(run(4, c.index, c.line), 0) << c.line;
        // The four switches are read as an array starting at the top one, so this relies on the
        // fields lying next to each other in the order top, bottom, right, left.
        const int* sw = c.index == 20 ? &cmgem.ticktop : &cmgem.annotop;
        EXPECT_EQ(sw[0], c.top) << c.line;
        EXPECT_EQ(sw[1], c.bottom) << c.line;
        EXPECT_EQ(sw[2], c.right) << c.line;
        EXPECT_EQ(sw[3], c.left) << c.line;
    }
}

TEST_F(Commands, LineListKeepsTenAndWarnsOnce) {
    ASSERT_EQ(run(4, 30, "line 3"), 0);
    EXPECT_EQ(cmgem.ilinesty, 3);
    EXPECT_EQ(run(4, 30, "line list standard"), 0);
    EXPECT_EQ(cmgem.ilinesty, 3) << "LIST STANDARD keeps the style";
    // Twelve numbers are given: 5, then 2 to 12. The first ten are kept, so the last entry holds
    // 10, and the first number becomes the current style.
    ASSERT_EQ(run(4, 30, "line list 5 2 3 4 5 6 7 8 9 10 11 12"), 0);
    EXPECT_EQ(cmgem.nlinelist, 10);
    EXPECT_EQ(cmgem.iiline[9], 10);
    EXPECT_EQ(cmgem.ilinesty, 5);
    ASSERT_EQ(run(4, 30, "line list"), 0);
    EXPECT_EQ(cmgem.nlinelist, 4) << "an empty list is the start-up one";
}

TEST_F(Commands, SymbolAndColourLists) {
    EXPECT_EQ(run(4, 32, "symbol 17"), 1001);
    // As with lines, the first entry becomes the current symbol; giving a list also turns symbols
    // on.
    ASSERT_EQ(run(4, 32, "symbol list 3 5"), 0);
    EXPECT_EQ(cmgem.isymcur, 3);
    EXPECT_EQ(cmgem.nsymlist, 2);
    EXPECT_EQ(cmgem.symon, 1);

    // Names and numbers may be mixed. The list holds ten, but here the later colours overwrite the
    // last entry instead of being dropped: entry 10 takes 7, then 7, then 2. Red, the first,
    // becomes the current colour 1.
    ASSERT_EQ(run(4, 36, "color list red green blue 1 2 3 4 5 6 7 7 2"), 0);
    EXPECT_EQ(cmgem.ncollist, 10);
    EXPECT_EQ(cmgem.iicol[9], 2) << "the twelfth colour ends in entry 10";
    EXPECT_EQ(cmgem.icolcur, 1);
    ASSERT_EQ(run(4, 36, "color skeleton black background white"), 0);
    // In this table black is the last index and white is index 0.
    EXPECT_EQ(cmgem.iskelcol, cmgdm.nctmax);
    EXPECT_EQ(cmgem.ibackcol, 0);
    EXPECT_EQ(cmgem.icolcur, 1) << "SKELETON leaves the data colour";
    // A number that is no index of the colour table is refused, and the
    // list and the colours stay as they were.
    for (const char* line : {"color list 1 8", "color 1000", "color -5", "color skeleton 1e30"}) {
        // In "color list 1 8" the 1 is valid and the 8 is past the last index, 7. The list still
        // has ten entries afterwards, so a refused list is not stored in part.
        EXPECT_EQ(run(4, 36, line), 1001) << line;
        EXPECT_NE(printed().find("OUTSIDE ALLOWED RANGE:"), std::string::npos) << line;
        EXPECT_EQ(cmgem.ncollist, 10) << line;
        EXPECT_EQ(cmgem.icolcur, 1) << line;
        EXPECT_EQ(cmgem.iskelcol, cmgdm.nctmax) << line;
    }
    // An unknown word gives the same error number as a bad index, but a different text.
    EXPECT_EQ(run(4, 36, "color skeleton nosuch"), 1001);
    EXPECT_NE(printed().find("NEED NAME OF A COLOR:"), std::string::npos) << printed();
}

TEST_F(Commands, WidthOffAndOnKeepBothWidths) {
    // A device has to be on, or there would be no setwidth calls to look for.
    on("kgf");
    ASSERT_EQ(run(4, 46, "width 4 skeleton 3"), 0);
    calllog().clear();
    ASSERT_EQ(run(4, 46, "width off"), 0);
    EXPECT_EQ(cmgem.widthon, 0);
    bool thin = false;
    // The whole log is searched, because other calls may come before or after the one that
    // matters.
    for (const auto& e : calllog()) thin = thin || e == "2:setwidth 1";
    EXPECT_TRUE(thin) << "OFF sends the thinnest width to the devices";
    ASSERT_EQ(run(4, 46, "width on"), 0);
    // Neither width is given again, so 4 and 3 must have survived the OFF.
    EXPECT_EQ(cmgem.iwidcur, 4);
    EXPECT_EQ(cmgem.iskelwid, 3);
    EXPECT_EQ(run(4, 46, "width skeleton"), 1001);
    EXPECT_NE(printed().find("NEED SKELETON WIDTH VALUE:"), std::string::npos) << printed();
}

TEST_F(Commands, TitleAndGtext) {
    // The quotes keep the blank inside the title, and ntitle counts it: "Sismo 1" is 7 characters.
    // LARGE selects txsiz[3], as TINY selects txsiz[0] below.
    ASSERT_EQ(run(4, 24, "title 'Sismo 1' size large location bottom"), 0);
    EXPECT_EQ(cmgem.titleon, 1);
    EXPECT_EQ(fieldtext(kmgem.ktitle, MTITLE), "Sismo 1");
    EXPECT_EQ(cmgem.ntitle, 7);
    EXPECT_FLOAT_EQ(cmgem.titlesize, cmgem.txsiz[3]);
    EXPECT_EQ(cmgem.ititleloc, 2);
    ASSERT_EQ(run(4, 24, "title Seismogram"), 0) << "a single word is the text";
    ASSERT_EQ(run(4, 35, "gtext hardware size tiny"), 0);
    EXPECT_EQ(fieldtext(kmgem.ktxtype, 9), "HARDWARE");
    // One GTEXT size goes to all of these heights, two of which are kept outside cmgem.
    for (float h : {cmgem.txdef, cmgem.titlesize, cmgem.xlabsize, cmgem.ylabsize, cmgem.axtxsize, pktxsize,
                    fidtxsize})
        EXPECT_FLOAT_EQ(h, cmgem.txsiz[0]);
}

TEST_F(Commands, ViewSpaceAndWindowsRefuseEmptyShapes) {
    on("kgf");
    float full = 0.0f, ratio = 0.0f;
    int lfull = 0;
    // The ratio is read before the refused commands, to be compared with what is stored after
    // them.
    getvspacetype(&lfull, &ratio);
    EXPECT_EQ(run(3, 4, "vspace 0"), 1001);
    EXPECT_EQ(run(3, 4, "vspace -1"), 1001);
    getvspacetype(&lfull, &full);
    EXPECT_FLOAT_EQ(full, ratio) << "a refused ratio is not stored";
    ASSERT_EQ(run(3, 4, "vspace 1.0"), 0);
    float x0, x1, y0, y1;
    getvspace(&x0, &x1, &y0, &y1);
    // The tolerance allows for rounding in the differences of floats; the ratio 1.0 asks for equal
    // sides.
    EXPECT_NEAR(x1 - x0, y1 - y0, 1e-6) << "square";
    EXPECT_NEAR(x0 + x1, 1.0f, 1e-6) << "centred from left to right";

    // Equal limits make a window of no width. Exact comparison is right here, since a refused
    // command must not write either limit.
    const float before[2] = {Xwindowmin(2), Xwindowmax(2)};
    EXPECT_EQ(run(4, 41, "window 2 xsize 0.5 0.5"), 1001);
    EXPECT_EQ(Xwindowmin(2), before[0]);
    EXPECT_EQ(Xwindowmax(2), before[1]);
    ASSERT_EQ(run(4, 41, "window 2 xsize 0.2 0.6 ysize 0.1 0.3"), 0);
    EXPECT_FLOAT_EQ(Xwindowmin(2), 0.2f);
    EXPECT_FLOAT_EQ(Ywindowmax(2), 0.3f);
}

TEST_F(Commands, BegindevicesTakesTheFirstThreeNamesAndTheFifth) {
    // Names that match no device are passed over without an error, so only the one that survives
    // in the list decides what is on.
    ASSERT_EQ(run(3, 1, "begindevices nosuch1 nosuch2 nosuch3 xwindows kgf"), 0);
    EXPECT_TRUE(Lgdon(2));
    EXPECT_FALSE(Lgdon(3)) << "the fourth name is replaced by the fifth";
    ASSERT_EQ(run(3, 1, "begindevices nosuch"), 0);
    EXPECT_FALSE(Lgdon(2) || Lgdon(3)) << "a name that is no device turns every device off";
    EXPECT_EQ(run(3, 1, "begindevices"), 1001);
    EXPECT_NE(printed().find("NO DEVICE NAME:"), std::string::npos);
    // Ending is stricter than beginning: an unknown name here is an error and is quoted in the
    // message.
    EXPECT_EQ(run(3, 2, "enddevices NOSUCH"), 201);
    EXPECT_NE(message().find("NOSUCH"), std::string::npos) << message();
}

TEST_F(Commands, LoadctableByNumberNameAndDirectory) {
    // The expected colours are read from the table files themselves.
    auto first = [](const std::string& path) {
        std::ifstream in(path);
        // If the file cannot be opened these stay at -1, which no loaded table should match, so a
        // missing file does not pass as a black first entry.
        int r = -1, g = -1, b = -1;
        in >> r >> g >> b;
        return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
    };
    auto loaded = [] {
        return std::to_string(cmpsct.kgfred[0]) + " " + std::to_string(cmpsct.kgfgreen[0]) + " " +
               std::to_string(cmpsct.kgfblue[0]);
    };
    // Table 11 is compared with the file "prism", which ties the numbering to the file names.
    ASSERT_EQ(run(4, 47, "loadctable 11"), 0);
    EXPECT_EQ(loaded(), first(std::string(KEB_AUX_DIR) + "/ctables/prism"));
    for (const char* number : {"0", "18"}) {
        // 0 and 18 are the nearest numbers outside the range of 1 to 17.
        EXPECT_EQ(run(4, 47, std::string("loadctable ") + number), 1040) << number;
        EXPECT_EQ(fieldtext(kmmsg.kmsglines[0], MCMSG + 1),
                  std::string("Colour table number must be from 1 to 17: ") + number);
        clrmsg();
    }

    char dir[] = "/tmp/kebctXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    { std::ofstream("mytable") << "12 34 56\n78 90 12\n"; }
    // The file was closed by the end of its block above, so its text is written out before the
    // command reads it.
    EXPECT_EQ(run(4, 47, "loadctable dir current mytable"), 0);
    EXPECT_EQ(loaded(), "12 34 56");
    EXPECT_EQ(cmgdm.npsct, 2);
    std::remove("mytable");
    // The process goes back before the directory is removed, and the table was deleted first
    // because rmdir takes only an empty directory.
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
}

}  // namespace
}  // namespace keb::test

namespace keb::test {
namespace {

// Commands that only set fields of the graphics environment: each line
// against the fields it must leave behind (start-up values otherwise).
TEST_F(Commands, SettersLeaveTheirFields) {
    // index is the command's number in module 4, and holds is called after the line has run.
    // Several checks also name a neighbouring field that must keep its start-up value, such as
    // ydecround after "xdecade off". For label 3 the arrays differ in their base: lplab and kplab
    // use element 2, while xplabpos and plabangle use element 3.
    struct Case {
        int index;
        const char* line;
        std::function<bool()> holds;
    } cases[] = {
        {9, "xdecade off", [] { return cmgem.xdecround == 0 && cmgem.ydecround == 1; }},
        {13, "xvport 0.2 0.7", [] { return cmgem.xvpfrlo == 0.2f && cmgem.xvpfrhi == 0.7f; }},
        {15, "xdiv increment 0.5 power off",
         [] { return cmgem.xincon == 1 && cmgem.xinc == 0.5f && cmgem.xnumon == 0 && cmgem.xexpon == 0; }},
        {16, "ydiv number 7", [] { return cmgem.ynumon == 1 && cmgem.nynum == 7 && cmgem.yincon == 0; }},
        {17, "grid solid",
         [] { return cmgem.xgridon && cmgem.ygridon && cmgem.ixgridsty == cmgem.isolid &&
                     cmgem.iygridsty == cmgem.isolid; }},
        {38, "ygrid dotted", [] { return !cmgem.xgridon && cmgem.ygridon && cmgem.iygridsty == cmgem.idotted; }},
        {22, "xwiden 0.1", [] { return cmgem.xwidenon == 1 && cmgem.xwiden == 0.1f; }},
        {28, "floor off", [] { return cmgem.flooron == 0; }},
        {45, "nullval -1", [] { return cmgem.nullon == 1 && cmgem.nullval == -1.0f; }},
        {27, "qdp 200 kgf off",
         [] { return cmgem.qdpterm == 1 && cmgem.nqdpterm == 200 && cmgem.qdpkgf == 0 && cmgem.nqdpkgf == 200; }},
        {40, "tsize large 0.05 ratio 1", [] { return cmgem.txsiz[3] == 0.05f && cmgem.txratio == 1.0f; }},
        {40, "tsize old", [] { return cmgem.txsiz[0] == cmgem.otxsiz[0] && cmgem.txratio == cmgem.otxratio; }},
        {39, "plabel 3 'P wave' position 0.3 0.4 90",
         [] { return cmgem.iplabcur == 3 && cmgem.lplab[2] == 1 && cmgem.xplabpos[3] == 0.3f &&
                     cmgem.plabangle[3] == 90.0f && cmgem.lplabl[2] == 0 &&
                     fieldtext(kmgem.kplab[2], MTITLE) == "P wave"; }},
        {29, "wait every", [] { return lwaitfr == 1 && lwaitlast == 1; }},
        {29, "wait plots off", [] { return lwaitfr == 0 && lwaitlast == 0; }},
    };
    for (const auto& c : cases) {
        inigem();
        // These two lie outside cmgem and are set by hand. Starting from 1 and 0, "wait every" has
        // to raise lwaitlast and "wait plots off" has to lower lwaitfr.
        lwaitfr = 1;
        lwaitlast = 0;
        EXPECT_EQ(run(4, c.index, c.line), 0) << c.line;
        EXPECT_TRUE(c.holds()) << c.line;
    }
    // PLABEL without a number takes the label after the last, never past 25.
    cmgem.iplabcur = 25;
    EXPECT_EQ(run(4, 39, "plabel on"), 0);
    EXPECT_EQ(cmgem.iplabcur, 25);
}

}  // namespace
}  // namespace keb::test
