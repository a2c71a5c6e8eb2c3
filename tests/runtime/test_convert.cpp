#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/convert.h"
#include "runtime/messages.h"

namespace keb {
namespace {

int atoi_code(const std::string& text, int* value, int warn = 0) {
    int code = -1;
    cnvati(text.c_str(), static_cast<int>(text.size()) + 1, value, warn, &code);
    return code;
}

TEST(Cnvati, ConvertsExactlyWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        int code;
        int value;  // when code is 0
    } cases[] = {
        {"00012", 0, 12},
        {"-12", 0, -12},
        {"+", 0, 0},
        {"", 0, 0},
        {"000", 0, 0},
        {"1 2", 0, 1},   // a blank ends the reading
        {" 12", 0, 0},   // a leading blank ends it at once
        {"987654321", 0, 987654321},
        {"1234567890", 0, 1234567890},
        {"2147483647", 0, 2147483647},
        {"-2147483648", 0, std::numeric_limits<int>::min()},
        {"0000000000000000000042", 0, 42},  // leading zeros are not significant
        {"12-", 1, 0},
        {"12a", 1, 0},
        {"2147483648", 2, 0},
        {"-2147483649", 2, 0},
        {"99999999999", 2, 0},
        {"12345678901234567", 2, 0},  // more than 16 significant characters
    };
    for (const auto& c : cases) {
        int value = 777;
        EXPECT_EQ(atoi_code(c.text, &value), c.code) << c.text;
        EXPECT_EQ(value, c.code == 0 ? c.value : 777) << c.text;  // unchanged on failure
    }
}

TEST(Cnvati, OnlyTheFieldBeforeItsLastByteIsRead) {
    const char field[6] = {'1', '2', '3', '4', '5', '6'};  // no NUL: the 6th byte is not read
    int value = 0, code = -1;
    cnvati(field, 6, &value, 0, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(value, 12345);
}

TEST(Cnvati, OutOfRangeWithWarningSetsTheOverflowFlag) {
    inimsg();
    int value = 5;
    cmicnv = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(atoi_code("4294967296", &value, 1), 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cmicnv, 4003);
    EXPECT_EQ(out, " WARNING: Number conversion: integer too large\a\n");
    EXPECT_EQ(value, 5);
    cmicnv = 0;
    EXPECT_EQ(atoi_code("4294967296", &value, 0), 2);
    EXPECT_EQ(cmicnv, 0);
}

TEST(Cnvatf, ConvertsOrGivesItsCode) {
    struct Case {
        const char* text;
        int code;
        float value;  // when code is 0
    } cases[] = {
        {"3.25", 0, 3.25f},
        {"-1.5E2", 0, -150.0f},
        {"1e-3", 0, 0.001f},
        {"0.123456789012", 0, 0.123456789012f},
        {"1.5", 0, 1.5f},
        {"-.5", 0, -0.5f},
        {"2e3", 0, 2000.0f},
        {"1.", 0, 1.0f},
        {"+7", 0, 7.0f},
        {"   42", 0, 42.0f},
        {"12      ", 0, 12.0f},
        // Long whole numbers keep their magnitude.
        {"1234567890", 0, 1234567890.0f},
        {"123456789012", 0, 123456789012.0f},
        {"1e-400", 0, 0.0f},
        {"        ", 1, 0},
        {"e5", 1, 0},
        {"1.2.3", 1, 0},
        {"1e2e3", 1, 0},
        {"12a", 1, 0},
        {"1-2.5", 2, 0},
        {"1.2-e3", 3, 0},
        {"1-2", 4, 0},
        {"1.5-3", 5, 0},
        {"1e2147483648", 6, 0},
        {"1e39", 6, 0},
        {"1-2e5", 7, 0},
        {"1000000000000000000000000000000000000000", 4, 0},
    };
    for (const auto& c : cases) {
        float value = 777.0f;
        int code = -1;
        cnvatf(c.text, static_cast<int>(std::strlen(c.text)) + 1, &value, 0, &code);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_FLOAT_EQ(value, c.code == 0 ? c.value : 777.0f) << c.text;
    }
}

TEST(Cnvita, RightJustifiedOrBadinput) {
    struct Case {
        int value, len;
        const char* want;
    } cases[] = {
        {42, 6, "   42"},
        {-7, 3, "-7"},
        {0, 2, "0"},
        {123456, 4, "BAD"},
        {-2147483647 - 1, 12, "-2147483648"},
        {1234567890, 10, "BADINPUT "},
    };
    for (const auto& c : cases) {
        char field[32];
        std::memset(field, 'x', sizeof field);
        cnvita(c.value, field, c.len);
        EXPECT_EQ(std::string(field), c.want) << c.value;
        EXPECT_EQ(field[c.len], 'x');  // nothing written past the field
    }
}

TEST(Cnvfta, FormatsIntoTheField) {
    struct Case {
        double value;
        int width, ndec, len;
        const char* want;
    } cases[] = {
        {12.5, 16, 5, 17, "        12.50000"},
        {12.5, 9, 2, 10, "    12.50"},
        {2.99999, 4, 0, 5, "   3"},
        {-2.99999, 4, 0, 5, "  -3"},
        {12.5, 4, 1, 9, "12.5    "},
        {1e30, 16, 5, 17, "BADINPUT        "},
        {std::nan(""), 8, 2, 9, "BADINPUT"},
        {1e20, 8, 0, 9, "BADINPUT"},
    };
    for (const auto& c : cases) {
        char field[64];
        std::memset(field, 'x', sizeof field);
        cnvfta(c.value, c.width, c.ndec, field, c.len);
        EXPECT_EQ(std::string(field), c.want) << c.value;
        EXPECT_EQ(field[c.len], 'x');
    }
}

TEST(Ljust, MovesTextOverLeadingBlanks) {
    char a[] = "   ab  ";
    ljust(a, sizeof a);
    EXPECT_STREQ(a, "ab     ");
    char b[] = "     ";
    ljust(b, sizeof b);
    EXPECT_STREQ(b, "     ");
}

TEST(Copykc, JoinsCharactersFromCells) {
    const char cells[3][9] = {"abcdefgh", "ijklmnop", "qr      "};
    char text[20];
    copykc(cells[0], 9, 18, text);
    EXPECT_STREQ(text, "abcdefghijklmnopqr");
    copykc(cells[0], 9, 0, text);
    EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace keb
