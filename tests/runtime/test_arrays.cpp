// Array utilities: overlapping copies, strided extrema, the two bubble sorts
// (stability, the 512 limit), the column listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/linefit.h"
#include "runtime/messages.h"

namespace keb {

// The block of a file the test made, to be written.
[[maybe_unused]] float* madeblock(int slot) {
    int nerr = 0;
    float* block = ownblock(slot, &nerr);
    EXPECT_EQ(nerr, 0);
    return block;
}

namespace {

TEST(Arrays, CopyHandlesOverlapEitherWay) {
    struct { int from, to, n; } cases[] = {
        {0, 2, 10},   // destination inside the source: copied last to first
        {2, 0, 10},   // destination before the source
        {0, 10, 10},  // adjacent, no overlap
        {3, 3, 10},   // same place: nothing to do
        {0, 5, 0},    // empty
        {0, 5, -3},   // negative count: nothing
    };
    for (const auto& c : cases) {
        std::vector<float> f(24);
        std::vector<int> i(24);
        std::iota(f.begin(), f.end(), 1.0f);
        std::iota(i.begin(), i.end(), 1);
        std::vector<float> want = f;
        for (int k = 0; k < c.n; ++k) want[c.to + k] = static_cast<float>(c.from + k + 1);
        copy(f.data() + c.from, f.data() + c.to, c.n);
        copyi(i.data() + c.from, i.data() + c.to, c.n);
        for (size_t k = 0; k < f.size(); ++k) {
            ASSERT_EQ(f[k], want[k]) << c.from << "->" << c.to << " at " << k;
            ASSERT_EQ(i[k], static_cast<int>(want[k])) << c.from << "->" << c.to << " at " << k;
        }
    }
}

TEST(Arrays, CopyDoubleAndFill) {
    const double src[3] = {1.5, -2.25, 1e300};
    double dst[4] = {0, 0, 0, 9};
    copydouble(src, 3, dst);
    EXPECT_EQ(dst[0], 1.5);
    EXPECT_EQ(dst[2], 1e300);
    EXPECT_EQ(dst[3], 9.0);

    float a[4] = {1, 1, 1, 1};
    fill(a, 3, 0.1);
    EXPECT_EQ(a[0], 0.1f);
    EXPECT_EQ(a[2], 0.1f);
    EXPECT_EQ(a[3], 1.0f);
}

TEST(Arrays, Extrema) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        std::vector<float> data;
        int stride, n;
        float min, max, mean;
    } cases[] = {
        {{5, 9, 1, 9, 3}, 2, 3, 1, 5, 3},  // takes 5, 1 and 3 only
        {{5, 9, 1, 9, 3}, 1, 5, 1, 9, 5.4f},
        {{-2}, 1, 1, -2, -2, -2},
        {{4, nan, 6, 2}, 1, 4, 2, 6, 4},    // over the finite elements only
        {{nan, 4, 6, 2}, 1, 4, 2, 6, 4},    // a NaN first as well
        {{nan, nan}, 1, 2, nan, nan, nan},  // none finite
        {{1, 2, 3}, 1, 0, 0, 0, 0},         // nothing to read
        // A mean that a running sum in single precision loses: 2^24 + 1
        // plus ten ones is 2^24 + 11 over eleven.
        {{16777216, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 11, 1, 16777216, 1525202.375f},
    };
    for (const auto& c : cases) {
        float lo = -1, hi = -1, mean = -1;
        extrma(c.data.data(), c.stride, c.n, &lo, &hi, &mean);
        if (std::isnan(c.min)) {
            EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
        } else {
            EXPECT_EQ(lo, c.min) << c.n;
            EXPECT_EQ(hi, c.max) << c.n;
        }
        if (std::isnan(c.mean)) {
            EXPECT_TRUE(std::isnan(mean));
        } else {
            EXPECT_FLOAT_EQ(mean, c.mean) << c.n;
        }
    }
}

// The run of extrema a reader feeds gives extrma's values to the bit
// however the elements are split between calls (one at a time, rows of
// any length, every other element), and its extremes are those of one
// comparison after another from the first element: a zero that is the
// least or greatest keeps the sign of the first zero.
TEST(Arrays, ExtremaRunIsTheSameHoweverSplit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<float>> arrays = {
        {0.0f, -0.0f}, {-0.0f, 0.0f}, {1, 2, 3, 4, 5, 6, 7, 8, 9, -0.0f, 0.0f, 3},
        {-1, -2, -3, -4, -5, 0.0f, -7, -8, -0.0f, -1}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 0.0f, -0.0f},
        {-0.0f, 1, 1, 1, 1, 1, 1, 1, 1, 0.0f}, {2, nan, 0.0f, inf, -0.0f, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 0.0f, 1, 1, 1, 1, 1, 1, -0.0f, 1}, {-1, -0.0f, -1, -1, -1, -1, -1, -1, 0.0f, -1},
        {nan, nan, inf, -inf, nan}, {3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f},
    };
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int n : {1, 7, 8, 9, 63, 1000, 5001}) {
        std::vector<float> a(static_cast<size_t>(n));
        for (auto& v : a) v = 1e6f + static_cast<float>(static_cast<int>(next() >> 8) % 2001 - 1000) / 7.0f;
        arrays.push_back(a);
        for (int k = 0; k < n; k += 97) a[static_cast<size_t>(k)] = (next() & 1) ? -0.0f : 0.0f;
        if (n > 3) a[3] = nan;
        arrays.push_back(a);
    }
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (const auto& a : arrays) {
        const int n = static_cast<int>(a.size());
        float lo = 0, hi = 0, mean = 0;
        extrma(a.data(), 1, n, &lo, &hi, &mean);
        // One comparison after another over the finite elements.
        float rlo = inf, rhi = -inf;
        long double rsum = 0;
        int finite = 0;
        for (float v : a) {
            if (!std::isfinite(v)) continue;
            rlo = v < rlo ? v : rlo;
            rhi = v > rhi ? v : rhi;
            rsum += v;
            ++finite;
        }
        if (finite > 0) {
            EXPECT_EQ(bits(lo), bits(rlo)) << n;
            EXPECT_EQ(bits(hi), bits(rhi)) << n;
            EXPECT_NEAR(mean, static_cast<double>(rsum / finite), std::abs(static_cast<double>(rsum / finite)) * 6e-8) << n;
        }
        auto same = [&](const ExtremaRun& run, const char* how) {
            float l = 0, h = 0, m = 0;
            run.results(n, &l, &h, &m);
            EXPECT_EQ(bits(l), bits(lo)) << how << " " << n;
            EXPECT_EQ(bits(h), bits(hi)) << how << " " << n;
            EXPECT_EQ(bits(m), bits(mean)) << how << " " << n;
        };
        ExtremaRun one;
        one.start(a[0]);
        for (int i = 1; i < n; ++i) one.take(a[static_cast<size_t>(i)]);
        same(one, "one at a time");
        // The sum a reader notes is the one RMEAN would take again.
        if (finite == n) {
            EXPECT_EQ(one.sum(), summed(a.data(), n)) << n;
            long double squares = 0;
            for (float v : a) squares += static_cast<long double>(v) * v;
            EXPECT_NEAR(summedsquares(a.data(), n), static_cast<double>(squares), static_cast<double>(squares) * 1e-14) << n;
        }
        for (int trial = 0; trial < 5; ++trial) {
            ExtremaRun rows;
            rows.start(a[0]);
            for (int i = 1; i < n;) {
                const int m = std::min(n - i, static_cast<int>(next() % 23));
                rows.take(a.data() + i, static_cast<size_t>(m));
                i += m;
            }
            same(rows, "rows");
        }
        std::vector<float> strided(2 * a.size(), 99.0f);
        for (size_t i = 0; i < a.size(); ++i) strided[2 * i] = a[i];
        float sl = 0, sh = 0, sm = 0;
        extrma(strided.data(), 2, n, &sl, &sh, &sm);
        EXPECT_EQ(bits(sl), bits(lo)) << "strided " << n;
        EXPECT_EQ(bits(sh), bits(hi)) << "strided " << n;
        EXPECT_EQ(bits(sm), bits(mean)) << "strided " << n;
    }
}

TEST(Arrays, PlotRangesKeepToFiniteElements) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        std::vector<float> data;
        int stride;
        float lo, hi;  // the extremes given
        float min, max;
    } cases[] = {
        {{nan, 4, 9, -2}, 1, 7, 8, 7, 8},        // finite extremes are kept as given
        {{nan, 4, 9, -2}, 1, nan, nan, -2, 9},   // a NaN first left both NaN
        {{3, inf, -inf, 5}, 1, -inf, inf, 3, 5},
        {{1, 100, 2, 100, 3}, 2, nan, nan, 1, 3},  // every second element only
        {{nan, inf, -inf}, 1, nan, nan, -1, 1},  // none finite
    };
    for (const auto& c : cases) {
        float lo = c.lo, hi = c.hi;
        keepfinite(c.data.data(), c.stride, static_cast<int>((c.data.size() + c.stride - 1) / c.stride), &lo, &hi);
        EXPECT_EQ(lo, c.min) << c.data.size();
        EXPECT_EQ(hi, c.max) << c.data.size();
    }
}

TEST(Arrays, ExtremaWarnsBeyondSinglePrecision) {
    inimsg();
    const float data[3] = {1.0f, std::numeric_limits<float>::infinity(), -3.0f};
    float lo, hi, mean;
    testing::internal::CaptureStdout();
    extrma(data, 1, 3, &lo, &hi, &mean);
    const std::string out = testing::internal::GetCapturedStdout();
    // The numbers' padding belongs to the message layer; the words are ours.
    const std::string first = " WARNING: Data value outside system storage bounds\n";
    ASSERT_EQ(out.substr(0, first.size()), first);
    const std::string second = out.substr(first.size());
    EXPECT_EQ(second.rfind(" Maxvalue = inf ", 0), 0u) << second;
    EXPECT_NE(second.find(" Minvalue = -3"), std::string::npos) << second;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    EXPECT_EQ(cmmsg.msgtype, 0);  // cleared afterwards
    // The results are those of the finite values.
    EXPECT_EQ(lo, -3.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_EQ(mean, -1.0f);

    // In range: silent.
    const float ok[2] = {3.4e38f, -3.4e38f};
    testing::internal::CaptureStdout();
    extrma(ok, 1, 2, &lo, &hi, &mean);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Noted extrema stand in for a second pass only while notes are kept, for
// the same block and length, and never for extrema that warned; a block
// given back drops its note. The notes here are planted with values the
// samples do not have, so that a use of a note shows.
TEST(Arrays, NotedExtremaOnlyWhileKept) {
    inimsg();
    const float data[3] = {1.0f, 5.0f, -3.0f};
    float lo, hi, mean;
    auto known = [&](const float* a, int n) {
        extrmaKnown(a, n, &lo, &hi, &mean);
        return hi == 99.0f;
    };
    noteExtrema(data, 3, -99.0f, 99.0f, 0.0f);  // no notes kept yet: ignored
    EXPECT_FALSE(known(data, 3));
    {
        ExtremaNotes notes;
        noteExtrema(data, 3, -99.0f, 99.0f, 0.0f);
        EXPECT_TRUE(known(data, 3));
        EXPECT_FALSE(known(data, 2));  // another length
        EXPECT_FALSE(known(data + 1, 2));
        extrmaNoted(data, 3, &lo, &hi, &mean);  // the true values replace the note
        EXPECT_FALSE(known(data, 3));
        EXPECT_EQ(hi, 5.0f);
        // Beyond the float range: the reader that took it has warned, and
        // the pass after it in the same command takes the note silently.
        noteExtrema(data, 3, -99.0f, std::numeric_limits<float>::infinity(), 0.0f);
        extrmaKnown(data, 3, &lo, &hi, &mean);
        EXPECT_EQ(hi, std::numeric_limits<float>::infinity());
    }
    {
        ExtremaNotes notes;
        EXPECT_FALSE(known(data, 3));  // nothing carried over
    }

    iniam(&cmmem);
    int slot = 0, nerr = 0;
    float* block = allamb(&cmmem, 4, &slot, &nerr);
    ASSERT_EQ(nerr, 0);
    std::fill(block, block + 4, 2.0f);
    ExtremaNotes notes;
    noteExtrema(block, 4, -99.0f, 99.0f, 0.0f);
    EXPECT_TRUE(known(block, 4));
    relamb(&cmmem, slot, &nerr);
    allamb(&cmmem, 4, &slot, &nerr);  // may well come back at the same address
    ASSERT_EQ(nerr, 0);
    EXPECT_FALSE(known(cmmem.kebmem[slot], 4));
    EXPECT_EQ(hi, 0.0f);  // a fresh block holds zeros
    relamb(&cmmem, slot, &nerr);
}

// The note of an array shared with another holder (the workset) outlives
// the reading command, since no holder writes a shared array in place: a
// later commit finds it. A block of memory's own keeps no note past the
// command; a writer's copy of a shared array has none; and an array that
// stops being shared loses its note, its one holder being free to write it.
TEST(Arrays, NotedExtremaOfSharedArraysOutliveTheCommand) {
    inimsg();
    iniam(&cmmem);
    t_cmmem other;
    iniam(&other);
    float lo, hi, mean;
    auto known = [&](const float* a, int n) {
        extrmaKnown(a, n, &lo, &hi, &mean);
        return hi == 99.0f;
    };
    int kept = 0, alone = 0, let = 0, ok = 0, nerr = 0;
    float* blocks[3] = {allamb(&cmmem, 4, &kept, &nerr), allamb(&cmmem, 4, &alone, &nerr),
                        allamb(&cmmem, 4, &let, &nerr)};
    ASSERT_EQ(nerr, 0);
    for (float* b : blocks) std::fill(b, b + 4, 2.0f);
    {
        ExtremaNotes notes;
        for (float* b : blocks) noteExtrema(b, 4, -99.0f, 99.0f, 0.0f);
        adoptamb(&other, blocks[0], 4, &ok, &nerr);
        holdshared(blocks[2], 4);  // as the workset holds a row's array
        ASSERT_EQ(nerr, 0);
    }
    EXPECT_TRUE(known(blocks[0], 4));
    EXPECT_FALSE(known(blocks[1], 4));
    EXPECT_EQ(hi, 2.0f);
    {
        ExtremaNotes notes;
        EXPECT_TRUE(known(blocks[0], 4));
        EXPECT_FALSE(known(blocks[1], 4));

        EXPECT_TRUE(known(blocks[2], 4));
        releaseshared(blocks[2]);  // the workset lets go: memory alone holds it now
        EXPECT_FALSE(isshared(blocks[2]));
        EXPECT_FALSE(known(blocks[2], 4));
    }
    {
        ExtremaNotes notes;
        noteExtrema(blocks[0], 4, -99.0f, std::numeric_limits<float>::infinity(), 0.0f);
        extrmaKnown(blocks[0], 4, &lo, &hi, &mean);
        EXPECT_EQ(hi, std::numeric_limits<float>::infinity());
    }
    // A note beyond the float range ends with its command, shared or not:
    // a later command takes the values anew, and warns of them.
    EXPECT_FALSE(known(blocks[0], 4));
    EXPECT_EQ(hi, 2.0f);
    float* mine = writablesamples(kept, &nerr);
    ASSERT_EQ(nerr, 0);
    ASSERT_NE(mine, blocks[0]);
    EXPECT_FALSE(known(mine, 4));
    ExtremaNotes notes;
    EXPECT_FALSE(known(blocks[0], 4));  // the other holder's alone now
    iniam(&other);
    endam(&other);
    iniam(&cmmem);
}

TEST(Arrays, SortIndex) {
    struct { std::vector<float> values; std::vector<int> want; } cases[] = {
        {{3, 1, 2}, {2, 3, 1}},
        {{7}, {1}},
        {{2, 1, 2, 1, 2}, {2, 4, 1, 3, 5}},  // equal values keep their order
        {{-1, -5, 0.5f, -5}, {2, 4, 1, 3}},
    };
    for (const auto& c : cases) {
        std::vector<int> got(c.values.size(), -1);
        const std::vector<float> before = c.values;
        int nerr = -1;
        srtndx(c.values.data(), static_cast<int>(c.values.size()), got.data(), &nerr);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(c.values, before);
    }

    // The full 512 sorts (descending input: the worst case for the passes).
    std::vector<float> v(513);
    for (int k = 0; k < 513; ++k) v[k] = static_cast<float>(513 - k);
    std::vector<int> idx(513, 0);
    int nerr = -1;
    srtndx(v.data(), 512, idx.data(), &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(idx[0], 512);
    EXPECT_EQ(idx[511], 1);

    inimsg();
    for (int n : {0, 513}) {
        srtndx(v.data(), n, idx.data(), &nerr);
        EXPECT_EQ(nerr, 910) << n;
        EXPECT_EQ(cmmsg.msgnum, 910);
        EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("512"), std::string::npos);
    }
}

TEST(Arrays, SortIntegers) {
    struct { std::vector<int> in; int ascending; std::vector<int> want; } cases[] = {
        {{3, 1, 2}, 1, {1, 2, 3}},
        {{3, 1, 2}, 0, {3, 2, 1}},
        {{4, -1, 4, 0}, 0, {4, 4, 0, -1}},
        {{9}, 0, {9}},
        {{}, 1, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> out(c.in.size(), 77);
        sorti(c.in.data(), static_cast<int>(c.in.size()), c.ascending, out.data());
        EXPECT_EQ(out, c.want);
    }
}

// The finiteness test runs in blocks of 256 without a branch per element:
// a value that is not finite is found wherever it stands (first, last, at
// a block's edge, in the tail after the last block), and the largest finite
// floats and the subnormal ones are finite.
TEST(Arrays, AllFiniteFindsEveryValueThatIsNot) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    for (int n : {1, 255, 256, 257, 512, 1000}) {
        std::vector<float> v(n, 1.0e6f);
        v[0] = big;
        v[n - 1] = -big;
        if (n > 2) v[n / 2] = tiny;
        EXPECT_TRUE(allfinite(v.data(), n)) << n;
        for (int at : {0, 255, 256, n / 2, n - 1}) {
            if (at >= n) continue;
            for (float odd : {inf, -inf, nan, -nan}) {
                std::vector<float> w = v;
                w[at] = odd;
                EXPECT_FALSE(allfinite(w.data(), n)) << "n " << n << " at " << at << " value " << odd;
            }
        }
    }
    EXPECT_TRUE(allfinite(nullptr, 0));
}

TEST(Arrays, ColumnListing) {
    // Entries of width 9: 8 characters and a NUL, as keyword lists hold them.
    const char list[] = "APPEND  \0ALPHA   \0ALL     \0AXIS    \0";
    const int pick[] = {1, 3, 2};
    testing::internal::CaptureStdout();
    wrindx(list, 9, pick, 3);
    std::string out = testing::internal::GetCapturedStdout();
    std::string line(1001, ' ');
    line.replace(2, 6, "APPEND");
    line.replace(9, 3, "ALL");
    line.replace(16, 5, "ALPHA");
    EXPECT_EQ(out, " " + line + "\n");

    // Long entries are cut to 20 characters; 1001 / 22 = 45 entries a line.
    std::string longlist(50 * 30, 'x');
    std::vector<int> all(50);
    std::iota(all.begin(), all.end(), 1);
    testing::internal::CaptureStdout();
    wrindx(longlist.data(), 30, all.data(), 50);
    out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.size(), 2u * 1003u);
    EXPECT_EQ(out.substr(1 + 2 + 44 * 21, 21), std::string(20, 'x') + " ");
    EXPECT_EQ(out.substr(1003 + 1 + 2 + 4 * 21, 21), std::string(20, 'x') + " ");
    EXPECT_EQ(out.substr(1003 + 1 + 2 + 5 * 21, 21), std::string(21, ' '));
}

TEST(Arrays, NumberedNames) {
    inimsg();
    struct {
        const char* base;
        int first, last, listsize;
        const char* want;  // the list's text afterwards
        int nerr;
    } cases[] = {
        {"F       ", 8, 11, 40, " F08 F09 F10 F11", 0},
        {"STA.Z", 0, 0, 40, " STA.Z00", 0},
        {"F", 8, 11, 12, " F08 F09", 920},  // the list fills: the loop stops
        {" F", 1, 2, 40, "", 914},
        {"F", -1, 2, 40, "", 915},
        {"F", 5, 100, 40, "", 915},
        {"F", 6, 5, 40, "", 915},
    };
    for (const auto& c : cases) {
        std::vector<char> list(static_cast<size_t>(c.listsize), ' ');
        list.back() = '\0';
        const std::string base = c.base;
        int nerr = -1;
        basenm(base.c_str(), static_cast<int>(base.size()) + 1, c.first, c.last, list.data(), c.listsize, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.base << " " << c.first << ".." << c.last;
        EXPECT_EQ(fieldtext(list.data(), c.listsize), c.want) << c.base;
        if (c.nerr != 0) {
            EXPECT_EQ(cmmsg.msgnum, c.nerr);
        }
    }
}

// The sample of the current file nearest a time: a one-file memory with
// B = 10, DELTA = 0.5 and samples 0, 10, 20 ... 90.
class CurrentSample : public testing::Test {
protected:
    void SetUp() override {
        saved_ = cmdfm;
        if (cmmem.nallocated == 0) iniam(&cmmem);
        int nerr = 0;
        allamb(&cmmem, 10, &slot_, &nerr);
        ASSERT_EQ(nerr, 0);
        for (int k = 0; k < 10; ++k) madeblock(slot_)[k] = 10.0f * k;
        cmdfm.ndfl = 1;
        cmdfm.idflc = 1;
        Ndxdta(1, 1) = slot_;
        Nlndta[1] = 10;
        *b = 10.0f;
        *delta = 0.5f;
    }
    void TearDown() override {
        int nerr = 0;
        relamb(&cmmem, slot_, &nerr);
        cmdfm = saved_;
    }
    CmDfm saved_;
    int slot_ = 0;
};

TEST_F(CurrentSample, NearestSample) {
    struct { double t; float want; } cases[] = {
        {10.0, 0}, {10.24, 0}, {10.25, 10}, {11.3, 30}, {14.5, 90},
        {9.9, 0},                // within half an interval before B
        {1e9, 90}, {-1e9, 0},    // outside the file: the nearer end
    };
    for (const auto& c : cases) {
        float x = -1, y = -1;
        getxw(c.t, &x);
        getyw(c.t, &y);
        EXPECT_EQ(x, c.want) << c.t;
        EXPECT_EQ(y, c.want) << c.t;
    }
    cmdfm.idflc = 2;  // no such file: nothing is read
    float v = -1;
    getxw(10.0, &v);
    EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace keb
