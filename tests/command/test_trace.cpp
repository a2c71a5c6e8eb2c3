/*
 * Exercises variable tracing: xtrace adds or drops names in the table held in cmexm, and
 * tracereport prints a line for a traced name whose reading differs from the stored one. The tests
 * run a command line through xtrace, change blackboard or header values directly, then compare the
 * captured output. An entry spans ktraced, ktracedvalue and lblackboard at one shared index, with
 * ntraced as the count, so removal has to shift these arrays together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cmdline/test_options_fixture.h"
#include "command/trace.h"
#include "datafile/dfm.h"
#include "datafile/hdrnames.h"
#include "datafile/header.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/vars.h"
#include "numbered.h"

namespace keb {
namespace {

class Trace : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        iniam(&cmmem);
        inibbs();
        inivars();
        inilhf();
        int nerr = 0;
        createbbs(&nerr);
        command("trace on");  // the ON/OFF choice persists between tests
        // Steps past the command word so that xtrace starts at "on".
        skipword();
        xtrace(&nerr);
    }
    std::string trace(const std::string& line, int* nerr) { return run(line, xtrace, nerr); }
    static std::string report() {
        capture();
        // Starts at -1 so that the zero check proves tracereport set it.
        int nerr = -1;
        tracereport(&nerr);
        EXPECT_EQ(nerr, 0);
        return captured();
    }
    static void set(const char* name, const char* value) {
        int nerr = 0;
        setbbv(name, value, &nerr, static_cast<int>(std::strlen(name)), static_cast<int>(std::strlen(value)));
        ASSERT_EQ(nerr, 0);
    }
    static std::string traced(int i) { return fieldtext(cmexm.ktraced[i], 17); }
};

TEST_F(Trace, ReportsChangesAfterEachCommand) {
    int nerr = -1;
    EXPECT_EQ(trace("trace x", &nerr), " TRACE  (on) x = UNDEFINED\n");
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(report(), "");  // nothing changed
    set("X", "5");
    // Traced as "x" but set as "X": the lookup ignores case, while the report keeps the spelling
    // typed.
    EXPECT_EQ(report(), " TRACE (mod) x = 5\n");
    // The report before stored the new reading, so a second one finds no difference.
    EXPECT_EQ(report(), "");
    // Tracing it again keeps one entry and says nothing.
    EXPECT_EQ(trace("trace x", &nerr), "");
    EXPECT_EQ(cmexm.ntraced, 1);
    // A variable that goes away reports its new reading.
    int e = 0;
    unsetbbv("X", &e, 1);
    EXPECT_EQ(report(), " TRACE (mod) x = UNDEFINED\n");
    EXPECT_EQ(trace("trace off x", &nerr), " TRACE (off) x = UNDEFINED\n");
    EXPECT_EQ(cmexm.ntraced, 0);
}

TEST_F(Trace, OnAndOffPersistAndUntracedNamesAreIgnored) {
    int nerr = -1;
    trace("trace a b c", &nerr);
    EXPECT_EQ(trace("trace off nosuch", &nerr), "");
    EXPECT_EQ(trace("trace b", &nerr), " TRACE (off) b = UNDEFINED\n");  // OFF still in force
    ASSERT_EQ(cmexm.ntraced, 2);
    EXPECT_EQ(traced(0), "a");
    EXPECT_EQ(traced(1), "c");
    // The choice applies as the words are read: a and c are removed under OFF, then the trailing
    // ON stays in force for the next command.
    trace("trace off a c on", &nerr);
    EXPECT_EQ(cmexm.ntraced, 0);
    // Names that merely begin with ON or OF are names.
    EXPECT_EQ(trace("trace onset offset", &nerr), " TRACE  (on) onset = UNDEFINED\n"
                                                  " TRACE  (on) offset = UNDEFINED\n");
    trace("trace OFF onset offset On", &nerr);
    EXPECT_EQ(cmexm.ntraced, 0);
}

TEST_F(Trace, TwentyAtMostAndRemovalKeepsTheOrder) {
    int nerr = -1;
    std::string line = "trace";
    for (int i = 1; i <= 20; ++i) line += " v" + std::to_string(i);
    trace(line, &nerr);
    ASSERT_EQ(nerr, 0);
    ASSERT_EQ(cmexm.ntraced, 20);
    trace("trace v21", &nerr);
    EXPECT_EQ(nerr, 1119);
    EXPECT_EQ(fieldtext(kmmsg.kmsglines[0], MCMSG + 1), "Too many traced variables; limit is 20");
    EXPECT_EQ(cmexm.ntraced, 20);

    set("V9", "nine");
    // Stores "nine" as the reading of v9, which the check after the removal relies on.
    report();
    trace("trace off v5", &nerr);
    ASSERT_EQ(cmexm.ntraced, 19);
    // Removing v5 frees index 4 and moves later entries down one: index 3 is still v4, index 4
    // becomes v6, and v9 goes from index 8 to 7.
    for (int i = 0; i < 19; ++i) EXPECT_EQ(traced(i), numbered("v", i < 4 ? i + 1 : i + 2));
    EXPECT_EQ(cmexm.lblackboard[7], 1);
    EXPECT_EQ(fieldtext(cmexm.ktracedvalue[7], 1002), "nine");  // moved with its entry
    // ON must be given because OFF is still in force; the new name goes to the end, index 19.
    trace("trace on v21", &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(traced(19), "v21");
    line = "trace off";
    for (int i = 1; i <= 21; ++i) line += " v" + std::to_string(i);
    trace(line, &nerr);
    EXPECT_EQ(cmexm.ntraced, 0);
}

TEST_F(Trace, HeaderFieldsOfFilesInMemory) {
    // One file with DEPMAX 2.
    inihdr();
    int nerr = 0;
    newhdr();
    *depmax = 2.0f;
    allamb(&cmmem, MHDRBLOCK, &Ndxhdr[1], &nerr);
    cmdfm.ndfl = 1;
    setfield(kmdfm.kdfl, MDFLNAMES + 1, " f1");
    putfil(1, &nerr);
    ASSERT_EQ(nerr, 0);

    // A header field is named by file number and field. File 2 is beyond ndfl, so it reads ERROR
    // yet is still traced.
    EXPECT_EQ(trace("trace 1,depmax 2,depmax", &nerr), " TRACE  (on) 1,depmax = 2.000000e+00\n"
                                                       " TRACE  (on) 2,depmax = ERROR\n");
    EXPECT_EQ(cmexm.lblackboard[0], 0);
    EXPECT_EQ(cmmsg.msgnum, 0);  // the failed lookup left no message behind
    *depmax = 3.5f;
    // Copies the changed header into the file's block; 2,depmax still reads ERROR and so is not
    // reported.
    putfil(1, &nerr);
    EXPECT_EQ(report(), " TRACE (mod) 1,depmax = 3.500000e+00\n");
    cmdfm.ndfl = 0;  // the file goes away
    EXPECT_EQ(report(), " TRACE (mod) 1,depmax = ERROR\n");
    trace("trace off 1,depmax 2,depmax", &nerr);
}

}  // namespace
}  // namespace keb
