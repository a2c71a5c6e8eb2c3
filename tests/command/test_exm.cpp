// The executive module's settings and its simple commands.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/exm.h"
#include "command/exm_commands.h"
#include "cmdline/options.h"
#include "runtime/blockmem.h"
#include "cmdline/test_options_fixture.h"

namespace keb {
namespace {

class ExmTest : public OptionsTest {
protected:
    // Loads line and moves past its command word, as the executor does.
    void load(const std::string& line) {
        command(line);
        skipword();
    }
};

TEST_F(ExmTest, StartValues) {
    // Settings are spoilt first, so the values below must come from iniexm and not from an earlier
    // state.
    cmexm.lcorrection = 1;
    cmexm.npausems = 5;
    setfield(kmexm.kpausemsg, sizeof kmexm.kpausemsg, "x $");
    settextwait("OFF");
    iniexm();
    EXPECT_EQ(cmexm.lcorrection, 0);
    EXPECT_EQ(cmexm.lproduction, 0);
    EXPECT_EQ(cmexm.npausems, 10000);
    EXPECT_EQ(cmexm.lpauseperiod, 0);
    // The prompt is a field of 12 characters padded with blanks, then a null: here six characters
    // and six blanks.
    EXPECT_EQ(std::string(kmexm.kprompt, 13), std::string("KEB> $      ") + '\0');
    EXPECT_EQ(fieldtext(kmexm.kpausemsg, sizeof kmexm.kpausemsg), "Pausing $");
    EXPECT_EQ(fieldtext(kmexm.ktextwait, 9), "ON");
    EXPECT_EQ(fieldtext(kmexm.knofilesmode, 9), "FATAL");
    EXPECT_EQ(fieldtext(kmexm.kerrmodes[4], 9), "DELETE");
    EXPECT_EQ(fieldtext(kmexm.kfgfuncs[11], 9), "IMPSTRIN");
    EXPECT_EQ(fieldtext(kmexm.krepwords[17], 9), "WIDTH");
    EXPECT_EQ(fieldtext(kmexm.kevalops[19], 9), "POWER");
    EXPECT_EQ(fieldtext(kmexm.klogicops[5], 9), "NE");
    EXPECT_EQ(fieldtext(kmexm.kgetfile, 129), "getbbout");
    EXPECT_EQ(fieldtext(kmexm.ktransname[0], 129), "transcript");
    EXPECT_EQ(Fgsico(1), 0.05f);
    EXPECT_EQ(Fgraco(2), 12357.0f);
    EXPECT_EQ(Ifeval(1), 3);
    EXPECT_EQ(cmexm.fevalvalue[1], 1.0f);
    EXPECT_EQ(cmexm.getoutfile, stdout);
    for (int t = 0; t < MTRANSCRIPTS; ++t) {
        EXPECT_EQ(cmexm.transfile[t], nullptr);
        // A transcript slot starts with no file, but with its six flags already set.
        for (int f = 0; f < 6; ++f) EXPECT_EQ(cmexm.ltransflags[t][f], 1);
    }
}

TEST_F(ExmTest, TextWait) {
    // The letters OF in either case are enough for OFF, so "Of course" counts as OFF. O alone,
    // another word and an empty text give ON.
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {{"off", "OFF"}, {"ON", "ON"}, {"Of course", "OFF"}, {"x", "ON"}, {"", "ON"}, {"O", "ON"}};
    for (const auto& c : cases) {
        // OFF is set beforehand so that an expected ON is the result of the call, not what was
        // already there.
        settextwait("OFF");
        settextwait(c.given);
        // Six bytes take five characters and the terminating null, which gettextwait writes
        // itself.
        char text[6];
        gettextwait(text, sizeof text);
        EXPECT_EQ(fieldtext(text, sizeof text), c.stored) << c.given;
        EXPECT_EQ(text[5], '\0');
    }
}

TEST_F(ExmTest, IndexWithoutCommand) {
    for (int index : {0, 29, -1}) {
        int nerr = 0;
        xexmc(index, &nerr);
        EXPECT_EQ(nerr, 901);
        EXPECT_NE(fieldtext(kmmsg.kmsglines[0], MCMSG + 1).find("in XEXMC"), std::string::npos);
        clrmsg();
    }
}

TEST_F(ExmTest, SwitchesOfProductionAndCorrection) {
    int nerr = -1;
    load("PRODUCTION ON");
    xexmc(2, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmexm.lproduction, 1);
    // The last of several switches stands: on, off, ON ends as 1.
    load("CORRECTION on off ON");
    xexmc(11, &nerr);
    EXPECT_EQ(cmexm.lcorrection, 1);
    cmexm.lcorrection = 0;
    // A refused word leaves the switch as it was: production stays 1 from the first line.
    load("PRODUCTION sometimes");
    capture();
    xexmc(2, &nerr);
    EXPECT_NE(captured().find("ILLEGAL OPTION:"), std::string::npos);
    EXPECT_EQ(nerr, 1001);
    EXPECT_EQ(cmexm.lproduction, 1);
}

TEST_F(ExmTest, EchoChangesTheTerminalsMessageTypes) {
    using F = std::vector<int>;
    // A switch governs the type names after it until the next switch: OFF E W ON C clears the
    // first two flags and sets the fourth. Names with no switch before them are turned on. Without
    // names, ON sets all six flags, but OFF clears just the last three and leaves errors, warnings
    // and output showing.
    struct Case {
        const char* line;
        F before;
        F after;
        int nerr;
    } cases[] = {
        {"ECHO ON", {1, 1, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 0},
        {"ECHO OFF", {1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 0}, 0},
        {"ECHO OFF ERRORS", {1, 1, 1, 0, 0, 0}, {0, 1, 1, 0, 0, 0}, 0},
        {"ECHO OFF E W ON C", {1, 1, 1, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, 0},
        {"ECHO processed macros", {1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 1, 1}, 0},
        {"ECHO ON O", {1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, 0},
        {"ECHO LOUD", {1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, 1001},
    };
    for (const auto& c : cases) {
        // Each case states the terminal's flags beforehand, since they would otherwise carry over
        // from the case before.
        sendmesg(stdout, 1, c.before.data());
        load(c.line);
        int nerr = -1;
        capture();
        xecho(&nerr);
        captured();
        EXPECT_EQ(nerr, c.nerr) << c.line;
        int active = 0;
        F flags(6);
        inquiremsg(stdout, &active, flags.data());
        EXPECT_EQ(active, 1);
        EXPECT_EQ(flags, c.after) << c.line;
    }
}

TEST_F(ExmTest, MessagePrintsEachToken) {
    // Tokens are printed as typed, without their quotes: the twelve digits are not turned into a
    // rounded number, and the two blanks between x and y remain.
    struct Case {
        const char* line;
        const char* out;
    } cases[] = {
        {"MESSAGE", ""},
        {"MESSAGE 'a b' c", " a b\n c\n"},
        {"MSG one Two 3", " one\n Two\n 3\n"},
        {"MESSAGE 123456789012 \"x  y\"", " 123456789012\n x  y\n"},
    };
    for (const auto& c : cases) {
        load(c.line);
        int nerr = -1;
        capture();
        xmsg(&nerr);
        EXPECT_EQ(captured(), c.out) << c.line;
        EXPECT_EQ(nerr, 0);
    }
}

TEST_F(ExmTest, PauseSettingsAndWaiting) {
    // The cases build on each other, because period and milliseconds are kept between commands.
    // 0.0004 s is 0.4 ms, which becomes 0 and switches the period off; 0.002 s is 2 ms, which OFF
    // keeps and a later ON uses again.
    struct Case {
        const char* line;
        const char* typed;  // lines for a pause that waits for one
        int period;
        int ms;
        const char* out;
    } cases[] = {
        {"PAUSE PERIOD 0.0004", "\n", 0, 0, "Pausing \n"},  // below 1 ms: waits for a line
        {"PAUSE PERIOD 0.002", "", 1, 2, "Pausing"},
        {"PAUSE PERIOD OFF", "\n", 0, 2, "Pausing \n"},
        {"PAUSE PERIOD ON", "", 1, 2, "Pausing"},
        {"PAUSE MESSAGE 'Go'", "", 1, 2, "Go"},
        {"PAUSE MESS ab", "", 1, 2, "ab"},
        {"PAUSE MESSAGE ''", "", 1, 2, ""},  // " $" alone is not written
        {"PAUSE P OFF M 'Go on'", "typed\nnext\n", 0, 2, "Go on \n"},
    };
    for (const auto& c : cases) {
        load(c.line);
        // A timed pause gets no input; a waiting one needs a line, and the last case gets two so
        // that reading too much would show.
        typing(c.typed);
        int nerr = -1;
        capture();
        xpause(&nerr);
        EXPECT_EQ(captured(), c.out) << c.line;
        EXPECT_EQ(nerr, 0) << c.line;
        EXPECT_EQ(cmexm.lpauseperiod, c.period) << c.line;
        EXPECT_EQ(cmexm.npausems, c.ms) << c.line;
    }
    // The waiting pause read exactly one line.
    char rest[16] = {0};
    ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
    EXPECT_EQ(std::string(rest), "next\n");

    load("PAUSE PERIOD");
    int nerr = 0;
    capture();
    xpause(&nerr);
    EXPECT_NE(captured().find("NEED AN \"ON\", AN \"OFF\", OR A REAL:"), std::string::npos);
    EXPECT_EQ(nerr, 1001);
}

TEST_F(ExmTest, ChangeOfDirectory) {
    char here[4096];
    // The working directory belongs to the whole process, so it is remembered here and restored at
    // the end.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    char templ[] = "/tmp/kebcdXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    ASSERT_EQ(std::system(("mkdir -p " + dir + "/a/b").c_str()), 0);
    auto cwd = [] {
        char buf[4096];
        return std::string(getcwd(buf, sizeof buf) ? buf : "");
    };

    int nerr = -1;
    // The words are entered one after another, each relative to the last: the new directory, then
    // a, then b.
    load("CD " + dir + " a b");
    xcd(&nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cwd(), dir + "/a/b");

    // Without a word the directory stays; the command does not go to the home directory as a
    // shell's does.
    load("CD");
    xcd(&nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cwd(), dir + "/a/b");

    // Directories entered before the failing one stay entered.
    load("CD " + dir + " missing a");
    xcd(&nerr);
    EXPECT_EQ(nerr, 124);
    EXPECT_NE(fieldtext(kmmsg.kmsglines[0], MCMSG + 1).find("missing"), std::string::npos);
    EXPECT_EQ(cwd(), dir);

    // The directory is left before it is removed, so that later tests do not run in one that no
    // longer exists.
    ASSERT_EQ(chdir(here), 0);
    ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

TEST_F(ExmTest, InitializeRestoresSettingsAndEmptiesMemory) {
    // Counts the slots in use from 1 up; slot 0 is left out.
    auto blocks = [] {
        int n = 0;
        for (int i = 1; i < cmmem.nallocated; ++i) n += cmmem.kebmem[i] != nullptr;
        return n;
    };
    int nerr = 0;
    capture();
    xexmc(7, &nerr);  // the blocks of a program just started
    const int start = blocks();
    // Nothing here frees these five blocks: INITIALIZE must release them for the count to return
    // to start.
    for (int k = 0; k < 5; ++k) {
        int slot = 0;
        allamb(&cmmem, 16, &slot, &nerr);
        ASSERT_EQ(nerr, 0);
    }
    cmdfm.ndfl = 2;
    cmexm.lcorrection = 1;
    cmexm.npausems = 3;
    settextwait("OFF");
    load("INITIALIZE");
    xexmc(7, &nerr);
    captured();
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(blocks(), start);
    EXPECT_EQ(cmdfm.ndfl, 0);
    EXPECT_EQ(cmexm.lcorrection, 0);
    EXPECT_EQ(cmexm.npausems, 10000);
    char wait[4];
    // Four bytes hold three characters and the null, so ON comes back with one blank of padding.
    gettextwait(wait, sizeof wait);
    EXPECT_EQ(std::string(wait), "ON ");
}

TEST_F(ExmTest, SystemCommand) {
    int nerr = -1;
    // The quotes reach the shell as typed. Were they dropped, echo would join its arguments with
    // single blanks and print only one between a and b.
    load("SYSTEMCOMMAND echo 'a  b' x");
    capture();
    xsystemcommand(&nerr);
    EXPECT_EQ(captured(), "a  b x\n");
    EXPECT_EQ(nerr, 0);

    // Without a line: a syntax error that says what is missing.
    load("SC");
    capture();
    xsystemcommand(&nerr);
    EXPECT_EQ(captured(), "\a ERROR 1001 interpreting command:  SC\n NEED A COMMAND LINE                ->\n");
    EXPECT_EQ(nerr, 1001);
    EXPECT_EQ(cmcom.ntokerr, 1001);
}

}  // namespace
}  // namespace keb
