// The message system: how each type prints, the numbered texts read from
// "messages", words and lines that pass the line limits, and the sinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "numbered.h"

namespace keb {
namespace {

// An auxiliary directory of its own holding the given "messages" text
// (none when `text` is null); the message system is started from it.
class Messages : public testing::Test {
protected:
    void TearDown() override {
        if (!dir_.empty()) {
            std::remove((dir_ + "/messages").c_str());
            rmdir(dir_.c_str());
        }
        const char* saved = std::getenv("KEB_TEST_SAVED_KEBAUX");
        if (saved) setenv("KEBAUX", saved, 1);
    }

    // Starts the message system; returns what it printed.
    std::string start(const char* text) {
        if (dir_.empty()) {
            char tmpl[] = "/tmp/kebmsgXXXXXX";
            dir_ = mkdtemp(tmpl);
            if (const char* k = std::getenv("KEBAUX")) setenv("KEB_TEST_SAVED_KEBAUX", k, 1);
        }
        std::remove((dir_ + "/messages").c_str());
        if (text) std::ofstream(dir_ + "/messages") << text;
        setenv("KEBAUX", dir_.c_str(), 1);
        testing::internal::CaptureStdout();
        inimsg();
        return testing::internal::GetCapturedStdout();
    }

    std::string dir_;
};

// What outmsg prints on standard output with every type switched on.
std::string printed() {
    const int all[6] = {1, 1, 1, 1, 1, 1};
    int saved[6], active;
    inquiremsg(stdout, &active, saved);
    sendmesg(stdout, 1, all);
    testing::internal::CaptureStdout();
    outmsg();
    std::string out = testing::internal::GetCapturedStdout();
    sendmesg(stdout, 1, saved);
    return out;
}

TEST_F(Messages, EachTypePrintsItsOwnFirstLine) {
    start(" 108 File does not exist:\n1301 No data files available\n");
    struct { const char* type; int number; const char* word; const char* line2; std::string want; } cases[] = {
        {"ERRORS", 42, "abc", nullptr, "\a ERROR   42: abc\n"},
        {"ERRORS", 5, nullptr, nullptr, "\a ERROR    5:  \n"},       // no text: one blank
        {"ERRORS", 1301, nullptr, nullptr, "\a ERROR 1301: No data files available\n"},
        {"ERRORS", 108, "x.dat", nullptr, "\a ERROR  108: File does not exist: x.dat\n"},
        {"ERRORS", 777, nullptr, nullptr, "\a ERROR  777: Number  777\n"},      // not loaded
        {"ERRORS", 12345, nullptr, nullptr, "\a ERROR 12345: Number12345\n"},  // wider number
        {"WARNINGS", 99, "careful", "second", " WARNING: careful\n second\n"},
        {"OUTPUT", 99, "result", nullptr, " result\n"},
        {"COMMANDS", 99, "read f", nullptr, " read f\n"},
        {"MACROS", 99, "echo", nullptr, " echo\n"},
        {"PROCESSED", 99, "r 1", nullptr, " ==> r 1\n"},
        {"ERRORS", 42, nullptr, "text", "\a ERROR   42:  \n text\n"},  // aplmsg opens line 2
    };
    for (const auto& c : cases) {
        setmsg(c.type, c.number);
        if (c.word) apcmsg(c.word, static_cast<int>(std::string(c.word).size()) + 1);
        if (c.line2) aplmsg(c.line2);
        EXPECT_EQ(printed(), c.want) << c.type << " " << c.number;
    }
    clrmsg();
    EXPECT_EQ(printed(), "");  // a cleared message goes nowhere
}

TEST_F(Messages, EveryIntegerIsAppendedAsItsDigits) {
    start("");
    for (int value : {0, -5, 999999999, 1000000000, 2147483647, -2147483647 - 1}) {
        setmsg("OUTPUT", 99);
        apimsg(value);
        apcmsg("words");
        EXPECT_EQ(printed(), numbered(" ", value) + " words\n");
    }
}

TEST_F(Messages, StandardOutputStartsWithErrorsWarningsAndOutputOnly) {
    start("");
    struct { const char* type; bool shown; } cases[] = {
        {"ERRORS", true}, {"WARNINGS", true}, {"OUTPUT", true},
        {"COMMANDS", false}, {"MACROS", false}, {"PROCESSED", false},
    };
    for (const auto& c : cases) {
        setmsg(c.type, 99);
        apcmsg("x");
        testing::internal::CaptureStdout();
        outmsg();
        EXPECT_EQ(!testing::internal::GetCapturedStdout().empty(), c.shown) << c.type;
    }
}

TEST_F(Messages, TypeWordsMatchOnTheirFirstLetter) {
    start("");
    struct { const char* word; int type; } cases[] = {
        {"EXTRA", MERRORS}, {"w", MWARNINGS}, {"Z", MOUTPUT}, {"output", MOUTPUT},
        {"c", MCOMMANDS}, {"Mac", MMACROS}, {"processed", MPROCESSED}, {"", MOUTPUT},
    };
    for (const auto& c : cases) {
        typmsg(c.word);
        EXPECT_EQ(cmmsg.msgtype, c.type) << c.word;
    }
}

TEST_F(Messages, WordsWrapAtColumn991OfTheFirstLine) {
    start("");
    struct { int before; int word; int lines; } cases[] = {
        {985, 4, 1},   // 986 + 4 + 1 = 991: still fits
        {985, 5, 2},   // 992: starts line 2
        {0, 1000, 2},  // a word longer than the first line goes to line 2 whole
    };
    for (const auto& c : cases) {
        setmsg("OUTPUT", 99);
        if (c.before) apcmsg(std::string(static_cast<size_t>(c.before), 'a'));
        apcmsg(std::string(static_cast<size_t>(c.word), 'b'));
        EXPECT_EQ(cmmsg.nmsglines, c.lines) << c.before << "+" << c.word;
        std::string last(kmmsg.kmsglines[c.lines - 1]);
        EXPECT_NE(last.find(std::string(static_cast<size_t>(c.word), 'b')), std::string::npos);
    }
}

TEST_F(Messages, LongTextsStayInsideTheMessageLines) {
    start("");
    std::vector<char> big(5000, 'x');
    big.back() = '\0';

    setmsg("OUTPUT", 99);
    apcmsg(big.data(), 5000);  // longer than a line: cut at 1001
    apcmsg2(big.data(), 4999);
    apcmsg2(nullptr, 0);
    aplmsg(big.data(), 5000);
    aplmsg(std::string(3000, 'y'));
    aplmsg(std::string());
    for (int i = 0; i < 10; ++i) aplmsg("more");  // beyond five lines: line 5 reused
    EXPECT_EQ(cmmsg.nmsglines, MAXMSGLINES);
    for (int i = 0; i < MAXMSGLINES; ++i) EXPECT_EQ(kmmsg.kmsglines[i][MCMSG], '\0');
    EXPECT_LE(cmmsg.nmsgchars, MCMSG);
    std::string out = printed();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), MAXMSGLINES);

    for (int size : {1, 2, 10}) {
        std::vector<char> f(static_cast<size_t>(size), '#');
        getsmsg(4242, f.data(), size);
        EXPECT_EQ(std::string(f.data()), std::string("Number 4242").substr(0, static_cast<size_t>(size - 1)));
    }
}

TEST_F(Messages, AutoOutputPrintsFullMessagesAndStartsAgain) {
    start("");
    testing::internal::CaptureStdout();
    setmsg("OUTPUT", 99);
    autooutmsg(1);
    for (int i = 1; i <= 12; ++i) aplmsg("line " + std::to_string(i));
    autooutmsg(0);
    std::string out = testing::internal::GetCapturedStdout();
    // Five lines a message (the first one empty, as aplmsg opens a line);
    // turning auto-output off prints the rest.
    EXPECT_EQ(out, "  \n line 1\n line 2\n line 3\n line 4\n"
                   " line 5\n line 6\n line 7\n line 8\n line 9\n"
                   " line 10\n line 11\n line 12\n");
    EXPECT_EQ(cmmsg.msgtype, 0);
}

std::string entries(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%4d text %d\n", i, i);
        text += line;
    }
    return text;
}

TEST_F(Messages, TheMessagesFileLoadsUpTo500Entries) {
    struct { std::string file; int loaded; int err; bool complaint; } cases[] = {
        {entries(500), 500, 0, false},
        {entries(501), 500, 919, false},
        {entries(500) + "no number\n", 500, 919, false},          // full before it is read
        {entries(2) + "\n" + entries(3), 2, 100, true},           // an empty line stops
        {entries(1) + "xx bad\n", 1, 100, true},                  // no number
        {"   7 seven\n   7 again\n   8 eight", 3, 0, false},      // last line without newline
        {"   9 " + std::string(1500, 'z') + "\n", 1, 100, true},  // the rest of a long line
        {"", 0, 0, false},
    };
    for (const auto& c : cases) {
        std::string out = start(c.file.c_str());
        EXPECT_EQ(cmmsg.nmsgtexts, c.loaded) << c.file.substr(0, 40);
        EXPECT_EQ(out.find("error reading KEB message file-kebmsg\n") != std::string::npos, c.complaint);
        if (c.err) {
            char head[32];
            std::snprintf(head, sizeof head, "\a ERROR %4d:", c.err);
            EXPECT_EQ(out.find(head), out.find("\a")) << out;
        } else {
            EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        }
    }
    start("   7 seven\n   7 again\n");
    char text[20];
    getsmsg(7, text, 20);
    EXPECT_STREQ(text, "seven              ");  // the first entry wins
    // A line is read 1000 characters at a time: the text is its 995 after
    // the number and the separator.
    start(("   9 " + std::string(1500, 'z') + "\n").c_str());
    ASSERT_EQ(cmmsg.msgtextnum[0], 9);
    EXPECT_EQ(indexb(kmmsg.kmsgtexts[0], MCMSG + 1), 995);
}

TEST_F(Messages, AMissingMessagesFileIsReportedAndTextsShowAsNumbers) {
    std::string out = start(nullptr);
    EXPECT_EQ(out, "\a ERROR  108: Number  108 " + dir_ + "/messages\n");
    EXPECT_EQ(cmmsg.nmsgtexts, 0);
    EXPECT_EQ(cmmsg.nsinks, 1);
}

TEST_F(Messages, SinksAreAddedReplacedAndRemoved) {
    start("");
    std::vector<FILE*> files;
    for (int i = 0; i < 5; ++i) files.push_back(std::tmpfile());
    const int on[6] = {1, 0, 1, 0, 0, 1};
    for (FILE* f : files) sendmesg(f, 1, on);
    EXPECT_EQ(cmmsg.nsinks, 5);  // standard output and four files: the fifth is not added
    int active = -1, flags[6];
    inquiremsg(files[4], &active, flags);
    EXPECT_EQ(active, 0);

    const int quiet[6] = {0, 0, 0, 0, 0, 0};
    sendmesg(stdout, 1, quiet);  // changing standard output leaves the files' flags
    inquiremsg(files[1], &active, flags);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(std::vector<int>(flags, flags + 6), std::vector<int>(on, on + 6));

    sendmesg(files[0], 0, quiet);  // removed: the later sinks move down
    EXPECT_EQ(cmmsg.nsinks, 4);
    EXPECT_EQ(cmmsg.sinkfp[1], files[1]);
    sendmesg(files[0], 0, quiet);  // not a sink: nothing changes
    EXPECT_EQ(cmmsg.nsinks, 4);
    for (FILE* f : files) std::fclose(f);
}

TEST_F(Messages, WrtmsgWritesOneStreamWithoutNumbers) {
    start("");
    struct { const char* type; const char* line2; std::string want; } cases[] = {
        {"ERRORS", nullptr, "\a ERROR: bad\n"},
        {"WARNINGS", nullptr, "WARNING: bad\n"},
        {"OUTPUT", "  ", "bad\n\n"},  // an all-blank line is written empty
    };
    for (const auto& c : cases) {
        setmsg(c.type, 99);
        apcmsg("bad");
        if (c.line2) aplmsg(c.line2);
        FILE* f = std::tmpfile();
        wrtmsg(f);
        std::rewind(f);
        char buf[64] = {0};
        size_t got = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        EXPECT_EQ(std::string(buf, got), c.want) << c.type;
    }
}

}  // namespace
}  // namespace keb
