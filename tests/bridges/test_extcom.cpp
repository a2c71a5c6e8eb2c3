// Running external commands without a library: entry points put into the
// slots directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridges/extcom.h"
#include "cmdline/runningline.h"

namespace keb {
namespace {

// Written only by record_words and not reset between tests, so a check on them means something
// only after a call that reached it.
std::vector<std::string> seen;
int seen_nfiles = -1;

// Copies the argv words into strings during the call, so the checks after zexecute do not depend
// on how long the argument storage lives.
int record_words(int argc, char** argv, ext_files* files, int* update) {
    seen.assign(argv, argv + argc);
    seen_nfiles = files->nfiles;
    *update = 0;
    return 0;
}

int fails(int, char**, ext_files*, int*) { return 1335; }

struct Slots : ::testing::Test {
    // A copy of the whole slot table, made before SetUp overwrites it. TearDown puts it back, so
    // the slots filled here do not leak into other tests.
    CmExtcom saved = cmextcom;
    void SetUp() override {
        cmextcom.nfiles = 2;
        // The array counts from 0 and zexecute from 1: zexecute(1) runs extfuncs[0], zexecute(2)
        // runs extfuncs[1].
        cmextcom.extfuncs[0] = record_words;
        cmextcom.extfuncs[1] = fails;
    }
    void TearDown() override { cmextcom = saved; }
};

TEST_F(Slots, UnboundSlotPrintsOnlyALine) {
    struct Case {
        int slot;
        // The number is padded to two columns, so 3 follows two blanks and 50 follows one. With
        // nfiles at 2, slots 3 and 50 lie above the range and 0 below it.
        const char* line;
    } cases[] = {{3, "ZEXECUTE: Error  3\n"}, {50, "ZEXECUTE: Error 50\n"}, {0, "ZEXECUTE: Error  0\n"}};
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        int nerr = -1;
        zexecute(c.slot, &nerr);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST_F(Slots, EntryPointGetsTheLineWordsAndNoFiles) {
    char line[] = "Xw  one\ttwo;\nthree   ";
    RunningLineScope running(line, static_cast<int>(std::strlen(line)));
    int nerr = -1;
    zexecute(1, &nerr);
    EXPECT_EQ(nerr, 0);
    // Blanks, tabs and newlines separate words and a run of them counts once; the semicolon does
    // not separate, so it stays in "two;".
    EXPECT_EQ(seen, (std::vector<std::string>{"Xw", "one", "two;", "three"}));
    EXPECT_EQ(seen_nfiles, 0);
    EXPECT_EQ(std::string(line), "Xw  one\ttwo;\nthree   ");  // the line itself is not split
    {
        // An inner line (a macro's) and back to the outer one.
        char inner[] = "inner";
        RunningLineScope nested(inner, 5);
        zexecute(1, &nerr);
        EXPECT_EQ(seen, (std::vector<std::string>{"inner"}));
    }
    // The nested scope has ended, so the outer line with its four words is the running one again.
    zexecute(1, &nerr);
    EXPECT_EQ(seen.size(), 4u);
    zexecute(2, &nerr);
    EXPECT_EQ(nerr, 1335);
}

TEST(Tokenize, SplitsInPlace) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}}, {" \t\n ", {}}, {"a", {"a"}}, {"  ab\tc\n\nd  ", {"ab", "c", "d"}},
    };
    for (const Case& c : cases) {
        std::string buf(c.text);
        std::vector<char> text(buf.begin(), buf.end());
        text.push_back('\0');
        char** words = nullptr;
        int count = -1, nerr = -1;
        tokenize(&words, &count, text.data(), &nerr);
        EXPECT_EQ(nerr, 0);
        ASSERT_EQ(count, static_cast<int>(c.words.size())) << c.text;
        // No words means a null array, not an empty one.
        EXPECT_EQ(words == nullptr, count == 0);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(std::string(words[i]), c.words[i]);
            // The words point into the caller's buffer, so that buffer must outlive them and only
            // the pointer array is freed.
            EXPECT_GE(words[i], text.data());
            EXPECT_LT(words[i], text.data() + text.size());
        }
        std::free(words);
    }
}

}  // namespace
}  // namespace keb
