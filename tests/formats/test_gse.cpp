// The GSE 2.0 reader on hand-made messages: every refusal of a waveform
// with its message, the waveforms around a refused one still read, the
// WID2 fields, the table lines by their lengths, and the trace limit.
// (The coding itself is checked against a reference in gse_ref.py; the
// writer and READGSE/WRITEGSE in the formats_gse sessions.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/gse.h"
#include "workset/css_null.h"
#include "workset/dbltree.h"
#include "workset/workset_fixture.h"
#include "workset/worksets.h"

namespace keb {
namespace {

using testing::ScratchDir;

// Drives gseRead20 with GSE 2.0 messages built as strings and checks the text it prints, the
// number of waveforms it adds and the rows left in the default tree. Messages are joined from the
// constants and wid2(), written to a scratch file by GseRead::read and loaded into the workset
// "ws". Worksets outlive a read, so they are deleted between messages; the trace limit test
// instead relies on rows already there. The last test goes the other way: it fills rows by hand,
// calls WriteGSEFile and lets a Python script slice the columns. The constants are table ids,
// constexpr because they serve as template arguments.
constexpr int kWfdisc = 15, kSite = 11, kSitechan = 12, kArrival = 2;

// Walks the linked rows of table T from dblFirst along next; a table without rows gives 0.
template <int T>
int count(DBlist tree) {
    int n = 0;
    for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next) ++n;
    return n;
}

// A WID2 line of station ABC, channel BHZ, with the data type written as
// its four characters (the type's three and the blank after them).
std::string wid2(const char* type4, long long nsamp, double rate = 2.0, const char* calib = "  1.50e+00",
                 const char* calper = "  0.500") {
    // The format is column-exact: the type starts at offset 44, the count at 48, the rate at 57
    // (11 wide), calib at 69 (10 wide) and calper at 80 (7 wide). Tests that edit the returned
    // line depend on these offsets. Extreme rates must be patched in as text: through %11.6f, 1e39
    // would need 47 characters and shift the later columns, and 1e-39 would print as 0.000000.
    char b[256];
    std::snprintf(b, sizeof b, "WID2 2020/01/10 01:02:03.250 ABC   BHZ      %-4s%8lld %11.6f %s %s STS2  \n",
                  type4, nsamp, rate, calib, calper);
    return b;
}

// The opening shared by the messages. Sections are appended to it directly, so it has to end with
// a newline.
const std::string kHead = "BEGIN GSE2.0\nMSG_TYPE DATA\nMSG_ID 2020/01/10_0001 TEST\n";
// Starts a waveform section. The "WID2 next" case leaves it out and puts WID2 straight after the
// head, which the reader is expected to accept too.
const std::string kBlock = "DATA_TYPE WAVEFORM\n";
const std::string kInt = "DAT2\n1 2 3 4 5 \n";  // the samples 1..5, CHK2 15
// CM6 codes second differences: 1 2 3 4 5 has first differences 1 1 1 1 1 and second differences 1
// 0 0 0 0, and "-" stands for 1, "+" for 0. The 75 blanks fill the line to 80 columns.
const std::string kCm6 = "DAT2\n-++++" + std::string(75, ' ') + "\n";  // 1..5 as CM6

class GseRead : public ::testing::Test {
protected:
    ScratchDir dir;
    // Worksets are global, not part of the fixture. Deleting them here also covers a test that an
    // ASSERT ended early, so its rows cannot be counted by the next one.
    void TearDown() override { tvDeleteAllWorkSets(); }

    // Reads the message into the workset "ws"; returns what it printed.
    std::string read(const std::string& message, int* added, int limit = 1000) {
        // The same file name is used for each message and "w" truncates it, so nothing of a longer
        // earlier message remains. Expected texts that name the file must use this same path.
        const std::string path = dir.file("m.msg");
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(message.c_str(), f);
        std::fclose(f);
        ::testing::internal::CaptureStdout();
        *added = gseRead20(path.c_str(), "ws", 0, limit, 0, 0.9);
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(GseRead, WaveformsAndTheirRefusals) {
    // A complete waveform appended after a faulty one. It is read only if the reader finds its way
    // to the next section after a refusal.
    const std::string good = kBlock + wid2("INT", 5) + kInt + "CHK2  15\n\n";
    // One message with its exact output and the number of waveforms kept. "INT checksum" holds a
    // refused trace and a good one, so added is 1; "negative INT checksum" keeps both, so 2; "INT
    // data cut short" has nothing after the bad trace, so 0.
    struct Case {
        const char* name;
        std::string message;
        // "$M" stands for the path of the message file, which is known only at run time. Only the
        // first one is replaced, so a text may hold no more than one.
        const char* printed;
        int added;
    } cases[] = {
        {"INT", kHead + good, "", 1},
        {"CM6", kHead + kBlock + wid2("CM6", 5) + kCm6 + "CHK2 15\n", "", 1},
        {"STA2 before DAT2", kHead + kBlock + wid2("INT", 5) + "STA2 whatever\n" + kInt + "CHK2 15\n", "", 1},
        {"continued WID2 line", kHead + kBlock + wid2("INT", 5).insert(40, "\\\n") + kInt + "CHK2 15\n", "", 1},
        // The file and both checksums named; a negative CHK2 of the right
        // magnitude is the same checksum.
        {"INT checksum", kHead + kBlock + wid2("INT", 5) + kInt + "CHK2 16\n\n" + good,
         "ERROR: Checksums differ! $M: CHK2 16, the samples give 15\n", 1},
        {"CM6 checksum", kHead + kBlock + wid2("CM6", 5) + kCm6 + "CHK2 -16\n\n" + good,
         "ERROR: Checksums differ! $M: CHK2 -16, the samples give 15\n", 1},
        {"negative INT checksum", kHead + kBlock + wid2("INT", 5) + kInt + "CHK2 -15\n\n" + good, "", 2},
        {"negative CM6 checksum", kHead + kBlock + wid2("CM6", 5) + kCm6 + "CHK2 -15\n\n" + good, "", 2},
        {"INT without CHK2", kHead + kBlock + wid2("INT", 5) + kInt + "\n" + good, "WARNING: No checksum found!\n",
         2},
        // The next section right after the data is not lost.
        {"INT without CHK2, WID2 next", kHead + wid2("INT", 5) + kInt + wid2("INT", 5) + kInt + "CHK2 15\n",
         "WARNING: No checksum found!\n", 2},
        {"CM6 without CHK2", kHead + kBlock + wid2("CM6", 5) + kCm6 + good, "WARNING: No checksum found!\n", 2},
        {"CM6 without CHK2 at the end", kHead + kBlock + wid2("CM6", 5) + kCm6, "WARNING: No checksum found!\n", 1},
        {"one INT value too many", kHead + kBlock + wid2("INT", 5) + "DAT2\n1 2 3\n4 5 6\nCHK2 21\n\n" + good,
         "ERROR: More samples than listed on WID2 line!\n", 1},
        {"INT data cut short", kHead + kBlock + wid2("INT", 5) + "DAT2\n1 2 3\n",
         "ERROR: Fewer samples than listed on WID2 line!\n", 0},
        {"CM6 count", kHead + kBlock + wid2("CM6", 6) + kCm6 + "CHK2 15\n\n" + good,
         "ERROR: $M: trace ABC BHZ: 5 samples decompressed, but its WID2 line gives 6!\n", 1},
        {"CMP6 in the WID2 line", kHead + kBlock + wid2("CMP6", 5) + kCm6 + "CHK2 15\n\n" + good,
         "ERROR: Unknown data format: (CMP)\n", 1},
        // A rate no interval can be made from, refused by its cause.
        {"rate 0", kHead + kBlock + wid2("INT", 5, 0.0) + kInt + "CHK2 15\n\n" + good,
         "ERROR: $M: Sample rate of 0. Ignoring trace.\n", 1},
        {"rate -1", kHead + kBlock + wid2("INT", 5, -1.0) + kInt + "CHK2 15\n\n" + good,
         "ERROR: $M: Negative sample rate. Ignoring trace.\n", 1},
        {"rate inf", kHead + kBlock + wid2("INT", 5, HUGE_VAL) + kInt + "CHK2 15\n\n" + good,
         "ERROR: $M: Sample rate (inf) is not a finite number. Ignoring trace.\n", 1},
        {"rate 1e300", kHead + kBlock + wid2("INT", 5).replace(57, 11, "     1e+300") + kInt + "CHK2 15\n\n" + good,
         "ERROR: $M: Sample rate (1e+300) is too large for single precision. Ignoring trace.\n", 1},
        {"rate 1e39", kHead + kBlock + wid2("INT", 5).replace(57, 11, "      1e+39") + kInt + "CHK2 15\n\n" + good,
         "ERROR: $M: Sample rate (1e+39) is too large for single precision. Ignoring trace.\n", 1},
        {"rate 1e-39", kHead + kBlock + wid2("INT", 5).replace(57, 11, "      1e-39") + kInt + "CHK2 15\n\n" + good,
         "ERROR: $M: Sample rate (1e-39) is too small: its sampling interval is not a finite number. Ignoring "
         "trace.\n",
         1},
        {"rate nan", kHead + kBlock + wid2("INT", 5, std::nan("")) + kInt + "CHK2 15\n\n" + good,
         "ERROR: $M: Sample rate (nan) is not a finite number. Ignoring trace.\n", 1},
        {"no DAT2", kHead + kBlock + wid2("INT", 5) + "1 2 3 4 5\nCHK2 15\n\n" + good,
         "ERROR: Expected DAT2 Line, but got (1 2 3 4 5)!\n", 1},
        // Counts the rest of the file cannot hold are refused before any
        // allocation; a count of 0 gives nothing.
        {"count 2147483647", kHead + kBlock + wid2("INT", 2147483647) + kInt + "CHK2 15\n\n" + good,
         "ERROR: Number of samples on WID2 line (2147483647) does not fit the file!\n", 1},
        {"count 0", kHead + kBlock + wid2("INT", 0) + "DAT2\nCHK2 0\n\n" + good, "", 1},
        {"header only", "BEGIN GSE2.0\nMSG_TYPE DATA\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no case expects, so a read that never sets the count fails the
        // comparison.
        int added = -1;
        std::string printed = c.printed;
        if (const size_t at = printed.find("$M"); at != std::string::npos) printed.replace(at, 2, dir.file("m.msg"));
        EXPECT_EQ(read(c.message, &added), printed);
        EXPECT_EQ(added, c.added);
        DBlist tree = tvGetDefaultTree();
        // The rows are counted apart from the reported number: a refused trace that still left a
        // row behind would show here even when added is right.
        ASSERT_EQ(count<kWfdisc>(tree), c.added);
        // Whatever its coding, a trace that is kept holds 1..5. The cases with another count on
        // the WID2 line are all refused or give nothing, so nsamp is 5 for each row left.
        for (auto* w = dblFirst<kWfdisc>(tree); w != nullptr; w = w->next) {
            ASSERT_EQ(w->element->nsamp, 5);
            ASSERT_NE(w->seis, nullptr);
            for (int k = 0; k < 5; ++k) EXPECT_EQ(w->seis->i[k], static_cast<float>(k + 1));
        }
        // Without this the rows of one case would be counted in the next.
        tvDeleteAllWorkSets();
    }
}

TEST_F(GseRead, Wid2Fields) {
    int added = 0;
    read(kHead + kBlock + wid2("INT", 5) + kInt + "CHK2 15\n", &added);
    ASSERT_EQ(added, 1);
    const wfdisc& w = *dblFirst<kWfdisc>(tvGetDefaultTree())->element;
    EXPECT_STREQ(w.sta, "ABC");
    EXPECT_STREQ(w.chan, "BHZ");
    EXPECT_DOUBLE_EQ(w.time, 1578618123.25);  // date -u -d '2020-01-10 01:02:03' +%s
    // The end time is that of the last sample, not one interval after it: 5 samples at 2 per
    // second span 4 intervals, so 2 s after 123.25 gives 125.25.
    EXPECT_DOUBLE_EQ(w.endtime, 1578618125.25);
    // Year times 1000 plus day of the year: 10 January 2020 is 2020010.
    EXPECT_EQ(w.jdate, 2020010);
    EXPECT_FLOAT_EQ(w.samprate, 2.0f);
    EXPECT_FLOAT_EQ(w.calib, 1.5f);
    EXPECT_FLOAT_EQ(w.calper, 0.5f);
    EXPECT_STREQ(w.instype, "STS2");
    // The second read goes into "ws" again, and dblFirst has to find its row, not the one checked
    // above. The reference w is not to be used after this.
    tvDeleteAllWorkSets();

    // Blank calibration columns keep the null values rather than taking
    // the number of the next field.
    read(kHead + kBlock + wid2("INT", 5, 2.0, "          ", "       ") + kInt + "CHK2 15\n", &added);
    ASSERT_EQ(added, 1);
    const wfdisc& b = *dblFirst<kWfdisc>(tvGetDefaultTree())->element;
    EXPECT_EQ(b.calib, wfdisc_null.calib);
    EXPECT_EQ(b.calper, wfdisc_null.calper);
    EXPECT_STREQ(b.instype, "STS2");
}

// Each INT token is the value the C library's strtoll (base 10) reads at
// its start, clamped to 32 bits: signs, the blanks it skips that a token can
// hold, digits up to another character, values past 32 bits and past 64
// bits (runs of 18 digits and more, a small value among them), tokens
// without digits.
TEST_F(GseRead, IntTokensReadAsStrtollReadsThem) {
    // Some values tell clamping from wrapping: 4294967297 is 2^32 + 1 and 18446744073709551617 is
    // 2^64 + 1, so either would come out as 1 if high bits were dropped, but must give 2147483647.
    // Tokens without leading digits, such as "abc" or "-\v5", count as samples of value 0.
    const std::vector<std::string> tokens = {
        "7", "+7", "-7", "-0", "000123", "-000123", "12abc", "abc", "-", "+", "+-3", "-+3", "0x1F", "1.9", "-1e5",
        "\v42", "\f-42", "\v\f+9", "-\v5", "2147483647", "2147483648", "-2147483648", "-2147483649",
        "99999999999", "-99999999999", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
        "123456789012345678901234567890", "-123456789012345678901234567890", "4294967296", "-4294967296",
        "4294967297", "18446744073709551617", "999999999999999999", "-1000000000000000000", "-18446744073709551616",
        "0000000000000000000000000007"};
    std::string data = "DAT2\n";
    for (const std::string& t : tokens) data += t + " ";
    data += "\n";
    int added = 0;
    // The sample count must equal the number of tokens, or the trace is refused. CHK2 is left out,
    // so no sum has to be worked out for these values and the warning is the expected output.
    ASSERT_EQ(read(kHead + kBlock + wid2("INT", static_cast<long long>(tokens.size())) + data + "\n", &added),
              "WARNING: No checksum found!\n");
    ASSERT_EQ(added, 1);
    const auto* w = dblFirst<kWfdisc>(tvGetDefaultTree());
    for (size_t k = 0; k < tokens.size(); ++k) {
        SCOPED_TRACE(tokens[k]);
        // strtoll itself stops at the 64-bit limits for longer numbers, so the clamp to 32 bits on
        // the next line also gives the right end for those.
        const long long v = std::strtoll(tokens[k].c_str(), nullptr, 10);
        const int32_t clamped = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
        // Samples are stored as float, so both sides round alike: 2147483647 becomes 2147483648.
        EXPECT_EQ(w->seis->i[k], static_cast<float>(clamped));
    }
}

TEST_F(GseRead, TablesByLineLength) {
    // The text is 39 characters long, up to the end of the elevation; the on date would begin at
    // offset 40. Padding to 48 and 49 blanks that date while changing only the line length.
    std::string station48 = "ABC   ss     1.00000    2.00000   0.125";
    station48.resize(48, ' ');
    const std::string station49 = station48 + " ";
    const std::string station61 = "DEF         -1.50000   -2.50000   1.000 2019/02/03 2021/04/10";
    ASSERT_EQ(station48.size(), 48u);
    const std::string header =
        "Sta     Dist  EvAz     Phase      Date       Time     TRes  Azim  AzRes  Slow  SRes Def   SNR       Amp   "
        "Per   Mag1   Mag2       ID\n";
    // Fixed field widths keep the columns in place when time or azim is empty, so an empty string
    // gives a truly blank column and not a shifted line.
    auto arrivalLine = [](const char* sta, const char* time, const char* azim, const char* id) {
        char b[256];
        std::snprintf(b, sizeof b, "%-5s               ci P       %-21s       %5s    1.5   4.5   0.5      12.5"
                                   "    1234.5  0.75               %8s\n",
                      sta, time, azim, id);
        return std::string(b);
    };
    const std::string message =
        kHead + "DATA_TYPE STATION\nSta   Type  Latitude  Longitude    Elev    On Date   Off Date\n" + station48 +
        "\n" + station49 + "\n" + station61 + "\n\n" +
        "DATA_TYPE CHANNEL\nSta  Chan Aux ...\n"
        "ABC   BHZ        1.00000    2.00000   0.125  0.050         90.0             STS2    2019/01/01           \n"
        "DATA_TYPE ARRIVAL GSE2.0\n" + header + arrivalLine("ABC", "2020/01/10 01:02:05.5", "95.5", "11") +
        arrivalLine("DEF", "", "", "12") + arrivalLine("DEF", "2020/01/10 01:04:00.0", "", "13") + "\n";
    int added = 0;
    const std::string out = read(message, &added);
    // The exact text shows that just one station line warns: the 49-character one. The
    // 48-character line is taken as having no on date and stays silent.
    EXPECT_EQ(out, "WARNING: Station ondate not available.  Set to Jan. 1, 1970\n"
                   "Error:  Arrival skipped because it had no time.\n");
    DBlist tree = tvGetDefaultTree();
    ASSERT_EQ(count<kSite>(tree), 3);
    const site& s48 = *dblFirst<kSite>(tree)->element;
    const site& s49 = *dblFirst<kSite>(tree)->next->element;
    const site& s61 = *dblFirst<kSite>(tree)->next->next->element;
    EXPECT_EQ(s48.ondate, nullSite.ondate);
    // At 49 characters the on date column counts as present but blank, which gives 1 January 1970;
    // one character less keeps the null value.
    EXPECT_EQ(s49.ondate, 1970001);
    EXPECT_DOUBLE_EQ(s48.lat, 1.0);
    EXPECT_DOUBLE_EQ(s48.lon, 2.0);
    EXPECT_DOUBLE_EQ(s48.elev, 0.125);
    // Day of the year again: 3 February is 31 + 3 = 34, and 10 April 2021 is 31 + 28 + 31 + 10 =
    // 100.
    EXPECT_EQ(s61.ondate, 2019034);
    EXPECT_EQ(s61.offdate, 2021100);

    // The channel section ends at the DATA_TYPE line that follows it
    // directly; its blank hang keeps the null.
    ASSERT_EQ(count<kSitechan>(tree), 1);
    const sitechan& c = *dblFirst<kSitechan>(tree)->element;
    EXPECT_EQ(c.hang, nullSitechan.hang);
    EXPECT_DOUBLE_EQ(c.vang, 90.0);
    EXPECT_DOUBLE_EQ(c.edepth, 0.05);

    // Three lines were written; the one with ID 12 has no time and is dropped, which leaves 11 and
    // 13 in file order.
    ASSERT_EQ(count<kArrival>(tree), 2);
    const arrival& a = *dblFirst<kArrival>(tree)->element;
    const arrival& b = *dblFirst<kArrival>(tree)->next->element;
    EXPECT_EQ(a.arid, 11);
    EXPECT_EQ(b.arid, 13);
    EXPECT_STREQ(a.fm, "c");
    EXPECT_STREQ(a.qual, "i");
    EXPECT_STREQ(a.iphase, "P");
    EXPECT_DOUBLE_EQ(a.time, 1578618125.5);
    EXPECT_EQ(a.jdate, 2020010);
    EXPECT_FLOAT_EQ(a.azimuth, 95.5f);
    // Only the azimuth of this line is blank. The fields after it are checked too, since they must
    // still be read from their own columns.
    EXPECT_EQ(b.azimuth, nullArrival.azimuth);
    EXPECT_FLOAT_EQ(b.slow, 4.5f);
    EXPECT_FLOAT_EQ(b.amp, 1234.5f);
    EXPECT_FLOAT_EQ(b.per, 0.75f);
}

TEST_F(GseRead, TraceLimit) {
    tvCreateEmptyWorkset("ws");
    DBlist tree = tvMakeDefaultTree();
    // These rows count towards the limit although the reader did not add them: with 2 present and
    // a limit of 3 there is room for one more.
    for (int k = 0; k < 2; ++k) testing::add<kWfdisc>(tree)->element->wfid = 100 + k;
    std::string message = kHead;
    // Three waveforms for one free place: the second meets the limit and prints the message, the
    // third is skipped without repeating it. The station table comes after them to show that
    // reading goes on.
    for (int k = 0; k < 3; ++k) message += kBlock + wid2("INT", 5) + kInt + "CHK2 15\n\n";
    message += "DATA_TYPE STATION\nSta   Type  Latitude  Longitude    Elev    On Date   Off Date\n"
               "ABC   ss     1.00000    2.00000   0.125 2019/01/01           \n\n";
    int added = 0;
    EXPECT_EQ(read(message, &added, 3), "There are now 3 waveforms in memory. Remainder will be skipped.\n");
    EXPECT_EQ(added, 1);
    EXPECT_EQ(count<kWfdisc>(tvGetDefaultTree()), 3);
    EXPECT_EQ(count<kSite>(tvGetDefaultTree()), 1);  // the tables are still read
}

// Values too wide for their columns: fewer decimals, else blanks and a
// warning; every line keeps the published columns (checked by the
// independent column slicer).
TEST(GseWrite, WideValuesKeepTheColumns) {
    ScratchDir dir;
    tvCreateEmptyWorkset("ws");
    DBlist tree = tvMakeDefaultTree();
    auto* w = testing::add<kWfdisc>(tree);
    testing::put(w->element->sta, "ABC");
    testing::put(w->element->chan, "BHZ");
    w->element->time = 1578618123.25;
    w->element->nsamp = 3;
    // The rate column has 11 places: six decimals would need 13 characters, so four are kept,
    // 123456.7500. The period has 7 places and keeps one decimal, 12345.7.
    w->element->samprate = 123456.75f;
    w->element->calper = 12345.678f;
    const float y[3] = {1.0f, -2.0f, 3.0f};
    dblSetTraceData(w, IMAGDATA, y, 3);
    auto* a = testing::add<kArrival>(tree);
    testing::put(a->element->sta, "ABC");
    a->element->time = 1578618125.5;
    // Even without decimals this needs 12 digits for 9 columns, so no shortening helps and the
    // field is blanked. The nine-digit arid below meets the same end in its 8 columns.
    a->element->amp = 1.0e12f;
    // 95.25 is exact in binary, so one decimal is a tie, which printf rounds to the even digit:
    // 95.2, not 95.3.
    a->element->azimuth = 95.25f;
    a->element->arid = 123456789;
    const std::string path = dir.file("w.msg");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(WriteGSEFile(path.c_str(), tree, "", 0), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARNING: " + path + ": ARRIVAL Amp 1e+12 does not fit in 9 columns; written as blanks.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("WARNING: " + path + ": ARRIVAL ID 123456789 does not fit in 8 columns; written as blanks.\n"),
              std::string::npos)
        << out;
    const std::string slicer = std::string(KEB_SOURCE_DIR) + "/tests/formats/gse_tables.py";
    FILE* p = popen(("/usr/bin/python3 " + slicer + " slice " + path).c_str(), "r");
    std::string sliced;
    char buf[4096];
    // The output is read to its end before pclose, so the script is not cut off while still
    // writing.
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) sliced.append(buf, got);
    // pclose waits for the script and returns its status; 0 means it ran to a normal end.
    EXPECT_EQ(pclose(p), 0);
    // The blanked amplitude and ID do not appear in the sliced arrival, while the time and azimuth
    // beside them are still found in their columns.
    EXPECT_EQ(sliced,
              "WID2 0: id=WID2 time=2020/01/10 01:02:03.250 sta=ABC chan=BHZ type=INT nsamp=3 "
              "samprate=123456.7500 calper=12345.7\n"
              "ARRIVAL 0: sta=ABC time=2020/01/10 01:02:05.5 azim=95.2\n");
    // This test does not use the GseRead fixture, so no TearDown removes its workset.
    tvDeleteAllWorkSets();
}

}  // namespace
}  // namespace keb
