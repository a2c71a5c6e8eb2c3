// The pool of sample blocks beneath block memory: blocks handed out again
// hold zeros, given-back pages serve the next blocks and leave memory past
// a bound, resizes keep the samples
// whether the block grows in place, moves or leaves the pool, short traces
// share its pages.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/blockmem.h"
#include "runtime/blockpool.h"

namespace keb {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool allequal(const float* p, std::size_t n, float v) {
    return std::all_of(p, p + n, [v](float x) { return x == v; });
}

void fill(float* p, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<float>(k % 1000 + 1);
}

bool kept(const float* p, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        if (p[k] != static_cast<float>(k % 1000 + 1)) return false;
    }
    return true;
}

// The resident pages among the whole pages of the area.
std::size_t resident(const void* start, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const auto last = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
    if (last <= first) return 0;
    std::vector<unsigned char> in((last - first) / page);
    if (::mincore(reinterpret_cast<void*>(first), last - first, in.data()) != 0) return SIZE_MAX;
    return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

// Runs the checks of a test of placements in a process of its own (the
// test binary started again for this test alone), whose pool holds none of
// the blocks that other tests leave behind (block memory keeps the last
// blocks given back for reuse): the places are those a fresh program gets.
// The child reports its failures on its error output and by its status.
template <class Checks>
void inFreshPool(Checks checks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            checks();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Blocks filled and given back, in several orders and lengths: every block
// taken afterwards, wherever the pool places it, holds only zeros.
TEST(BlockPool, BlocksTakenAgainHoldZerosNotTheSamplesGivenBack) {
    struct Case {
        std::size_t given[3];  // bytes filled and given back, in this order (0: none)
        std::size_t taken[3];  // bytes taken after
    };
    const Case cases[] = {
        {{4000000, 0, 0}, {4000000, 0, 0}},                     // the same place again
        {{4000000, 4000000, 4000000}, {12000000, 0, 0}},        // one over three joined runs
        {{8 * kMiB, 0, 0}, {3 * kMiB, kMiB + 4, 3 * kMiB}},     // pieces of one run
        {{70 * kMiB, 0, 0}, {66 * kMiB, 0, 0}},                 // past one part of the area
    };
    for (const Case& c : cases) {
        pooltrim();
        const PoolFigures before = poolfigures();
        std::vector<float*> gone;
        for (std::size_t bytes : c.given) {
            if (bytes == 0) continue;
            auto* b = static_cast<float*>(pooltake(bytes));
            ASSERT_NE(b, nullptr);
            std::fill(b, b + bytes / 4, 7.0f);
            gone.push_back(b);
        }
        // A block that stays keeps the area mapped while the others go.
        void* stay = pooltake(kPoolMinBytes);
        for (float* b : gone) poolgive(b);
        std::vector<float*> taken;
        for (std::size_t bytes : c.taken) {
            if (bytes == 0) continue;
            auto* b = static_cast<float*>(pooltake(bytes));
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(allequal(b, bytes / 4, 0.0f)) << bytes;
            EXPECT_EQ(poolsize(b), bytes);
            std::fill(b, b + bytes / 4, 9.0f);
            taken.push_back(b);
        }
        for (std::size_t i = 0; i < taken.size(); ++i) {
            for (std::size_t j = i + 1; j < taken.size(); ++j) {
                const auto a = reinterpret_cast<std::uintptr_t>(taken[i]), b = reinterpret_cast<std::uintptr_t>(taken[j]);
                EXPECT_TRUE(a + poolsize(taken[i]) <= b || b + poolsize(taken[j]) <= a) << "blocks overlap";
            }
        }
        for (float* b : taken) poolgive(b);
        poolgive(stay);
        pooltrim();
        const PoolFigures after = poolfigures();
        EXPECT_EQ(after.blocks, before.blocks);
        EXPECT_EQ(after.areas, before.areas);
    }
}

// A block given back keeps its pages for the next block, which takes them
// cleared (a loop of like blocks faults in nothing new); idle pages past an
// eighth of the blocks alive and 16 MiB go back to the system, the
// highest first, and with them an area left empty.
TEST(BlockPool, IdlePagesServeTheNextBlockWithinABound) {
    inFreshPool([] {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t small = 4 * kMiB;
        auto* a = static_cast<float*>(pooltake(small));
        ASSERT_NE(a, nullptr);
        std::fill(a, a + small / 4, 1.0f);
        poolgive(a);
        EXPECT_EQ(resident(a, small), small / page);
        EXPECT_GE(poolfigures().idle, small);
        auto* again = static_cast<float*>(pooltake(small));
        EXPECT_EQ(again, a);
        EXPECT_TRUE(allequal(again, small / 4, 0.0f));
        EXPECT_EQ(poolfigures().idle, 0u);
        // Taken without clearing, for a block about to be written whole.
        std::fill(again, again + small / 4, 2.0f);
        poolgive(again);
        auto* raw = static_cast<float*>(pooltake(small, false));
        EXPECT_EQ(raw, a);
        poolgive(raw);

        // 96 MiB given back with 4 MiB alive: all but 8 MiB goes back, the
        // lowest pages (which the next blocks take) are the ones kept.
        void* stay = pooltake(small);
        const std::size_t big = 96 * kMiB;
        auto* b = static_cast<float*>(pooltake(big));
        ASSERT_NE(b, nullptr);
        std::fill(b, b + big / 4, 3.0f);
        poolgive(b);
        const std::size_t idle = poolfigures().idle;
        EXPECT_LE(idle, 8 * kMiB + page);
        EXPECT_LE(resident(b, big), idle / page);
        EXPECT_GE(resident(b, kMiB), kMiB / page - 1);
        poolgive(stay);
        pooltrim();
        EXPECT_EQ(poolfigures().idle, 0u);
        EXPECT_EQ(poolfigures().areas, 0u);
        EXPECT_EQ(resident(b, big), 0u);
    });
}

// Resizes (reaamb's and the workset's) keep the samples up to the lesser
// length whichever way the block goes: grown in place into the free pages
// after it, moved when another block follows it (into the next part of the
// area when it no longer fits the part it was in), shrunk in place, moved
// out of the pool when it becomes small. The pages it leaves are zero for
// the next block there.
TEST(BlockPool, ResizedBlocksKeepTheirSamplesWhereverTheyGo) {
    inFreshPool([] {
        struct Case {
            std::size_t from, to;  // bytes
            bool follower;         // another block just after it
            bool inplace;          // the block stays where it was
        };
        const Case cases[] = {
            {kMiB, 4 * kMiB, false, true},        // grows into free pages
            {kMiB, 4 * kMiB, true, false},        // moves past the block after it
            {4 * kMiB, 80 * kMiB, true, false},   // moves on beyond its part of the area
            {16 * kMiB, 2 * kMiB, true, true},    // shrinks in place
            {4 * kMiB, 4000, false, false},       // leaves the pool for malloc's room
        };
        const std::size_t blocks = poolfigures().blocks;
        for (const Case& c : cases) {
            auto* block = static_cast<float*>(takeroom(c.from, true));
            ASSERT_NE(block, nullptr);
            fill(block, c.from / 4);
            void* other = c.follower ? takeroom(kMiB, true) : nullptr;
            auto* resized = static_cast<float*>(resizeroom(block, c.to));
            ASSERT_NE(resized, nullptr);
            EXPECT_EQ(resized == block, c.inplace) << c.from << " -> " << c.to;
            EXPECT_TRUE(kept(resized, std::min(c.from, c.to) / 4));
            EXPECT_EQ(poolsize(resized), c.to >= kPoolMinBytes ? c.to : 0);
            if (!c.inplace) {
                auto* next = static_cast<float*>(takeroom(c.from, true));
                EXPECT_TRUE(allequal(next, c.from / 4, 0.0f));
                giveroom(next);
            }
            giveroom(resized);
            giveroom(other);
        }
        EXPECT_EQ(poolfigures().blocks, blocks);
    });
}

// The blocks of short traces come from the pool as long ones do, one after
// another, so that many short files read in a row share their huge pages;
// only blocks of fewer than four pages stay with malloc. Every block holds
// zeros and its own bytes.
TEST(BlockPool, ShortTracesShareThePoolsPages) {
    inFreshPool([] {
        struct Case {
            std::size_t bytes;
            bool pooled;
        };
        const Case cases[] = {
            {4000, false},               // 1000 samples
            {kPoolMinBytes - 4, false},
            {kPoolMinBytes, true},
            {40000, true},               // 10^4 samples
            {400000, true},              // 10^5 samples
        };
        for (const Case& c : cases) {
            auto* b = static_cast<float*>(takeroom(c.bytes, true));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(poolsize(b) > 0, c.pooled) << c.bytes;
            EXPECT_TRUE(allequal(b, c.bytes / 4, 0.0f)) << c.bytes;
            fill(b, c.bytes / 4);
            EXPECT_TRUE(kept(b, c.bytes / 4));
            giveroom(b);
        }
        // A hundred traces of 10^4 samples lie page after page in one run.
        const std::size_t bytes = 40000, span = 40960;
        std::vector<float*> traces;
        for (int k = 0; k < 100; ++k) {
            traces.push_back(static_cast<float*>(takeroom(bytes, true)));
            ASSERT_NE(traces.back(), nullptr);
            fill(traces.back(), bytes / 4);
        }
        const auto [lo, hi] = std::minmax_element(traces.begin(), traces.end());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(*hi) - reinterpret_cast<std::uintptr_t>(*lo), 99 * span);
        for (float* t : traces) EXPECT_TRUE(kept(t, bytes / 4));
        for (float* t : traces) giveroom(t);
    });
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer still sees the end of a pool block and a block given back.
TEST(BlockPoolDeathTest, OverrunsAndUsesAfterReleaseAreCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (std::size_t bytes : {kPoolMinBytes, kPoolMinBytes + 4, 5 * kPoolMinBytes - 12}) {
        EXPECT_DEATH(
            {
                auto* b = static_cast<volatile float*>(pooltake(bytes));
                b[bytes / 4] = 1.0f;
            },
            "AddressSanitizer");
    }
    EXPECT_DEATH(
        {
            auto* b = static_cast<volatile float*>(pooltake(kPoolMinBytes));
            poolgive(const_cast<float*>(b));
            b[10] = 1.0f;
        },
        "AddressSanitizer");
}
#endif

}  // namespace
}  // namespace keb
