#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/cmdstack.h"
#include "cmdline/tokeniser.h"
#include "runtime/fixedtext.h"

namespace keb {
namespace {

class TokeniserTest : public ::testing::Test {
protected:
    void SetUp() override {
        inicom();
        inicsf();
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
    }

    // The cells of a cut line, trailing blanks removed.
    static std::vector<std::string> cut(const std::string& line, int* lastpos = nullptr) {
        static char cells[MCOM][MCPTXT];
        int n = 0, last = 0;
        tokens(line.c_str(), static_cast<int>(line.size()), MCOM, cells[0], MCPTXT, &n, &last);
        if (lastpos) *lastpos = last;
        std::vector<std::string> out;
        for (int k = 0; k < n; ++k) {
            std::string c(cells[k], MCPW);
            EXPECT_EQ(cells[k][MCPW], '\0');
            out.push_back(c.substr(0, c.find_last_not_of(' ') + 1));
        }
        return out;
    }

    // Puts a line into the command record and classifies it as the command
    // stack does.
    static void classify(const std::string& line) {
        int n = 0, last = 0;
        tokens(line.c_str(), static_cast<int>(line.size()), MCOM, kmcom.ktok[0], MCPTXT, &n, &last);
        cmcom.ntok = n;
        for (int j = 1; j <= cmcom.ntok; ++j) ctype(&j);
        cmcom.itok = 1;
    }

    static std::string arg(int n) {
        const char* text = nullptr;
        int len = 0;
        getarg(n, &text, &len);
        return text ? std::string(text, static_cast<size_t>(len)) : std::string("<none>");
    }
};

TEST_F(TokeniserTest, CutsLinesIntoCells) {
    using V = std::vector<std::string>;
    struct Case {
        std::string line;
        V want;
    } cases[] = {
        {"one two three four five", {"one", "two", "three", "four", "five"}},
        {"a;b", {"a", ";", "b"}},
        {"a ; b", {"a", ";", "b"}},
        {"abcdefgh", {"abcdefgh"}},
        {"abcdefghij", {"'", "10", "abcdefgh", "ij"}},
        {"abcdefghijklmnop x", {"'", "16", "abcdefgh", "ijklmnop", "x"}},
        {"abcdefghi;x", {"'", "9", "abcdefgh", "i", ";", "x"}},
        {"cmd 'hello world'", {"cmd", "'", "11", "hello wo", "rld"}},
        {"x 'a;b c' y", {"x", "'", "5", "a;b c", "y"}},
        {"\"x y\"", {"\"", "3", "x y"}},
        {"say %50%", {"say", "%", "2", "50"}},
        {"'abc", {"'", "3", "abc"}},  // unterminated: runs to the end of the line
        {"a\tb", {"a", "b"}},        // a tab parts words as a blank does
        {"\tx\t\ty\t", {"x", "y"}},
        {"'a\tb'", {"'", "3", "a\tb"}},  // inside quotes a tab stays
        {"ab'cd'", {"ab", "'", "2", "cd"}},
    };
    for (const auto& c : cases) EXPECT_EQ(cut(c.line), c.want) << c.line;
}

TEST_F(TokeniserTest, EmptyQuotedTextIsOneBlankPieceWithCountZero) {
    // Every reader takes (count - 1) / 8 + 1 pieces, so the blank piece is
    // consumed as the (empty) text and never taken for the next token.
    EXPECT_EQ(cut("''"), (std::vector<std::string>{"'", "0", ""}));
    EXPECT_EQ(cut("x '' y"), (std::vector<std::string>{"x", "'", "0", "", "y"}));
    EXPECT_EQ(cut("x '"), (std::vector<std::string>{"x", "'", "0", ""}));
    classify("msg '' y");
    EXPECT_EQ(cmcom.ntok, 5);
    EXPECT_EQ(Itypcm(2), cmcom.itypalpha);
    EXPECT_EQ(arg(2), "");
    EXPECT_EQ(Itypcm(5), cmcom.itypalpha);
    EXPECT_EQ(arg(5), "y       ");
}

TEST_F(TokeniserTest, AtMost199CellsFromALine) {
    std::string words;
    for (int i = 0; i < 250; ++i) words += "a ";
    int last = 0;
    EXPECT_EQ(cut(words, &last).size(), 199u);
    EXPECT_EQ(last, 2 * 199 - 1 + 1);  // the blank after the 199th word
    // A quoted text that would start too close to the limit is dropped with
    // the rest of the line.
    std::string tight;
    for (int i = 0; i < 196; ++i) tight += "a ";
    EXPECT_EQ(cut(tight + "'quoted text' b").size(), 196u);
    // Nor does a delimiter that follows the 199th cell get one.
    std::string semi;
    for (int i = 0; i < 198; ++i) semi += "a ";
    std::vector<std::string> cells = cut(semi + "b; c");
    EXPECT_EQ(cells.size(), 199u);
    EXPECT_EQ(cells.back(), "b");
}

TEST_F(TokeniserTest, TextCutOffByTheLimitCountsWhatItKept) {
    // When the cells run out inside a quoted text or a long word, the count
    // is of the characters its written pieces hold, and nothing after the
    // last of them is looked at.
    using V = std::vector<std::string>;
    struct Case {
        std::string line;
        int limit;
        V want;
        int last;
    } cases[] = {
        {"'abcdefghijklmnopqrstuvwxyz' z", 6, {"'", "24", "abcdefgh", "ijklmnop", "qrstuvwx"}, 25},
        {"'abcdefghijklmnopqrstuvwxyz' z", 7, {"'", "26", "abcdefgh", "ijklmnop", "qrstuvwx", "yz"}, 28},
        {"abcdefghijklmnopqrstuvwxyz0123 z", 6, {"'", "24", "abcdefgh", "ijklmnop", "qrstuvwx"}, 24},
        {"abcdefghijklmnopqrstuvwxyz0123 z", 7, {"'", "30", "abcdefgh", "ijklmnop", "qrstuvwx", "yz0123"}, 31},
        {"ab abcdefghijklmnopq", 6, {"ab", "'", "16", "abcdefgh", "ijklmnop"}, 19},
        {"ab abcdefghijklmnopq", 7, {"ab", "'", "17", "abcdefgh", "ijklmnop", "q"}, 20},
        {"ab 'cdefghijklmnopq", 6, {"ab", "'", "15", "cdefghij", "klmnopq"}, 19},
        {"abcdefghijklmnop;x y z w", 6, {"'", "16", "abcdefgh", "ijklmnop", ";"}, 17},
    };
    for (const auto& c : cases) {
        char cells[8][MCPTXT];
        int n = 0, last = 0;
        tokens(c.line.c_str(), static_cast<int>(c.line.size()), c.limit, cells[0], MCPTXT, &n, &last);
        V got;
        for (int k = 0; k < n; ++k) {
            std::string cell(cells[k], MCPW);
            got.push_back(cell.substr(0, cell.find_last_not_of(' ') + 1));
        }
        EXPECT_EQ(got, c.want) << c.line << " limit " << c.limit;
        EXPECT_EQ(last, c.last) << c.line << " limit " << c.limit;
    }
}

TEST_F(TokeniserTest, LongNumberBecomesOneNumericCell) {
    classify("cmd 123456789012 x");
    EXPECT_EQ(cmcom.ntok, 3);
    EXPECT_EQ(std::string(Ktok(2)), "1234567$");
    EXPECT_EQ(Itypcm(2), cmcom.itypnum);
    EXPECT_FLOAT_EQ(Flnum(2), 123456789012.0f);
    EXPECT_EQ(arg(2), "123456789012");
    EXPECT_EQ(std::string(Ktok(3)), "x       ");
    EXPECT_EQ(Itypcm(3), cmcom.itypalpha);
}

TEST_F(TokeniserTest, ReadCommandsKeepLongArgumentsAsText) {
    classify("read 123456789012");
    EXPECT_EQ(cmcom.ntok, 5);
    EXPECT_EQ(Itypcm(2), cmcom.itypalpha);
    EXPECT_EQ(arg(2), "123456789012");
    // Only the lower-case words qualify.
    classify("READ 123456789012");
    EXPECT_EQ(cmcom.ntok, 2);
    EXPECT_TRUE(non_num_com("setbb   ", 9));
    EXPECT_FALSE(non_num_com("reader  ", 9));
}

TEST_F(TokeniserTest, QuotedTextStaysOneArgument) {
    classify("cmd 'hello world' 12");
    EXPECT_EQ(cmcom.ntok, 6);
    EXPECT_EQ(Itypcm(2), cmcom.itypalpha);
    EXPECT_EQ(Itypcm(3), 0);  // count and pieces are not classified
    EXPECT_EQ(arg(2), "hello world");
    EXPECT_EQ(Itypcm(6), cmcom.itypnum);
    EXPECT_FLOAT_EQ(Flnum(6), 12.0f);
    EXPECT_EQ(arg(6), "12      ");
    EXPECT_EQ(arg(7), "<none>");
}

TEST_F(TokeniserTest, AMarkerWithoutItsCellsReadsNothingBeyondTheCommand) {
    // A marker cell can reach a command without its count and pieces (a
    // procedure argument is one cell); nothing past ntok is read.
    cmcom.ntok = 2;
    setfield(Ktok(1), MCPTXT, "cmd");
    setfield(Ktok(2), MCPTXT, "'");
    setfield(Ktok(3), MCPTXT, "99");
    for (int j = 1; j <= cmcom.ntok; ++j) ctype(&j);
    EXPECT_EQ(cmcom.ntok, 2);
    EXPECT_EQ(Itypcm(2), cmcom.itypalpha);
    EXPECT_EQ(arg(2), "");
}

TEST_F(TokeniserTest, WrcomWritesTheCommandBack) {
    classify("cmd 'hello world' 123456789012 'one' x");
    testing::internal::CaptureStdout();
    wrcom();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " cmd 'hello world' 1.2346e+11 one x \n");
}

TEST_F(TokeniserTest, SavedArgumentsStartAgainWithArgumentOne) {
    savearg(1, "first", 5);
    savearg(2, "second", 6);
    EXPECT_EQ(arg(2), "second");
    savearg(1, "new", 3);
    EXPECT_EQ(arg(2), "<none>");
    EXPECT_EQ(arg(1), "new");
    savearg(250, "far", 3);  // the store grows as needed
    EXPECT_EQ(arg(250), "far");
}

}  // namespace
}  // namespace keb
