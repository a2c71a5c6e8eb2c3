/*
 * Looks command words up, dispatches them by module and index, and follows their errors to the
 * terminal and the blackboard. kebcommands takes a whole line from its text to the commands run,
 * while other tests call findcommand, executecommand, proerr or reperr by themselves. These work
 * on global tables and a global message store, which the fixture initialises before each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "cmdline/cmdstack.h"
#include "command/comlists.h"
#include "runtime/exm.h"
#include "command/exm_commands.h"
#include "command/execute.h"
#include "command/lookup.h"
#include "command/site.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/vars.h"
#include "runtime/messages.h"

namespace keb {
namespace {

class DispatchTest : public ::testing::Test {
protected:
    // delims is handed the delimiter and quote fields of the command stack, so it comes after
    // inicsf. The ASSERTs stop a test whose command lists or blackboard could not be made.
    void SetUp() override {
        inimsg();
        inicom();
        inicsf();
        iniexm();
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
        int nerr = 0;
        initcomlists(&nerr);
        ASSERT_EQ(nerr, 0);
        initsite();
        iniam(&cmmem);
        inibbs();
        inivars();
        createbbs(&nerr);
        ASSERT_EQ(nerr, 0);
    }
    // The message store is global and outlives the fixture, so no message is left behind for later
    // tests.
    void TearDown() override { clrmsg(); }

    static void lookup(const char* word, int* found, int* module, int* index) {
        char w[9];
        setfield(w, 9, word);
        findcommand(w, found, module, index);
    }
    static std::string message() { return fieldtext(kmmsg.kmsglines[0], MCMSG + 1); }
    static std::string bb(const char* name) {
        char value[65];
        int nerr = 0;
        getbbv(name, value, &nerr, static_cast<int>(std::string(name).size()), 64);
        // A name that cannot be read gives a marker with the error number, so a failed comparison
        // shows the reason instead of stale text.
        return nerr == 0 ? fieldtext(value, 65) : "<unset " + std::to_string(nerr) + ">";
    }
};

TEST_F(DispatchTest, WordsFoundInSiteTableAndCommandList) {
    // A word that is not found gives 0 for found, module and index. The short form Q is found, but
    // QUITS is not taken for QUIT.
    struct Case {
        const char* word;
        int found, module, index;
    } cases[] = {
        {"TSITE", 1, 99, 1}, {"TESTSITE", 1, 99, 1}, {"QUIT", 1, 1, 1},
        {"Q", 1, 1, 1},      {"QUITS", 0, 0, 0},     {"LS", 0, 0, 0},
    };
    for (const auto& c : cases) {
        int found = -1, module = -1, index = -1;
        lookup(c.word, &found, &module, &index);
        EXPECT_EQ(found, c.found) << c.word;
        EXPECT_EQ(module, c.module) << c.word;
        EXPECT_EQ(index, c.index) << c.word;
    }
}

TEST_F(DispatchTest, LoadedExternalNamesComeFirst) {
    // External names sit in the name table just past its first MCOMENTRIES places, and
    // nextcomnames says how many count. Without this entry TSITE gives module 99 and index 1; with
    // it the answer is module 100 and the index 7 stored here.
    setfield(Kcomname(MCOMENTRIES + 1), MCOMNAME, "TSITE");
    Iextcomindex(1) = 7;
    cmcomlists.nextcomnames = 1;
    int found = 0, module = 0, index = 0;
    lookup("TSITE", &found, &module, &index);
    EXPECT_EQ(module, 100);
    EXPECT_EQ(index, 7);
    // The count alone hides the entry again; the name stays in the table.
    cmcomlists.nextcomnames = 0;
}

TEST_F(DispatchTest, UnknownModulesAndIndicesAreError901) {
    struct Case {
        int module, index;
        const char* where;
    } cases[] = {
        {0, 1, "in EXECUTECOMMAND"}, {5, 18, "in XGAMC"}, {21, 1, "in EXECUTECOMMAND"},
        {101, 1, "in EXECUTECOMMAND"}, {1, 29, "in XEXMC"}, {99, 2, "in XSITECOM"},
    };
    // The message names the routine that gave up: EXECUTECOMMAND for a module it does not know,
    // the module's own dispatcher for an index, as XGAMC for module 5 and index 18.
    for (const auto& c : cases) {
        int nerr = 0;
        executecommand(c.module, c.index, &nerr);
        EXPECT_EQ(nerr, 901) << c.module << "." << c.index;
        EXPECT_NE(message().find(c.where), std::string::npos) << message();
        clrmsg();
    }
}

TEST_F(DispatchTest, SiteCommandsRunFromALine) {
    // The semicolon inside quotes does not split, so this is three commands, not four. The size
    // passed below leaves out the terminating null.
    char line[] = "tsite ; TestSite 'a;b' ;  Tsite";
    testing::internal::CaptureStdout();
    int nerr = -1;
    kebcommands(line, static_cast<int>(sizeof line - 1), &nerr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(out,
              " Executing Site Command TESTSITE.\n"
              " Executing Site Command TESTSITE.\n"
              " Executing Site Command TESTSITE.\n");
}

// The command word in each of the forms it can be typed in: upper-cased
// whatever its case, a word of a whole cell, and a quoted form's text.
TEST_F(DispatchTest, CommandWordsInEveryForm) {
    for (const char* typed : {"testsite", "TESTSITE", "tEsTsItE", "tsite x", "TSite", "'testsite'", "\"TSite\"",
                              "'tsite' 'x'"}) {
        std::string line = typed;
        testing::internal::CaptureStdout();
        int nerr = -1;
        kebcommands(line.data(), static_cast<int>(line.size()), &nerr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nerr, 0) << typed;
        EXPECT_EQ(out, " Executing Site Command TESTSITE.\n") << typed;
    }
}

TEST_F(DispatchTest, ErrorHandlerPrintsStopsAndDropsTheRest) {
    // A failing command: its message is printed and the rest of the line dropped.
    int e = 901;
    setmsg("ERROR", 901);
    apcmsg("in TEST");
    int n = 0;
    // Something must be waiting on the command stack, or the check that it is empty afterwards
    // would prove nothing.
    pcmsg("a ; b", 5, &n);
    testing::internal::CaptureStdout();
    proerr(&e);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e, 0);
    EXPECT_NE(out.find("ERROR  901:"), std::string::npos) << out;
    EXPECT_NE(out.find("in TEST"), std::string::npos);
    EXPECT_EQ(cmcsf.lempty, 1);
    EXPECT_EQ(cmmsg.msgnum, 0);
}

TEST_F(DispatchTest, NoFilesModeDecidesWhatARead1301Prints) {
    struct Case {
        const char* mode;
        const char* printed;
    } cases[] = {
        {"FATAL", "ERROR 1301:"}, {"WARNING", "WARNING:"}, {"IGNORE", ""}, {"SAVE", "ERROR 1301:"},
    };
    for (const auto& c : cases) {
        setfield(kmexm.knofilesmode, sizeof kmexm.knofilesmode, c.mode);
        // The message is stored as an ERROR in each case, so a printed WARNING: comes from the
        // mode. SAVE prints like FATAL here, and the error number is cleared even when nothing is
        // printed.
        setmsg("ERROR", 1301);
        int e = 1301;
        testing::internal::CaptureStdout();
        proerr(&e);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(e, 0);
        if (*c.printed) {
            EXPECT_NE(out.find(c.printed), std::string::npos) << c.mode << ": " << out;
        } else {
            EXPECT_EQ(out, "") << c.mode;
        }
    }
}

TEST_F(DispatchTest, SyntaxErrorIsNotPrintedAgain) {
    // Error 1001 has been printed where the syntax was checked, so proerr stays silent.
    setmsg("ERROR", 1001);
    int e = 1001;
    testing::internal::CaptureStdout();
    proerr(&e);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {

// Every command leaves its outcome on the blackboard, and every line the
// number of files in memory, so that macros can test them.
TEST_F(DispatchTest, OutcomeOfEveryCommandIsOnTheBlackboard) {
    struct Case {
        const char* line;
        const char* keberror;
        const char* numerror;
    } cases[] = {
        {"tsite", "FALSE", "0"},
        {"7zz", "TRUE", "1120"},  // a line led by a digit is the shell's, which finds no 7zz
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        int nerr = 0;
        testing::internal::CaptureStdout();
        kebcommands(line.data(), static_cast<int>(line.size()), &nerr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(bb("KEBERROR"), c.keberror) << c.line;
        EXPECT_EQ(bb("NUMERROR"), c.numerror) << c.line;
        EXPECT_EQ(bb("KEBNFILES"), std::to_string(cmdfm.ndfl)) << c.line;
    }
    // A failing command: an index that module 99 does not have.
    int nerr = 0;
    // This call bypasses kebcommands, so reperr is called by hand to put the error number on the
    // blackboard.
    executecommand(99, 2, &nerr);
    reperr(nerr);
    EXPECT_EQ(bb("KEBERROR"), "TRUE");
    EXPECT_EQ(bb("NUMERROR"), "901");
    clrmsg();
}

}  // namespace
}  // namespace keb
