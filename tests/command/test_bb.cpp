#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "command/bbcommands.h"
#include "cmdline/test_options_fixture.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/vars.h"

namespace keb {
namespace {

// The blackboard commands, run in a scratch directory of their own.
class Blackboard : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        iniam(&cmmem);
        inibbs();
        inivars();
        int nerr = 0;
        createbbs(&nerr);
        char dir[] = "/tmp/kebbbXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(dir), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(home), 0);
        std::string rm = "rm -rf '" + scratch + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
        OptionsTest::TearDown();
    }
    static bool has(const char* name) {
        char value[1001];
        int nerr = 0;
        getbbv(name, value, &nerr, static_cast<int>(std::strlen(name)), 1000);
        clrmsg();
        return nerr == 0;
    }
    static std::string file(const std::string& name) {
        std::ifstream in(name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string scratch;
    char home[4096];
};

TEST_F(Blackboard, SetbbGroupsAndAppend) {
    int nerr = -1;
    run("setbb a x b 'two words'", xsetbb, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(bb("A"), "x");
    EXPECT_EQ(bb("b"), "two words");
    run("setbb a append y c append z", xsetbb, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(bb("A"), "xy");
    EXPECT_EQ(bb("C"), "z");  // a variable not yet set holds nothing to append to
}

// Words that begin with a keyword are names and values, not the keyword.
TEST_F(Blackboard, WordsLongerThanAKeywordAreNames) {
    int nerr = -1;
    run("setbb a appendix allowed 1 total 2 namesake 3", xsetbb, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(bb("A"), "appendix");
    EXPECT_EQ(run("getbb allowed total namesake", xgetbb, &nerr), " allowed = 1\n total = 2\n namesake = 3\n");
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(file("tal"), "");  // TOTAL is no TO with a file name
    run("setbb a app x", xsetbb, &nerr);  // APPEND must be typed in full
    EXPECT_EQ(bb("A"), "appendix");  // x has no value: the command stores nothing
    EXPECT_EQ(nerr, 1001);
}

// APPEND is told in every form a token takes: plain in any case, in
// apostrophes (a text that begins with the keyword, and a long word, which
// the tokeniser keeps so too), but not in double quotes. A text in
// apostrophes too long for the keyword rule is compared by its first
// characters: it warns that it was cut only when taken as the keyword; a
// value that is not the keyword is kept whole, without the warning.
TEST_F(Blackboard, AppendInEveryFormOfItsToken) {
    const std::string longtext = "b" + std::string(140, 'z');
    const std::string longappend = "append" + std::string(140, 'z');
    const struct {
        std::string line;
        std::string value;  // of A after the line
        int nerr;
        bool warned;
    } cases[] = {
        {"setbb a x", "x", 0, false},
        {"setbb a append y", "xy", 0, false},
        {"setbb a Append z", "xyz", 0, false},
        {"setbb a 'append' w", "xyzw", 0, false},
        // A pair without a value refuses the command, and the pairs before
        // it are not stored either.
        {"setbb a \"append\" v", "xyzw", 1001, false},
        {"setbb a \"append\"", "append", 0, false},
        {"setbb a 'appendix text' u", "appendu", 0, false},
        {"setbb a appendedword t", "appendut", 0, false},
        {"setbb a apple", "apple", 0, false},
        {"setbb a 'Apple'", "Apple", 0, false},
        {"setbb a '" + std::string(120, 'x') + "'", std::string(120, 'x'), 0, false},
        {"setbb a '" + longtext + "'", longtext, 0, false},
        {"setbb a '" + longappend + "' y", longtext + "y", 0, true},
        {"setbb a #x", "#x", 0, false},
        {"setbb a ''", "", 0, false},
        {"setbb a 'Append' \"q r\"", "q r", 0, false},
    };
    for (const auto& c : cases) {
        int nerr = -1;
        const std::string out = run(c.line, xsetbb, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.line;
        EXPECT_EQ(bb("A"), c.value) << c.line;
        EXPECT_EQ(out.find("Text too long") != std::string::npos, c.warned) << c.line << "\n" << out;
        clrmsg();
    }
}

TEST_F(Blackboard, LongNumbersKeepTheirValue) {
    int nerr = -1;
    // The upper-case command word lets the tokeniser make the long number
    // numeric (its first seven digits and "$"); SETBB restores its value.
    run("SETBB N 123456789012 M 1234567$", xsetbb, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(bb("N"), "      1.2346e+11");  // "%16.5g"
    EXPECT_EQ(bb("M"), "1234567$");  // typed so: not a number, kept as is
    // In lower case the word stays text.
    run("setbb n 123456789012", xsetbb, &nerr);
    EXPECT_EQ(bb("N"), "123456789012");
}

TEST_F(Blackboard, SetbbFailures) {
    int nerr = -1;
    std::string out = run("setbb a 1 b", xsetbb, &nerr);
    EXPECT_EQ(nerr, 1001);
    EXPECT_NE(out.find("NEED A BLACKBOARD VALUE"), std::string::npos) << out;
    EXPECT_EQ(bb("A"), "UNDEFINED");  // a refused command stores no pair

    // An APPEND reads what an earlier pair of the same command gives, and
    // one that would pass the limit refuses the whole command.
    run("setbb c one c append two d append three", xsetbb, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(bb("C"), "onetwo");
    EXPECT_EQ(bb("D"), "three");
    run("setbb c x e '" + std::string(999, 'e') + "' e append zz", xsetbb, &nerr);
    EXPECT_EQ(nerr, 922);
    EXPECT_EQ(bb("C"), "onetwo");
    EXPECT_EQ(bb("E"), "UNDEFINED");

    std::string big(600, 'x');
    run("setbb long '" + big + "'", xsetbb, &nerr);
    ASSERT_EQ(nerr, 0);
    run("setbb long append '" + std::string(401, 'y') + "'", xsetbb, &nerr);
    EXPECT_EQ(nerr, 922);
    EXPECT_EQ(fieldtext(kmmsg.kmsglines[0], MCMSG + 1), "Value too long; limit is 1000");
    EXPECT_EQ(bb("LONG"), big);
    run("setbb long append '" + std::string(400, 'y') + "'", xsetbb, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(bb("LONG"), big + std::string(400, 'y'));
}

TEST_F(Blackboard, GetbbReportsAndRemembers) {
    int nerr = -1;
    run("setbb a one b two", xsetbb, &nerr);
    EXPECT_EQ(run("getbb", xgetbb, &nerr), " A = one\n B = two\n");
    EXPECT_EQ(run("getbb names off newline off a b", xgetbb, &nerr), " one two\n");
    EXPECT_EQ(run("getbb", xgetbb, &nerr), " one two\n");
    EXPECT_EQ(run("getbb names on newline on a all", xgetbb, &nerr), " a = one\n all = UNDEFINED\n");
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(run("getbb all", xgetbb, &nerr), " A = one\n B = two\n");

    // To a file: reports accumulate there until TO TERMINAL.
    EXPECT_EQ(run("getbb to out a", xgetbb, &nerr), "");
    EXPECT_EQ(run("getbb", xgetbb, &nerr), "");
    EXPECT_EQ(file("out"), "a = one\na = one\n");
    EXPECT_EQ(run("getbb to terminal", xgetbb, &nerr), " a = one\n");
}

TEST_F(Blackboard, UnsetbbOneOrAll) {
    int nerr = -1;
    run("setbb a 1 allowed 2 b 3", xsetbb, &nerr);
    run("unsetbb allowed", xunsetbb, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_FALSE(has("ALLOWED"));  // only that one: ALL is a word of its own
    EXPECT_TRUE(has("A"));
    run("unsetbb a nosuch", xunsetbb, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_FALSE(has("A"));
    EXPECT_TRUE(has("B"));
    run("unsetbb all", xunsetbb, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_FALSE(has("B"));
    run("setbb c 4", xsetbb, &nerr);
    EXPECT_EQ(bb("C"), "4");
}

TEST_F(Blackboard, WriteThenReadRestoresEveryVariable) {
    int nerr = -1;
    run("setbb a one b 'two words' c append 3", xsetbb, &nerr);
    run("writebbf saved", xwritebbf, &nerr);
    ASSERT_EQ(nerr, 0);
    run("unsetbb all", xunsetbb, &nerr);
    run("setbb d 4", xsetbb, &nerr);
    run("readbbf saved", xreadbbf, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(bb("A"), "one");
    EXPECT_EQ(bb("B"), "two words");
    EXPECT_EQ(bb("C"), "3");
    EXPECT_FALSE(has("D"));
    // The blackboard now bears the file's name: WRITEBBF alone writes back.
    EXPECT_EQ(fieldtext(kmbbs.knmbbs, sizeof kmbbs.knmbbs), "saved");
    run("setbb e 5", xsetbb, &nerr);
    run("writebbf", xwritebbf, &nerr);
    ASSERT_EQ(nerr, 0);
    run("readbbf saved", xreadbbf, &nerr);
    EXPECT_EQ(bb("E"), "5");
}

// A READBBF that fails leaves an empty blackboard under its start name and
// every other vars list (those of the running macros) as it was.
TEST_F(Blackboard, FailedReadbbfRecreatesOnlyTheBlackboard) {
    int nerr = -1;
    int node = 0;
    createvlist("macro001", 9, 64, &node, &nerr);
    ASSERT_EQ(nerr, 0);
    putvvstring("macro001", 9, "ARG1", 5, 3, "abc", 4, &nerr);
    ASSERT_EQ(nerr, 0);
    run("setbb a 1", xsetbb, &nerr);

    std::ofstream("garbage") << "not a vars file at all";
    for (const char* line : {"readbbf missing", "readbbf garbage"}) {
        run(line, xreadbbf, &nerr);
        EXPECT_NE(nerr, 0) << line;
        EXPECT_EQ(fieldtext(kmbbs.knmbbs, sizeof kmbbs.knmbbs), "blackboard") << line;
        EXPECT_FALSE(has("A")) << line;
        char value[9];
        int length = 0, e = 0;
        getvvstring("macro001", 9, "ARG1", 5, &length, value, sizeof value, &e);
        EXPECT_EQ(e, 0) << line;
        EXPECT_EQ(fieldtext(value, sizeof value), "abc") << line;
        // The blackboard is usable at once.
        int e2 = 0;
        run("setbb a 2", xsetbb, &e2);
        EXPECT_EQ(e2, 0);
        EXPECT_EQ(bb("A"), "2");
        clrmsg();
    }
}

}  // namespace
}  // namespace keb
