/*
 * Drives the header-editing commands from typed lines and checks what they leave in the headers
 * held in memory. Most tests build files with three(), hand a line to run(), which reads past the
 * command word and calls the routine, and then make a file current again to look at its fields.
 * Aliases such as b and delta show the one current header, so a test that sets a field by hand
 * stores it with putfil before the next command runs.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "datafile/hdredit.h"
#include "datafile/hdrnames.h"
#include "datafile/test_hdredit_fixture.h"
#include "runtime/dates.h"

namespace keb {
namespace {

class HeaderEdit : public DataCommands {
protected:
    // Three files with a reference time, B 0, DELTA 1 and 11 samples.
    void three() {
        for (const char* name : {"one", "two", "three"}) {
            addfile(name, 1, 11, [] {
                int t[6] = {2020, 50, 6, 30, 0, 0};
                // Nzdttm counts from 1 and t from 0. The order is year, day of the year, hour,
                // minute, second, millisecond, so each file starts from 2020, day 50,
                // 06:30:00.000.
                for (int k = 1; k <= 6; ++k) Nzdttm[k] = t[k - 1];
                *b = 0.0f;
                *delta = 1.0f;
                *e = 10.0f;
                setfield(kstnm, 9, "STA");
            });
        }
    }
    // The slot counts eight-character pieces from 1, and KEVNM takes two of them: KSTNM is 1, KT1
    // is 8 and KUSER0 is 18. The text comes back padded with blanks to eight characters.
    static std::string text(int n, int slot) {
        current(n);
        return hdrtext(kmhdr.khdr[0], slot);
    }
};

TEST_F(HeaderEdit, FileListChangesOnlyTheNamedFiles) {
    three();
    int nerr = -1;
    std::string out = run("chnhdr file 2 5 kuser0 ABC user3 2.5", xch, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_NE(out.find(" WARNING: File number out of range, ignored: 5"), std::string::npos) << out;
    EXPECT_EQ(text(2, 18), "ABC     ");
    EXPECT_FLOAT_EQ(field(2, user3), 2.5f);
    // Files 1 and 3 were not in the list and must still hold the undefined values. The bad number
    // 5 costs only a warning, so file 2 is changed all the same.
    for (int n : {1, 3}) {
        EXPECT_EQ(text(n, 18), "-12345  ");
        EXPECT_EQ(field(n, user3), -12345.0f);
    }
}

TEST_F(HeaderEdit, EveryKindOfFieldTakesItsValue) {
    three();
    int nerr = -1;
    run("chnhdr idep ivel lpspol true lovrok no nxsize 7.95 kevnm 'A sixteen chars!' kt1 P "
        "cmpaz undef",
        xch, &nerr);
    ASSERT_EQ(nerr, 0);
    for (int n = 1; n <= 3; ++n) {
        current(n);
        EXPECT_EQ(*idep, *ivel);
        EXPECT_EQ(*lpspol, 1);
        EXPECT_EQ(*lovrok, 0);
        // 7.95 is rounded to the nearest integer; cutting off the fraction would give 7.
        EXPECT_EQ(*nxsize, 8);
        EXPECT_EQ(getkevnm(kmhdr.khdr[0]), "A sixteen chars!");
        EXPECT_EQ(hdrtext(kmhdr.khdr[0], 8), "P       ");
        EXPECT_EQ(*cmpaz, -12345.0f);
    }
    // UNDEF of the event name: the undefined text in its first half.
    run("chnhdr kevnm undef idep undef", xch, &nerr);
    ASSERT_EQ(nerr, 0);
    current(1);
    EXPECT_EQ(getkevnm(kmhdr.khdr[0]), "-12345          ");
    EXPECT_EQ(*idep, -12345);
}

TEST_F(HeaderEdit, ProtectedFieldsWarnAndStay) {
    three();
    int nerr = -1;
    // A refused field does not end the command, so nerr stays 0. The value 10 after NPTS must
    // still be used up, or it would be taken for the next field name.
    std::string out = run("chnhdr npts 10 kstnm undef user0 1", xch, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_NE(out.find(" WARNING: This header field cannot be changed"), std::string::npos) << out;
    EXPECT_NE(out.find(" WARNING: KSTNM and KCMPNM cannot be made undefined"), std::string::npos) << out;
    current(1);
    EXPECT_EQ(*npts, 11);
    EXPECT_EQ(hdrtext(kmhdr.khdr[0], 1), "STA     ");
    EXPECT_EQ(*user0, 1.0f);  // the rest of the command still applies
}

// Both files get both changes, but each is warned only about the field its own IZTYPE names: T3
// for f, B for g. Comparing the whole output also proves that there is no third warning.
TEST_F(HeaderEdit, ChangedReferenceFieldIsReported) {
    addfile("f", 1, 5, [] { *iztype = *it3; });
    addfile("g", 1, 5, [] { *iztype = *ib; });
    int nerr = -1;
    std::string out = run("chnhdr t3 undef b 1", xch, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(out,
              " WARNING: Changed field is the file's reference time: T3\n"
              " WARNING: Changed field is the file's reference time: B\n");
}

TEST_F(HeaderEdit, AlltShiftsEveryTimeAndKeepsAbsoluteTimes) {
    three();
    current(1);
    *a = 5.0f;
    int nerr = 0;
    putfil(1, &nerr);
    run("chnhdr file 1 allt 10", xch, &nerr);
    ASSERT_EQ(nerr, 0);
    current(1);
    EXPECT_FLOAT_EQ(*b, 10.0f);
    EXPECT_FLOAT_EQ(*e, 20.0f);
    EXPECT_FLOAT_EQ(*a, 15.0f);
    EXPECT_EQ(*t0, -12345.0f);
    // The offsets grow by 10 s, so the reference goes back by 10 s, from 06:30:00 to 06:29:50. B
    // then still falls at 06:30:00. T0 was undefined and must not become -12335.
    int want[6] = {2020, 50, 6, 29, 50, 0};
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(Nzdttm[k], want[k - 1]) << k;
}

TEST_F(HeaderEdit, GmtTimeBecomesAnOffsetFromEachReference) {
    three();
    current(3);
    *nzsec = 30;  // file 3's reference is 30 s later
    int nerr = 0;
    putfil(3, &nerr);
    run("chnhdr o gmt 2020 50 6 31", xch, &nerr);
    ASSERT_EQ(nerr, 0);
    // The seconds left out of the command count as 0: 06:31:00 less 06:30:00 is 60 s, and less
    // file 3's 06:30:30 it is 30 s.
    EXPECT_FLOAT_EQ(field(1, o), 60.0f);
    EXPECT_FLOAT_EQ(field(3, o), 30.0f);

    // A two-digit year lies in the hundred years ending with this one.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const int year = tm.tm_year + 1900;
    const int twodigits = year % 100;
    // Worked out from the clock so that the test holds in later years. In 2025 twodigits is 25,
    // giving 2025 - 25 - 100 + 99 = 1999; in 2099 the first branch gives 2099 itself.
    const int expected = twodigits >= 99 ? year - twodigits + 99 : year - twodigits - 100 + 99;
    run("chnhdr file 1 o gmt 99 1", xch, &nerr);
    ASSERT_EQ(nerr, 0);
    int ref[6] = {2020, 50, 6, 30, 0, 0}, when[6] = {expected, 1, 0, 0, 0, 0};
    float diff = 0.0f;
    ddttm(when, ref, &diff);
    EXPECT_FLOAT_EQ(field(1, o), diff);
}

TEST_F(HeaderEdit, CoordinatesRecomputeDistanceAndAzimuths) {
    three();
    int nerr = -1;
    run("chnhdr evla 0 evlo 0 stla 0 stlo 90", xch, &nerr);
    ASSERT_EQ(nerr, 0);
    current(2);
    // Ninety degrees along the equator is a quarter of its length. The tolerance of 0.01 km ties
    // the result to an equatorial radius of about 6378.16 km.
    EXPECT_NEAR(*dist, 10018.79, 0.01);
    EXPECT_NEAR(*az, 90.0, 1e-4);
    EXPECT_NEAR(*baz, 270.0, 1e-4);
    EXPECT_NEAR(*gcarc, 90.0, 1e-4);
    // The same point: azimuths 0.
    run("chnhdr stlo 0", xch, &nerr);
    current(2);
    EXPECT_EQ(*az, 0.0f);
    EXPECT_EQ(*baz, 0.0f);
    EXPECT_NEAR(*dist, 0.0, 1e-3);
    // Without LCALDA nothing is recomputed.
    run("chnhdr lcalda false stlo 45", xch, &nerr);
    current(2);
    // With the station now at longitude 45 a recomputed azimuth would be 90; the 0 is left from
    // the command before. LCALDA already counts in the command that sets it.
    EXPECT_EQ(*az, 0.0f);
}

// Every line opens with a valid USER0 5 and goes wrong later. USER0 must stay undefined, so
// nothing may be stored until the whole line has been read.
TEST_F(HeaderEdit, ParseErrorsChangeNothing) {
    three();
    struct Case {
        const char* line;
        int nerr;
    } cases[] = {
        {"chnhdr user0 5 b x", 1001},        // a word where a number belongs
        {"chnhdr user0 5 iftype nosuch", 1001},
        {"chnhdr user0 5 lpspol maybe", 1001},
        {"chnhdr user0 5 kzdate x", 901},    // a computed field
        {"chnhdr user0 5 bogus 3", 1001},
        {"chnhdr user0 5 allt", 1001},
    };
    for (const Case& c : cases) {
        int nerr = -1;
        run(c.line, xch, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.line;
        EXPECT_EQ(field(1, user0), -12345.0f) << c.line;
    }
}

TEST_F(HeaderEdit, CopyhdrCopiesNamedFieldsFromOneFileToAll) {
    three();
    current(2);
    *evla = 12.5f;
    *ievtyp = *inucl;
    setfield(kstnm, 9, "SRC");
    putkevnm(kmhdr.khdr[0], "sixteen chars ok");
    int nerr = 0;
    putfil(2, &nerr);
    run("copyhdr from 2 kstnm evla ievtyp kevnm", xcopyhdr, &nerr);
    ASSERT_EQ(nerr, 0);
    for (int n = 1; n <= 3; ++n) {
        current(n);
        EXPECT_EQ(hdrtext(kmhdr.khdr[0], 1), "SRC     ") << n;
        EXPECT_EQ(*evla, 12.5f) << n;
        EXPECT_EQ(*ievtyp, *inucl) << n;
        EXPECT_EQ(getkevnm(kmhdr.khdr[0]), "sixteen chars ok") << n;
    }

    // By name, and without FROM the last source and list are used again.
    current(3);
    *evla = 40.0f;
    putfil(3, &nerr);
    run("copyhdr from three evla", xcopyhdr, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(field(1, evla), 40.0f);
    current(3);
    *evla = 41.0f;
    putfil(3, &nerr);
    run("copyhdr", xcopyhdr, &nerr);
    ASSERT_EQ(nerr, 0);
    // File 3 was 40 when last copied and is 41 now. Getting 41 shows that a bare COPYHDR remembers
    // the source and the field list but reads the values afresh.
    EXPECT_EQ(field(2, evla), 41.0f);
}

TEST_F(HeaderEdit, CopyhdrRefusals) {
    three();
    int nerr = -1;
    std::string out = run("copyhdr from nosuch evla", xcopyhdr, &nerr);
    EXPECT_EQ(nerr, 1001);
    EXPECT_NE(out.find("BAD FILE NAME:"), std::string::npos) << out;
    out = run("copyhdr from", xcopyhdr, &nerr);
    EXPECT_EQ(nerr, 1001);
    EXPECT_NE(out.find("NEED A FILE NAME OR A NUMBER:"), std::string::npos) << out;
    out = run("copyhdr from 1 evla notafield", xcopyhdr, &nerr);
    EXPECT_EQ(nerr, 1001);
    EXPECT_NE(out.find("ILLEGAL HEADER VARIABLE:"), std::string::npos) << out;
    std::string many = "copyhdr from 1";
    // The 21 names run through USER0 to USER9 again and again. All are valid and only ten differ,
    // so it is the number of names given that is refused, repeats included.
    for (int i = 0; i < 21; ++i) many += " user" + std::to_string(i % 10);
    out = run(many, xcopyhdr, &nerr);
    EXPECT_EQ(nerr, 1001);
    EXPECT_NE(out.find("TOO MANY HEADER VARIABLES:"), std::string::npos) << out;
}

// The words after the command raise no error, and nerr is set to 0.
TEST_F(HeaderEdit, HeaderwindowOnlySaysSo) {
    three();
    int nerr = -1;
    EXPECT_EQ(run("headerwindow anything 1 2", xHeaderWindow, &nerr),
              "HEADERWINDOW command is currently not functioning.\n");
    EXPECT_EQ(nerr, 0);
}

}  // namespace
}  // namespace keb
