// The syntax-error display and the correction dialogue.
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "test_options_fixture.h"

namespace keb {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

TEST_F(OptionsTest, PointerStandsUnderTheOffendingToken) {
    const std::string messages[] = {
        "ILLEGAL OPTION:$",                          // shorter than the label
        "NEED AN \"ON\", AN \"OFF\", OR A REAL:$",   // longer than the label
        std::string(23, 'M') + "$",
        std::string(40, 'M') + "$",
    };
    for (const std::string& m : messages) {
        command("READ 'a b' \"c\" BAD more");
        sctok(8);  // BAD: after the quoted forms' marker, count and piece cells
        ASSERT_EQ(fieldtext(Ktok(8), MCPTXT), "BAD");
        capture();
        cfmt(m.c_str(), static_cast<int>(m.size()));
        std::vector<std::string> out = lines(captured());
        ASSERT_EQ(out.size(), 2u) << m;
        EXPECT_EQ(cmcom.ntokerr, 1001);
        EXPECT_EQ(out[0].rfind("\a ERROR 1001 interpreting command:", 0), 0u);
        EXPECT_NE(out[0].find(" READ 'a b' \"c\" BAD more"), std::string::npos) << out[0];
        EXPECT_EQ(out[1].substr(0, m.size()), " " + m.substr(0, m.size() - 1)) << m;
        // Screen columns: line 1 begins with the bell, which takes none.
        const size_t bad = out[0].find("BAD") - 1;
        EXPECT_EQ(out[1].find('^'), bad) << m;
        EXPECT_EQ(out[1].size(), bad + 1) << m;
        // The echo starts two blanks after the longer of label and message.
        const size_t longer = std::max<size_t>(32, m.size() - 1);
        EXPECT_EQ(out[0].find("READ") - 1, 1 + longer + 2) << m;
    }
}

TEST_F(OptionsTest, ArrowAfterTheEndWhenAValueIsMissing) {
    command("PAUSE PERIOD");
    sctok(3);
    capture();
    cfmt("NEED A REAL VARIABLE:$", 22);
    std::vector<std::string> out = lines(captured());
    ASSERT_EQ(out.size(), 2u);
    const size_t last = out[0].size() - 1;  // the D of PERIOD
    EXPECT_EQ(out[1].find("->") + 1, last);
    EXPECT_EQ(out[1].substr(out[1].size() - 2), "->");
}

TEST_F(OptionsTest, ParseErrorsOtherThanSyntaxBeginTheirMessage) {
    command("A B C");
    sctok(2);
    capture();
    cerr(1012);
    EXPECT_EQ(captured(), "");
    EXPECT_EQ(cmcom.ntokerr, 1012);
    EXPECT_EQ(cmmsg.msgnum, 1012);
    EXPECT_NE(fieldtext(kmmsg.kmsglines[0], MCMSG + 1).find(" 2"), std::string::npos);
    clrmsg();
    cerr(1001);
    EXPECT_EQ(cmmsg.msgnum, 0);
}

TEST_F(OptionsTest, CorrectionOffAsksNothing) {
    command("X");
    typing("c 5\n");
    capture();
    cfmt("ILLEGAL OPTION:$", 16);
    cresp();
    EXPECT_EQ(captured().find("Please enter"), std::string::npos);
    EXPECT_EQ(cmcom.ntokerr, 1001);
    EXPECT_EQ(tokens(), "X");
}

// Each reply applied to the command "A B C D" with B the offending token.
TEST_F(OptionsTest, CorrectionAnswers) {
    struct Case {
        const char* reply;
        const char* command;  // the command afterwards
        int ntokerr;
    } cases[] = {
        {"c 5\n", "A 5 C D", 0},          {"ch xy\n", "A XY C D", 0},
        {"i x\n", "A X B C D", 0},        {"d\n", "A C D", 0},
        {"r a b\n", "A A B", 0},          {"r\n", "A", 0},
        {"e\n", "A B C D", 1001},         {"quit\n", "A B C D", 1001},
        {"\n", "A B C D", 1001},          {"", "A B C D", 1001},  // end of input
        {"   \nq\n", "A B C D", 1001},    // no word: asked again
        {"h\nd\n", "A C D", 0},           // help, then a mending answer
    };
    for (const auto& c : cases) {
        command("A B C D");
        sctok(2);
        cmexm.lcorrection = 1;
        typing(c.reply);
        capture();
        cfmt("ILLEGAL OPTION:$", 16);
        cresp();
        std::string out = captured();
        EXPECT_EQ(tokens(), c.command) << c.reply;
        EXPECT_EQ(cmcom.ntokerr, c.ntokerr) << c.reply;
        EXPECT_EQ(cmcom.itok, 2) << c.reply;
        EXPECT_NE(out.find("Please enter correction (or type HELP)  \n"), std::string::npos) << c.reply;
    }
    // A changed word is classified again.
    command("A B");
    sctok(2);
    typing("c 2.5\n");
    capture();
    cfmt("ILLEGAL OPTION:$", 16);
    cresp();
    captured();
    EXPECT_EQ(Itypcm(2), cmcom.itypnum);
    EXPECT_EQ(Flnum(2), 2.5f);
}

TEST_F(OptionsTest, HelpLinesOfTheDialogue) {
    command("A B");
    sctok(2);
    cmexm.lcorrection = 1;
    typing("help\nE\n");
    capture();
    cfmt("ILLEGAL OPTION:$", 16);
    cresp();
    std::string out = captured();
    const char* help =
        " To change the current symbol type: C symbol\n"
        " To insert a symbol before location type: I symbol\n"
        " To replace the rest of the command line type: R text\n"
        " To delete the current symbol type: D\n"
        " To error out of the current command type: E, Q, or <cr>\n"
        " To see the command syntax type: S\n"
        "Please enter correction (or type HELP)  \n";
    EXPECT_NE(out.find(help), std::string::npos) << out;
    EXPECT_EQ(cmcom.ntokerr, 1001);
}

TEST_F(OptionsTest, ChangeReplacesAWholeQuotedForm) {
    command("A 'x y' B");
    sctok(2);
    cmexm.lcorrection = 1;
    typing("c z\n");
    capture();
    cfmt("ILLEGAL OPTION:$", 16);
    cresp();
    captured();
    EXPECT_EQ(tokens(), "A Z B");
    EXPECT_EQ(cmcom.ntok, 3);
}

TEST_F(OptionsTest, MissingValueInsertedAtTheEnd) {
    command("N");
    sctok(2);
    cmexm.lcorrection = 1;
    typing("i 4\n");
    capture();
    cfmt("NEED A INTEGER VARIABLE:$", 25);
    cresp();
    captured();
    int v = 0;
    EXPECT_EQ(lcint(&v), 1);
    EXPECT_EQ(v, 4);
}

TEST_F(OptionsTest, ARecogniserTakesTheMendedToken) {
    command("11 NEXT");
    cmexm.lcorrection = 1;
    typing("change 12345\nnext line\n");
    int v = 0;
    capture();
    EXPECT_EQ(lcirc(1, 9, &v), 1);
    captured();
    // The reply is cut to 8 characters ("CHANGE 1"); the rest of its line
    // is dropped and never read as the next line.
    EXPECT_EQ(v, 1);
    EXPECT_EQ(cmcom.ntokerr, 0);
    char rest[32] = {0};
    ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
    EXPECT_EQ(std::string(rest), "next line\n");
}

// From a script the dialogue asks nothing: the empty reply gives up at once
// and the script's next line stays in standard input as a command.
TEST_F(OptionsTest, CorrectionFromAScriptTakesTheEmptyReply) {
    command("11 NEXT");
    cmexm.lcorrection = 1;
    scripted("c 5\nmul 2\n");
    int v = 0;
    capture();
    EXPECT_EQ(lcirc(1, 9, &v), 0);
    const std::string out = captured();
    EXPECT_NE(out.find("Please enter correction (or type HELP)  \n"
                       " Empty reply taken: standard input is not a terminal.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(cmcom.ntokerr, 1001);
    char rest[32] = {0};
    ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
    EXPECT_EQ(std::string(rest), "c 5\n");
}

}  // namespace
}  // namespace keb
