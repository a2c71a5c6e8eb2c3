/*
 * Checks how a line is cut into words, one-character tokens and quoted texts, and how a short
 * string is looked up in a packed list. The scanner takes its delimiters from shared state that
 * tokdel fills and initok resets, so the fixture resets it around each test. A scan is driven by a
 * position that the caller keeps and passes back on each call. Fixed tables pin down poptok, and
 * random lines then hold popword to the same answers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/tokscan.h"

namespace keb {
namespace {

// Positions count from 1 and last is inclusive. When no token is left, first is one past the line
// and last is its length: a line of five blanks gives {0, 6, 5}.
struct Tok {
    int kind, first, last;
    bool operator==(const Tok&) const = default;
};

// Calls poptok from position 0 and keeps the closing TOKNONE entry too, so tables can check where
// a scan ends. The limit of 100 calls stops a scan that would never finish.
std::vector<Tok> scan(const std::string& line) {
    std::vector<Tok> out;
    int pos = 0;
    for (int guard = 0; guard < 100; ++guard) {
        int first = 0, last = 0, kind = -1;
        poptok(line.c_str(), static_cast<int>(line.size()), &pos, &first, &last, &kind);
        out.push_back({kind, first, last});
        if (kind == TOKNONE) break;
    }
    return out;
}

class PoptokTest : public ::testing::Test {
protected:
    void SetUp() override { initok(); }
    void TearDown() override { initok(); }
    // Each character of a string becomes one delimiter of length 1, so an empty string passes a
    // count of 0.
    static void use(const char* singles, const char* quotes) {
        tokdel(singles, 1, static_cast<int>(std::strlen(singles)), quotes, 1,
               static_cast<int>(std::strlen(quotes)));
    }
};

TEST_F(PoptokTest, WordsSeparatedByBlanksOnly) {
    struct Case {
        std::string line;
        std::vector<Tok> want;
    } cases[] = {
        {"", {{0, 1, 0}}},
        {"     ", {{0, 6, 5}}},
        {"ab cd  e", {{1, 1, 2}, {1, 4, 5}, {1, 8, 8}, {0, 9, 8}}},
        {"  ab cd e   ", {{1, 3, 4}, {1, 6, 7}, {1, 9, 9}, {0, 13, 12}}},
        // Without a delimiter list, ";" and quotes are ordinary characters.
        {"a;b 'c d'", {{1, 1, 3}, {1, 5, 6}, {1, 8, 9}, {0, 10, 9}}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.want) << c.line;
}

// A quoted token runs from its opening quote to the character before the closing one: in x "a b" y
// it covers 3 to 6, and the quote at 7 is passed over.
TEST_F(PoptokTest, OneCharacterTokensAndQuotes) {
    use(";", "\"");
    struct Case {
        std::string line;
        std::vector<Tok> want;
    } cases[] = {
        {"a;b", {{1, 1, 1}, {2, 2, 2}, {1, 3, 3}, {0, 4, 3}}},
        {"ab ; cd", {{1, 1, 2}, {2, 4, 4}, {1, 6, 7}, {0, 8, 7}}},
        // A quoted text holding blanks is one token from its opening quote.
        {"x \"a b\" y", {{1, 1, 1}, {3, 3, 6}, {1, 9, 9}, {0, 10, 9}}},
        // A quote inside a word ends the word before it.
        {"ab\"c d\"", {{1, 1, 2}, {3, 3, 6}, {0, 8, 7}}},
        // An unterminated quote runs to the end of the line.
        {"x \"a b", {{1, 1, 1}, {3, 3, 6}, {0, 7, 6}}},
        {"x \"", {{1, 1, 1}, {3, 3, 3}, {0, 4, 3}}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.line), c.want) << c.line;
}

TEST_F(PoptokTest, ANewScanStartsBelowPositionTwo) {
    std::string line = "one two";
    int pos = 0, first = 0, last = 0, kind = 0;
    poptok(line.c_str(), 7, &pos, &first, &last, &kind);
    poptok(line.c_str(), 7, &pos, &first, &last, &kind);
    EXPECT_EQ(first, 5);
    // Position 1 starts over just as 0 does, although the scan had already reached "two".
    pos = 1;
    poptok(line.c_str(), 7, &pos, &first, &last, &kind);
    EXPECT_EQ(kind, TOKWORD);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
}

TEST_F(PoptokTest, TokdelKeepsAtMostFiveOfEach) {
    const char singles[] = "abcdefg";
    tokdel(singles, 1, 7, "'\"", 1, 2);
    EXPECT_EQ(cmtok.nsingle, 5);
    EXPECT_EQ(cmtok.nquote, 2);
    EXPECT_EQ(std::string(kmtok.ksingle, 5), "abcde");
}

// popword answers as poptok does wherever it answers at all, and it does
// answer for plain words: every scan position of random lines over blanks,
// letters, one-character tokens and quotes (a NUL among them), under
// several delimiter lists, new scans included.
TEST_F(PoptokTest, PopwordAnswersAsPoptok) {
    const char alphabet[] = {'a', 'b', ' ', ' ', ';', '"', '\'', '\0'};
    const char* const lists[][2] = {{"", ""}, {";", "\""}, {"", "\"'"}, {"; ", "'"}};
    // The fixed seed gives the same lines on every run. The shift drops the low bits, which repeat
    // quickly in this kind of generator.
    unsigned state = 12345;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    int answered = 0;
    for (const auto& l : lists) {
        use(l[0], l[1]);
        for (int i = 0; i < 3000; ++i) {
            std::string line(next() % 12, ' ');
            for (char& c : line) c = alphabet[next() % sizeof alphabet];
            const int len = static_cast<int>(line.size());
            // popword is given the length up to the first NUL, while poptok gets the full length
            // and must find the NUL itself.
            const int n = static_cast<int>(strnlen(line.c_str(), line.size()));
            for (int start = 0; start <= len + 1; ++start) {
                int pos = start, first = 0, last = 0, kind = 0;
                int wpos = start, wfirst = 0, wlast = 0;
                poptok(line.c_str(), len, &pos, &first, &last, &kind);
                // popword may decline, and then nothing is compared; its answers are counted so
                // that the final check fails if it declines too often.
                if (!popword(line.c_str(), n, &wpos, &wfirst, &wlast)) continue;
                ++answered;
                ASSERT_EQ(kind, TOKWORD) << "[" << line << "] at " << start;
                ASSERT_EQ(Tok({kind, wfirst, wlast}), Tok({kind, first, last})) << "[" << line << "] at " << start;
                ASSERT_EQ(wpos, pos) << "[" << line << "] at " << start;
            }
        }
    }
    EXPECT_GT(answered, 1000);
}

// Entries are 3 bytes apart, the result counts from 1, and 0 means not found. Comparing one
// character makes "LX" match "LT", the first entry with an L; an entry count of 0 finds nothing.
TEST(Nccomp, FirstEntryMatchingOverTheComparedLength) {
    const char list[] = "LT\0LE\0GT\0";
    EXPECT_EQ(nccomp("GT", list, 3, 3, 2), 3);
    EXPECT_EQ(nccomp("LX", list, 3, 3, 1), 1);
    EXPECT_EQ(nccomp("NE", list, 3, 3, 2), 0);
    EXPECT_EQ(nccomp("LT", list, 3, 0, 2), 0);
}

}  // namespace
}  // namespace keb
