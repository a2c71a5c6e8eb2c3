// The shipped message-text file kebaux/messages: its layout must be what the
// start-up reader (kebmsg) accepts, and the reader must load every line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace {

struct Entry {
    int number;
    std::string text;
};

const std::string kMessagesPath = std::string(KEB_AUX_DIR) + "/messages";

std::vector<std::string> fileLines() {
    std::ifstream in(kMessagesPath);
    EXPECT_TRUE(in.good()) << "cannot open " << kMessagesPath;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Checks one line against the layout (number right-aligned in columns 1-4,
// one blank, text from column 6) and returns its entry; number 0 on failure.
Entry parseLine(const std::string& line, int lineno) {
    SCOPED_TRACE("line " + std::to_string(lineno) + ": \"" + line + "\"");
    EXPECT_LE(line.size(), 1000u);  // the reader takes at most 1000 characters
    if (line.size() < 6) {
        ADD_FAILURE() << "shorter than number, blank and text";
        return {0, {}};
    }
    std::string digits = line.substr(0, 4);
    size_t first = digits.find_first_not_of(' ');
    bool rightAligned = first != std::string::npos &&
                        digits.find_first_not_of("0123456789", first) == std::string::npos;
    EXPECT_TRUE(rightAligned) << "columns 1-4 must hold a right-aligned number";
    EXPECT_EQ(line[4], ' ') << "column 5 must be a blank";
    std::string text = line.substr(5);
    EXPECT_NE(text[0], ' ') << "the text starts in column 6";
    EXPECT_EQ(text.find_first_of("\t\r"), std::string::npos);
    if (!rightAligned) return {0, text};
    return {std::stoi(digits.substr(first)), text};
}

std::vector<Entry> fileEntries() {
    std::vector<Entry> entries;
    std::vector<std::string> lines = fileLines();
    for (size_t i = 0; i < lines.size(); ++i)
        entries.push_back(parseLine(lines[i], static_cast<int>(i) + 1));
    return entries;
}

TEST(MessagesFile, EveryLineHasTheLayoutTheReaderNeeds) {
    std::vector<Entry> entries = fileEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_LE(entries.size(), static_cast<size_t>(keb::MAXMSGTEXTS));
    int previous = 0;
    for (const Entry& e : entries) {
        // setmsg looks texts up only for numbers of 100 or more; the one
        // number below (76, no traces read by the workset reading
        // commands) has its text appended by the commands themselves.
        if (e.number != 76) {
            EXPECT_GE(e.number, 100) << e.text;
        }
        EXPECT_GT(e.number, previous) << "numbers must ascend, each once: " << e.number;
        previous = e.number;
    }
}

TEST(MessagesFile, StartupLoadsEveryLineWithoutError) {
    ASSERT_EQ(setenv("KEBAUX", KEB_AUX_DIR, 1), 0);
    testing::internal::CaptureStdout();
    keb::inimsg();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "") << "start-up reported a problem with the file";

    std::vector<Entry> entries = fileEntries();
    ASSERT_EQ(keb::cmmsg.nmsgtexts, static_cast<int>(entries.size()));
    constexpr int kField = keb::MCMSG + 1;
    char field[kField];
    for (const Entry& e : entries) {
        keb::getsmsg(e.number, field, kField);
        EXPECT_EQ(keb::fieldtext(field, kField), e.text) << "message " << e.number;
    }
    keb::getsmsg(108, field, kField);
    EXPECT_EQ(keb::fieldtext(field, kField), "File does not exist:");
}

}  // namespace
