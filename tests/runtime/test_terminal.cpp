// The terminal: prompts printed up to their "$", lines of any length read
// into fields of their capacity, end of input read as "quit", the program's
// arguments joined into one line, and the prompt setting.
#include <gtest/gtest.h>

#include "files_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/exm.h"
#include "runtime/terminal.h"

namespace keb {
namespace {


// What a field of the given capacity should hold ahead of its terminator: the text cut at capacity
// - 1 and filled with blanks to that length. For "last" and 20 that is the word and 15 blanks.
std::string padded(const std::string& text, int capacity) {
    std::string s = text.substr(0, static_cast<size_t>(capacity - 1));
    s.resize(static_cast<size_t>(capacity - 1), ' ');
    return s;
}

TEST(Terminal, ZgpmsgReadsOneLineIntoTheWholeField) {
    const std::string l1001(1001, 'a'), l1002(1002, 'b'), l1500(1500, 'c');
    // A capacity of 1002 takes 1001 characters. The line after an overlong one must still read
    // "next", which shows that the excess was consumed. With a capacity of 4 just three characters
    // fit, so the field is left blank instead of holding "qui".
    struct { std::string input; int capacity; std::vector<std::string> lines; bool eof; } cases[] = {
        {"line one\nline two\n", 20, {"line one", "line two"}, false},
        {"last", 20, {"last"}, false},                           // no newline at the end
        {l1001 + "\nnext\n", 1002, {l1001, "next"}, false},      // fits exactly
        {l1002 + "\nnext\n", 1002, {l1002, "next"}, false},      // one too many: the rest dropped
        {l1500 + "\nnext\n", 1002, {l1500, "next"}, false},
        {"", 1002, {"quit"}, true},
        {"one\n", 20, {"one", "quit"}, true},
        {"", 4, {""}, true},                                     // too small for "quit"
    };
    for (const auto& c : cases) {
        // One input serves all reads of a case, so each read begins where the one before it
        // stopped.
        StdinFrom in(c.input);
        for (const auto& want : c.lines) {
            // Filled with a character the inputs lack, so any position the call skips shows up in
            // the comparison.
            std::vector<char> line(static_cast<size_t>(c.capacity), '#');
            testing::internal::CaptureStdout();
            zgpmsg("KEB> $", 7, line.data(), c.capacity);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "KEB> ");
            EXPECT_EQ(std::string(line.data()), padded(want, c.capacity)) << c.input.substr(0, 20);
            EXPECT_EQ(line.back(), '\0');
        }
    }
    // The count runs on through the process and the cases above have already raised it, so the
    // difference is checked.
    int before = zgpmsg_eofs();
    StdinFrom in("");
    char line[8];
    testing::internal::CaptureStdout();
    zgpmsg("More? $ignored", 14, line, 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "More? ");
    EXPECT_EQ(zgpmsg_eofs(), before + 1);
}

TEST(Terminal, ZgtmsgPrintsTheQuestionOnItsOwnLine) {
    StdinFrom in("abcdefghijklmn\n");
    // Ten positions take nine characters, "abcdefghi". Unlike zgpmsg, the call leaves the other
    // five unread and does not fill a short reply with blanks.
    char line[10];
    testing::internal::CaptureStdout();
    zgtmsg("Name? $", 7, line, 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Name? \n");
    EXPECT_STREQ(line, "abcdefghi");
    testing::internal::CaptureStdout();
    zgtmsg("$", 1, line, 10);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(line, "jklmn");  // the rest of the line is the next reply
    testing::internal::CaptureStdout();
    zgtmsg("$", 1, line, 10);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(line, "");       // end of input: nothing, and no "quit"
}

TEST(Terminal, ZgimsgJoinsTheArgumentsUpToTheCapacity) {
    const std::string a1001(1001, 'x'), a600(600, 'a'), b600(600, 'b');
    // The program name is skipped and the arguments are joined by blanks. With two of 600, the
    // first and its blank take 601 of the 1001 places, leaving 400 for the second. An argument of
    // 1001 fits whole but still warns, as its blank is counted.
    struct { std::vector<std::string> args; int capacity; std::string line; bool warned; } cases[] = {
        {{"keb"}, 20, "", false},
        {{"keb", "mac", "a", "b"}, 20, "mac a b", false},
        {{"keb", a1001}, 1002, a1001, true},                     // 1001 and a blank reach 1002
        {{"keb", a600, b600}, 1002, a600 + " " + std::string(400, 'b'), true},
        {{"keb", "ab", "cd", "ef"}, 4, "ab ", true},
    };
    for (const auto& c : cases) {
        // argv needs writable strings, so the arguments are copied. The copies must not be resized
        // while argv points into them.
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv;
        for (auto& a : storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char> line(static_cast<size_t>(c.capacity), ' ');
        line.back() = '\0';
        testing::internal::CaptureStdout();
        zgimsg(static_cast<int>(c.args.size()), argv.data(), line.data(), c.capacity);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.warned ? "warning:  command string too long.\n" : "");
        EXPECT_EQ(std::string(line.data()), padded(c.line, c.capacity));
    }
}

TEST(Terminal, SetpromptKeepsTenCharactersAndTheDollar) {
    // Each result has twelve characters: up to ten of text without its trailing blanks, then a
    // blank and the dollar, then filling. "KEB>" therefore gets six blanks after the dollar.
    struct { std::string text; std::string want; } cases[] = {
        {"KEB/SPE>", "KEB/SPE> $  "},
        {"KEB>    ", "KEB> $      "},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJ $"},
    };
    for (const auto& c : cases) {
        setprompt(c.text.c_str(), static_cast<int>(c.text.size()) + 1);
        EXPECT_EQ(std::string(kmexm.kprompt), c.want);
    }
    testing::internal::CaptureStdout();
    // The count of 3 ends the text before the dollar is reached, so a prompt needs no dollar
    // within its count.
    zwprmt("abc$def", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc");
}

}  // namespace
}  // namespace keb
