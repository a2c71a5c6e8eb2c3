/*
 * Feeds command lines to the command stack and compares the commands that come off it. A line goes
 * in through pcmsg, which stacks its tokens between level markers; each gc then takes off one
 * command and leaves its tokens in cmcom, until nothing is left or an error number is set.
 * Procedure calls in a line bring in the body of a file, with the call's arguments in place of its
 * parameter names. The stack, its special tokens and the messages are global state, so the fixture
 * sets them up again before each test.
 */
#include <gtest/gtest.h>

#include "runtime/terminal_input.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cmdline/cmdstack.h"
#include "cmdline/tokeniser.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "numbered.h"

namespace keb {
namespace {

class CommandStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        inimsg();
        inicom();
        inicsf();
        // The tokeniser gets its delimiters and quotes from the command stack's tables, so this
        // has to follow inicsf.
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/kebstackXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        clrmsg();
    }

    std::string file(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is used.
        std::ofstream(path) << text;
        return path;
    }

    // The commands of a line, each as its cells joined by blanks; the error
    // number of the first failure, if any, ends the list.
    std::vector<std::string> commands(const std::string& line, int* err = nullptr) {
        std::vector<std::string> out;
        int nerr = 0;
        pcmsg(line.c_str(), static_cast<int>(line.size()), &nerr);
        // The guard ends a stack that never runs empty; a test line may therefore give at most 100
        // commands.
        for (int guard = 0; nerr == 0 && guard < 100; ++guard) {
            int more = 0;
            gc(&more, &nerr);
            if (nerr != 0 || !more) break;
            std::string cmd;
            for (int j = 1; j <= cmcom.ntok; ++j) {
                if (j > 1) cmd += ' ';
                cmd += fieldtext(Ktok(j), MCPTXT);
            }
            out.push_back(cmd);
        }
        // A caller that passes err judges the failure itself; for the others any error fails the
        // test.
        if (err) *err = nerr;
        else EXPECT_EQ(nerr, 0) << line;
        return out;
    }

    static std::string message() {
        std::string text;
        for (int i = 0; i < cmmsg.nmsglines; ++i) text += fieldtext(kmmsg.kmsglines[i], MCMSG + 1) + "|";
        return text;
    }

    std::string dir;
};

using V = std::vector<std::string>;

TEST_F(CommandStackTest, ALineBetweenLevelMarkers) {
    int nerr = 0;
    pcmsg("a;b   ", 6, &nerr);
    ASSERT_EQ(nerr, 0);
    V slots;
    // No gc has run yet, so the slots still show the whole line: the separator is a token of its
    // own and the trailing blanks add none.
    for (int i = 1; i <= cmcsf.jlast; ++i) slots.push_back(fieldtext(Kslot(i), MCPTXT));
    EXPECT_EQ(slots, (V{":B", "a", ";", "b", ":E", ":Z"}));
    // The a and b of the first line were never taken off, yet they do not come out again after
    // this second line.
    EXPECT_EQ(commands("a;b"), (V{"a", "b"}));
}

TEST_F(CommandStackTest, SeparatorsMakeNoEmptyCommands) {
    // Quoted text becomes three tokens, the quote, the length and the text, so 'a;b' gives ' 3 a;b
    // and its semicolon separates nothing. :P passes the next token through as a plain word, and
    // :A leaves no token behind.
    struct Case {
        std::string line;
        V want;
    } cases[] = {
        {"tsite ; quit", {"tsite", "quit"}},
        {";;a;;b;", {"a", "b"}},
        {"    ", {}},
        {"msg 'a;b' c", {"msg ' 3 a;b c"}},
        {":P :E", {":E"}},       // a passed token is never a marker
        {"x :A y", {"x y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(commands(c.line), c.want) << c.line;
}

TEST_F(CommandStackTest, ChangedSpecialTokensAreSeenAtOnce) {
    // The stack recognises its special tokens by their first characters:
    // a token changed between two lines counts from the next line on, and
    // the one it replaced is a plain word again.
    EXPECT_EQ(commands("a | b ; c"), (V{"a | b", "c"}));
    setfield(kmcsf.ksep, MCPTXT, "|");
    // Now the bar ends a command and the semicolon is an ordinary word inside one.
    EXPECT_EQ(commands("a | b ; c"), (V{"a", "b ; c"}));
    setfield(kmcsf.ksep, MCPTXT, ";");
    EXPECT_EQ(commands("a | b ; c"), (V{"a | b", "c"}));
}

TEST_F(CommandStackTest, ALineOf199TokensFits) {
    std::string line;
    for (int i = 0; i < 199; ++i) line += "t ";
    int nerr = 0, more = 0;
    pcmsg(line.c_str(), static_cast<int>(line.size()), &nerr);
    ASSERT_EQ(nerr, 0);
    gc(&more, &nerr);
    ASSERT_EQ(more, 1);
    EXPECT_EQ(cmcom.ntok, 199);
    gc(&more, &nerr);
    EXPECT_EQ(more, 0);
}

TEST_F(CommandStackTest, TypedMarkersThatBreakTheLevels) {
    int nerr = 0;
    // A typed marker is taken for a real one and closes a level before its time; the number after
    // CSPOP in the message tells the two cases apart.
    commands("a :Z b", &nerr);
    EXPECT_EQ(nerr, 901);
    EXPECT_NE(message().find("CSPOP #3"), std::string::npos);
    commands("a :E b", &nerr);
    EXPECT_EQ(nerr, 901);
    EXPECT_NE(message().find("CSPOP #1"), std::string::npos);
}

TEST_F(CommandStackTest, ProcedureRunsItsBodyWithTheArgumentsPutIn) {
    // Words before :B name the parameters, and only the lines between :B and :E are run. FILE
    // becomes data1 in the body, and the line after :E is never reached.
    std::string p = file("proc", "FILE\n:B\nread FILE\n:E\nnot read\n");
    EXPECT_EQ(commands(":I " + p + " data1"), (V{"read data1"}));
    EXPECT_EQ(commands(":I " + p + " data2 ; tsite"), (V{"read data2", "tsite"}));
    // Parameters stay in force after the call.
    EXPECT_EQ(commands("x FILE"), (V{"x data2"}));
}

TEST_F(CommandStackTest, CommentsAndSeveralBodyLines) {
    // :C drops the rest of its line, among the parameter names, after :B and in the body alike.
    std::string p = file("cp", "A B :C the parameters\n:B :C opens the body\nfirst A :C dropped\nsecond B\n:E\n");
    EXPECT_EQ(commands(":I " + p + " one two"), (V{"first one", "second two"}));
}

TEST_F(CommandStackTest, JoinedProcedureExtendsTheCommand) {
    std::string p = file("jp", ":B\n\nx y\nz\n:E");  // no newline after :E
    // :J continues the command already begun: the first body line with words joins "a b", the
    // empty line before it does not end the command, and z stands alone.
    EXPECT_EQ(commands("a b :J " + p), (V{"a b x y", "z"}));
}

TEST_F(CommandStackTest, NestedProcedureCalls) {
    std::string inner = file("inner", "W\n:B\ninner W\n:E\n");
    // The outer V is replaced before the inner call takes its argument, so "deep" passes through V
    // to W. The rest of each level resumes once the inner one has ended.
    std::string outer = file("outer", "V\n:B\n:I " + inner + " V\nafter\n:E\n");
    EXPECT_EQ(commands(":I " + outer + " deep ; last"), (V{"inner deep", "after", "last"}));
}

TEST_F(CommandStackTest, MissingArgumentIsAskedForOnItsFirstUse) {
    std::string p = file("ask", "FIRST SECOND\n:B\nuse FIRST SECOND\nagain SECOND\n:E\n");
    {
        TerminalInput typed("abcdefghijk\n");
        testing::internal::CaptureStdout();
        V got = commands(":I " + p + " one");
        std::string out = testing::internal::GetCapturedStdout();
        // Of the eleven characters typed, eight are kept. SECOND is used twice but asked for once,
        // because the answer stays as its value.
        EXPECT_EQ(got, (V{"use one abcdefgh", "again abcdefgh"}));
        EXPECT_EQ(out, "SECOND? \n");
    }
    // From a script the value is empty and the script's line stays.
    std::string reply = file("reply", "abcdefghijk\n");
    // Standard input is now a file and no longer a terminal, so the prompt is printed but nothing
    // is read; the fgets below finds the line still there.
    ASSERT_NE(std::freopen(reply.c_str(), "r", stdin), nullptr);
    testing::internal::CaptureStdout();
    V got = commands(":I " + p + " one");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, (V{"use one ", "again "}));  // the empty value, as <cr> gives
    EXPECT_EQ(out, "SECOND? \n Empty reply taken: standard input is not a terminal.\n");
    char rest[32] = {0};
    ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
    EXPECT_EQ(std::string(rest), "abcdefghijk\n");
}

TEST_F(CommandStackTest, ProcedureErrors) {
    std::string p = file("one", "FILE\n:B\nread FILE\n:E\n");
    std::string badend = file("badend", "X :E\n");
    std::string badbegin = file("badbegin", ":B\na :B\n:E\n");
    // The procedure calls itself, so the levels pile up until their tables are full and 1007 ends
    // it.
    std::string self = file("self", ":B\n:I " + dir + "/self\n:E\n");
    std::string many = file("many", "");
    std::string names;
    // 21 names here and 21 arguments below, each one more than the limit of 20 that the messages
    // quote.
    for (int i = 0; i < 21; ++i) names += numbered("P", i) + " ";
    std::string toomanynames = file("names", names + "\n:B\n:E\n");
    std::string args21;
    for (int i = 0; i < 21; ++i) args21 += " a";
    // The appended text is searched for in the whole message, so an empty one checks only the
    // number. "2 1" stands for two arguments given to a procedure with one parameter.
    struct Case {
        std::string line;
        int err;
        const char* appended;
    } cases[] = {
        {":I", 1008, ""},
        {":I " + dir + "/nosuch", 108, "nosuch"},
        {":I " + p + " a b", 1010, "2 1"},
        {":I " + many + args21, 1009, "invocation: 20"},
        {":I " + toomanynames, 1009, "definition: 20"},
        {":I " + badend, 1011, ""},
        {":I " + badbegin, 1011, ""},
        {":I " + self, 1007, "self"},  // nesting deeper than the level tables
    };
    for (const auto& c : cases) {
        int nerr = 0;
        commands(c.line, &nerr);
        EXPECT_EQ(nerr, c.err) << c.line;
        EXPECT_NE(message().find(c.appended), std::string::npos) << c.line << ": " << message();
        // A failed call can leave its levels behind, so the stack is emptied before the next case.
        cszero();
    }
}

TEST_F(CommandStackTest, FileWithoutBodyPushesNothing) {
    std::string p = file("nobody", "just words\n");
    // Without :B the words of the file are never run, and the line goes on with its next command.
    EXPECT_EQ(commands(":I " + p + " ; next"), (V{"next"}));
}

TEST_F(CommandStackTest, CurrentTokenStaysWithinTheCommand) {
    int nerr = 0, more = 0;
    pcmsg("a b c", 5, &nerr);
    gc(&more, &nerr);
    ASSERT_EQ(cmcom.ntok, 3);
    sctok(10);
    // The position may go one past the last token, so 10 becomes 3 + 1 = 4. The relative move of
    // -10 from there stops at 1, the first token.
    EXPECT_EQ(cmcom.itok, 4);
    ictok(-10);
    EXPECT_EQ(cmcom.itok, 1);
    ictok(1);
    EXPECT_EQ(cmcom.itok, 2);
}

}  // namespace
}  // namespace keb
