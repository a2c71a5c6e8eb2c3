// Epoch time of the workset library, checked against Python's datetime and
// coreutils date computed when the test runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "workset/timefuncs.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::python;

// A newline that ends the text adds no empty last entry, so "a\nb\n" gives two entries and empty
// text gives none. The size checks on the reference output depend on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Random epochs from 1600 to 2400, in whole seconds plus a multiple of
// 1/64 s, so that every second's value is exact in binary and decimal.
std::vector<double> random_epochs(int n) {
    std::mt19937_64 rng(1214);
    std::uniform_int_distribution<long long> secs(-11676096000LL, 13569465599LL);
    // 951782400 is the start of 29 February 2000 and 951868799.5 its last half second. -0.015625
    // is 23:59:59.984375 on 31 December 1969, which goes wrong if the seconds are cut toward zero
    // instead of floored.
    std::vector<double> e = {0.0, -1.0, 951782400.0, 951868799.5, -0.015625, 86399.984375};
    while (static_cast<int>(e.size()) < n)
        e.push_back(static_cast<double>(secs(rng)) + static_cast<double>(rng() % 64) / 64.0);
    return e;
}

// Prints 21 lines per epoch: the decoded parts, then layouts 0 to 19 in the order tmListEpochTime
// numbers them, so the position in the list matters. floor keeps s in [0, 1) before 1970:
// -0.015625 gives whole -1 and s 0.984375. The hex layout uses int(e), which cuts toward zero, so
// the same epoch prints 00000000 there. %r prints enough digits of the seconds to read them back
// exactly.
const char* kLayouts = R"(
import sys, math, datetime
mon = ['', 'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']
for line in open(sys.argv[1]):
    e = float(line)
    whole = math.floor(e)
    s = e - whole
    t = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=whole)
    Y, M, D, h, m = t.year, t.month, t.day, t.hour, t.minute
    sec = t.second + s
    isec = int(sec)
    yy = Y % 100
    ddd = t.timetuple().tm_yday
    name = mon[M]
    out = [
        '%02d%02d%02d%02d%02d%06.3f' % (yy, M, D, h, m, sec),
        '%02d%02d%02d%02d%02d%02d' % (yy, M, D, h, m, isec),
        '%02d %02d %02d% 02d %02d %06.3f' % (yy, M, D, h, m, sec),
        '%02d %02d %02d% 02d %02d %02d' % (yy, M, D, h, m, isec),
        '%02d/%02d/%02d %02d:%02d:%06.3f' % (M, D, yy, h, m, sec),
        '%02d/%02d/%02d %02d:%02d:%02d' % (M, D, yy, h, m, isec),
        '%s %d, %d %02d:%02d %06.3f GMT' % (name, D, Y, h, m, sec),
        '%s %d, %d %02d:%02d %02d GMT' % (name, D, Y, h, m, isec),
        '%02d %03d %02d:%02d:%06.03f' % (yy, ddd, h, m, sec),
        '%08X' % (int(e) & 0xFFFFFFFF),
        '%02d*%03d+%02d:%02d:%06.03f' % (yy, ddd, h, m, sec),
        '%02d/%02d/%02d %02d:%02d:%09.6f' % (M, D, yy, h, m, sec),
        '%02d/%03d/%02d:%02d:%09.06f' % (yy, ddd, h, m, sec),
        '%i/%03d/%02d:%02d:%06.03f' % (Y, ddd, h, m, sec),
        '%04d/%02d/%02d/%02d:%02d:%06.03f' % (Y, M, D, h, m, sec),
        '%02d-%s-%02d' % (D, name, Y % 100),
        '%04i,%03d,%02d:%02d:%06.04f' % (Y, ddd, h, m, sec),
        '%04i,%03d,%02d:%02d:%02d' % (Y, ddd, h, m, isec),
        '%04i%02d%02d' % (Y, M, D),
        '%02d-%s-%04d' % (D, name, Y),
    ]
    print('%d %d %d %d %d %r' % (Y, M, D, h, m, sec))
    print('\n'.join(out))
)";

TEST(EpochTime, AgreesWithPythonForRandomTimes) {
    std::vector<double> epochs = random_epochs(10000);
    std::string input;
    char buf[64];
    for (double e : epochs) {
        // 17 significant digits bring a double back unchanged, so Python works on the same value.
        std::snprintf(buf, sizeof buf, "%.17g\n", e);
        input += buf;
    }
    std::vector<std::string> ref = lines_of(python(kLayouts, input));
    // Has to stop the test here, because the loop indexes ref by k * 21 and a script that died
    // early would leave it too short.
    ASSERT_EQ(ref.size(), epochs.size() * 21);
    int failures = 0;
    // The cap keeps a broken conversion from flooding the log. It is tested between epochs, so the
    // last one may push the count past 10.
    for (std::size_t k = 0; k < epochs.size() && failures < 10; ++k) {
        double e = epochs[k];
        const std::string* r = &ref[k * 21];
        int Y, M, D, h, m;
        float sec;
        ASSERT_EQ(tmDecodeEpochTime(e, &Y, &M, &D, &h, &m, &sec), 1);
        std::ostringstream mine;
        mine << Y << " " << M << " " << D << " " << h << " " << m;
        std::string theirs = r[0].substr(0, r[0].rfind(' '));
        double their_sec = std::stod(r[0].substr(r[0].rfind(' ') + 1));
        // Exact equality works for a float here: seconds below 60 in steps of 1/64 need at most 12
        // bits, well inside its 24.
        if (mine.str() != theirs || static_cast<double>(sec) != their_sec) {
            ADD_FAILURE() << "decode " << e << ": " << mine.str() << " " << sec << " vs " << r[0];
            ++failures;
        }
        // Back again: the calendar parts give the same epoch.
        EXPECT_EQ(tmMakeEpochTime(Y, M, D, h, m, sec), e) << r[0];
        for (int layout = 0; layout < 20; ++layout) {
            std::string got = tmListEpochTime(e, layout);
            if (got != r[1 + layout]) {
                ADD_FAILURE() << "layout " << layout << " of " << e << ": '" << got << "' vs '" << r[1 + layout] << "'";
                ++failures;
            }
        }
    }
}

TEST(EpochTime, DayNumbersAgreeWithDate) {
    std::mt19937 rng(77);
    std::vector<int> jdates = {1999032, 2000060, 2000366, 1970001, 1969365, 2024366};
    while (jdates.size() < 200) {
        int year = 1600 + static_cast<int>(rng() % 800);
        int last = ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 366 : 365;
        jdates.push_back(year * 1000 + 1 + static_cast<int>(rng() % last));
    }
    testing::ScratchDir dir;
    std::string path = dir.file("dates");
    FILE* f = std::fopen(path.c_str(), "w");
    // A value is year * 1000 + day of the year, rewritten as 1 January plus an offset: 2000060
    // becomes 2000-01-01 +59 days, which is 29 February.
    for (int j : jdates) std::fprintf(f, "%04d-01-01 +%d days\n", j / 1000, j % 1000 - 1);
    std::fclose(f);
    // Without -u the midnights would be read in the local time zone. date answers the lines of the
    // file in order, so ref lines up with jdates.
    FILE* p = popen(("date -u -f " + path + " +%s").c_str(), "r");
    std::vector<double> ref;
    char line[64];
    while (std::fgets(line, sizeof line, p)) ref.push_back(std::atof(line));
    pclose(p);
    ASSERT_EQ(ref.size(), jdates.size());
    for (std::size_t k = 0; k < jdates.size(); ++k) {
        // A second argument of 1 gives the start of the day, 0 its last millisecond. 86399.999 has
        // no exact binary value, hence the tolerance on the other check.
        EXPECT_EQ(julianToEpoch(jdates[k], 1), ref[k]) << jdates[k];
        EXPECT_NEAR(julianToEpoch(jdates[k], 0), ref[k] + 86399.999, 1e-4) << jdates[k];
    }
}

// Before 15 October 1582 days count in the Julian calendar; Python gives
// the reference through the published day-number formula of that calendar.
TEST(EpochTime, JulianCalendarBeforeTheReform) {
    // 4 October 1582 is followed directly by 15 October, so the two midnights are one day apart,
    // not eleven.
    EXPECT_EQ(tmMakeEpochTime(1582, 10, 15, 0, 0, 0) - tmMakeEpochTime(1582, 10, 4, 0, 0, 0), 86400.0);
    std::string dates;
    std::mt19937 rng(5);
    std::vector<std::vector<int>> ymd;
    for (int k = 0; k < 300; ++k) {
        // Years stop at 1581 to stay clear of the reform, and days at 28 to be valid in whatever
        // month is drawn.
        int y = 1 + static_cast<int>(rng() % 1581), mo = 1 + static_cast<int>(rng() % 12),
            d = 1 + static_cast<int>(rng() % 28);
        ymd.push_back({y, mo, d});
        dates += std::to_string(y) + " " + std::to_string(mo) + " " + std::to_string(d) + "\n";
    }
    // The formula counts years from March, which puts the leap day last. For 4 October 1582, a is
    // 0, y 6382 and m 7, giving day number 2299160. Taking off 2440588, the number of 1 January
    // 1970, leaves -141428 days to turn into seconds.
    std::vector<std::string> ref = lines_of(python(R"(
import sys
for line in open(sys.argv[1]):
    Y, M, D = map(int, line.split())
    a = (14 - M) // 12
    y = Y + 4800 - a
    m = M + 12 * a - 3
    print((D + (153 * m + 2) // 5 + 365 * y + y // 4 - 32083 - 2440588) * 86400)
)", dates));
    ASSERT_EQ(ref.size(), ymd.size());
    for (std::size_t k = 0; k < ymd.size(); ++k) {
        double e = tmMakeEpochTime(ymd[k][0], ymd[k][1], ymd[k][2], 0, 0, 0);
        EXPECT_EQ(e, std::stod(ref[k])) << ymd[k][0] << "-" << ymd[k][1] << "-" << ymd[k][2];
        int Y, M, D, h, m;
        float s;
        tmDecodeEpochTime(e, &Y, &M, &D, &h, &m, &s);
        EXPECT_EQ((std::vector<int>{Y, M, D}), ymd[k]);
    }
}

TEST(EpochTime, FixedCases) {
    EXPECT_EQ(tmMakeEpochTime(1970, 1, 1, 0, 0, 0), 0.0);
    // Month 0 makes the day a day of the year: day 60 of 2000 is 31 + 29, so 29 February.
    EXPECT_EQ(tmMakeEpochTime(2000, 0, 60, 0, 0, 0), tmMakeEpochTime(2000, 2, 29, 0, 0, 0));
    EXPECT_EQ(tmMakeEpochTime(1999, 1, 1, 24, 0, 0), tmMakeEpochTime(1999, 1, 2, 0, 0, 0));
    EXPECT_STREQ(tmListEpochTime(-1.0, 14), "1969/12/31/23:59:59.000");
    EXPECT_STREQ(tmListEpochTime(0.0, 20), tmListEpochTime(0.0, 0));
    EXPECT_STREQ(tmListEpochTime(0.0, 20), "700101000000.000");

    struct Refused {
        int year, month, day;
        const char* message;
    } refused[] = {
        {0, 1, 1, "Year value out of range."},
        {1999, 13, 1, "Month value out of range (1 <= m <= 12)."},
        {1999, 2, 29, "Day value out of range."},
        {1999, 0, 0, "Month value out of range (1 <= m <= 12)."},    // day of year 0
        {1999, 0, -40, "Month value out of range (1 <= m <= 12)."},  // never before the month table
        {1999, 0, 500, "Month value out of range (1 <= m <= 12)."},
    };
    for (const Refused& r : refused) {
        // A refused date returns 0.0, which is also the valid answer for 1 January 1970, so a
        // caller needs the error text or level to tell them apart.
        EXPECT_EQ(tmMakeEpochTime(r.year, r.month, r.day, 0, 0, 0), 0.0) << r.message;
        ASSERT_NE(tmGetLastError(), nullptr);
        EXPECT_STREQ(tmGetLastError(), r.message);
        EXPECT_EQ(tmWarningLevel(), 2);
    }
    // Starting at -7 shows that mnday itself stores the 0 for a day number below 1.
    int month = -7, day = -7;
    mnday(0, 0, &month, &day);
    EXPECT_EQ(month, 0);
    mnday(-3, 1, &month, &day);
    EXPECT_EQ(month, 0);
    EXPECT_EQ(julianToEpoch(-1, 1), 0.0);  // a null day number is refused

    int Y, M, D, h, m;
    float s;
    EXPECT_EQ(tmDecodeEpochTime(std::nan(""), &Y, &M, &D, &h, &m, &s), 0);
    EXPECT_EQ(tmDecodeEpochTime(INFINITY, &Y, &M, &D, &h, &m, &s), 0);
    EXPECT_EQ(tmDecodeEpochTime(1e300, &Y, &M, &D, &h, &m, &s), 1);
}

TEST(EpochTime, ParsingText) {
    double feb1 = tmMakeEpochTime(1999, 2, 1, 0, 0, 0);
    // A second number above 12 is read as the day of the year: in "1999 13 45", 13 is 13 January
    // and 45 an hour, which is cut to 24 and so lands on 14 January. Level 1 means a result was
    // still produced, from a value that was adjusted (30 February to 28) or kept (1850).
    struct Case {
        const char* text;
        double expected;
        int level;
        const char* message;
    } cases[] = {
        {"1999/032", feb1, 0, nullptr},
        {"1999-02-01", feb1, 0, nullptr},
        {"1999 32", feb1, 0, nullptr},
        {"1999 13 45", tmMakeEpochTime(1999, 1, 14, 0, 0, 0), 1, "Hour value out of range (0 <= h <= 24)."},
        {"1999/02/30", tmMakeEpochTime(1999, 2, 28, 0, 0, 0), 1, "Day value out of range. Setting to max for month."},
        {"1850", tmMakeEpochTime(1850, 1, 1, 0, 0, 0), 1, "Year is less than 1900."},
        {"1999 032 10:20:30.5", tmMakeEpochTime(1999, 2, 1, 10, 20, 30.5f), 0, nullptr},
        {"2004 2 29 23 59 30.25", tmMakeEpochTime(2004, 2, 29, 23, 59, 30.25f), 0, nullptr},
        {"1999 400", tmMakeEpochTime(1999, 12, 31, 0, 0, 0), 1, "DayOfYear value out of range."},
        {"1999 3 4 5 6", tmMakeEpochTime(1999, 3, 4, 5, 6, 0), 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tmStrToEpochTime(c.text), c.expected) << c.text;
        // Clean cases follow warnings in the table, so a parse has to clear the level and message
        // left by the one before.
        EXPECT_EQ(tmWarningLevel(), c.level) << c.text;
        if (c.message != nullptr) EXPECT_STREQ(tmGetLastError(), c.message) << c.text;
        else EXPECT_EQ(tmGetLastError(), nullptr) << c.text;
    }
    // Text that cannot be read gives the current time.
    for (const char* bad : {"12a", "1999 12a", "", "1999 1 2 3 4 5 6"}) {
        double now = static_cast<double>(std::time(nullptr));
        double got = tmStrToEpochTime(bad);
        EXPECT_NEAR(got, now, 2.0) << bad;
    }
    // The loop ended on a different bad text, so this one is parsed again to set the message
    // expected below.
    tmStrToEpochTime("12a");
    EXPECT_EQ(tmWarningLevel(), 2);
    EXPECT_STREQ(tmGetLastError(), "Token is not a number.");
    ::testing::internal::CaptureStderr();
    tmPrintLastError();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Severe Error in time: Token is not a number.\n");
}

}  // namespace
}  // namespace keb
