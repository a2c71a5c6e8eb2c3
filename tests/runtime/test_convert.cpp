#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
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

// Plain decimal numbers as the inline functions and the header write them
// are read in place: the value is the float of the double nearest the
// decimal number, as strtod gives it, for values of every size.
TEST(Cnvatf, PlainNumbersAsStrtodReadsThem) {
    std::mt19937 bits(7);
    const char* const forms[] = {"%.7E", "%.5g", "%.9g", "%f", "%.3e", "%.12f"};
    for (int i = 0; i < 20000; ++i) {
        uint32_t b = bits();
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (!std::isfinite(f)) continue;
        for (const char* form : forms) {
            char text[400];
            std::snprintf(text, sizeof text, form, std::fabs(static_cast<double>(f)));
            const double d = std::strtod(text, nullptr);
            const float expected = static_cast<float>(d);
            float value = 777.0f;
            int code = -1;
            cnvatf(text, static_cast<int>(std::strlen(text)) + 1, &value, 0, &code);
            if (std::fabs(d) > FLT_MAX) {  // rounded past the largest float
                ASSERT_NE(code, 0) << text;
                continue;
            }
            ASSERT_EQ(code, 0) << text;
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
        }
    }
    // Beyond the float range and past four exponent digits: the long way.
    struct Case {
        const char* text;
        int code;
        float value;
    } cases[] = {
        {"3.4028236E+38", 6, 0}, {"-3.5E+38", 6, 0},      {"1.0E-50", 0, 0.0f},
        {"1.5E+0002", 0, 150.0f}, {"1.5E", 0, 1.5f},      {"2.5000000E+00 x", 0, 2.5f},
        {".5E1", 0, 5.0f},        {"1.4E-45", 0, 1.4e-45f}, {"-0.0000000E+00", 0, -0.0f},
    };
    for (const auto& c : cases) {
        float value = 777.0f;
        int code = -1;
        cnvatf(c.text, static_cast<int>(std::strlen(c.text)) + 1, &value, 0, &code);
        EXPECT_EQ(code, c.code) << c.text;
        if (c.code == 0) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
        }
    }
}

// numbertext gives printf's text, character for character, for every kind
// of double: floats of every bit pattern (denormals among them), doubles,
// ties at the last digit, zeros, infinities and NaNs of both signs, in the
// forms the program uses, with and without a width, and cut to a small
// field as snprintf cuts it.
TEST(Numbertext, SameTextAsPrintf) {
    std::vector<double> values = {0.0, -0.0, 1234567.25, -1234567.75, 0.5, 2.5, 0.125, 1e-45, 1.4e-45,
                                  3.4028235e38, 1.17549435e-38, 9.999999e-5, 99999.95, 999999.5,
                                  1e16, 1.7976931348623157e308, 4.9e-324, 123456789012345678.0,
                                  HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan("")};
    std::mt19937_64 bits(11);
    for (int i = 0; i < 40000; ++i) {
        uint64_t b = bits();
        float f;
        uint32_t b32 = static_cast<uint32_t>(b);
        std::memcpy(&f, &b32, sizeof f);
        values.push_back(f);
        double d;
        std::memcpy(&d, &b, sizeof d);
        values.push_back(d);
        values.push_back(static_cast<double>(static_cast<int64_t>(b >> 20)) / 16.0);  // ties in f and e
        // Whole numbers and short binary fractions, as loops in macros make
        // them: exact decimals of few digits, ties at the last digit kept.
        values.push_back(static_cast<double>(static_cast<int64_t>(b >> (14 + b % 40))) * (b & 1 ? -1 : 1));
        values.push_back(static_cast<double>(i) * 2.5);
        values.push_back(static_cast<double>(static_cast<int64_t>(b >> 34)) / static_cast<double>(1u << (b % 24)));
    }
    for (double tie : {5.0, 15.0, 25.0, 125.0, 135.0, 1250.0, 99999995.0, 0.5, 0.25, 0.375, 9.5, 999999999999999.0})
        values.push_back(tie);
    struct Form {
        char conversion;
        int width, precision;
    } forms[] = {{'E', 16, 7}, {'E', 0, 7}, {'e', 0, 6}, {'e', 16, 6}, {'g', 16, 5},
                 {'g', 0, 7},  {'G', 0, 3}, {'f', 16, 0}, {'f', 0, 0},  {'f', 0, 3},
                 {'e', 0, 0},  {'E', 0, 1}, {'e', 0, 2},  {'E', 0, 15}, {'e', 0, 16}};
    for (double v : values) {
        for (const Form& form : forms) {
            const char fmt[] = {'%', '*', '.', '*', form.conversion, '\0'};
            char expected[400], got[400];
            const int n = std::snprintf(expected, sizeof expected, fmt, form.width, form.precision, v);
            ASSERT_EQ(numbertext(got, sizeof got, v, form.conversion, form.width, form.precision), n) << expected;
            ASSERT_STREQ(got, expected);
            char small[8], smallexpected[8];
            std::snprintf(smallexpected, sizeof smallexpected, fmt, form.width, form.precision, v);
            ASSERT_EQ(numbertext(small, sizeof small, v, form.conversion, form.width, form.precision), n);
            ASSERT_STREQ(small, smallexpected);
        }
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
