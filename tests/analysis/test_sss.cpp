/*
 * Enters and leaves the signal stacking sub-process through the command runner and checks what
 * that does to the shared state: the active command list, the prompt, the sum block and the
 * 1-based entries kept for each file. The fixture's hook records each switch of the command list.
 * Files that cannot be stacked must be refused with their own error numbers. The last test
 * rebuilds the sub-process's command table in a scratch directory and compares the bytes.
 */
#include <cstring>

#include "analysis_fixture.h"

namespace keb {
namespace {

// The last list number given to the setcomlist hook: 3 inside the sub-process, 1 outside. At
// namespace scope the hook's lambda can set it without a capture.
int activelist = 1;

class Stacking : public Analysis {
protected:
    void SetUp() override {
        Analysis::SetUp();
        activelist = 1;
        ssshooks.setcomlist = [](int n) { activelist = n; };
    }
    void TearDown() override {
        // ssshooks outlives the test, so the hook must not stay set for the next one.
        ssshooks.setcomlist = nullptr;
        Analysis::TearDown();
    }
    int sss() { return run("sss", 1); }
    static std::string prompt() { return fieldtext(kmexm.kprompt, sizeof kmexm.kprompt); }
};

TEST_F(Stacking, EnterAndLeave) {
    EXPECT_EQ(sss(), 0);
    EXPECT_EQ(out, " Entering signal stacking subprocess\n");
    EXPECT_EQ(activelist, 3);
    EXPECT_EQ(prompt(), "KEB/SSS> $");
    // A sum block is set up by hand, so that leaving has something to release.
    cmsss.nlnsum = 10;
    int nerr = 0;
    allamb(&cmmem, 10, &cmsss.ndxsum, &nerr);
    EXPECT_EQ(run("quitsss", 20), 0);
    EXPECT_EQ(activelist, 1);
    EXPECT_EQ(prompt(), "KEB> $");
    EXPECT_EQ(cmsss.ndxsum, 0);
    EXPECT_EQ(cmsss.nlnsum, 0);
    EXPECT_EQ(run("quitsss", 20), 0);  // nothing to release
}

TEST_F(Stacking, EntriesComeFromTheGlobalProperties) {
    addfile("a", 1, 10, [] {
        *delta = 0.01f;
        *dist = 250.0f;
        *b = 1.0f;
        *e = 2.0f;
    });
    addfile("b", 1, 10, [] { *delta = 0.010001f; });  // exactly the tolerance off
    cmsss.wtg = 2.0f;
    cmsss.lpolg = 0;
    cmsss.dlytg = 0.5f;
    Wt[1] = 9.0f;
    ASSERT_EQ(sss(), 0) << message();
    EXPECT_FLOAT_EQ(cmsss.stackdelta, 0.01f);
    EXPECT_EQ(Wt[1], 2.0f);  // SSS again overwrites earlier entries
    EXPECT_EQ(Lpol[2], 0);
    EXPECT_EQ(Dlyt[2], 0.5f);
    EXPECT_EQ(Dst[1], 250.0f);
    EXPECT_EQ(Dst[2], -12345.0f);
    EXPECT_EQ(Tbegin[1], 1.0f);
    EXPECT_EQ(Tend[1], 2.0f);
    // A defined global distance takes precedence over the 250 from the file's header.
    cmsss.dstg = 77.0f;
    ASSERT_EQ(sss(), 0);
    EXPECT_EQ(Dst[1], 77.0f);
}

TEST_F(Stacking, FilesThatCannotBeStacked) {
    addfile("good", 1, 10, [] { *delta = 0.01f; });
    addfile("uneven", 2, 10, [] { *delta = 0.01f; });
    EXPECT_EQ(sss(), 1306);
    EXPECT_NE(message().find("uneven"), std::string::npos) << message();
    EXPECT_EQ(activelist, 3);  // the sub-process was entered first

    // The base setup alone starts again with no files; the hook from this fixture's own setup
    // stays in place.
    Analysis::SetUp();
    addfile("one", 1, 10, [] { *delta = 0.01f; });
    // The intervals differ by 0.000002, twice the tolerance; with ldeltachk off the same pair is
    // accepted.
    addfile("two", 1, 10, [] { *delta = 0.010002f; });
    Wt[2] = 5.0f;
    EXPECT_EQ(sss(), 5109);
    EXPECT_EQ(Wt[2], 5.0f);  // the failing file keeps its entry
    cmsss.ldeltachk = 0;
    EXPECT_EQ(sss(), 0);

    Analysis::SetUp();
    addfile("spectrum", 1, 10, [] { *iftype = *iamph; });
    EXPECT_EQ(sss(), 1307);
    EXPECT_NE(message().find("spectrum"), std::string::npos);
}

TEST_F(Stacking, UnknownIndexes) {
    for (int index : {0, 23}) {
        int nerr = 0;
        xsssc(index, &nerr);
        EXPECT_EQ(nerr, 901) << index;
        EXPECT_NE(message().find("in XSSSC"), std::string::npos);
    }
}

// The sub-process's table is what tools/mkclsss.py makes of the main one.
TEST(StackingCommandTable, IsGeneratedFromTheMainTable) {
    char templ[] = "/tmp/kebclsXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string tmp = templ, aux = KEB_AUX_DIR;
    // The script works on a copy of the main table, and the && chain makes a failure of any step,
    // cmp included, a nonzero status.
    std::string cmd = "cp " + aux + "/clstd " + tmp + "/ && /usr/bin/python3 " + std::string(KEB_SOURCE_DIR) +
                      "/tools/mkclsss.py " + tmp + " && cmp -s " + tmp + "/clsss " + aux + "/clsss";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::system(("rm -rf " + tmp).c_str());
}

}  // namespace
}  // namespace keb
