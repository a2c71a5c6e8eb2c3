#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "command/macro_reader.h"
#include "runtime/messages.h"

namespace keb {
namespace {

TEST(MacroReader, MovesBackByRememberedLines) {
    std::string path = ::testing::TempDir() + "keb_macro_reader";
    std::ofstream(path) << "one\n\ntwo words\n" << std::string(1500, 'x') << "\nlast";
    FILE* f = nullptr;
    int nerr = 0;
    mropen(path.c_str(), static_cast<int>(path.size()) + 1, &f, &nerr);
    ASSERT_EQ(nerr, 0);
    std::string line;
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);
    EXPECT_EQ(line, "one");
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);
    EXPECT_EQ(line, "");
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);
    EXPECT_EQ(line, "two words");
    EXPECT_EQ(mrbackspace(f, 2), 0);
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);
    EXPECT_EQ(line, "");
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);  // a long line is cut, its rest skipped
    EXPECT_EQ(line, std::string(1001, 'x'));
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);  // the last line has no newline
    EXPECT_EQ(line, "last");
    EXPECT_EQ(mrgetline(f, 1001, &line), 0);
    EXPECT_EQ(mrbackspace(f, 2), 0);
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);
    EXPECT_EQ(line, std::string(1001, 'x'));
    EXPECT_EQ(mrbackspace(f, 99), 0);  // no further than the start
    EXPECT_EQ(mrgetline(f, 1001, &line), 1);
    EXPECT_EQ(line, "one");
    mrclose(f);
    std::remove(path.c_str());

    EXPECT_EQ(mrbackspace(stdin, 1), 1);  // the terminal cannot move back
    setenv("KEBAUX", KEB_AUX_DIR, 0);
    inimsg();
    mropen("/nonexistent/macro", 19, &f, &nerr);
    EXPECT_EQ(nerr, 108);
    clrmsg();
}

// A line read again after moving back is the line read the first time:
// its NULs given as blanks, cut at the capacity asked for, the last line
// without its newline; a view of a line holds the same text as a copy.
TEST(MacroReader, LinesReadAgainAreTheSame) {
    std::string path = ::testing::TempDir() + "keb_macro_again";
    const std::string text = std::string("a\0b\n", 4) + "\n" + std::string(20, 'y') + "\n" + std::string("c\0", 2);
    std::ofstream(path, std::ios::binary) << text;
    FILE* f = nullptr;
    int nerr = 0;
    mropen(path.c_str(), static_cast<int>(path.size()) + 1, &f, &nerr);
    ASSERT_EQ(nerr, 0);
    const struct {
        int capacity;
        const char* line;
    } lines[] = {{1001, "a b"}, {1001, ""}, {8, "yyyyyyyy"}, {1001, "c "}};
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& l : lines) {
            std::string_view view;
            ASSERT_EQ(mrgetview(f, l.capacity, &view), 1) << pass;
            EXPECT_EQ(view, l.line) << pass;
            ASSERT_EQ(mrbackspace(f, 1), 0);
            std::string copy = "old";
            ASSERT_EQ(mrgetline(f, l.capacity, &copy), 1) << pass;
            EXPECT_EQ(copy, l.line) << pass;
        }
        std::string_view end;
        EXPECT_EQ(mrgetview(f, 1001, &end), 0);
        EXPECT_TRUE(end.empty());
        ASSERT_EQ(mrbackspace(f, 4), 0);  // to the start, for the next pass
    }
    mrclose(f);
    std::remove(path.c_str());
}

// Where a reader stands: the lines consumed, moved back with it, and a new
// number for every opening, even of the same file under the same FILE*
// (a block length kept for one opening must not serve the next); files
// the reader did not open have no place.
TEST(MacroReader, PlaceNamesTheOpeningAndTheLine) {
    std::string path = ::testing::TempDir() + "keb_macro_place";
    std::ofstream(path) << "a\nb\nc\n";
    unsigned long first = 0, reader = 0;
    std::size_t line = 99;
    for (int opening = 0; opening < 2; ++opening) {
        FILE* f = nullptr;
        int nerr = 0;
        mropen(path.c_str(), static_cast<int>(path.size()) + 1, &f, &nerr);
        ASSERT_EQ(nerr, 0);
        ASSERT_TRUE(mrplace(f, &reader, &line));
        EXPECT_EQ(line, 0u);
        if (opening == 0) first = reader;
        else EXPECT_NE(reader, first);
        std::string text;
        mrgetline(f, 1001, &text);
        mrgetline(f, 1001, &text);
        ASSERT_TRUE(mrplace(f, &reader, &line));
        EXPECT_EQ(line, 2u);
        mrbackspace(f, 1);
        ASSERT_TRUE(mrplace(f, &reader, &line));
        EXPECT_EQ(line, 1u);
        mrclose(f);
    }
    EXPECT_FALSE(mrplace(stdin, &reader, &line));
    EXPECT_FALSE(mrplace(nullptr, &reader, &line));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace keb
