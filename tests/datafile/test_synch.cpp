#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "datafile/synch.h"
#include "datafile/test_hdredit_fixture.h"
#include "runtime/dates.h"
#include "runtime/wildcard.h"

namespace keb {
namespace {

using DateTime = std::array<int, 6>;

TEST(Synch, LatestBeginBecomesTheCommonReference) {
    // File 2's reference is 10 s later; both begin at B 0.
    int refs[12] = {2024, 100, 12, 0, 0, 0, 2024, 100, 12, 0, 10, 0};
    float beg[2] = {0.0f, 0.0f};
    int newrefs[12] = {};
    float off[2] = {};
    synch(refs, beg, 2, newrefs, off, 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(DateTime({newrefs[6 * i], newrefs[6 * i + 1], newrefs[6 * i + 2], newrefs[6 * i + 3],
                            newrefs[6 * i + 4], newrefs[6 * i + 5]}),
                  DateTime({2024, 100, 12, 0, 10, 0}));
    EXPECT_FLOAT_EQ(off[0], -10.0f);
    EXPECT_FLOAT_EQ(off[1], 0.0f);

    // Across a year end, the begin times counted in: file 1 starts 1.5 s
    // into 2025, file 2 half a second before midnight, 2 s earlier.
    int refs2[12] = {2024, 366, 23, 59, 59, 0, 2024, 366, 23, 59, 58, 0};
    float beg2[2] = {2.5f, 1.5f};
    synch(refs2, beg2, 2, newrefs, off, 0);
    EXPECT_EQ(DateTime({newrefs[0], newrefs[1], newrefs[2], newrefs[3], newrefs[4], newrefs[5]}),
              DateTime({2025, 1, 0, 0, 1, 500}));
    EXPECT_FLOAT_EQ(off[0], 0.0f);
    EXPECT_FLOAT_EQ(off[1], -2.0f);
}

TEST(Synch, BeginFlagUsesTheFirstFilesBegin) {
    int refs[12] = {2024, 100, 12, 0, 0, 0, 2024, 100, 12, 0, 10, 0};
    float beg[2] = {3.0f, 0.0f};
    int newrefs[12] = {};
    float off[2] = {7, 7};
    synch(refs, beg, 2, newrefs, off, 1);
    EXPECT_EQ(DateTime({newrefs[6], newrefs[7], newrefs[8], newrefs[9], newrefs[10], newrefs[11]}),
              DateTime({2024, 100, 12, 0, 3, 0}));
    EXPECT_EQ(off[0], 0.0f);
    EXPECT_EQ(off[1], 0.0f);
}

class Synchronize : public DataCommands {
protected:
    // A file whose reference time is 2024-100 12:00:sec.msec.
    int file(const std::string& name, int sec, int msec, float beg, float dt = 1.0f,
             float pick0 = -12345.0f) {
        return addfile(name, 1, 101, [=] {
            int t[6] = {2024, 100, 12, 0, sec, msec};
            for (int k = 1; k <= 6; ++k) Nzdttm[k] = t[k - 1];
            *b = beg;
            *delta = dt;
            *e = beg + dt * 100;
            *t0 = pick0;
        });
    }
    static DateTime ref(int n) {
        current(n);
        return {*nzyear, *nzjday, *nzhour, *nzmin, *nzsec, *nzmsec};
    }
};

TEST_F(Synchronize, KeepsAbsoluteTimesAndTakesTheLaterReference) {
    file("early", 0, 0, 0.0f, 1.0f, 20.0f);
    file("late", 5, 0, 0.0f, 1.0f);
    int nerr = -1;
    EXPECT_EQ(run("synchronize", xsynch, &nerr), "");
    ASSERT_EQ(nerr, 0);
    for (int n = 1; n <= 2; ++n) EXPECT_EQ(ref(n), DateTime({2024, 100, 12, 0, 5, 0}));
    EXPECT_FLOAT_EQ(field(1, b), -5.0f);
    EXPECT_FLOAT_EQ(field(1, e), 95.0f);
    EXPECT_FLOAT_EQ(field(1, t0), 15.0f);  // the pick moves with B
    EXPECT_FLOAT_EQ(field(2, b), 0.0f);
    EXPECT_EQ(field(2, t0), -12345.0f);    // an undefined pick stays so
}

TEST_F(Synchronize, RoundingMakesBeginTimesMultiplesOfDelta) {
    file("a", 0, 0, 0.0f, 0.01f, 1.0f);
    file("b", 0, 0, 0.002f, 0.01f);
    file("g", 0, 0, 2.006f, 0.01f);
    int nerr = -1;
    run("synchronize r", xsynch, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_TRUE(cmdfm.lround);
    EXPECT_NEAR(field(1, b), -2.01f, 1e-6);
    EXPECT_NEAR(field(2, b), -2.00f, 1e-6);
    EXPECT_NEAR(field(3, b), 0.0f, 1e-6);
    // E follows the rounded B; the pick moves by the unrounded shift.
    EXPECT_NEAR(field(1, e), -2.01f + 1.0f, 1e-5);
    EXPECT_NEAR(field(1, t0), 1.0f - 2.006f, 1e-5);
    EXPECT_EQ(ref(1), DateTime({2024, 100, 12, 0, 2, 6}));

    // The setting persists; R OFF turns it off.
    run("synch r off", xsynch, &nerr);
    EXPECT_FALSE(cmdfm.lround);
}

// A begin time that a float cannot hold exactly (-5.003) still stands for
// its millisecond: synchronizing again moves nothing.
TEST_F(Synchronize, AgainChangesNothing) {
    file("early", 0, 0, 0.0f, 0.01f, 0.05f);
    file("late", 5, 0, 0.003f, 0.01f);
    int nerr = -1;
    run("synchronize", xsynch, &nerr);
    ASSERT_EQ(nerr, 0);
    const float b1 = field(1, b), pick = field(1, t0);
    EXPECT_FLOAT_EQ(b1, -5.003f);
    for (int k = 0; k < 3; ++k) {
        run("synchronize", xsynch, &nerr);
        EXPECT_EQ(field(1, b), b1);
        EXPECT_EQ(field(1, t0), pick);
        EXPECT_EQ(ref(1), DateTime({2024, 100, 12, 0, 5, 3}));
    }
}

TEST_F(Synchronize, BeginAlignsEveryFileOnTheFirstFilesBegin) {
    file("one", 0, 0, 3.0f, 1.0f, 10.0f);
    file("two", 10, 0, -2.0f, 1.0f, 4.0f);
    int nerr = -1;
    run("synchronize begin", xsynch, &nerr);
    ASSERT_EQ(nerr, 0);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(ref(n), DateTime({2024, 100, 12, 0, 3, 0}));
        EXPECT_FLOAT_EQ(field(n, b), 0.0f);
    }
    // Picks keep their distance from each file's first sample.
    EXPECT_FLOAT_EQ(field(1, t0), 7.0f);
    EXPECT_FLOAT_EQ(field(2, t0), 6.0f);
    run("synchronize begin off", xsynch, &nerr);
}

TEST_F(Synchronize, SingleFileTakesItsOwnBegin) {
    file("only", 59, 500, 1.25f);
    int nerr = -1;
    run("synchronize", xsynch, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(ref(1), DateTime({2024, 100, 12, 1, 0, 750}));
    EXPECT_FLOAT_EQ(field(1, b), 0.0f);
}

TEST_F(Synchronize, RefusesWhatHasNoAbsoluteTime) {
    int nerr = -1;
    run("synchronize", xsynch, &nerr);
    EXPECT_EQ(nerr, 1301);

    addfile("xy", 2, 10);  // two components: not evenly spaced
    run("synchronize", xsynch, &nerr);
    EXPECT_EQ(nerr, 1306);

    SetUp();
    file("dated", 0, 0, 0.0f);
    addfile("undated", 1, 10);  // no reference time
    run("synchronize", xsynch, &nerr);
    EXPECT_EQ(nerr, 1393);
    EXPECT_NE(message().find("undated"), std::string::npos) << message();
    EXPECT_EQ(ref(1), DateTime({2024, 100, 12, 0, 0, 0}));  // nothing changed

    run("synchronize bogus", xsynch, &nerr);
    EXPECT_EQ(nerr, 1001);
}

TEST_F(Synchronize, WildSetsThePatternCharactersAndTheEcho) {
    wildch('?', '*', "[]");
    cmdfm.lechof = 1;
    int nerr = -1;
    std::string shown = run("wild single + multiple @ concatenation {} echo off", xwild, &nerr);
    EXPECT_EQ(nerr, 0) << shown;
    EXPECT_EQ(std::string(kmwild.kwild, 4), "+@{}");
    EXPECT_EQ(cmdfm.lechof, 0);
    char name[] = "a+b";
    EXPECT_TRUE(lwildc(name, sizeof name));
    char plain[] = "a?b";
    EXPECT_FALSE(lwildc(plain, sizeof plain));

    // Two characters are needed: ITERATION stores nothing either way,
    // CONCATENATION keeps a single one with a blank beside it.
    std::string out = run("wild iteration x", xwild, &nerr);
    EXPECT_EQ(nerr, 1001);
    EXPECT_NE(out.find("NEED TWO CHARACTERS:"), std::string::npos) << out;
    run("wild iteration xy", xwild, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(std::string(kmwild.kwild, 4), "+@{}");
    run("wild concatenation < echo", xwild, &nerr);
    EXPECT_EQ(nerr, 1001);
    EXPECT_EQ(std::string(kmwild.kwild, 4), "+@< ");
    wildch('?', '*', "[]");
    cmdfm.lechof = 1;
}

}  // namespace
}  // namespace keb
