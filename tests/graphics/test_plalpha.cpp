// The table plot: data file 1 framed, with a text label at each point that
// falls inside the frame, in a frame of its own or the one already open.
#include "datafile/datafiles_fixture.h"
#include "datafile/dfm.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "graphics/plalpha.h"
#include "graphics_fixture.h"
#include "runtime/blockmem.h"

namespace keb::test {
namespace {

// The block of a file the test made, to be written.
[[maybe_unused]] float* madeblock(int slot) {
    int nerr = 0;
    // A failure is reported but does not stop the caller, which goes on to copy into the returned
    // pointer.
    float* block = ownblock(slot, &nerr);
    EXPECT_EQ(nerr, 0);
    return block;
}


class Alpha : public Graphics {
protected:
    // Three rows of 20 characters and a null, one after another in memory, so plalpha can be given
    // the first row and the row length 21.
    char labels[3][21] = {};

    void SetUp() override {
        Graphics::SetUp();
        startdatafiles();
        on("kgf");
        // Hardware text reaches the recorder as one entry per string, which texts() can read back;
        // software text would arrive as strokes.
        setfield(kmgem.ktxtype, 9, "HARDWARE");
        setfield(labels[0], 21, "a");
        setfield(labels[1], 21, "b");
        // The trailing blanks are there to be dropped: the tests expect the label drawn as "c".
        setfield(labels[2], 21, "c   ");
        calllog().clear();
    }
    // The hooks are global, so without this reset those set by one test would act in the next.
    void TearDown() override {
        plothooks = PlotHooks{};
        iniam(&cmmem);
        inidfm();
        Graphics::TearDown();
    }
    // File 1: three unevenly spaced points.
    static void addfile() {
        int nerr = 0;
        allamb(&cmmem, MHDRBLOCK, &Ndxhdr[1], &nerr);
        for (int c = 1; c <= 2; ++c) allamb(&cmmem, 3, &Ndxdta(1, c), &nerr);
        // Component 1 is y and component 2 is x, giving the points (10, 1), (20, 3) and (30, 2).
        const float y[3] = {1, 3, 2}, x[3] = {10, 20, 30};
        std::copy(y, y + 3, madeblock(Ndxdta(1, 1)));
        std::copy(x, x + 3, madeblock(Ndxdta(1, 2)));
        Nlndta[1] = 3;
        Ncomp[1] = 2;
        Ndsndx[1] = 1;
        cmdfm.ndfl = 1;
        setfield(kmdfm.kdfl, MDFLNAMES + 1, " table");
        newhdr();
        *npts = 3;
        *leven = 0;
        *b = 10;
        *e = 30;
        *depmin = 1;
        *depmax = 3;
        // Comes after the header fields are filled in, so that they belong to file 1 when plalpha
        // fetches it.
        putfil(1, &nerr);
        ASSERT_EQ(nerr, 0);
    }
    // Returns the axis numbers as well as the labels, in drawing order. The labels come last,
    // which is why the tests compare the tail of the list.
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& s : slotlog(2))
            if (s.rfind("hardwaretext ", 0) == 0) out.push_back(s.substr(13));
        return out;
    }
    static bool logged(const std::string& entry) {
        // Copied once so that begin and end belong to the same vector.
        const auto log = slotlog(2);
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
};

TEST_F(Alpha, LabelsAtThePointsInAFrameOfItsOwn) {
    addfile();
    // Starts at -1 so that a 0 afterwards shows that plalpha set it.
    int nerr = -1;
    plalpha(labels[0], 21, 3, 0, &nerr);
    ASSERT_EQ(nerr, 0);
    const auto t = texts();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(logged("beginframe"));
    EXPECT_EQ(slotlog(2).back(), "endframe");
    EXPECT_EQ(cmgem.autoframe, 1);
    EXPECT_EQ(cmgem.xeven, 0);
}

TEST_F(Alpha, IntoTheOpenFrameWhichStaysOpen) {
    addfile();
    int nerr = -1;
    beginframe(0, &nerr);
    // Tells plalpha that the caller manages the frame, so it must neither begin nor end one.
    cmgem.autoframe = 0;
    calllog().clear();
    plalpha(labels[0], 21, 2, 0, &nerr);  // fewer labels than points
    ASSERT_EQ(nerr, 0);
    const auto t = texts();
    EXPECT_EQ(std::vector<std::string>(t.end() - 2, t.end()), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(logged("beginframe"));
    EXPECT_FALSE(logged("endframe"));
    EXPECT_EQ(cmgem.autoframe, 0);
    EXPECT_TRUE(cmgdm.lframe);
    endframe(0, &nerr);
}

TEST_F(Alpha, TheHooksOfThePlotCommands) {
    addfile();
    // Static because the hooks are lambdas without captures; it is cleared below since it outlives
    // a single run of the test.
    static std::vector<std::string> calls;
    calls.clear();
    plothooks.getxlm = [](int* on, double* lo, double* hi) {
        *on = 1;
        *lo = 5;
        *hi = 25;
    };
    plothooks.dispid = [](int n) { calls.push_back("dispid " + std::to_string(n)); };
    plothooks.disppk = [](double offset) { calls.push_back("disppk " + std::to_string(offset)); };
    int nerr = -1;
    plalpha(labels[0], 21, 3, 0, &nerr);
    ASSERT_EQ(nerr, 0);
    // The point at x 30 is outside the window: no label.
    const auto t = texts();
    // The hook's window runs from 5 to 25, so x 10 and 20 keep their labels and x 30 loses its
    // own.
    EXPECT_EQ(std::vector<std::string>(t.end() - 2, t.end()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(std::count(t.begin(), t.end(), "c"), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"dispid 1", "disppk 0.000000"}));
}

TEST_F(Alpha, NoFilesNoPlot) {
    int nerr = -1;
    // Set away from its start-up value so that the check below would notice a plalpha that changed
    // it before finding that there are no files.
    cmgem.xeven = 1;
    plalpha(labels[0], 21, 3, 0, &nerr);
    EXPECT_EQ(nerr, 1301);
    EXPECT_EQ(cmgem.xeven, 1);
    EXPECT_EQ(cmgem.autoframe, 1);
    EXPECT_TRUE(slotlog(2).empty());
}

}  // namespace
}  // namespace keb::test
