#include <gtest/gtest.h>

#include <string>

#include "command/history.h"
#include "runtime/fixedtext.h"

namespace keb {
namespace {

constexpr int FIELD = 1002;

// One typed line through the history: the text to execute and what the
// history wrote to standard output.
struct Typed {
    std::string run;
    std::string printed;
    std::string field;
};

Typed type(const std::string& line) {
    char field[FIELD];
    setfield(field, FIELD, line);
    testing::internal::CaptureStdout();
    std::string run = AddToHistory(field, FIELD);
    std::string printed = testing::internal::GetCapturedStdout();
    return {run, printed, fieldtext(field, FIELD)};
}

class History : public ::testing::Test {
protected:
    void SetUp() override { clearhistory(); }
    void TearDown() override { clearhistory(); }
};

TEST_F(History, RecallFormsInSequence) {
    struct Step {
        const char* typed;
        const char* run;      // text to execute
        const char* printed;  // written to standard output
    } steps[] = {
        {"   ", "", ""},                     // blanks only: nothing
        {"!!", "", ""},                      // empty history, nothing after "!!"
        {"!!ls", "ls", "ls \n "},            // empty history: the word alone, echoed
        {"!3", "", "Command not found! \n"},
        {"  first one  ", "first one", ""},  // trimmed (entry 2)
        {"second", "second", ""},            // entry 3
        {"third", "third", ""},              // entry 4
        {"!3", "second ", ""},               // the number's place stays blank; entry 5
        {"!-1", "second   ", ""},            // the newest again; entry 6
        {"!2 more", "first one more", ""},   // entry 7
        {"!-10 x", "", "Command not found! \n"},
        {"!0", "", "Command not found! \n"},  // 0 names no entry
        {"!fi", "first one more", ""},       // newest beginning with "fi"; entry 8
        {"!FI", "", "Event not found \n"},   // case as typed
        {"!?", "", "Invalid! \nCommand not found! \n"},
        {"!!!", "first one more!", "first one more! \n "},  // entry 9
        {"HISTORY", "HISTORY", ""},          // an ordinary line; entry 10
    };
    for (const Step& s : steps) {
        Typed t = type(s.typed);
        EXPECT_EQ(t.run, s.run) << s.typed;
        EXPECT_EQ(t.printed, s.printed) << s.typed;
        EXPECT_EQ(t.field, std::string(s.run).substr(0, std::string(s.run).find_last_not_of(' ') + 1))
            << s.typed;
    }
    std::string text;
    ASSERT_TRUE(getCmdString(5, &text));
    EXPECT_EQ(text, "second ");
    ASSERT_TRUE(getCmdString(10, &text));
    EXPECT_EQ(text, "HISTORY");
}

TEST_F(History, OctalAndHexadecimalNumbers) {
    for (int i = 1; i <= 9; ++i) type("line" + std::to_string(i));
    EXPECT_EQ(type("!010").run, "line8   ");
    EXPECT_EQ(type("!0x3").run, "line3 x3");  // the run of digits is "0" only
}

TEST_F(History, ListingShowsTheLastHundredAndIsRecorded) {
    for (int i = 1; i <= 150; ++i) type("cmd " + std::to_string(i));
    Typed t = type("history please");
    EXPECT_EQ(t.run, "       ");
    std::string expected = " \n";
    for (int i = 51; i <= 150; ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "%6i  cmd %d \n", i, i);
        expected += row;
    }
    EXPECT_EQ(t.printed, expected);
    std::string text;
    EXPECT_FALSE(getCmdString(51, &text));  // pushed out by the listing line itself
    ASSERT_TRUE(getCmdString(151, &text));
    EXPECT_EQ(text, "history please");
    EXPECT_EQ(getCmdMatch("cmd 1"), 150);
    EXPECT_EQ(getCmdMatch("nothing"), -1);
}

TEST_F(History, RecalledTextIsCutToTheField) {
    type(std::string(1001, 'a'));
    Typed t = type("!!bcd");
    EXPECT_EQ(t.run.size(), 1001u);
    EXPECT_EQ(t.field.size(), 1001u);
}

}  // namespace
}  // namespace keb
