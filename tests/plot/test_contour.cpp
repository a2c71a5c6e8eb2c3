// Contour maps: the Z commands' parsing, the levels, styles and label
// texts of a grid, the tracing of single cells, the joining of pieces (and
// the index of line ends against a walk over every segment), ticks,
// labels, drawing on a recording device, and noisy grids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cmdline/test_options_fixture.h"
#include "graphics/graphics_fixture.h"
#include "plot/contour.h"
#include "plot/xyz.h"
#include "datafile/hdraccess.h"
#include "datafile/hdrnames.h"
#include "datafile/read_engine.h"
#include "datafile/header.h"
#include "plot/gam.h"
#include "runtime/blockmem.h"

namespace keb {

// The block of a file the test made, to be written.
[[maybe_unused]] float* madeblock(int slot) {
    int nerr = 0;
    // EXPECT is used here because an ASSERT macro returns without a value, which a function
    // returning a pointer does not allow. After a failure the pointer is still handed back, with
    // the failure recorded against the running test.
    float* block = ownblock(slot, &nerr);
    EXPECT_EQ(nerr, 0);
    return block;
}

namespace {
using test::calllog;

// Drops the trailing blanks of a padded field so that it can be compared with a plain literal. On
// a field of blanks alone find_last_not_of gives npos, npos + 1 wraps to 0, and the result is the
// empty string.
std::string field(const char* f) {
    std::string s(f);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// ---- The Z commands ----------------------------------------------------

class ZCommands : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        // Settings live in globals that outlast a test, so each test starts again from the
        // defaults.
        initcontattr();
    }
    void zrun(const std::string& line, void (*routine)(int*)) {
        int nerr = 0;
        run(line, routine, &nerr);
        EXPECT_EQ(nerr, 0) << line;
    }
};

TEST_F(ZCommands, LabelAndColourLists) {
    // The list is kept word by word: the 2 after float is an entry of its own, which makes three
    // entries, not two. contlabeltext later takes such a number as the digits of the form before
    // it.
    zrun("zlabels list float 2 int", xzlabels);
    EXPECT_EQ(cmcontouring.nlabellist, 3);
    EXPECT_EQ(field(kmcontouring.klabellist[0]), "FLOAT");
    EXPECT_EQ(field(kmcontouring.klabellist[1]), "2");
    EXPECT_EQ(field(kmcontouring.klabellist[2]), "INT");
    // A new list replaces the old one, so the count is 5 and not 3 + 5. Known forms are stored in
    // capitals, while other text such as Moho keeps its case because it is the label itself.
    zrun("zlabels list float2 on off exp3 Moho", xzlabels);
    EXPECT_EQ(cmcontouring.nlabellist, 5);
    EXPECT_EQ(field(kmcontouring.klabellist[0]), "FLOAT2");
    EXPECT_EQ(field(kmcontouring.klabellist[1]), "ON");
    EXPECT_EQ(field(kmcontouring.klabellist[2]), "OFF");
    EXPECT_EQ(field(kmcontouring.klabellist[3]), "EXP3");
    EXPECT_EQ(field(kmcontouring.klabellist[4]), "Moho");

    zrun("zcolors list red blue", xzcolors);
    EXPECT_EQ(cmcontouring.ncolors, 2);
    EXPECT_EQ(field(kmcontouring.kcolorlist[0]), "red");
    EXPECT_EQ(field(kmcontouring.kcolorlist[1]), "blue");
    EXPECT_EQ(cmcontouring.nlabellist, 5);  // the label list is another list
    std::string many = "zcolors on list";
    // One name more than the list holds. The count stays at 40 and the last slot ends up with the
    // last name read, c41, so c40 is the one lost.
    for (int i = 1; i <= 41; ++i) many += " c" + std::to_string(i);
    zrun(many, xzcolors);
    EXPECT_EQ(cmcontouring.ncolors, 40);
    EXPECT_EQ(field(kmcontouring.kcolorlist[39]), "c41");
    EXPECT_EQ(field(kmcontouring.kcolors), "ON");
    // LIST without names empties the list, a state that plotting has to cope with;
    // NoisyGridsFinish draws with it.
    zrun("zcolors list", xzcolors);
    EXPECT_EQ(cmcontouring.ncolors, 0);
}

TEST_F(ZCommands, TicksLevelsAndLabelSettings) {
    // An entry's sign is its direction and 0 means no ticks: on with direction up is 3, off is 0.
    // Iticklist counts from 1.
    zrun("zticks list on off direction up", xzticks);
    ASSERT_EQ(cmcontouring.nticklist, 2);
    EXPECT_EQ(Iticklist(1), 3);
    EXPECT_EQ(Iticklist(2), 0);
    // A direction given without a list turns the entries already stored, here 3 to -3.
    zrun("zticks direction down", xzticks);
    EXPECT_EQ(Iticklist(1), -3);
    zrun("zticks on spacing 0.2 length 0.01", xzticks);
    EXPECT_EQ(field(kmcontouring.kticks), "ON");
    EXPECT_FLOAT_EQ(cmcontouring.tickspacing, 0.2f);
    EXPECT_FLOAT_EQ(cmcontouring.ticklength, 0.01f);

    zrun("zlevels increment 0.5", xzlevels);
    // Asking for a number of levels cancels the increment set just before; a negative increment
    // stands for none given.
    zrun("zlevels number 10", xzlevels);
    EXPECT_LT(cmcontouring.zincrement, 0.0f);
    EXPECT_EQ(cmcontouring.nzlevelsreq, 10);
    zrun("zlevels list 1 2 3", xzlevels);
    // An increment after a list does not displace it: the mode remains LIST and the three levels
    // stay.
    zrun("zlevels increment 2", xzlevels);
    EXPECT_EQ(field(kmcontouring.klevmode), "LIST");
    EXPECT_EQ(cmcontouring.nzlevellist, 3);

    // The angle is given in degrees and kept in radians, 30 * pi / 180 = 0.5235988. A single size
    // sets both width and height. The three spacings are, in order, the distance from the line's
    // end, the distance between labels and the forced distance.
    zrun("zlabels on angle 30 size 0.01 spacing 0.2 0.3 0.4", xzlabels);
    EXPECT_NEAR(cmcontouring.labmaxangle, 0.5235988f, 1e-6);
    EXPECT_FLOAT_EQ(cmcontouring.labwidth, 0.01f);
    EXPECT_FLOAT_EQ(cmcontouring.labheight, 0.01f);
    EXPECT_FLOAT_EQ(cmcontouring.labenddist, 0.2f);
    EXPECT_FLOAT_EQ(cmcontouring.labspacing, 0.3f);
    EXPECT_FLOAT_EQ(cmcontouring.labforcedist, 0.4f);

    // Both lists are read, but the later keyword decides the mode; the region boundary is stored
    // all the same.
    zrun("zlines off regions 0 list 2 1", xzlines);
    EXPECT_EQ(field(kmcontouring.klines), "OFF");
    EXPECT_EQ(field(kmcontouring.klinemode), "LIST");  // LIST came last
    EXPECT_EQ(cmcontouring.nzregions, 1);

    // INITIALIZE brings every setting back.
    initcontattr();
    // These differ from what the commands above left behind: the number of levels goes from 10
    // back to 20 and the ticks from ON to OFF.
    EXPECT_EQ(cmcontouring.nzlevelsreq, 20);
    EXPECT_EQ(field(kmcontouring.kticks), "OFF");
    EXPECT_EQ(Iticklist(1), -3);
    EXPECT_EQ(cmcontouring.ncolors, 7);
}

TEST(ContourLabels, TextsOfOneLabelForm) {
    struct Case {
        const char* form;
        const char* next;
        float level;
        const char* text;
        bool used;
    };
    // The last column tells whether the word after the form was consumed, so that a caller
    // stepping through the list knows to skip it. FLOAT followed by 2 gives 2.50 and uses the word
    // up; FLOAT2 carries its own digit and leaves the next word alone.
    const Case cases[] = {
        {"ON", nullptr, 2.5f, "2.5", false},
        {"OFF", nullptr, 2.5f, "OFF", false},
        {"INT", nullptr, 2.7f, "3", false},
        {"FLOAT", "2", 2.5f, "2.50", true},
        {"FLOAT2", nullptr, 2.5f, "2.50", false},
        {"EXP2", nullptr, 2.5f, "2.50e+00", false},
        {"EXP", "1", 2.5f, "2.5e+00", true},
        {"FLOAT", nullptr, 2.5f, "2.5", false},     // the last word: shortest form
        {"FLOAT%n", nullptr, 2.5f, "2.5", false},   // no digit: never a format
        {"FLOAT", "%*d", 2.5f, "2.5", true},
        {"Moho", nullptr, 2.5f, "Moho", false},
    };
    for (const Case& c : cases) {
        char form[17], next[17], out[17];
        setfield(form, 17, c.form);
        // The buffer is filled even when there is no next word, but in that case contlabeltext
        // gets a null pointer, as for the last form of a list.
        setfield(next, 17, c.next ? c.next : "");
        bool used = false;
        contlabeltext(c.level, form, c.next ? next : nullptr, out, &used);
        EXPECT_EQ(field(out), c.text) << c.form;
        EXPECT_EQ(used, c.used) << c.form;
    }
}

// ---- Grids on the recording device ---------------------------------------

class Contour : public test::Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        initcontattr();
        // With the viewport set to the unit square, stored coordinates read directly as fractions
        // of the data window, which the expected strings below rely on.
        setvport(0.0, 1.0, 0.0, 1.0);
        setcontjoinwalk(false);
    }
    void TearDown() override {
        releasesegments();
        releasepoints();
        releaselabels();
        // IndexOfLineEndsJoinsAsTheWalk ends with the walk switched on, so the setting is put back
        // here for the tests that follow.
        setcontjoinwalk(false);
        Graphics::TearDown();
    }
    // Fills the level table directly, bypassing the choice of levels that plotcontdata makes.
    // There is no bounds check: v must fit the table.
    static void levels(std::vector<float> v) {
        cmcontouring.nzlevels = static_cast<int>(v.size());
        for (size_t i = 0; i < v.size(); ++i) cmcontouring.zlevels[i] = v[i];
    }
    // Every segment of the store as its points "x,y" joined by " ", with
    // " closed" when its last point closes it.
    static std::vector<std::string> store() {
        std::vector<std::string> out;
        int s = 0, k = 0, first = 0, last = 0;
        // The variable s is the cursor, starting at 0 and advanced by nextcontseg; k receives the
        // number of the level, counted from 1, not its value.
        while (nextcontseg(&s, &k, &first, &last)) {
            std::string line = std::to_string(k) + ":";
            int p = first, next = 0, type = 0;
            // A positive next is the record of the following point, and zero or less ends the
            // line. The guard keeps a chain that wrongly loops back on itself from hanging the
            // test.
            for (int guard = 0; guard < 100000; ++guard) {
                float xy[2];
                getcontpoint(p, xy, &next, &type);
                char b[64];
                // Four significant digits hide the rounding of float coordinates, so 0.3f prints
                // as 0.3.
                std::snprintf(b, sizeof b, " %.4g,%.4g", xy[0], xy[1]);
                line += b;
                if (next <= 0) break;
                p = next;
            }
            if (next == -2) line += " closed";
            out.push_back(line);
        }
        return out;
    }
    static void trace(const std::vector<float>& z, int nx, int ny) {
        int nerr = 0;
        calccontsegs(z.data(), nx, ny, &nerr);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to compare
        // whatever the store holds.
        ASSERT_EQ(nerr, 0);
    }
};

TEST_F(Contour, SingleCells) {
    struct Case {
        std::vector<float> z;  // ll, lr, ul, ur
        float level;
        std::vector<std::string> pieces;
    };
    // In the first case the level crosses each side halfway, as 1 lies midway between 0 and 2.
    // Four crossings could be paired in two ways; the expected pairing cuts off each high corner
    // by itself and leaves the low corners connected. The order of the points matters too: a piece
    // runs with the higher values on its right, so 0.5,0 to 1,0.5 has the lower right corner, 2,
    // on that side.
    const Case cases[] = {
        {{0, 2, 2, 0}, 1, {"1: 0.5,0 1,0.5", "1: 0.5,1 0,0.5"}},  // saddle, lr and ul above
        {{2, 0, 0, 2}, 1, {"1: 0,0.5 0.5,0", "1: 1,0.5 0.5,1"}},  // saddle, ll and ur above
        {{0, 1, 1, 1}, 0.5f, {"1: 0.5,0 0,0.5"}},
        // A corner equal to the level counts as above it: the level runs
        // from that corner.
        {{1, 2, 0, 1}, 1, {"1: 0,0 1,1"}},
        {{1, 3, 0, 2}, 1, {"1: 0,0 0.5,1"}},
        {{1, 0, 0, 0}, 1, {}},  // the level touches one corner only: no piece
        {{0, 0, 1, 1}, 1, {"1: 1,1 0,1"}},  // along the top edge, drawn by the cell below
        {{5, 5, 5, 5}, 5, {}},  // flat
    };
    for (const Case& c : cases) {
        levels({c.level});
        trace(c.z, 2, 2);
        EXPECT_EQ(store(), c.pieces) << c.z[0] << c.z[1] << c.z[2] << c.z[3];
        // The store is emptied between cases so that pieces of one cell are not counted or joined
        // with those of the next.
        releasesegments();
        releasepoints();
    }
    // Levels above a cell's least value and not above its largest only.
    levels({1, 2, 3});
    // Levels 1, 2 and 3 each cross the slope from 0 to 10 once. The cell below, with values from
    // 1.5 to 1.9, falls between levels 1 and 2, so none of the three crosses it.
    trace({0, 10, 0, 10}, 2, 2);
    EXPECT_EQ(store().size(), 3u);
    releasesegments();
    releasepoints();
    trace({1.5f, 1.9f, 1.6f, 1.7f}, 2, 2);
    EXPECT_TRUE(store().empty());
}

TEST_F(Contour, DataWindowMapsToTheViewport) {
    // z = column number on 10 columns, 2 rows; window columns 3..5.
    std::vector<float> z;
    for (int j = 0; j < 2; ++j)
        for (int i = 1; i <= 10; ++i) z.push_back(static_cast<float>(i));
    // The window maps to 0..1, so level 3.5 lands at (3.5 - 3) / (5 - 3) = 0.25 and level 4.5 at
    // 0.75. Level 7.5 exists in the grid but outside the window, so it gives no piece. The zero
    // limits leave both rows in use.
    setcontdatalim(3, 5, 0, 0);
    levels({3.5f, 4.5f, 7.5f});
    trace(z, 10, 2);
    EXPECT_EQ(store(), (std::vector<std::string>{"1: 0.25,0 0.25,1", "2: 0.75,0 0.75,1"}));  // higher on the right
}

TEST_F(Contour, JoiningPieces) {
    const float p1[2] = {0.1f, 0.1f}, p2[2] = {0.2f, 0.1f}, p3[2] = {0.3f, 0.2f}, p4[2] = {0.2f, 0.3f};
    allocsegments(10);
    allocpoints(10);
    linkcontsegs(1, p1, p2);
    // This piece begins where the stored line ends, so it lengthens that line and p2 is stored
    // once.
    linkcontsegs(1, p2, p3);
    linkcontsegs(2, p3, p4);  // another level never joins
    EXPECT_EQ(store(), (std::vector<std::string>{"1: 0.1,0.1 0.2,0.1 0.3,0.2", "2: 0.3,0.2 0.2,0.3"}));
    linkcontsegs(1, p3, p4);
    linkcontsegs(1, p4, p1);  // closes the line
    // A closed line repeats its first point at the end, and the link after that last point is -2
    // rather than an ordinary end.
    EXPECT_EQ(store()[0], "1: 0.1,0.1 0.2,0.1 0.3,0.2 0.2,0.3 0.1,0.1 closed");

    // Prepending, then merging two lines found apart.
    allocsegments(10);
    allocpoints(10);
    linkcontsegs(1, p2, p3);
    // This piece ends where the line begins, so p1 goes in front. The order of the records then
    // differs from the order along the line; follow the links, not the record numbers.
    linkcontsegs(1, p1, p2);
    EXPECT_EQ(store(), (std::vector<std::string>{"1: 0.1,0.1 0.2,0.1 0.3,0.2"}));
    int first = 0, level = 0, last = 0, next = 0, type = 0;
    getcontseg(1, &level, &first, &last);
    float xy[2];
    getcontpoint(first, xy, &next, &type);
    // Type 1 starts a line and type 2 is drawn to. After prepending, the old first point p2 must
    // have become type 2, or the line would be drawn with a break there.
    EXPECT_EQ(type, 1);
    getcontpoint(next, xy, &next, &type);
    EXPECT_EQ(type, 2);
    const float q1[2] = {0.6f, 0.6f}, q2[2] = {0.7f, 0.6f};
    linkcontsegs(1, q1, q2);
    linkcontsegs(1, p4, q1);  // would join two lines: left to merging
    // Now one piece touches the end of the first line at p3 and the piece just added at p4.
    // Linking does not fuse the two lines, so the store still counts two until mergecontsegs runs,
    // after which the shared point appears once.
    linkcontsegs(1, p3, p4);
    EXPECT_EQ(store().size(), 2u);
    mergecontsegs();
    EXPECT_EQ(store(), (std::vector<std::string>{"1: 0.1,0.1 0.2,0.1 0.3,0.2 0.2,0.3 0.6,0.6 0.7,0.6"}));
    // A line merged into another keeps its record with first set to -1. Code that goes through
    // segment numbers directly must expect such records; nextcontseg skips them.
    getcontseg(2, &level, &first, &last);
    EXPECT_EQ(first, -1);

    // The points are chained forward only, so the links back are built in a separate pass once the
    // lines are final. The walk from last must arrive at first, whose own back link is 0; the
    // limit of 10 steps stops a broken chain.
    calccontrlinks();
    getcontseg(1, &level, &first, &last);
    int p = last, prev = 0, steps = 0;
    for (; p != first && steps < 10; ++steps) {
        getcontrlink(p, &prev);
        p = prev;
    }
    EXPECT_EQ(p, first);
    getcontrlink(first, &prev);
    EXPECT_EQ(prev, 0);
    EXPECT_EQ(contstorefault(), 0);

    // A bad record number is an internal error of the store, not the end.
    getcontpoint(9999, xy, &next, &type);
    EXPECT_EQ(contstorefault(), 901);
}

TEST(ContourPoints, Coincidence) {
    // The point b differs from a by about 1e-7, which a float can still tell apart near 0.5, yet
    // the two count as one point; a gap of 1e-4 does not. A NaN coordinate counts as coincident,
    // unlike with ==, where it would equal nothing.
    const float a[2] = {0.5f, 0.5f}, b[2] = {0.5000001f, 0.5f}, c[2] = {0.5001f, 0.5f};
    const float n[2] = {std::nanf(""), 0.5f};
    EXPECT_TRUE(pointsequal(a, b));
    EXPECT_FALSE(pointsequal(a, c));
    EXPECT_TRUE(pointsequal(a, n));
    double angle = 1.0;
    const float l[2] = {0.2f, 0.5f};
    // The true direction from a to l is pi; the result is turned by half a circle to 0. The start
    // value 1.0 shows that the routine really stored an answer.
    calcsegangle(a, l, &angle);  // pointing left: read as pointing right
    EXPECT_EQ(angle, 0.0);
}

TEST_F(Contour, IndexOfLineEndsJoinsAsTheWalk) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int round = 0; round < 4; ++round) {
        const int nx = 25 + round * 5, ny = 20 + round * 3;
        std::vector<float> z(static_cast<size_t>(nx * ny));
        // Odd rounds use continuous noise. Even rounds round down to 0, 0.25, 0.5 or 0.75, giving
        // flat areas and equal corners, and levels such as 0.05 + 0.1 * 2 = 0.25 then fall on the
        // plateaus, where many line ends meet in one point.
        for (float& v : z) v = round % 2 ? u(gen) : std::floor(u(gen) * 4.0f) / 4.0f;  // plateaus too
        std::vector<float> lv;
        for (int i = 0; i < 9; ++i) lv.push_back(0.05f + 0.1f * static_cast<float>(i));
        levels(lv);
        std::vector<std::string> results[2];
        // The same grid is traced with the index first and with the walk second. The vectors are
        // compared in order, so the index must pick the same line as the walk whenever several
        // ends coincide, not just produce the same set of lines.
        for (int walk = 0; walk < 2; ++walk) {
            setcontjoinwalk(walk == 1);
            trace(z, nx, ny);
            mergecontsegs();
            results[walk] = store();
            releasesegments();
            releasepoints();
        }
        // Two empty stores would also be equal, so this makes sure that something was traced.
        EXPECT_FALSE(results[0].empty());
        EXPECT_EQ(results[0], results[1]) << "round " << round;
    }
}

TEST_F(Contour, TicksAlongALine) {
    // A straight line with points every 0.03 and ticks every 0.1.
    allocsegments(10);
    allocpoints(100);
    // Fourteen pieces make 15 points, from x = 0.1 to 0.52.
    for (int i = 0; i < 14; ++i) {
        const float p[2] = {0.1f + 0.03f * static_cast<float>(i), 0.5f};
        const float q[2] = {0.1f + 0.03f * static_cast<float>(i + 1), 0.5f};
        linkcontsegs(1, p, q);
    }
    cmcontouring.nticklist = 2;
    Iticklist(1) = -3;
    Iticklist(2) = 0;
    calccontticks();
    std::vector<int> ticked;
    int level = 0, first = 0, last = 0, next = 0, type = 0, n = 1;
    getcontseg(1, &level, &first, &last);
    float xy[2];
    for (int p = first; p > 0; p = next, ++n) {
        getcontpoint(p, xy, &next, &type);
        if (type == -3) ticked.push_back(n);
    }
    // Point n lies 0.03 * (n - 1) along the line, so the marks are at 0.06, 0.18, 0.30 and 0.42.
    // Ticks sit on existing points: four steps, 0.12, is the first distance to reach 0.1 after a
    // mark, and the first mark comes after about half a spacing.
    EXPECT_EQ(ticked, (std::vector<int>{3, 7, 11, 15}));

    // Drawn: a tick of ticklength straight up (toward lower values for a
    // line directed left to right), none on the last point.
    on("kgf");
    int nerr = 0;
    beginframe(0, &nerr);
    // The log is cleared after the frame has begun so that only the calls of plotcontsegs are
    // searched.
    calllog().clear();
    plotcontsegs();
    int ticks = 0;
    // Looks for the tick at the seventh point, x = 0.1 + 0.18 = 0.28: the line is drawn to that
    // point, then a stroke goes up by 0.005 to y = 0.505. Both entries are needed, since the
    // second alone would not show that it started from the line.
    for (size_t i = 1; i < calllog().size(); ++i)
        if (calllog()[i - 1].rfind("2:draw 0.2", 0) == 0 && calllog()[i] == "2:draw 0.2800 0.5050") ++ticks;
    EXPECT_EQ(ticks, 1) << ::testing::PrintToString(calllog());
}

TEST_F(Contour, LabelsOnStraightLines) {
    // A level open line of 0.25 gets one label; a line of 0.08 none; the
    // label sits in a gap of its text width plus labwidth.
    on("kgf");
    allocsegments(10);
    allocpoints(100);
    for (int i = 0; i < 25; ++i) {
        const float p[2] = {0.1f + 0.01f * static_cast<float>(i), 0.5f};
        const float q[2] = {0.1f + 0.01f * static_cast<float>(i + 1), 0.5f};
        linkcontsegs(1, p, q);
    }
    for (int i = 0; i < 8; ++i) {
        const float p[2] = {0.1f + 0.01f * static_cast<float>(i), 0.2f};
        const float q[2] = {0.1f + 0.01f * static_cast<float>(i + 1), 0.2f};
        linkcontsegs(1, p, q);
    }
    levels({1.0f});
    setfield(kmcontouring.klabeltext[0], 17, "12");
    // The text size must be that of the labels before getstringsize is called below, or the
    // measured width would not match the gap.
    settextsize(cmcontouring.labwidth, cmcontouring.labheight);
    calccontrlinks();
    ASSERT_TRUE(calccontlabels());
    ASSERT_EQ(cmcontouring.nlabels, 1);
    int point = 0, flag = 0, level = 0;
    float angle = 0.0f;
    getcontlabel(1, &point, &flag, &angle, &level);
    EXPECT_EQ(angle, 0.0f);
    float width = 0.0f;
    getstringsize("12", 2, &width);
    const double gap = width + cmcontouring.labwidth;
    // The outer points around the label: the last drawn to, the first moved to.
    int s = 1, first = 0, last = 0, next = 0, type = 0;
    getcontseg(s, &level, &first, &last);
    float xy[2], before[2] = {}, after[2] = {}, at[2] = {};
    bool ingap = false, done = false;
    // A type above 10 marks the point that carries the label. Before it, the last point drawn to
    // is remembered; after it, the last point moved to, until drawing resumes. Those two are the
    // edges of the gap, and the label must sit midway between them.
    for (int p = first; p > 0 && !done; p = next) {
        getcontpoint(p, xy, &next, &type);
        if (type > 10) {
            at[0] = xy[0], at[1] = xy[1];
            ingap = true;
        } else if (!ingap && type == 2) {
            before[0] = xy[0], before[1] = xy[1];
        } else if (ingap && type == 2) {
            done = true;
        } else if (ingap) {
            after[0] = xy[0], after[1] = xy[1];
        }
    }
    EXPECT_NEAR(after[0] - before[0], gap, 1e-5);
    EXPECT_NEAR(at[0], (after[0] + before[0]) / 2, 1e-5);
    int lflag = 0, count = 0, firstlabel = 0;
    getcontseglabel(2, &lflag, &count, &firstlabel);
    // Flag 2 is what the short line, 0.08 long, carries after being left without a label.
    EXPECT_EQ(lflag, 2);
}

TEST_F(Contour, LevelsStylesAndLabelTexts) {
    struct Case {
        const char* mode;
        float lo, hi, increment;
        int number;
        std::vector<float> levels;
    };
    // SCALE takes its limits from the data. With an increment of 5, data from 3 to 42 gives
    // multiples from 0 to 45, while -7 to 7 starts at -5, since -7 / 5 cut toward zero is -1.
    // RANGE ignores the data: 11 levels over 0 to 100 leave ten steps of 10. An empty list of
    // expected levels means that only the count is checked, against the table's limit.
    const Case cases[] = {
        {"SCALE", 0, 19, -1, 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"SCALE", 3, 42, 5, 20, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45}},
        {"SCALE", -7, 7, 5, 20, {-5, 0, 5, 10}},
        {"RANGE", 0, 100, -1, 11, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {"SCALE", 1e-3f, 1e3f, 1e-30f, 20, {}},  // a tiny increment: the list is full
    };
    on("kgf");
    for (const Case& c : cases) {
        initcontattr();
        setfield(kmcontouring.klevmode, 9, c.mode);
        cmcontouring.zincrement = c.increment;
        cmcontouring.nzlevelsreq = c.number;
        cmcontouring.zrangemin = 0;
        cmcontouring.zrangemax = 100;
        const std::vector<float> z = {c.lo, c.hi, c.hi, c.lo};
        int nerr = 0;
        plotcontdata(z.data(), 2, 2, &nerr);
        EXPECT_EQ(nerr, 0);
        if (c.levels.empty()) {
            EXPECT_EQ(cmcontouring.nzlevels, MZLIST);
            continue;
        }
        ASSERT_EQ(cmcontouring.nzlevels, static_cast<int>(c.levels.size())) << c.lo << " " << c.hi;
        for (size_t i = 0; i < c.levels.size(); ++i) EXPECT_NEAR(Zlevels(static_cast<int>(i) + 1), c.levels[i], 1e-3);
    }
    // REGIONS [0] with styles [2, 1] on -2 .. 2; ON and OFF alternate.
    initcontattr();
    setfield(kmcontouring.klevmode, 9, "LIST");
    cmcontouring.nzlevellist = 5;
    for (int i = 0; i < 5; ++i) cmcontouring.zlevellist[i] = static_cast<float>(i - 2);
    setfield(kmcontouring.klinemode, 9, "REGIONS");
    cmcontouring.nlinelist = 2;
    Linelist(1) = 2;
    Linelist(2) = 1;
    setfield(kmcontouring.klabels, 9, "ON");
    // Only the second entry is set; the first is still the one left by initcontattr.
    setfield(kmcontouring.klabellist[1], 17, "OFF");
    cmcontouring.nlabellist = 2;
    const std::vector<float> z = {-3, 3, 3, -3};
    int nerr = 0;
    plotcontdata(z.data(), 2, 2, &nerr);
    EXPECT_EQ(nerr, 0);
    ASSERT_EQ(cmcontouring.nlines, 5);
    // The levels are -2, -1, 0, 1 and 2. The level equal to the boundary 0 still takes the style
    // of the region below it, hence three 2s before the 1s.
    EXPECT_EQ((std::vector<int>(cmcontouring.lines, cmcontouring.lines + 5)), (std::vector<int>{2, 2, 2, 1, 1}));
    // The two label forms repeat over the levels, so the third level returns to the first form and
    // gets its value as text.
    EXPECT_EQ(field(kmcontouring.klabeltext[0]), "-2");
    EXPECT_EQ(field(kmcontouring.klabeltext[1]), "OFF");
    EXPECT_EQ(field(kmcontouring.klabeltext[2]), "0");
}

TEST_F(Contour, FastPathAndStylesOnTheDevice) {
    on("kgf");
    int err = 0;
    beginframe(0, &err);
    std::vector<float> z;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) z.push_back(static_cast<float>(i + j));
    // At start: the fast path, pieces as move and draw, no style changes.
    calllog().clear();
    int nerr = 0;
    plotcontdata(z.data(), 10, 10, &nerr);
    int moves = 0, styles = 0;
    for (const std::string& l : calllog()) {
        // rfind with position 0 tests for a prefix, and the comparison adds 0 or 1 to the count.
        moves += l.rfind("2:move", 0) == 0;
        styles += l.rfind("2:setlinestyle", 0) == 0;
    }
    EXPECT_GT(moves, 50);
    EXPECT_EQ(styles, 0);
    EXPECT_EQ(cmcontouring.nsegs, 0);  // the store was never filled
    // LINES 1 2: the full path, styles alternate by level.
    cmcontouring.nlinelist = 2;
    // Linelist(1) keeps its default. A second style in the list is enough to leave the fast path,
    // because the device then has to change style between levels.
    Linelist(2) = 2;
    calllog().clear();
    plotcontdata(z.data(), 10, 10, &nerr);
    std::vector<std::string> seen;
    for (const std::string& l : calllog())
        if (l.rfind("2:setlinestyle", 0) == 0) seen.push_back(l.substr(15));
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
              (std::vector<std::string>{"2", "1", "2", "1"}));  // levels 2, 3, 4, 5
}

TEST_F(Contour, NoisyGridsFinish) {
    on("kgf");
    int err = 0;
    beginframe(0, &err);
    std::mt19937 gen(3);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<float> z(50 * 50);
    for (float& v : z) v = g(gen);
    for (int j = 20; j < 30; ++j)
        for (int i = 20; i < 30; ++i) z[static_cast<size_t>(j * 50 + i)] = 0.5f;  // a flat region
    // Infinities and a NaN are put at separate places in the grid, away from the flat block. The
    // levels come from a fixed RANGE of -3 to 3 further down, so they do not depend on these
    // values.
    z[5] = std::numeric_limits<float>::infinity();
    z[777] = -std::numeric_limits<float>::infinity();
    z[2121] = std::nanf("");
    cmcontouring.nzlevelsreq = 40;
    setfield(kmcontouring.klabels, 9, "ON");
    setfield(kmcontouring.kticks, 9, "ON");
    setfield(kmcontouring.klevmode, 9, "RANGE");
    cmcontouring.zrangemin = -3;
    cmcontouring.zrangemax = 3;
    int nerr = 0;
    plotcontdata(z.data(), 50, 50, &nerr);
    EXPECT_EQ(nerr, 0);
    // Colours on with an empty list: drawn without colours.
    setfield(kmcontouring.kcolors, 9, "ON");
    cmcontouring.ncolors = 0;
    // The tick list is emptied as well while ticks are still on, so an empty list must not be used
    // to pick an entry for a level.
    cmcontouring.nticklist = 0;
    plotcontdata(z.data(), 50, 50, &nerr);
    EXPECT_EQ(nerr, 0);
    setfield(kmcontouring.kticks, 9, "OFF");
    setfield(kmcontouring.klabels, 9, "OFF");
    // Ticks and labels are now off and the log is fresh, so a colour call found here could come
    // only from drawing the lines.
    calllog().clear();
    plotcontdata(z.data(), 50, 50, &nerr);
    for (const std::string& l : calllog()) EXPECT_EQ(l.rfind("2:setcolor", 0), std::string::npos);
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {
using test::calllog;

// IMAGE with a 3-D file in memory on the recording devices.
class ImageCommand : public test::Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        inicom();
        inicsf();
        iniexm();
        inidfm();
        iniam(&cmmem);
        inihdr();
        inilhf();
        inigam();
        setfield(kdefdev, sizeof kdefdev, "xwindows");
        inixyz();
        initcontattr();
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
        int nerr = 0, h = 0, d1 = 0, d2 = 0;
        cleardfl(&nerr);
        // One file is registered before crkeb creates it as number 1 with 6 points, enough for a
        // grid of 3 by 2.
        cmdfm.ndfl = 1;
        crkeb(1, 1, 6, &h, &d1, &d2, &nerr);
        ASSERT_EQ(nerr, 0);
        Ndsndx[1] = 1;
        int len = 0;
        getfil(1, 1, &len, &d1, &d2, &nerr);
        ASSERT_EQ(nerr, 0);
        // The values run row by row: 0, 1, 2 in the first row and 3, 4, 5 in the second.
        for (int i = 0; i < 6; ++i) madeblock(d1)[i] = static_cast<float>(i);
        const int nx = 3, ny = 2;
        const float x0 = 0.0f, x1 = 2.0f, y1 = 1.0f;
        // The lengths passed here count the closing NUL: 7 for the six letters of IFTYPE and 5 for
        // IXYZ.
        setihv("IFTYPE", "IXYZ", &nerr, 7, 5);
        setnhv("NXSIZE", &nx, &nerr, 7);
        setnhv("NYSIZE", &ny, &nerr, 7);
        setfhv("XMINIMUM", &x0, &nerr, 9);
        setfhv("XMAXIMUM", &x1, &nerr, 9);
        setfhv("YMINIMUM", &x0, &nerr, 9);
        setfhv("YMAXIMUM", &y1, &nerr, 9);
        ASSERT_EQ(nerr, 0);
        // The fields above were set in the current header; putfil stores them with file 1, so that
        // the command finds the grid's size and limits there.
        putfil(1, &nerr);
        ASSERT_EQ(nerr, 0);
    }
    void TearDown() override {
        int nerr = 0;
        cleardfl(&nerr);
        Graphics::TearDown();
    }
    // Takes the line down the path of a typed command: pcmsg hands over the text, gc fetches the
    // command, and lcchar removes the word image, so that ximage starts at its options.
    static int image(const std::string& line) {
        int nerr = 0, more = 0;
        pcmsg(line.c_str(), static_cast<int>(line.size()), &nerr);
        gc(&more, &nerr);
        char word[9];
        int n = 0;
        lcchar(8, word, sizeof word, &n);
        ximage(&nerr);
        return nerr;
    }
};

TEST_F(ImageCommand, GreyAfterColourSwitchesTheTableOnce) {
    EXPECT_EQ(image("image color"), 0);
    EXPECT_EQ(image("image grey"), 0);
    EXPECT_EQ(image("image grey"), 0);
    EXPECT_EQ(image("image color"), 0);
    std::vector<std::string> switches;
    for (const std::string& l : calllog())
        if (l.find("changectable") != std::string::npos || l.find("setpsctable") != std::string::npos)
            switches.push_back(l);
    EXPECT_FALSE(switches.empty()) << ::testing::PrintToString(calllog());
    // The number at the end of a changectable call is the table, 1 for grey and 2 for colour. Of
    // the four commands, the second switches to grey and the fourth back to colour. The first
    // finds colour already in place and the third repeats grey, so neither may add a switch.
    int grey = 0, colour = 0;
    for (const std::string& l : switches) {
        grey += l.find("changectable") != std::string::npos && l.substr(l.size() - 2) == " 1";
        colour += l.find("changectable") != std::string::npos && l.substr(l.size() - 2) == " 2";
    }
    EXPECT_EQ(grey, 1) << ::testing::PrintToString(switches);
    EXPECT_EQ(colour, 1) << ::testing::PrintToString(switches);
    // No window was set, so the image spans the three columns of the grid, counted from 1.
    EXPECT_EQ(cmcontouring.ixfirst, 1);
    EXPECT_EQ(cmcontouring.ixlast, 3);
}

}  // namespace
}  // namespace keb
