// The error list with its recovery point, the tracked memory and the
// string helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/ids.h"
#include "workset/stringfun.h"
#include "workset/tvmemory.h"
#include "workset/userdata.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::WorksetTest;
using testing::add;

// Checks the error list, the tracked allocator and the string helpers by exact texts, counts and
// byte totals. The error list, the recovery point, the allocation total and the memory queries
// outlive a single call, so the memory tests record a starting total and measure against it. Small
// cases fix the arithmetic of single calls; two seeded random tests then mix many calls and
// compare the total as they go. Tree functions draw on the same total, so a block they lose or
// count twice shows up here.
class Library : public WorksetTest {};

TEST_F(Library, ErrorList) {
    dblClearErrorList();
    dblSetError(0, "ERROR: Null input tree in dblAddComment.\n");
    // The list adds a newline after each message, so a message that already ends in one leaves a
    // blank line behind it.
    EXPECT_STREQ(dblGetErrorMessage(), "Summary of current errors:\nERROR: Null input tree in dblAddComment.\n\n");
    EXPECT_EQ(dblGetNumErrors(), 1);
    dblSetError(0, nullptr);  // counted, nothing written
    EXPECT_EQ(dblGetNumErrors(), 2);
    EXPECT_STREQ(dblGetErrorMessage(), "Summary of current errors:\nERROR: Null input tree in dblAddComment.\n\n");
    // A fatal error with nothing armed returns.
    dblSetError(1, "fatal");
    EXPECT_EQ(dblGetNumErrors(), 3);
    dblClearErrorList();
    // Clearing resets the count and the messages but keeps the heading, so an empty list does not
    // read as an empty string.
    EXPECT_STREQ(dblGetErrorMessage(), "Summary of current errors:\n");
    EXPECT_EQ(dblGetNumErrors(), 0);
}

TEST_F(Library, RecoveryPointCatchesFatalErrorsOnlyWhileArmed) {
    bool returned = false;
    try {
        DblRecoveryPoint armed;
        EXPECT_EQ(dblGetNumErrors(), 0);  // arming clears the list
        dblSetError(0, "not fatal");      // never transfers control
        dblCreateTableInstance(nullptr, 1);
        // Reached only if the call above comes back, so the flag tells a normal return from an
        // exit by exception.
        returned = true;
    } catch (const DblFatalError&) {
    }
    EXPECT_FALSE(returned);
    // Unwinding has destroyed the recovery point and so disarmed it. The list survives, and both
    // messages can be read outside the block.
    EXPECT_FALSE(dblRecoveryArmed());
    EXPECT_EQ(dblGetNumErrors(), 2);
    EXPECT_STREQ(dblGetErrorMessage(),
                 "Summary of current errors:\nnot fatal\nERROR: Null input tree in dblCreateTableInstance.\n\n");
    // After the operation the same error returns normally.
    EXPECT_EQ(dblCreateTableInstance(nullptr, 1), nullptr);
    EXPECT_EQ(dblGetNumErrors(), 3);

    // A fatal error while copying a tree leaves nothing half built.
    DBlist tree = dblNewTree();
    auto* w = add<15>(tree);
    const float x[] = {1, 2, 3};
    dblSetTraceData(w, REALDATA, x, 3);
    // Taken while the row still has its trace and three floats. Deleting them removes 12 bytes and
    // the trace itself, so any other difference after the failed copy would be a leftover of that
    // copy.
    uint64_t before = tvAllocatedBytes();
    try {
        DblRecoveryPoint armed;
        dblDeleteTrace(w->seis);
        w->seis = nullptr;  // a damaged row makes the copy of its samples fail
        w->element->nsamp = 3;
        dblCopyTree(tree);
        ADD_FAILURE() << "no fatal error";
    } catch (const DblFatalError&) {
    }
    EXPECT_EQ(tvAllocatedBytes(), before - 12 - sizeof(trace));
    // The row is made whole again before the tree is deleted: no samples, and an empty trace from
    // the tracked allocator in place of the deleted one.
    w->element->nsamp = 0;
    w->seis = static_cast<trace*>(tvCalloc(1, sizeof(trace)));
    dblDeleteTree(tree);
}

TEST_F(Library, TrackedMemory) {
    uint64_t start = tvAllocatedBytes();
    void* a = tvMalloc(100);
    EXPECT_EQ(tvAllocatedBytes(), start + 100);
    // A resize replaces the old size in the total, 100 by 300, and may move the block, so the
    // result must replace the old pointer.
    a = tvRealloc(a, 300);
    EXPECT_EQ(tvAllocatedBytes(), start + 300);
    void* b = tvCalloc(5, 8);
    EXPECT_EQ(tvAllocatedBytes(), start + 340);
    EXPECT_EQ(static_cast<unsigned char*>(b)[39], 0);
    tvFree(a);
    EXPECT_EQ(tvAllocatedBytes(), start + 40);
    void* untracked = std::malloc(16);
    tvFree(untracked);  // released, the total unchanged
    EXPECT_EQ(tvAllocatedBytes(), start + 40);
    ::testing::internal::CaptureStdout();
    tvPrintContents();
    std::string listing = ::testing::internal::GetCapturedStdout();
    char line[128];
    std::snprintf(line, sizeof line, "Address = %p\t\t Size = 40\n", b);
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
    tvFree(b);
    EXPECT_EQ(tvAllocatedBytes(), start);
}

// Many blocks released in random order: every release finds its block,
// and the listing keeps the allocation order of the blocks left.
TEST_F(Library, LiveBlocksInAnyOrder) {
    std::mt19937 rng(42);
    std::vector<std::pair<void*, std::size_t>> blocks;
    uint64_t start = tvAllocatedBytes();
    uint64_t expected = start;
    for (int k = 0; k < 5000; ++k) {
        std::size_t size = 1 + rng() % 300;
        blocks.emplace_back(tvMalloc(size), size);
        expected += size;
    }
    // The indices are shuffled, not the blocks, because the listing check needs blocks to stay in
    // allocation order.
    std::vector<std::size_t> order(blocks.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t k = 0; k < 4990; ++k) {
        tvFree(blocks[order[k]].first);
        expected -= blocks[order[k]].second;
        ASSERT_EQ(tvAllocatedBytes(), expected);
        // Null marks a released block: the listing loop skips it, and the last loop hands the null
        // to tvFree, which must leave the total alone.
        blocks[order[k]].first = nullptr;
    }
    std::string listing;
    for (auto& [p, size] : blocks) {
        if (p == nullptr) continue;
        char line[96];
        std::snprintf(line, sizeof line, "Address = %p\t\t Size = %zu\n", p, size);
        listing += line;
    }
    ::testing::internal::CaptureStdout();
    tvPrintContents();
    std::string printed = ::testing::internal::GetCapturedStdout();
    // The ten remaining lines are searched for as one piece, so they must be adjacent and in
    // order; other text may stand before or after them.
    EXPECT_NE(printed.find(listing), std::string::npos);
    for (auto& [p, size] : blocks) tvFree(p);
    EXPECT_EQ(tvAllocatedBytes(), start);
}

TEST_F(Library, PhysicalMemoryFigures) {
    static long avail = 1000;
    TvMemoryQueries eight_gib{[] { return 2097152L; }, [] { return avail; }, [] { return 4096L; }};
    tvSetMemoryQueries(&eight_gib);
    // 2097152 pages of 4096 bytes are 2^21 * 2^12 = 2^33 bytes, or 8 GiB.
    EXPECT_EQ(tvTotalPhysicalBytes(), 8ULL << 30);
    EXPECT_EQ(tvAvailPhysicalBytes(), 1000ULL * 4096);
    avail = 2000;  // asked anew at every call
    EXPECT_EQ(tvAvailPhysicalBytes(), 2000ULL * 4096);
    double before = tvFracPhysMemUsed();
    // The size is rounded down to a whole byte, which shifts the fraction by far less than the
    // tolerance of 1e-9. A host that refuses so large a block skips the check.
    void* tenth = tvMalloc((8ULL << 30) / 10);
    if (tenth != nullptr) {
        EXPECT_NEAR(tvFracPhysMemUsed() - before, 0.1, 1e-9);
        tvFree(tenth);
    }
    tvSetMemoryQueries(nullptr);
    EXPECT_GT(tvTotalPhysicalBytes(), 0u);
}

// A random run of library operations: the tracked total always equals the
// sum of the live blocks, moves by 4n per array of n floats, and returns
// to its start when every tree is gone.
TEST_F(Library, AccountingThroughARandomRun) {
    std::mt19937 rng(20261214);
    std::vector<DBlist> trees;
    uint64_t start = tvAllocatedBytes();
    testing::ScratchDir dir;
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    for (int step = 0; step < 400; ++step) {
        // True only at the first step, since the cases that remove a tree need at least two and
        // take one.
        if (trees.empty()) trees.push_back(dblNewTree());
        DBlist t = trees[pick(trees.size())];
        uint64_t before = tvAllocatedBytes();
        switch (rng() % 9) {
            case 0:
                dblCreateTableInstance(t, static_cast<int>(kRowTables[pick(16)]));
                break;
            case 1: {  // samples added: exactly 4n more bytes
                if (dblFirst<15>(t) == nullptr) dblCreateTableInstance(t, 15);
                // Measured again because creating the row may just have changed the total.
                before = tvAllocatedBytes();
                auto* w = dblFirst<15>(t);
                while (w->next != nullptr && w->seis->i != nullptr) w = w->next;
                // The walk can end on a last row that already has samples. Replacing those would
                // free the old array too, and the difference would no longer be 4n.
                if (w->seis->i != nullptr) break;
                int n = 1 + static_cast<int>(pick(500));
                std::vector<float> y(static_cast<std::size_t>(n), 1.5f);
                dblSetTraceData(w, IMAGDATA, y.data(), n);
                EXPECT_EQ(tvAllocatedBytes(), before + 4ULL * static_cast<uint64_t>(n));
                break;
            }
            case 2: {  // samples freed: exactly 4n fewer
                for (auto* w = dblFirst<15>(t); w != nullptr; w = w->next) {
                    if (w->seis->i == nullptr) continue;
                    // The size comes from nsamp, so it must still match the array's length when
                    // the samples are freed.
                    uint64_t nbytes = 4ULL * static_cast<uint64_t>(w->element->nsamp);
                    setrowsamples(w->seis->i, nullptr);
                    EXPECT_EQ(tvAllocatedBytes(), before - nbytes);
                    break;
                }
                break;
            }
            case 3:
                // Copies multiply the rows, so both the number of trees and the number of live
                // blocks are capped.
                if (trees.size() < 4 && tvLiveBlocks() < 2000) trees.push_back(dblCopyTree(t));
                break;
            case 4: {
                if (trees.size() < 2) break;
                std::size_t k = pick(trees.size());
                if (trees[k] == t) break;
                dblMergeTrees(t, trees[k], static_cast<int>(rng() % 2));
                // Merging leaves the source tree to be deleted by the caller. Its pointer then
                // leaves the vector, or the final loop would delete it a second time.
                dblDeleteTree(trees[k]);
                trees.erase(trees.begin() + static_cast<long>(k));
                break;
            }
            case 5: {
                int n = dblGetNumWaveformsInMemory(t);
                if (n < 2) break;
                std::vector<int> order(static_cast<std::size_t>(n));
                // Builds the reversed order: for n = 3 it holds 2, 1, 0.
                for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = n - 1 - k;
                dblSortWfdiscList(t, order.data(), n);
                int first = 0;
                dblDeleteWfdiscs(t, &first, 1);
                break;
            }
            case 6: {
                dblSetUserDataComment(t, "tree text");
                const complexf v[] = {{1, 2}, {3, 4}};
                dblSetUserDataComData(dblCreateDataComment(t), v, 2);
                std::string path = dir.file("ud");
                dblWriteUserData(t, path.c_str());
                dblReadUserData(t, path.c_str(), 1);
                DBlist added = dblNewTree();
                dblReadUserData(added, path.c_str(), 0);
                dblDeleteTree(added);
                break;
            }
            case 7:
                if (trees.size() > 1) {
                    std::size_t k = pick(trees.size());
                    dblDeleteTree(trees[k]);
                    trees.erase(trees.begin() + static_cast<long>(k));
                }
                break;
            default:
                if (dblFirst<2>(t) != nullptr) dblDeleteTableInstance(2, t, dblFirst<2>(t));
                break;
        }
        // Checked after every step, so a failure names the operation that upset the total, not
        // just the run.
        ASSERT_EQ(tvAllocatedBytes(), testing::sumOfLiveBlocks()) << "step " << step;
    }
    for (DBlist t : trees) dblDeleteTree(t);
    EXPECT_EQ(tvAllocatedBytes(), start);
}

TEST_F(Library, StringHelpers) {
    // The argument list ends at a null char pointer, and the caller releases the result with
    // std::free. A null in first place therefore means no strings at all and gives null.
    char* joined = stringcat("a", "b", "c", static_cast<char*>(nullptr));
    EXPECT_STREQ(joined, "abc");
    std::free(joined);
    EXPECT_EQ(stringcat(nullptr, "b", static_cast<char*>(nullptr)), nullptr);

    char* grown = strAllocCat(nullptr, "head");
    EXPECT_STREQ(grown, "head");
    // The old pointer is given up to the call and the returned one takes its place. A null tail
    // returns the same pointer.
    grown = strAllocCat(grown, " tail");
    EXPECT_STREQ(grown, "head tail");
    EXPECT_EQ(strAllocCat(grown, nullptr), grown);
    std::free(grown);

    char text[] = "MiXed 1";
    // Works in place and returns its argument; the digit and the space stay as they are.
    EXPECT_EQ(Upstring(text), text);
    EXPECT_STREQ(text, "MIXED 1");
    EXPECT_EQ(Upstring(nullptr), nullptr);
    std::string long_text(150, 'q');
    EXPECT_EQ(std::string(CpUpstring(long_text.c_str())), std::string(150, 'Q'));
    EXPECT_EQ(CpUpstring(nullptr), nullptr);
}

}  // namespace
}  // namespace keb
