#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
