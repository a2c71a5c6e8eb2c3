// The workset registry.
#include <gtest/gtest.h>

#include <string>

#include "workset/dbltree.h"
#include "workset/worksets.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::written;

// Checks how the workset registry numbers, names, deletes and renames its worksets, and which one
// is current. The registry is one state for the whole process: creating a workset makes it
// current, and the tree routines act on the current one. The tests therefore read results through
// the current mark, moving it by index or name, and each has to start from an empty registry.
class Worksets : public testing::WorksetTest {
protected:
    // The worksets go first, because the base class then compares the tracked memory with the
    // total from before the test.
    void TearDown() override {
        tvDeleteAllWorkSets();
        WorksetTest::TearDown();
    }
    static std::string listing() {
        return written([](FILE* s) { tvListAllWorksets(s); });
    }
    // Copies the name, since the registry's buffer is overwritten later, and turns null into a
    // text, since a std::string cannot be built from null.
    static std::string current() {
        const char* n = tvGetDefaultWorksetName();
        return n != nullptr ? n : "(none)";
    }
};

TEST_F(Worksets, CreatingNamesAndIndexes) {
    EXPECT_EQ(listing(), "\n");
    // Without a name the workset is called "Workset" followed by its index, which is also the
    // return value.
    EXPECT_EQ(tvCreateEmptyWorkset(nullptr), 0);
    EXPECT_EQ(tvCreateEmptyWorkset(nullptr), 1);
    EXPECT_EQ(current(), "Workset1");
    EXPECT_EQ(listing(),
              "index = 0, name = Workset0, (Tree Allocated)\n"
              "index = 1, name = Workset1, (Tree Allocated) <-- current\n\n");
    EXPECT_EQ(tvCreateEmptyWorkset(nullptr), 2);
    tvDeleteWorksetByIndex(2);
    EXPECT_EQ(tvCreateEmptyWorkset(nullptr), 2);  // the index comes again
    std::string forty(40, 'n');
    tvCreateEmptyWorkset(forty.c_str());
    EXPECT_EQ(current(), forty);
}

TEST_F(Worksets, DeletingMovesTheCurrentMark) {
    struct Case {
        const char* what;
        int current_before;  // index made current before deleting
        int deleted;
        // In these cases the mark passes to the workset after the deleted one, or to the one
        // before when the last was deleted.
        const char* current_after;
        const char* remaining;
    } cases[] = {
        {"current first of three", 0, 0, "Workset1", "Workset1 Workset2"},
        {"current third of three", 2, 2, "Workset1", "Workset0 Workset1"},
        {"not current", 0, 1, "Workset0", "Workset0 Workset2"},
        {"none with that index", 1, 7, "Workset1", "Workset0 Workset1 Workset2"},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) tvCreateEmptyWorkset(nullptr);
        // Needed because creation leaves the third workset current.
        tvChangeDefaultWorksetByIndex(c.current_before);
        tvDeleteWorksetByIndex(c.deleted);
        // Must come before the loop below, which moves the current mark as it probes.
        EXPECT_EQ(current(), c.current_after) << c.what;
        std::string names;
        // Changing to an index succeeds only where a workset exists, so the loop collects the
        // survivors: with 1 deleted, k = 1 is refused and "Workset0 Workset2" remains.
        for (int k = 0; k < 3; ++k)
            if (tvChangeDefaultWorksetByIndex(k)) names += std::string(names.empty() ? "" : " ") + current();
        EXPECT_EQ(names, c.remaining) << c.what;
        tvDeleteAllWorkSets();
        EXPECT_EQ(current(), "(none)");
    }
    // After deleting the third, a new workset follows the second.
    for (int k = 0; k < 3; ++k) tvCreateEmptyWorkset(nullptr);
    tvDeleteWorksetByName("Workset2");
    EXPECT_EQ(tvCreateEmptyWorkset(nullptr), 2);
}

TEST_F(Worksets, TreesOfTheCurrentWorkset) {
    EXPECT_EQ(tvGetDefaultTree(), nullptr);
    DBlist made = tvMakeDefaultTree();  // creates Workset0
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(current(), "Workset0");
    EXPECT_EQ(tvGetDefaultTree(), made);
    dblCreateTableInstance(made, 15);
    // Only the tree goes, with its row; the workset stays in the registry and stays current.
    // Clearing, further down, gives it an empty tree again.
    tvDeleteDefaultTree();
    EXPECT_EQ(tvGetDefaultTree(), nullptr);
    EXPECT_EQ(listing(), "index = 0, name = Workset0, (No Tree) <-- current\n\n");
    tvClearDefaultTree();
    ASSERT_NE(tvGetDefaultTree(), nullptr);
    EXPECT_EQ(dblGetNumWaveformsInMemory(tvGetDefaultTree()), 0);
    tvDeleteWorksetByName("Workset0");
    EXPECT_EQ(tvGetDefaultTree(), nullptr);
    EXPECT_EQ(tvGetDefaultWorkset(), nullptr);
    tvClearDefaultTree();  // with none current: a new unnamed workset
    EXPECT_EQ(current(), "Workset0");
}

TEST_F(Worksets, NamesAndRenaming) {
    tvCreateEmptyWorkset("workset01");
    // Creation accepts a name already in use, whereas renaming refuses it.
    tvCreateEmptyWorkset("workset01");
    tvCreateEmptyWorkset("A");
    EXPECT_EQ(tvChangeDefaultWorksetByName("workset01"), 1);
    EXPECT_EQ(tvGetDefaultWorkset()->index, 0);  // the first created
    EXPECT_EQ(tvChangeDefaultWorksetByName("nothing"), 0);
    EXPECT_EQ(tvChangeDefaultWorksetByIndex(9), 0);

    ::testing::internal::CaptureStdout();
    // A workset's own name counts as in use too. The refusal is printed on standard output, hence
    // the capture.
    EXPECT_EQ(tvChangeWorksetName("A", "A"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't change name: A already in use!\n");
    EXPECT_EQ(tvChangeWorksetName("A", "B"), 1);
    EXPECT_EQ(tvChangeWorksetName("A", "C"), 0);
    EXPECT_EQ(tvChangeWorksetName("", "C"), 0);
    EXPECT_EQ(tvChangeDefaultWorksetByName("B"), 1);
    // Renaming keeps the index: "A" was the third workset created.
    EXPECT_EQ(tvGetDefaultWorkset()->index, 2);
    // The name handed back is the registry's buffer, overwritten by the next call.
    const char* a = tvGetDefaultWorksetName();
    std::string kept = a;
    tvChangeDefaultWorksetByIndex(0);
    // Compares addresses, not texts: a now reads "workset01", while the copy in kept is still "B".
    EXPECT_EQ(tvGetDefaultWorksetName(), a);
    EXPECT_EQ(kept, "B");
}

}  // namespace
}  // namespace keb
