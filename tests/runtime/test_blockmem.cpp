// Block memory: slot numbering from 1, growth by 50 slots, reuse of released
// slots, re-initialisation, resizing, refused requests, arrays shared with
// another holder, and the huge-page advice of fresh areas.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/blockmem.h"
#include "runtime/messages.h"

namespace keb {
namespace {

// A private table, so that the program's own table is not disturbed.
class BlockMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override { iniam(&mem_); }
    void TearDown() override {
        iniam(&mem_);
        endam(&mem_);
    }
    int take(int nwords) {
        int slot = -1, nerr = -1;
        allamb(&mem_, nwords, &slot, &nerr);
        EXPECT_EQ(nerr, 0);
        return slot;
    }
    t_cmmem mem_;
    // The block in the slot, to be written (a block of its own here).
    float* own(int slot) {
        int nerr = 0;
        return writablesamples(&mem_, slot, &nerr);
    }
};

TEST_F(BlockMemoryTest, SlotsStartAtOneAndTheHundredthGrowsTheTable) {
    EXPECT_EQ(mem_.nallocated, 100);
    for (int i = 1; i <= 99; ++i) ASSERT_EQ(take(8), i);
    EXPECT_EQ(mem_.nallocated, 100);
    EXPECT_EQ(take(8), 100);
    EXPECT_EQ(mem_.nallocated, 150);
    EXPECT_EQ(mem_.kebmem[0], nullptr);
    for (int i = 101; i < 150; ++i) EXPECT_EQ(mem_.kebmem[i], nullptr);
}

TEST_F(BlockMemoryTest, NewBlocksAreZeroFilled) {
    int slot = take(1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(mem_.kebmem[slot][i], 0.0f);
}

// Blocks given back may be handed out again: whatever the lengths, every
// block taken is zero-filled and no two slots hold the same block.
TEST_F(BlockMemoryTest, BlocksTakenAfterOthersWereGivenBackAreFreshAndDistinct) {
    struct Case {
        int given[3];  // lengths filled with ones and given back (0: none)
        int taken[3];  // lengths taken after
    };
    const Case cases[] = {
        {{1 << 20, 1 << 20, 0}, {1 << 20, 1 << 20, 1 << 20}},  // the same length
        {{1 << 20, 0, 0}, {(1 << 20) - 100, 1 << 19, 1 << 21}},  // shorter, half, longer
        {{1 << 16, 1 << 18, 1 << 20}, {1 << 16, 1 << 18, 1 << 20}},  // three given, two kept
        {{9 << 20, 0, 0}, {9 << 20, 9 << 20, 0}},  // past the kept size
    };
    for (const Case& c : cases) {
        int nerr = 0;
        for (int n : c.given) {
            if (n == 0) continue;
            const int slot = take(n);
            std::fill(own(slot), own(slot) + n, 1.0f);
            relamb(&mem_, slot, &nerr);
        }
        int slots[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const int n = c.taken[k];
            if (n == 0) continue;
            slots[k] = take(n);
            const float* b = mem_.kebmem[slots[k]];
            ASSERT_TRUE(std::all_of(b, b + n, [](float v) { return v == 0.0f; })) << n;
            for (int j = 0; j < k; ++j) {
                if (slots[j] > 0) {
                    EXPECT_NE(mem_.kebmem[slots[j]], b);
                }
            }
            std::fill(own(slots[k]), own(slots[k]) + n, 2.0f);
        }
        for (int slot : slots) relamb(&mem_, slot, &nerr);
    }
}

TEST_F(BlockMemoryTest, ReleasedSlotsAreReused) {
    for (int i = 1; i <= 10; ++i) take(4);
    int nerr = -1;
    relamb(&mem_, 5, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(mem_.kebmem[5], nullptr);
    EXPECT_EQ(take(4), 5);
    // Slot 0 and a slot already free: nothing happens, no error.
    relamb(&mem_, 0, &nerr);
    EXPECT_EQ(nerr, 0);
    relamb(&mem_, 20, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(take(4), 11);
    // Slots released in any order are taken again lowest first, then the
    // table goes on where it ended.
    for (int slot : {7, 3, 9}) relamb(&mem_, slot, &nerr);
    for (int slot : {3, 7, 9, 12}) EXPECT_EQ(take(4), slot);
    relamb(&mem_, 2, &nerr);
    EXPECT_EQ(take(4), 2);
    EXPECT_EQ(take(4), 13);
}

TEST_F(BlockMemoryTest, ReinitialisationKeepsTheGrownTable) {
    for (int i = 1; i <= 150; ++i) take(2);
    EXPECT_EQ(mem_.nallocated, 200);
    iniam(&mem_);
    EXPECT_EQ(mem_.nallocated, 200);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(mem_.kebmem[i], nullptr);
    EXPECT_EQ(take(2), 1);
}

TEST_F(BlockMemoryTest, ResizeKeepsContentsAndSlot) {
    int slot = take(10);
    for (int i = 0; i < 10; ++i) own(slot)[i] = static_cast<float>(i + 1);
    int newslot = 0, nerr = -1;
    reaamb(&mem_, 5000, 10, slot, &newslot, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(newslot, slot);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(mem_.kebmem[slot][i], static_cast<float>(i + 1));
    reaamb(&mem_, 3, 5000, slot, &newslot, &nerr);
    EXPECT_EQ(nerr, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mem_.kebmem[slot][i], static_cast<float>(i + 1));
}

TEST_F(BlockMemoryTest, RefusedRequestsChangeNothing) {
    take(4);
    int slot = -1, nerr = 0;
    allamb(&mem_, -1, &slot, &nerr);
    EXPECT_EQ(nerr, 301);
    EXPECT_EQ(cmmsg.msgnum, 301);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(take(4), 2);
    clrmsg();

    int newslot = 0;
    reaamb(&mem_, 10, 4, 7, &newslot, &nerr);  // a free slot
    EXPECT_EQ(nerr, 193);
    EXPECT_EQ(newslot, -1);
    reaamb(&mem_, 10, 4, 5000, &newslot, &nerr);  // outside the table
    EXPECT_EQ(nerr, 193);
}

// One array in two tables (trace memory and a second holder): a block that
// is resized or taken for writing moves to a copy of its own and leaves the
// other holder's samples as they were; the array lives until the last
// holder lets it go (the sanitizers see a use after free or a leak).
TEST_F(BlockMemoryTest, SharedArraysAreNeverWrittenAndLiveUntilTheLastHolder) {
    t_cmmem other;
    iniam(&other);
    const float want[4] = {1, 2, 3, 4};
    auto same = [&](const float* v) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], want[k]) << "word " << k;
    };
    int a = take(4), b = 0, c = 0, nerr = -1, moved = 0;
    float* array = own(a);
    std::copy(want, want + 4, array);
    adoptamb(&other, array, 4, &b, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(isshared(array));

    reaamb(&mem_, 8, 4, a, &moved, &nerr);  // the resized block is a copy
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(moved, a);
    EXPECT_NE(mem_.kebmem[a], array);
    same(mem_.kebmem[a]);
    std::fill(own(a), own(a) + 8, -1.0f);
    same(other.kebmem[b]);
    EXPECT_FALSE(isshared(array));

    adoptamb(&mem_, array, 4, &c, &nerr);
    ASSERT_EQ(nerr, 0);
    float* mine = writablesamples(&mem_, c, &nerr);  // the block taken for writing gets a copy
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(mine, mem_.kebmem[c]);
    EXPECT_NE(mine, array);
    same(mine);
    mine[0] = 99.0f;
    same(other.kebmem[b]);
    EXPECT_FALSE(isshared(array));
    EXPECT_EQ(writablesamples(&mem_, c, &nerr), mine);  // a block of its own stays where it is

    relamb(&mem_, c, &nerr);
    adoptamb(&mem_, array, 4, &c, &nerr);
    relamb(&other, b, &nerr);  // memory keeps it
    same(mem_.kebmem[c]);
    adoptamb(&other, array, 4, &b, &nerr);
    iniam(&mem_);  // so does the other table
    same(other.kebmem[b]);
    EXPECT_FALSE(isshared(array));
    iniam(&other);
    endam(&other);
}

// Of two files whose arrays are shared, only the one taken for writing is
// copied; the other stays shared.
TEST_F(BlockMemoryTest, OnlyTheBlockTakenForWritingIsCopied) {
    t_cmmem other;
    iniam(&other);
    int a = take(3), b = take(3), oa = 0, ob = 0, nerr = -1;
    float* first = own(a);
    float* second = own(b);
    adoptamb(&other, first, 3, &oa, &nerr);
    adoptamb(&other, second, 3, &ob, &nerr);
    writablesamples(&mem_, b, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(mem_.kebmem[a], first);
    EXPECT_TRUE(isshared(first));
    EXPECT_NE(mem_.kebmem[b], second);
    EXPECT_FALSE(isshared(second));
    EXPECT_EQ(writablesamples(&mem_, 0, &nerr), nullptr);  // no block: nothing to write
    EXPECT_EQ(nerr, 0);
    iniam(&other);
    endam(&other);
}

// ownblock hands out, in place, only a block of trace memory that its caller
// owns; a slot that breaks that is refused with an error, never copied.
TEST(TraceMemoryBlocks, OwnBlockRefusesWhatTheCallerDoesNotOwn) {
    if (cmmem.nallocated == 0) iniam(&cmmem);
    t_cmmem other;
    iniam(&other);
    int mine = 0, sharedslot = 0, freed = 0, held = 0, nerr = -1;
    float* made = allamb(&cmmem, 4, &mine, &nerr);
    float* sharedarray = allamb(&cmmem, 4, &sharedslot, &nerr);
    adoptamb(&other, sharedarray, 4, &held, &nerr);
    allamb(&cmmem, 4, &freed, &nerr);
    relamb(&cmmem, freed, &nerr);
    ASSERT_EQ(nerr, 0);
    struct Case {
        const char* what;
        int slot;
        float* expected;
    };
    const Case cases[] = {
        {"a block the caller made", mine, made},
        {"a block shared with another holder", sharedslot, nullptr},
        {"a free slot", freed, nullptr},
        {"slot 0", 0, nullptr},
        {"a slot past the table", cmmem.nallocated, nullptr},
    };
    for (const Case& c : cases) {
        nerr = -1;
        EXPECT_EQ(ownblock(c.slot, &nerr), c.expected) << c.what;
        EXPECT_EQ(nerr, c.expected != nullptr ? 0 : 901) << c.what;
        clrmsg();
    }
    // The shared block stays where it was, shared, with nothing copied.
    EXPECT_EQ(cmmem.kebmem[sharedslot], sharedarray);
    EXPECT_TRUE(isshared(sharedarray));
    relamb(&cmmem, mine, &nerr);
    relamb(&cmmem, sharedslot, &nerr);
    iniam(&other);
    endam(&other);
}

// varswords hands out the words of a vars list's block only: not a file's
// block, and not a block that took a released vars list's slot.
TEST(TraceMemoryBlocks, VarsWordsOnlyForVarsLists) {
    if (cmmem.nallocated == 0) iniam(&cmmem);
    int list = 0, samples = 0, nerr = -1;
    std::uint32_t* words = allvarsblock(8, &list, &nerr);
    allamb(&cmmem, 8, &samples, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(varswords(list), words);
    EXPECT_EQ(varswords(samples), nullptr);
    EXPECT_EQ(varswords(0), nullptr);
    relamb(&cmmem, list, &nerr);
    int reused = 0;
    allamb(&cmmem, 8, &reused, &nerr);
    ASSERT_EQ(reused, list);
    EXPECT_EQ(varswords(reused), nullptr);
    relamb(&cmmem, reused, &nerr);
    relamb(&cmmem, samples, &nerr);
}

#ifdef KEB_SHARED_CHECK
// The sanitizer build ends the program when a shared array is written in
// place, whether the check runs after a command or when a holder lets go.
TEST_F(BlockMemoryTest, AWriteIntoASharedArrayEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scribble = [this](bool release) {
        t_cmmem other;
        iniam(&other);
        int a = take(4), o = 0, nerr = 0;
        float* array = own(a);
        adoptamb(&other, array, 4, &o, &nerr);
        array[2] = 5.0f;  // past the accessor, as a faulty writer would
        if (release) relamb(&other, o, &nerr);
        else checkshared();
    };
    EXPECT_DEATH(scribble(false), "shared sample array .* was written in place");
    EXPECT_DEATH(scribble(true), "shared sample array .* was written in place");
}
#endif

}  // namespace
}  // namespace keb

namespace keb {
namespace {

// The VmFlags of the mapping of this process that holds the address, from
// /proc/self/smaps, with its bounds; empty when none holds it.
std::string vmflags(uintptr_t address, uintptr_t* first, uintptr_t* last) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &a, &b) == 2 && line.find('-') < line.find(' ')) {
            inside = address >= a && address < b;
            if (inside) {
                *first = a;
                *last = b;
            }
        } else if (inside && line.compare(0, 8, "VmFlags:") == 0) {
            return line.substr(8) + " ";
        }
    }
    return std::string();
}

// A block of 10^6 samples is under 4 MB yet holds a whole 2 MB page when it
// begins less than 1.9 MB before a 2 MB boundary: that page, and nothing of
// the memory around the block, is advised for huge pages.
TEST(HugePageAdvice, EveryWholeHugePageInsideTheArea) {
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(thp, modes);
    if (modes.empty() || modes.find("[never]") != std::string::npos) GTEST_SKIP() << "no huge pages";
    constexpr uintptr_t huge = uintptr_t{1} << 21;
    const std::size_t span = 4 * huge;
    void* map = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    const uintptr_t boundary = (reinterpret_cast<uintptr_t>(map) + 2 * huge - 1) & ~(huge - 1);
    const uintptr_t start = boundary - 4096;
    const std::size_t bytes = 4000000;
    advisehuge(reinterpret_cast<void*>(start), bytes);
    uintptr_t first = 0, last = 0;
    EXPECT_NE(vmflags(boundary, &first, &last).find(" hg "), std::string::npos);
    EXPECT_EQ(first, boundary);
    EXPECT_EQ(last, boundary + huge);  // the part after it is no whole page
    EXPECT_EQ(vmflags(start, &first, &last).find(" hg "), std::string::npos);
    EXPECT_EQ(vmflags(boundary + huge, &first, &last).find(" hg "), std::string::npos);
    // An area with no whole huge page inside is left alone.
    advisehuge(reinterpret_cast<void*>(boundary + huge + 4096), huge);
    EXPECT_EQ(vmflags(boundary + huge + 4096, &first, &last).find(" hg "), std::string::npos);
    ::munmap(map, span);
}

}  // namespace
}  // namespace keb
