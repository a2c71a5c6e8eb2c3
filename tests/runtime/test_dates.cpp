// Calendar arithmetic and date texts, checked against coreutils `date`
// where it gives the reference, and against the fixed cases where the
// routines must behave in a particular way (negative spans, wrapping years,
// refused dates).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/dates.h"
#include "runtime/messages.h"
#include "numbered.h"

namespace keb {
namespace {

// Runs `date -u -f FILE +FORMAT` over the given input lines and returns its
// output lines (one per input).
std::vector<std::string> gnudate(const std::vector<std::string>& inputs, const std::string& format) {
    // mkstemp fills the X's in place with a unique name, so the template must be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/keb_dates_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    for (const auto& s : inputs) text += s + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // The format goes to the shell between single quotes, so a caller's format may hold blanks and
    // percent signs but no single quote.
    std::string cmd = std::string("date -u -f ") + path + " '+" + format + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<std::string> out;
    if (p != nullptr) {
        // An answer must fit in 255 characters including its newline. A longer one would come back
        // as two entries and shift those after it.
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::string s(line);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            out.push_back(s);
        }
        pclose(p);
    }
    unlink(path);
    // This check reports a short answer but does not stop the test. Callers therefore loop over
    // the size of the output, not of the input, and pair the two by position.
    EXPECT_EQ(out.size(), inputs.size()) << "date did not answer every line";
    return out;
}

// Epochs spread over leap and common years, month ends and both sides of 1970.
std::vector<long long> sample_epochs() {
    // The fixed epochs sit on edges: -1 is the last second of 1969, 951782400 is 29 February 2000,
    // -2203891201 is the last second of February 1900 (a common year), and -12219292800 is
    // midnight on 15 October 1582, the first Gregorian day.
    std::vector<long long> e = {0,          -1,         86399,     951782400,  951868800,
                                 946684799,  978307199,  -2203891201LL, 4107542400LL,
                                 1709164800, 1709251199, -12219292800LL};
    long long x = 12345;
    for (int i = 0; i < 60; ++i) {
        // A fixed recurrence instead of rand() gives the same samples on each run. x stays below
        // 2^31, so the product stays below about 2.4e18 and fits a long long.
        x = (x * 1103515245 + 12345) % 2147483648LL;
        e.push_back(x * 3 - 2000000000LL);  // 1906 .. 2174
    }
    return e;
}

TEST(Dates, LeapYearsAgreeWithTheCalendar) {
    // Negative years are counted without a year zero, so -1 and -5 are leap years and -2 is not.
    // Year 0 is accepted too and is a leap year.
    struct { int year, leap; } fixed[] = {
        {1996, 1}, {2000, 1}, {1900, 0}, {2100, 0}, {1999, 0}, {-1, 1}, {0, 1}, {-5, 1}, {-2, 0},
    };
    for (const auto& c : fixed) EXPECT_EQ(isLeapYear(c.year), c.leap) << c.year;

    std::vector<std::string> lines;
    // 31 December is day 366 in a leap year and 365 otherwise, so its day number reveals the
    // length of the year. The range takes in the 400-year rule as well as the 100-year one.
    for (int y = 1600; y <= 2800; ++y) lines.push_back(std::to_string(y) + "-12-31");
    auto out = gnudate(lines, "%j");
    for (size_t i = 0; i < out.size(); ++i) {
        int y = 1600 + static_cast<int>(i);
        EXPECT_EQ(isLeapYear(y), out[i] == "366" ? 1 : 0) << y;
    }
}

TEST(Dates, CalendarConversionsAgreeWithDate) {
    std::vector<long long> epochs = sample_epochs();
    std::vector<std::string> lines;
    for (long long e : epochs) lines.push_back(numbered("@", e));
    auto out = gnudate(lines, "%Y %j %m %d %H %M %S");
    for (size_t i = 0; i < out.size(); ++i) {
        // Stream extraction reads decimal by default, so the zero-padded "065" from %j gives 65
        // and is not taken as octal.
        std::istringstream in(out[i]);
        int year, doy, month, day, hour, minute, second;
        in >> year >> doy >> month >> day >> hour >> minute >> second;
        SCOPED_TRACE(out[i]);
        int leap = isLeapYear(year);

        // nerr starts at -1 so that the 0 expected below shows that kidate really set it.
        int m = 0, d = 0, nerr = -1;
        kidate(year, doy, &m, &d, &nerr);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(m, month);
        EXPECT_EQ(d, day);
        doyToMD(doy, leap, &m, &d);
        EXPECT_EQ(m, month);
        EXPECT_EQ(d, day);

        int j = 0;
        kijdat(year, month, day, &j, &nerr);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(j, doy);
        EXPECT_EQ(MDtoDoy(month, day, leap), doy);

        long long e = epochs[i];
        // Division in C++ truncates toward zero, but days before 1970 must round down. For e = -1
        // this gives -((1 + 86399) / 86400) = -1, the day before the epoch, where plain division
        // would give 0.
        long long days = e >= 0 ? e / 86400 : -((-e + 86399) / 86400);
        // 2440588 is the day number of 1 January 1970, which turns the Julian count into days
        // since the epoch.
        EXPECT_EQ(mdyToJul(month, day, year) - 2440588LL, days);
        if (year > 0) {
            EXPECT_EQ(hrToEpoch(year, month, day, hour, minute, static_cast<float>(second), &nerr),
                      static_cast<double>(e));
            // With month 0 hrToEpoch takes the day argument as the day of the year, so both forms
            // must give the same second.
            EXPECT_EQ(hrToEpoch(year, 0, doy, hour, minute, static_cast<float>(second), &nerr),
                      static_cast<double>(e));
        }
    }
}

TEST(Dates, JulianDayNumbersAcrossTheCalendarReform) {
    // The day after 4 October 1582 (Julian calendar) is 15 October 1582.
    EXPECT_EQ(mdyToJul(10, 4, 1582), 2299160);
    // The dates 5 to 14 October 1582 do not exist in this count, so the 4th and the 15th have
    // consecutive numbers.
    EXPECT_EQ(mdyToJul(10, 15, 1582), 2299161);
    EXPECT_EQ(mdyToJul(1, 1, 1970), 2440588);
    EXPECT_EQ(mdyToJul(1, 1, -4713), 0);  // the start of the count, 4713 BC
}

TEST(Dates, MonthAndDayEdges) {
    // kidate refuses a day past the year's end with zeros and 909, but lets days of 0 and below
    // through as January with the day unchanged. Day 60 falls on 1 March in 1900 and on 29
    // February in 2000.
    struct { int year, doy, month, day, nerr; } kid[] = {
        {1900, 60, 3, 1, 0}, {2000, 60, 2, 29, 0}, {1999, 366, 0, 0, 909},
        {2000, 366, 12, 31, 0}, {2001, 0, 1, 0, 0}, {2001, -4, 1, -4, 0},
    };
    for (const auto& c : kid) {
        int m = -1, d = -1, nerr = -1;
        kidate(c.year, c.doy, &m, &d, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.year << " " << c.doy;
        EXPECT_EQ(m, c.month) << c.year << " " << c.doy;
        EXPECT_EQ(d, c.day) << c.year << " " << c.doy;
        if (c.nerr) {
            EXPECT_EQ(cmmsg.msgnum, 909);
        }
    }
    // kijdat is stricter than kidate at the lower end: day 0 of January is refused. A refusal sets
    // the day of the year to 0, so the -1 put there beforehand must not survive.
    struct { int year, month, day, doy, nerr; } kij[] = {
        {2000, 12, 31, 366, 0}, {1999, 2, 29, 0, 909}, {2000, 2, 29, 60, 0},
        {2001, 13, 1, 0, 909}, {2001, 4, 31, 0, 909}, {2001, 1, 0, 0, 909},
    };
    for (const auto& c : kij) {
        int doy = -1, nerr = -1;
        kijdat(c.year, c.month, c.day, &doy, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(doy, c.doy) << c.year << "-" << c.month << "-" << c.day;
    }
    // Days past the year's end run into January and February of the next.
    int m = 0, d = 0;
    // doyToMD has no error argument and counts on into months 13 and 14. In a leap year day 425 is
    // 366 + 31 + 28, the last day of month 14, so 426 finds no month and yields 0.
    doyToMD(366, 0, &m, &d);
    EXPECT_EQ(m, 13);
    EXPECT_EQ(d, 1);
    doyToMD(425, 1, &m, &d);
    EXPECT_EQ(m, 14);
    EXPECT_EQ(d, 28);
    doyToMD(426, 1, &m, &d);
    EXPECT_EQ(m, 0);
}

TEST(Dates, EpochSecondsAndRefusedDates) {
    int nerr = -1;
    EXPECT_EQ(hrToEpoch(2000, 1, 1, 0, 0, 0.0f, &nerr), 946684800.0);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(hrToEpoch(1970, 0, 1, 0, 0, 0.5f, &nerr), 0.5);
    struct { int year, month, day; } bad[] = {{1999, 2, 29}, {0, 1, 1}, {2000, 13, 1}, {2001, 0, 366}};
    // A refused date returns 0.0, which is also the valid epoch of 1 January 1970. nerr is what
    // tells the two apart.
    for (const auto& c : bad) {
        EXPECT_EQ(hrToEpoch(c.year, c.month, c.day, 1, 2, 3.0f, &nerr), 0.0);
        EXPECT_EQ(nerr, 908) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(cmmsg.msgnum, 0) << "the message is written and cleared at once";
    }
}

TEST(Dates, TextLayouts) {
    char text[41];
    int nerr = -1;
    // The date text takes 18 characters, and the buffer size of 19 leaves room for the NUL. Day 65
    // of 1996 is 31 + 29 + 5, hence 5 March.
    kadate(1996, 65, 18, text, 19, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_STREQ(text, "MAR 05 (065), 1996");
    kadate(2000, 366, 20, text, 21, &nerr);
    EXPECT_STREQ(text, "DEC 31 (366), 2000  ");
    // A field of 17 is one character too short for the text, so it is filled with asterisks
    // instead of a cut date.
    kadate(1996, 65, 17, text, 19, &nerr);
    EXPECT_EQ(nerr, 906);
    EXPECT_EQ(std::string(text, 8), "********");
    // A day outside the year is reported by kadate as 911, not as the 909 that kidate gives.
    kadate(1999, 400, 18, text, 19, &nerr);
    EXPECT_EQ(nerr, 911);
    EXPECT_EQ(cmmsg.msgnum, 911);
    EXPECT_EQ(std::string(text, 9), "******** ");

    katime(9, 5, 7, 45, 12, text, 13, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_STREQ(text, "09:05:07.045");
    // Hour 24 is accepted and printed as it stands, not carried into the next day; 25 is refused
    // below.
    katime(24, 0, 0, 0, 12, text, 13, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_STREQ(text, "24:00:00.000");
    struct { int h, m, s, ms; } badtimes[] = {{25, 0, 0, 0}, {1, 60, 0, 0}, {1, 0, -1, 0}, {1, 0, 0, 1000}};
    for (const auto& c : badtimes) {
        katime(c.h, c.m, c.s, c.ms, 12, text, 13, &nerr);
        EXPECT_EQ(nerr, 907);
        EXPECT_STREQ(text, "********    ");
    }
    katime(1, 2, 3, 4, 11, text, 13, &nerr);
    EXPECT_EQ(nerr, 905);

    // The six fields of a date-time are year, day of the year, hour, minute, second and
    // millisecond. The joined text needs 18 + 1 + 12 = 31 characters and a NUL.
    int dt[6] = {1996, 65, 10, 20, 30, 123};
    kadttm(dt, text, 32, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_STREQ(text, "MAR 05 (065), 1996 10:20:30.123");
    // On error the field keeps what it held.
    int baddt[6] = {1996, 65, 10, 61, 30, 123};
    kadttm(baddt, text, 32, &nerr);
    EXPECT_EQ(nerr, 907);
    EXPECT_STREQ(text, "MAR 05 (065), 1996 10:20:30.123");

    // The date text of every sample epoch is the calendar's.
    std::vector<long long> epochs = sample_epochs();
    std::vector<std::string> lines;
    for (long long e : epochs) lines.push_back(numbered("@", e));
    // %b takes month names from the locale of the environment, so the comparison needs English
    // abbreviations.
    auto out = gnudate(lines, "%Y %j %b %d");
    for (const auto& line : out) {
        std::istringstream in(line);
        int year, doy;
        std::string mon, day;
        in >> year >> doy >> mon >> day;
        if (year < 1 || year > 9999) continue;
        for (char& ch : mon) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        char want[32];
        std::snprintf(want, sizeof want, "%s %s (%03d), %4d", mon.c_str(), day.c_str(), doy, year);
        kadate(year, doy, 18, text, 19, &nerr);
        EXPECT_STREQ(text, want);
    }
}

TEST(Dates, ShiftingTimesAndDates) {
    // The day count tells how many midnights were crossed. From 23:59:59.500, adding 0.75 s gives
    // 60.25 s in the last minute, hence 00:00:00.250 and one day. Going back from 01:00 by 3600 s
    // lands exactly on midnight and still counts 0 days.
    struct { int h, m, s, ms; double secs; int h2, m2, s2, ms2, days; } cases[] = {
        {0, 0, 0, 0, -1.0, 23, 59, 59, 0, -1},
        {1, 0, 0, 0, -3600.0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, -86400.0, 0, 0, 0, 0, -1},
        {23, 59, 59, 999, 0.002, 0, 0, 0, 1, 1},
        {23, 59, 59, 500, 0.75, 0, 0, 0, 250, 1},
        {12, 0, 0, 0, 3.0 * 86400 + 61.5, 12, 1, 1, 500, 3},
        {0, 0, 0, 100, -0.2, 23, 59, 59, 900, -1},
    };
    for (const auto& c : cases) {
        int h, m, s, ms, days;
        inctim(c.h, c.m, c.s, c.ms, c.secs, &h, &m, &s, &ms, &days);
        SCOPED_TRACE(c.secs);
        EXPECT_EQ(h, c.h2);
        EXPECT_EQ(m, c.m2);
        EXPECT_EQ(s, c.s2);
        EXPECT_EQ(ms, c.ms2);
        EXPECT_EQ(days, c.days);
    }
    int h, m, s, ms, days;
    // inctimf takes the shift as whole seconds and milliseconds, which add up: -1 s and -500 ms
    // from midnight give 23:59:58.500 of the day before.
    inctimf(0, 0, 0, 0, -1, -500, &h, &m, &s, &ms, &days);
    EXPECT_EQ((std::vector<int>{h, m, s, ms, days}), (std::vector<int>{23, 59, 58, 500, -1}));

    // 146097 days are a full 400-year Gregorian cycle, so the day of the year must come out
    // unchanged. Going back from year 1 reaches year 0, which has 366 days.
    struct { int year, doy, ndays, year2, doy2; } dates[] = {
        {2000, 366, 1, 2001, 1}, {2001, 1, -1, 2000, 366}, {1999, 365, 366, 2000, 366},
        {2000, 1, 146097, 2400, 1}, {2000, 1, -146097, 1600, 1}, {1, 1, -1, 0, 366},
    };
    for (const auto& c : dates) {
        int y2, d2;
        incdat(c.year, c.doy, c.ndays, &y2, &d2);
        EXPECT_EQ(y2, c.year2) << c.year << " " << c.doy << " " << c.ndays;
        EXPECT_EQ(d2, c.doy2) << c.year << " " << c.doy << " " << c.ndays;
    }
}

TEST(Dates, DateTimeArithmeticAgreesWithDate) {
    // From each sample epoch, a span of seconds forward or back: idttm must
    // land where date says, and ddttm must give the span back.
    std::vector<long long> epochs = sample_epochs();
    std::vector<long long> spans;
    std::vector<std::string> lines;
    for (size_t i = 0; i < epochs.size(); ++i) {
        // The spans lie between -90000000 and 109401994 seconds, about three years either way, and
        // so fit the int that idttmf takes.
        long long span = (static_cast<long long>(i) * 7919 % 200003) * 997 - 90000000LL;
        spans.push_back(span);
        lines.push_back(numbered("@", epochs[i]));
        lines.push_back(numbered("@", epochs[i] + span));
    }
    auto out = gnudate(lines, "%Y %j %H %M %S");
    auto parse = [](const std::string& s, int dt[6]) {
        std::istringstream in(s);
        in >> dt[0] >> dt[1] >> dt[2] >> dt[3] >> dt[4];
        dt[5] = 0;
    };
    // Start and end were queued as neighbouring lines, so the answers are read in pairs and i / 2
    // is the index of the span.
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        int from[6], to[6], got[6];
        parse(out[i], from);
        parse(out[i + 1], to);
        long long span = spans[i / 2];
        SCOPED_TRACE(out[i] + " + " + std::to_string(span));
        // Equal milliseconds at both ends must pass through the addition unchanged and cancel out
        // in the difference.
        from[5] = 250;
        to[5] = 250;
        idttm(from, static_cast<double>(span), got);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], to[k]) << k;
        idttmf(from, static_cast<int>(span), 0, got);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], to[k]) << k;
        float diff = 0;
        ddttm(to, from, &diff);
        // Above 16777216 a float cannot hold every whole second, so the expected span is rounded
        // to float in the same way before comparing.
        EXPECT_EQ(diff, static_cast<float>(span));
        ddttm(from, to, &diff);
        EXPECT_EQ(diff, static_cast<float>(-span));
    }

    int a[6] = {2001, 1, 0, 0, 0, 0}, b[6] = {2000, 366, 0, 0, 0, 0};
    int c[6] = {2004, 1, 0, 0, 0, 0}, d[6] = {2000, 1, 0, 0, 0, 0};
    int e[6] = {2000, 1, 0, 0, 1, 500};
    float diff = 0;
    ddttm(a, b, &diff);
    EXPECT_EQ(diff, 86400.0f);
    ddttm(b, a, &diff);
    EXPECT_EQ(diff, -86400.0f);
    // The years 2000 to 2003 have 366 + 3 * 365 = 1461 days.
    ddttm(c, d, &diff);
    EXPECT_EQ(diff, 1461.0f * 86400.0f);
    ddttm(e, d, &diff);
    EXPECT_EQ(diff, 1.5f);
    EXPECT_EQ(tosecs(7, 250), 7.25f);
}

TEST(Dates, TimecheckNormalises) {
    // Carries run from the milliseconds upward. In the fifth case 1500 ms leave 500 and carry a
    // second, 62 s leave 2 and carry a minute, minute -1 becomes 0, and hour 25 becomes 1 on day
    // 61.
    struct { short in[6]; short out[6]; } cases[] = {
        {{2000, 367, 0, 0, 0, 0}, {2001, 1, 0, 0, 0, 0}},
        {{2001, 0, 0, 0, 0, 0}, {2000, 366, 0, 0, 0, 0}},
        {{1999, 365, 23, 59, 59, 1000}, {2000, 1, 0, 0, 0, 0}},
        {{2000, 1, 0, 0, 0, -1}, {1999, 365, 23, 59, 59, 999}},
        {{2000, 60, 25, -1, 61, 1500}, {2000, 61, 1, 0, 2, 500}},
        {{2000, 60, -1, 0, 0, 0}, {2000, 59, 23, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // timecheck changes its arguments in place, so it works on a copy of the constant case.
        short v[6];
        for (int i = 0; i < 6; ++i) v[i] = c.in[i];
        timecheck(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], c.out[i]) << "field " << i << " of case " << c.in[1];
    }
}

TEST(Dates, DefinedDateTime) {
    int dt[6] = {2000, 1, 2, 3, 4, 5};
    EXPECT_TRUE(ldttm(dt));
    for (int i = 0; i < 6; ++i) {
        int u[6] = {2000, 1, 2, 3, 4, 5};
        // One field of -12345 is enough to make the whole date-time undefined, whichever field it
        // is. Zeros count as defined, as the last check shows.
        u[i] = -12345;
        EXPECT_FALSE(ldttm(u)) << i;
    }
    int zeros[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(ldttm(zeros));
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {

// Ten thousand random date-times, converted by Python's datetime (proleptic
// Gregorian, which KEB's calendar routines follow from 15 October 1582 on):
// day of the year, month and day back from it, and epoch seconds.
TEST(DatesAgainstPython, RandomDateTimes) {
    std::srand(20261214);
    struct Sample {
        int year, month, day, hour, minute, second;
    };
    std::vector<Sample> samples;
    char path[] = "/tmp/keb_pydates_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        // The years run from 1583 to 2999, after the calendar reform. A braced list is evaluated
        // from left to right, so the rand() calls keep a fixed order and the seed gives repeatable
        // samples.
        Sample s{1583 + std::rand() % 1417, 1 + std::rand() % 12, 1, std::rand() % 24,
                 std::rand() % 60, std::rand() % 60};
        static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        s.day = 1 + std::rand() % mdays[s.month - 1];
        // The day was drawn with 29 allowed for February. In common years it must be pulled back,
        // since Python's datetime raises an error on such a date and would end the output there.
        if (s.month == 2 && s.day == 29 && !isLeapYear(s.year)) s.day = 28;
        samples.push_back(s);
        text += std::to_string(s.year) + " " + std::to_string(s.month) + " " + std::to_string(s.day) +
                " " + std::to_string(s.hour) + " " + std::to_string(s.minute) + " " +
                std::to_string(s.second) + "\n";
    }
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // The script stands between single quotes for the shell, so it must contain none itself. The
    // path follows it and arrives as sys.argv[1].
    std::string cmd = std::string("/usr/bin/python3 -c '\n"
                                  "import sys, datetime\n"
                                  "e0 = datetime.datetime(1970, 1, 1)\n"
                                  "for line in open(sys.argv[1]):\n"
                                  "    y, mo, d, h, mi, s = map(int, line.split())\n"
                                  "    t = datetime.datetime(y, mo, d, h, mi, s)\n"
                                  "    print(t.timetuple().tm_yday, int((t - e0).total_seconds()))\n"
                                  "' ") +
                      path;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    size_t i = 0;
    long doy = 0;
    long long epoch = 0;
    int mismatches = 0;
    while (std::fscanf(p, "%ld %lld", &doy, &epoch) == 2 && i < samples.size()) {
        const Sample& s = samples[i++];
        int nerr = 0;
        int kdoy = 0;
        kijdat(s.year, s.month, s.day, &kdoy, &nerr);
        int month = 0, day = 0;
        // kidate gets Python's day of the year and not kdoy, so an error in kijdat does not spread
        // to this check.
        kidate(s.year, static_cast<int>(doy), &month, &day, &nerr);
        double kepoch = hrToEpoch(s.year, s.month, s.day, s.hour, s.minute,
                                  static_cast<float>(s.second), &nerr);
        // nerr holds the outcome of the last call that set it. An earlier refusal still shows
        // through the values, since kijdat then gives day 0 and kidate month 0.
        bool ok = nerr == 0 && kdoy == doy && month == s.month && day == s.day &&
                  static_cast<long long>(kepoch) == epoch;
        // The counter goes up on each mismatch, but only the first five are printed, which keeps a
        // systematic error from flooding the log.
        if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << s.year << "-" << s.month << "-" << s.day << " " << s.hour << ":"
                          << s.minute << ":" << s.second << ": python doy " << doy << " epoch "
                          << epoch << ", KEB doy " << kdoy << " " << month << "/" << day
                          << " epoch " << static_cast<long long>(kepoch) << " nerr " << nerr;
    }
    pclose(p);
    unlink(path);
    // Reading stops at the first answer that is not two numbers, so this count catches a script
    // that failed or ended early.
    EXPECT_EQ(i, samples.size()) << "python did not answer every line";
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace keb
