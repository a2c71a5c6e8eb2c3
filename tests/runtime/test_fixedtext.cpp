// Fixed-length text fields: measuring, searching, case shifts, copying into
// fields (never past their end), path joining and keyword matching.
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "terminal_input.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {
namespace {

// A field of exactly `size` bytes on the heap, so that AddressSanitizer sees
// any access past its end.
std::vector<char> field(const std::string& text, size_t size) {
    std::vector<char> f(size, ' ');
    for (size_t i = 0; i < text.size() && i < size; ++i) f[i] = text[i];
    return f;
}


TEST(FixedText, IndexaSearchesEitherWayWithinTheField) {
    struct { const char* text; int size; char k; int forward, occur, want; } cases[] = {
        {"abcabc  ", 9, 'b', 1, 1, 2},
        {"abcabc  ", 9, 'b', 0, 1, 5},
        {"  ab    ", 9, ' ', 1, 0, 3},   // first non-blank from the front
        {"  ab    ", 9, ' ', 0, 0, 4},   // last non-blank from the back
        {"        ", 9, ' ', 0, 0, 0},   // none
        {"x", 1, 'x', 1, 1, 1},          // size 1: exactly one character examined
        {"xy", 1, 'y', 1, 1, 0},         // ... and not the second
        {"ab", 2, 'b', 1, 1, 0},         // size 2: only position 1
    };
    for (const auto& c : cases) {
        auto f = field(c.text, std::string(c.text).size());
        EXPECT_EQ(indexa(f.data(), c.size, c.k, c.forward, c.occur), c.want) << c.text << " " << c.k;
    }
}

TEST(FixedText, IndexbAndIndexcMeasureTheText) {
    struct { std::string text; int size; int b; } cases[] = {
        {std::string(8, ' '), 9, 0},
        {std::string("\0abc    ", 8), 9, 0},       // NUL first
        {std::string("ab  \0xyz", 8), 9, 4},       // blanks before the NUL count
        {"abc d   ", 9, 5},
        {"abcdefgh", 9, 8},
        {"a", 1, 1},
    };
    for (const auto& c : cases) {
        auto f = field(c.text, c.text.size());
        EXPECT_EQ(indexb(f.data(), c.size), c.b) << "[" << c.text << "]";
    }
    auto f = field("ab=cd   ", 8);
    EXPECT_EQ(indexc(f.data(), 9, '='), 2);
    EXPECT_EQ(indexc(f.data(), 9, '#'), 8);  // absent: the field's capacity
}

// Long blank-padded fields, whose padding is stepped over in blocks: the
// text may end at any place of a block, a NUL may end it early, and a NUL
// among the trailing blanks ends it there too.
TEST(FixedText, IndexbOfLongFieldsAtEveryBlockEdge) {
    for (int size : {17, 18, 33, 64, 65, 66, 80, 129, 1001}) {
        const int n = size - 1;
        for (int len = 0; len <= n; ++len) {
            for (int nul : {-1, 0, len / 2, len, len + 1, n - 1}) {
                if (nul >= n) continue;
                std::vector<char> f(static_cast<size_t>(size), ' ');
                for (int i = 0; i < len; ++i) f[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
                // A blank inside the text is part of it.
                if (len > 2) f[static_cast<size_t>(len / 3)] = ' ';
                f[static_cast<size_t>(n)] = 'Z';  // past the field: never looked at
                if (nul >= 0) f[static_cast<size_t>(nul)] = '\0';
                const int want = nul >= 0 ? nul : len;  // the first NUL, else the text
                EXPECT_EQ(indexb(f.data(), size), want) << "size " << size << " len " << len << " nul " << nul;
            }
        }
    }
}

TEST(FixedText, ModcaseLeavesQuotedTextAlone) {
    struct { int upper; std::string in, out; } cases[] = {
        {1, "abc 'def' ghi", "ABC 'def' GHI"},
        {1, "abc 'd\"ef' ghi", "ABC 'd\"EF' ghi"},  // a double quote ends the single-quoted part
        {0, "ABC \"DEF\" GHI", "abc \"DEF\" ghi"},
        {1, "a1-b_z{", "A1-B_Z{"},
    };
    for (const auto& c : cases) {
        std::string buf = c.in;
        modcase(c.upper, buf.data(), static_cast<int>(buf.size()), buf.data());  // in place
        EXPECT_EQ(buf, c.out);
    }
}

// Every character other than a quote, alone (changed one at a time) and
// eight of it (changed eight at a time): only the letters of the other
// case change, bytes above 127 and the neighbours of the letters stay.
TEST(FixedText, ModcaseChangesOnlyLettersOfTheOtherCase) {
    for (int upper : {1, 0}) {
        for (int b = 1; b < 256; ++b) {
            const char c = static_cast<char>(b);
            if (c == '"' || c == '\'') continue;
            const bool change = upper ? (b >= 'a' && b <= 'z') : (b >= 'A' && b <= 'Z');
            const char want = change ? static_cast<char>(upper ? b - 32 : b + 32) : c;
            for (int n : {1, 8}) {
                std::string buf(static_cast<size_t>(n), c);
                modcase(upper, buf.data(), n, buf.data());
                EXPECT_EQ(buf, std::string(static_cast<size_t>(n), want)) << "upper " << upper << " byte " << b;
            }
        }
    }
}

TEST(FixedText, UpcaseConvertsAtMost132Characters) {
    std::string in(200, 'a');
    std::vector<char> out(201, '#');
    upcase(in.data(), 200, out.data(), 201);
    EXPECT_EQ(std::string(out.data(), 132), std::string(132, 'A'));
    EXPECT_EQ(std::string(out.data() + 132, 68), std::string(68, ' '));
    EXPECT_EQ(out[200], '\0');

    char one = '#';
    upcase("xyz", 3, &one, 1);
    EXPECT_EQ(one, 'X');
    upcase("xyz", 0, &one, 1);
    EXPECT_EQ(one, ' ');

    std::vector<char> keep = field("old", 4);
    keep[3] = '\0';
    upcase("new", 0, keep.data(), 4);  // nothing to copy: unchanged
    EXPECT_STREQ(keep.data(), "old");
}

TEST(FixedText, CopiesRefuseNullAndEmpty) {
    std::vector<char> dest = field("keep", 5);
    dest[4] = '\0';
    EXPECT_EQ(fstrncpy(dest.data(), 4, "", 0), nullptr);
    EXPECT_EQ(fstrncpy(nullptr, 4, "ab", 2), nullptr);
    EXPECT_EQ(subscpy(dest.data(), 0, 3, 4, nullptr), nullptr);
    EXPECT_EQ(strlcpy(dest.data(), "ab", 0), nullptr);
    EXPECT_STREQ(dest.data(), "keep");

    std::vector<char> f(9);
    EXPECT_EQ(fstrncpy(f.data(), 8, "abcdefghijk", 11), f.data());
    EXPECT_STREQ(f.data(), "abcdefgh");
    fstrncpy(f.data(), 8, "ab", 2);
    EXPECT_STREQ(f.data(), "ab      ");
    strlcpy(f.data(), "abcdefghijk", 5);
    EXPECT_STREQ(f.data(), "abcde");
}

TEST(FixedText, SubscpyAssignsPositionsWithinTheField) {
    struct { std::string dest; int first, last, n; const char* src; std::string want; } cases[] = {
        {std::string("\0\0\0\0\0\0\0\0\0", 9), 3, 5, 8, "xyz", std::string("   xyz", 6)},
        {"abcdefgh", 2, 4, 8, "XY", "abXY fgh"},      // short source: blank fill
        {"abcdefgh", 2, 4, 8, "XYZUVW", "abXYZfgh"},   // long source: cut at last
        {"abcdefgh", -5, 1, 8, "XY", "XYcdefgh"},      // negative first
        {"abcdefgh", 6, 50, 8, "XYZ", "abcdefXY"},     // last beyond the field
        {"abcdefgh", 6, -1, 8, "XYZ", "abcdefXY"},
        {"abcdefgh", 5, 2, 8, "XYZ", "abcdefgh"},      // empty target
    };
    for (const auto& c : cases) {
        std::vector<char> d(c.dest.begin(), c.dest.end());
        d.push_back('#');  // index n: receives the NUL
        subscpy(d.data(), c.first, c.last, c.n, c.src);
        EXPECT_EQ(std::string(d.data()), c.want) << c.dest << " " << c.first << ".." << c.last;
        EXPECT_EQ(d[static_cast<size_t>(c.n)], '\0');
    }
    // A first position far beyond the field writes nothing past it.
    std::vector<char> d(5, '\0');
    subscpy(d.data(), 2000, 2010, 4, "abc");
    EXPECT_EQ(std::string(d.data(), 4), "    ");
    EXPECT_EQ(d[4], '\0');
}

TEST(FixedText, CrnameJoinsOrRefusesWith916) {
    struct { const char* path; const char* name; int size; int err; const char* want; } cases[] = {
        {"abc", "defg", 9, 0, "abc/defg"},
        {"abc", "defgh", 9, 916, "abc     "},
        {"", "name", 9, 0, "/name   "},
        {"/a/b", "", 9, 0, "/a/b/   "},
    };
    for (const auto& c : cases) {
        std::vector<char> path = field(c.path, static_cast<size_t>(c.size));
        path[static_cast<size_t>(c.size - 1)] = '\0';
        std::vector<char> name = field(c.name, 9);
        name[8] = '\0';
        int nerr = -7;
        crname(path.data(), c.size, '/', name.data(), 9, &nerr);
        EXPECT_EQ(nerr, c.err) << c.path << " + " << c.name;
        EXPECT_STREQ(path.data(), c.want);
    }
    EXPECT_EQ(cmmsg.msgnum, 916);
}

// A keyword list of entries of width 9, stored without trailing blanks.
std::vector<char> keywords(const std::vector<std::string>& words) {
    std::vector<char> list(words.size() * 9, '\0');
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = 0; j < words[i].size() && j < 8; ++j) list[i * 9 + j] = words[i][j];
    return list;
}

int match(const std::string& word, const std::vector<std::string>& words, int* index) {
    auto list = keywords(words);
    auto w = field(word, word.size() + 1);
    w.back() = '\0';
    return lequal(w.data(), static_cast<int>(w.size()), list.data(), 9, static_cast<int>(words.size()), index);
}

TEST(FixedText, LequalMatchesExactlyOrByUniquePrefix) {
    struct { std::string word; int ok, index; } cases[] = {
        {"ON", 1, 1},        // the short keyword given whole: no prompt
        {"on", 1, 1},        // upper-cased first
        {"ONLYX", 1, 1},     // begins with the whole keyword ON, which comes first
        {"AL", 1, 3},        // a unique prefix
        {"ALPHABET", 1, 3},  // begins with the whole keyword ALPHA
        {"X", 0, 0},
    };
    for (const auto& c : cases) {
        int index = -1;
        EXPECT_EQ(match(c.word, {"ON", "ONLY", "ALPHA"}, &index), c.ok) << c.word;
        EXPECT_EQ(index, c.index) << c.word;
    }
}

TEST(FixedText, LequalAsksAmongAmbiguousMatches) {
    // The reply is typed at a terminal; from a script (script set) no
    // reply is read and the script's line stays in standard input.
    struct { std::string word; std::vector<std::string> list; std::string reply; int ok, index; std::string shown;
             bool script = false; } cases[] = {
        {"O", {"ONE", "ONLY"}, "onl\n", 1, 2,
         " O is an AMBIGUOUS OPTION.\n Possible matches are:\n   ONE\n   ONLY\n"
         " Please enter desired option or <cr>.\n"},
        {"O", {"ON", "ONLY"}, "\n", 0, 0, ""},          // an empty reply
        {"O", {"ON", "ONLY"}, "", 0, 0, ""},            // end of input
        {"", {"AB", "CD"}, "cd\n", 1, 2, ""},           // a blank word is ambiguous
        {"A", {"A1", "A2", "A3", "A4", "A5", "A6", "A7"}, "\n", 0, 0,
         " A is an AMBIGUOUS OPTION.\n Possible matches are:\n   A1\n   A2\n   A3\n   A4\n   A7\n"
         " Please enter desired option or <cr>.\n"},
        {"O", {"ON", "ONLY"}, "o\n" + std::string(1500, 'Q') + "\n", 0, 0, ""},  // asks again
        {"O", {"ONE", "ONLY"}, "onl\n", 0, 0,
         " O is an AMBIGUOUS OPTION.\n Possible matches are:\n   ONE\n   ONLY\n"
         " Please enter desired option or <cr>.\n Empty reply taken: standard input is not a terminal.\n", true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TerminalInput> terminal;
        std::unique_ptr<StdinFrom> script;
        if (c.script) script = std::make_unique<StdinFrom>(c.reply);
        else terminal = std::make_unique<TerminalInput>(c.reply);
        testing::internal::CaptureStdout();
        int index = -1;
        int ok = match(c.word, c.list, &index);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok) << c.word << "/" << c.reply;
        EXPECT_EQ(index, c.index) << c.word << "/" << c.reply;
        if (!c.shown.empty()) {
            EXPECT_EQ(out, c.shown);
        }
        if (c.script) {
            char next[16] = {};
            ASSERT_NE(std::fgets(next, sizeof next, stdin), nullptr);
            EXPECT_STREQ(next, c.reply.c_str());
        }
    }
}

TEST(FixedText, NequalAndTerminate) {
    auto list = keywords({"ALPHA", "BETA"});
    EXPECT_EQ(nequal("", list.data(), 9, 2), 1);
    EXPECT_EQ(nequal("BE", list.data(), 9, 2), 2);
    EXPECT_EQ(nequal("BETAMAXIMUM", list.data(), 9, 2), 0);
    EXPECT_EQ(nequal("GAMMA", list.data(), 9, 2), 0);

    struct { std::string in, out; } cases[] = {
        {"   ", ""}, {"ab \t\n\r\v\f", "ab"}, {"a b", "a b"}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_STREQ(terminate(s.data()), c.out.c_str());
    }
}

TEST(FixedText, WrlistPrintsColumnsWithinTheLine) {
    auto list = keywords({"AB", "CDE", "F"});
    testing::internal::CaptureStdout();
    wrlist(list.data(), 9, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "   AB  CDE F  \n");

    std::vector<char> blanks(1200 * 2, ' ');
    for (int i = 0; i < 1200; ++i) blanks[static_cast<size_t>(i * 2 + 1)] = '\0';
    testing::internal::CaptureStdout();
    wrlist(blanks.data(), 2, 1200);
    std::string out = testing::internal::GetCapturedStdout();
    // 500 empty entries a line: three lines for 1200.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    EXPECT_EQ(out.substr(0, out.find('\n')), std::string(502, ' '));

    // An entry wider than the line is cut at the line's end.
    std::vector<char> wide(1101, 'W');
    wide[1100] = '\0';
    testing::internal::CaptureStdout();
    wrlist(wide.data(), 1101, 1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " " + std::string(2, ' ') + std::string(999, 'W') + "\n");
}

TEST(FixedText, SetfieldAndFieldtext) {
    std::vector<char> f(6, '#');
    setfield(f.data(), 6, "abcdefgh");
    EXPECT_STREQ(f.data(), "abcde");
    setfield(f.data(), 6, std::string_view());
    EXPECT_STREQ(f.data(), "     ");
    setfield(f.data(), 6, "ab");
    EXPECT_EQ(fieldtext(f.data(), 6), "ab");
}

}  // namespace
}  // namespace keb
