// The selection language: option words, values, value and command files,
// the limits and the errors that end a selection.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbselect/dbdefaults.h"
#include "dbselect/dberror.h"
#include "dbselect/dbselect.h"
#include "workset/dblerrors.h"

namespace keb {
namespace {

// Runs selection texts through dbSelect and checks what it leaves in the global option tables,
// along with its printed output and error listing. parse() makes one run and turns a fatal error
// into a flag; floats() and texts() then copy an option's values out of the tables. A new run
// clears the previous one's selections, so the tables have to be read before the next parse(). The
// fixture resets the settings and aliases and supplies a temporary directory for command and value
// files.
struct Parsed {
    // Stays -1 when dbSelect throws, which keeps that apart from 0 (nothing to run) and 1 (a
    // selection was parsed).
    int result = -1;
    bool fatal = false;
    std::string errors;  // the error listing after its first line
    std::string out;
};

// Runs one text under a recovery point, so that an error which ends the selection arrives here as
// an exception and the test can go on. Standard output is captured around the whole run, and the
// listing is picked up whether or not there was an error.
Parsed parse(const std::string& text) {
    // dbSelect takes a writable, null-terminated buffer, so the text is copied and the terminator
    // added by hand.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    Parsed p;
    testing::internal::CaptureStdout();
    {
        DblRecoveryPoint recovery;
        try {
            p.result = dbSelect(buf.data());
        } catch (const DblFatalError&) {
            p.fatal = true;
        }
        // The message may be null when nothing was reported, and a std::string cannot be built
        // from a null pointer.
        std::string listing = dblGetErrorMessage() != nullptr ? dblGetErrorMessage() : "";
        // Drops the heading line. With no newline in the text, find gives npos, npos + 1 wraps to
        // 0 and the whole text is kept.
        p.errors = listing.substr(listing.find('\n') + 1);
    }
    p.out = testing::internal::GetCapturedStdout();
    return p;
}

// Copies the first numParams[option] numbers, so the result remains valid after another parse()
// has changed the tables.
std::vector<float> floats(int option) {
    return std::vector<float>(floatParams[option], floatParams[option] + numParams[option]);
}

std::vector<std::string> texts(int option) {
    std::vector<std::string> v;
    for (int i = 0; i < numParams[option]; ++i) v.emplace_back(charParams[option][i]);
    return v;
}

class Parser : public testing::Test {
protected:
    void SetUp() override {
        dbSetQueryDefaults();
        dbClearAliases();
        char tmpl[] = "/tmp/kebdbsel.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        dbFreeTokenList();
        dbClearAliases();
        std::filesystem::remove_all(dir_);
    }
    // Writes a file into the test's directory and returns its full path for use in an option text.
    // The stream closes at the end of its statement, so the content is on hand when dbSelect opens
    // the file.
    std::string file(const std::string& name, const std::string& content) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << content;
        return path;
    }
    std::string dir_;
};

TEST_F(Parser, NumberAndTextValues) {
    struct Case {
        const char* text;
        int option;
        std::vector<float> values;
    };
    // Option words are matched in any case, and a comma may follow the word itself as well as
    // separate its values.
    const Case cases[] = {
        {"srclat, 10 20", optSRCLAT, {10.0f, 20.0f}},
        {"SRCLAT 10;20", optSRCLAT, {10.0f}},       // one token after the first
        {"SRCLAT - 20", optSRCLAT, {0.0f, 20.0f}},   // nothing scanned gives 0
        {"MBMAG 4.5,6", optMBMAG, {4.5f, 6.0f}},
        {"SRCCIRCLE 10 20 300", optSRCCIRCLE, {10.0f, 20.0f, 300.0f}},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_EQ(p.result, 1) << c.text;
        EXPECT_FALSE(p.fatal) << c.text << p.errors;
        EXPECT_EQ(optionSelected[c.option], 1) << c.text;
        EXPECT_EQ(floats(c.option), c.values) << c.text;
    }
    Parsed p = parse("STANAME ABC\tDEF, GHI COMPONENT bhz");
    // A tab inside a text value does not separate, unlike the comma, so "ABC\tDEF" is a single
    // name.
    EXPECT_EQ(texts(optSTANAME), (std::vector<std::string>{"ABC\tDEF", "GHI"}));
    EXPECT_EQ(texts(optCOMPONENT), (std::vector<std::string>{"bhz"}));
    // SRCLAT was selected by cases above; 0 here shows that a new run starts with the flags
    // cleared.
    EXPECT_EQ(optionSelected[optSRCLAT], 0);
}

TEST_F(Parser, ErrorsEndTheSelection) {
    struct Case {
        const char* text;
        const char* out;
        const char* errors;
    };
    // Bad values print their details to standard output and leave a short line in the listing,
    // while bad words and files appear in the listing alone. Exponent notation such as 1e1 is
    // refused for SRCLAT, and WFID accepts 12 but not 5.5, since ids are whole numbers.
    const Case cases[] = {
        {"MAXROWS 50 60",
         "Error getting values for option: MAXROWS.\n   Only 1 values may be specified.\n   Offending token is: 60.\n",
         "Too many tokens for option.\n\n"},
        {"SRCLAT 1e1",
         "Error getting values for option: SRCLAT.\n   The token (1e1) is not a valid number. \n"
         "   You may have misspelled an option name.\n\n",
         "Invalid token for option.\n\n"},
        {"WFID 12 5.5",
         "Error getting values for option: WFID.\n   The token (5.5) is not a valid number. \n"
         "   You may have misspelled an option name.\n\n",
         "Invalid token for option.\n\n"},
        {"badword 1 2", "", "ERROR: illegal token (badword)\nIn: dbSelect\n"},
        {"CMDFILE", "", "ERROR: must specify file name for option CMDFILE.\nIn: dbSelect\n"},
        {"CMDFILE /nonexistent/cmds", "", "ERROR: could not open file (/nonexistent/cmds)\nIn: LoadCommandsFromFile\n"},
        {"STANAME ab=x", "", "ERROR: Expected string like 'file=filename', but got ab=x \nIn: dbErrorString\n"},
        {"STANAME file=/nonexistent/x", "", "ERROR: Could not open file ( /nonexistent/x ) \nIn: dbErrorString\n"},
        {"STARTTIME 1 2 3 4 5 6 7",
         "Error getting values for option: STARTTIME.\n   Only 6 values may be specified.\n   Offending token is: 7.\n",
         "Too many tokens for option.\n\n"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_TRUE(p.fatal) << c.text;
        EXPECT_EQ(p.out, c.out) << c.text;
        EXPECT_EQ(p.errors, c.errors) << c.text;
    }
    // A token too long for the error text is shortened, not overrun.
    Parsed p = parse(std::string(900, 'Q'));
    EXPECT_TRUE(p.fatal);
    EXPECT_LT(p.errors.size(), 500u);
    // The last 18 characters are the ellipsis, the closing parenthesis and the "In:" line, so the
    // shortening must leave the end of the message whole.
    EXPECT_EQ(p.errors.substr(p.errors.size() - 18), "...)\nIn: dbSelect\n");
}

// STARTTIME and ENDTIME: the forms and separators HELP STARTTIME lists are
// read as typed (the reference from the C library's own calendar, timegm,
// which counts Gregorian days before 1582 too); the last number's fraction
// counts in its unit, as HELP's examples say; a time that is none (a sign,
// a separator at either end or twice, a fraction elsewhere, a day that the
// Gregorian calendar has not) is refused naming the option, a time left
// empty too.
TEST_F(Parser, TimesAreDatesAndTimesAsTyped) {
    // Builds the expected time with timegm, which reads the fields as UTC, so the machine's time
    // zone has no effect. tm_year counts from 1900 and tm_mon from 0. The seconds are added
    // afterwards as a double because tm_sec has no room for a fraction.
    auto epoch = [](int year, int month, int day, int hour, int minute, double second) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        return static_cast<double>(timegm(&t)) + second;
    };
    struct Good {
        const char* text;
        double epoch;
    };
    // Worked values: in "13.45" the fraction is of an hour, 0.45 * 60 = 27 minutes; in
    // "2020/032.75" day 32 is 1 February and 0.75 of a day is 18:00. In "1997 45 6" the 45 cannot
    // be a month, so it is a day of the year, 14 February. In "1997 012 22 13" the three digits
    // make 012 a day of the year, giving 12 January 22:13.
    const Good good[] = {
        {"STARTTIME 2011/02/28/13:45:07.25", epoch(2011, 2, 28, 13, 45, 7.25)},
        {"STARTTIME 2011\t059\t13:45:07.25", epoch(2011, 2, 28, 13, 45, 7.25)},
        {"STARTTIME 2012-366 23:59:59.995", epoch(2012, 12, 31, 23, 59, 59.995)},
        {"STARTTIME 1997 12 22 13", epoch(1997, 12, 22, 13, 0, 0)},
        {"STARTTIME 1997 45 6", epoch(1997, 2, 14, 6, 0, 0)},
        {"STARTTIME 2000", epoch(2000, 1, 1, 0, 0, 0)},
        {"STARTTIME 1997 12 22 13.45", epoch(1997, 12, 22, 13, 27, 0)},
        {"STARTTIME 1997 012 22 13", epoch(1997, 1, 12, 22, 13, 0)},
        {"STARTTIME 2020/01/01/12.5", epoch(2020, 1, 1, 12, 30, 0)},
        {"STARTTIME 2020/01/01/12:30.25", epoch(2020, 1, 1, 12, 30, 15)},
        {"STARTTIME 2020/032.75", epoch(2020, 2, 1, 18, 0, 0)},
        {"STARTTIME 2020 / 01 / 02", epoch(2020, 1, 2, 0, 0, 0)},
        {"STARTTIME 0001/01/01", epoch(1, 1, 1, 0, 0, 0)},
        {"STARTTIME 1582/10/10", epoch(1582, 10, 10, 0, 0, 0)},
        {"STARTTIME 1500/03/01/06", epoch(1500, 3, 1, 6, 0, 0)},
        // After a slash a day of year has three digits.
        {"STARTTIME 2020/045/12", epoch(2020, 2, 14, 12, 0, 0)},
        {"STARTTIME 2020/12/31", epoch(2020, 12, 31, 0, 0, 0)},
    };
    for (const Good& g : good) {
        Parsed p = parse(g.text);
        ASSERT_EQ(p.result, 1) << g.text << p.errors;
        // The tolerance allows for rounding, since fractions such as .995 have no exact binary
        // form, yet is far finer than the milliseconds being tested.
        EXPECT_NEAR(dbTimeValue(optSTARTTIME, "test"), g.epoch, 1e-6) << g.text;
    }
    // Pairs of an option text and the value its error must quote. The quoted value is empty when
    // the option has none, which includes ENDTIME followed directly by another option word.
    const char* const bad[][2] = {
        {"STARTTIME", ""},
        {"ENDTIME STANAME ABC", ""},
        {"STARTTIME 99999999999", "99999999999"},
        {"STARTTIME 0/001", "0/001"},
        {"STARTTIME 2011/059/12:60:00", "2011/059/12:60:00"},
        {"STARTTIME 2011/059/12:00:60", "2011/059/12:00:60"},
        {"STARTTIME 2011/059/24:00:00", "2011/059/24:00:00"},
        {"STARTTIME 2011/02/29", "2011/02/29"},
        {"STARTTIME 2011/366", "2011/366"},
        {"STARTTIME 2011/059/12:00:00/5", "2011/059/12:00:00/5"},
        {"STARTTIME 2011/059/12:00:1.2.3", "2011/059/12:00:1.2.3"},
        {"ENDTIME -2020/1/1", "-2020/1/1"},
        {"ENDTIME 2020/1/1-", "2020/1/1-"},
        {"ENDTIME 2020//1", "2020//1"},
        {"ENDTIME 2020-:1", "2020-:1"},
        {"ENDTIME 2020/01/01/12.5:30", "2020/01/01/12.5:30"},
        {"ENDTIME 2020.5", "2020.5"},
        {"ENDTIME 2020/6.5", "2020/6.5"},
        {"ENDTIME 1500/02/29", "1500/02/29"},
        // With a slash after the year the next number is the month.
        {"ENDTIME 2020/13/01", "2020/13/01"},
        {"ENDTIME 2020/31/12", "2020/31/12"},
        {"ENDTIME 2020/45", "2020/45"},
    };
    for (const auto& b : bad) {
        Parsed p = parse(b[0]);
        EXPECT_TRUE(p.fatal) << b[0];
        // Takes the option name up to the first blank; for "STARTTIME" alone find gives npos and
        // substr keeps the whole word.
        const std::string name = std::string(b[0]).substr(0, std::string(b[0]).find(' '));
        EXPECT_EQ(p.errors, "ERROR: " + name + " value (" + b[1] + ") is not a date and time. \nIn: dbSelect\n")
            << b[0];
    }
}

// A number option's values outside what they can mean are refused before
// anything connects, with the number of that refusal.
TEST_F(Parser, ValuesOutOfRangeAreRefused) {
    // Pairs of an option text and the expected detail, which quotes the number as typed (1e12, not
    // its expansion) and names the first bad value: "SRCLAT 100 200" reports 100. Box values
    // alternate latitude and longitude, so 95 in third place is checked against 90 and 400 in
    // fourth place against 360.
    const char* const bad[][2] = {
        {"SRCLAT 100 200", "SRCLAT 100 (-90 to 90)"},
        {"STALAT -10 -91", "STALAT -91 (-90 to 90)"},
        {"SRCLON -200 0", "SRCLON -200 (-180 to 360)"},
        {"MAXROWS -5", "MAXROWS -5 (a whole number from 1 to 2147483647)"},
        {"MAXROWS 0", "MAXROWS 0 (a whole number from 1 to 2147483647)"},
        {"MAXROWS 1.5", "MAXROWS 1.5 (a whole number from 1 to 2147483647)"},
        {"MAXROWS 2147483648", "MAXROWS 2147483648 (a whole number from 1 to 2147483647)"},
        {"MAXROWS 1e12", "MAXROWS 1e12 (a whole number from 1 to 2147483647)"},
        {"QUADRANT 400 500", "QUADRANT 400 (0 to 360)"},
        {"SRCBOX 0 0 95 10 0 10", "SRCBOX 95 (-90 to 90)"},
        {"STABOX 0 0 10 400 0 10", "STABOX 400 (-180 to 360)"},
        {"SRCCIRCLE 0 -190 100", "SRCCIRCLE -190 (-180 to 360)"},
        {"SRCDIST -1 10", "SRCDIST -1 (0 or more)"},
        {"SRCDELTA 200", "SRCDELTA 200 (0 to 180)"},
    };
    for (const auto& b : bad) {
        Parsed p = parse(b[0]);
        EXPECT_TRUE(p.fatal) << b[0];
        EXPECT_EQ(p.out, "") << b[0];
        EXPECT_EQ(p.errors, std::string("ERROR: ") + b[1] + " is out of range.\nIn: dbSelect\n") << b[0];
        // The refusal's number and detail can still be read after dbSelect has thrown and the
        // recovery point is gone.
        EXPECT_EQ(dbRefusalNumber(), 3002) << b[0];
        EXPECT_EQ(dbRefusalDetail(), b[1]);
    }
    // The ends of the ranges are accepted. So are pairs whose first value is the larger, such as
    // SRCLON 355 20 or QUADRANT 350 10: the range check looks at single values, not at their
    // order.
    for (const char* good : {"SRCLAT -90 90", "SRCLON 355 20", "SRCLON 170 -170", "QUADRANT 350 10", "MAXROWS 1",
                             "MAXROWS 2147483647",
                             "SRCBOX -30 170 -30 190 30 190", "SRCCIRCLE 0 178 1500", "SRCDELTA 0 180"}) {
        Parsed p = parse(good);
        EXPECT_EQ(p.result, 1) << good << p.errors;
    }
}

TEST_F(Parser, EmptyHelpAndShowDefaultsRunNoSelection) {
    EXPECT_EQ(parse("").result, 0);
    // A text made of nothing but separators counts as empty.
    EXPECT_EQ(parse(" ,;\t ").result, 0);
    EXPECT_EQ(parse("HELP SRCLAT").result, 0);
    // HELP is recognised after other options and in lower case, and stops the run with 0, not with
    // an error.
    Parsed help = parse("STANAME abc help");
    EXPECT_EQ(help.result, 0);
    EXPECT_FALSE(help.fatal);
    // SHOWDEFAULTS after the first word only sets its flag.
    Parsed later = parse("DBNAME x SHOWDEFAULTS y");
    EXPECT_EQ(later.result, 1);
    EXPECT_EQ(later.out, "");
    EXPECT_EQ(texts(optDBNAME), std::vector<std::string>{"x"});
    EXPECT_EQ(optionSelected[optSHOWDEFAULTS], 1);
    // The word "y" after SHOWDEFAULTS is stored neither as its value nor as a second value of
    // DBNAME.
    EXPECT_EQ(numParams[optSHOWDEFAULTS], 0);
}

TEST_F(Parser, WaveformIdsAreExact) {
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, and 9007199254740993 is
    // 2^53 + 1, the same for a double. Passing either through a floating type would alter the id,
    // which is why these are read from wfidParams and not from floatParams.
    Parsed p = parse("WFID 16777217 9007199254740993 -3");
    ASSERT_EQ(p.result, 1) << p.errors;
    // Stops here on a wrong count, before the elements below are read.
    ASSERT_EQ(numParams[optWFID], 3);
    EXPECT_EQ(wfidParams[0], 16777217);
    EXPECT_EQ(wfidParams[1], 9007199254740993LL);
    EXPECT_EQ(wfidParams[2], -3);
    // Twenty digits do not fit in 64 bits; the value has to end the selection, not wrap round to
    // some other id.
    EXPECT_TRUE(parse("WFID 99999999999999999999").fatal);
}

TEST_F(Parser, CommandAndValueFiles) {
    // Line ends separate words in a command file just as blanks do, so one file can carry several
    // options.
    std::string cmds = file("cmds", "SRCLAT 10 20\nSTANAME ABC\n");
    Parsed p = parse("CMDFILE " + cmds + " MBMAG 1 2");
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(floats(optSRCLAT), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(texts(optSTANAME), std::vector<std::string>{"ABC"});
    EXPECT_EQ(optionSelected[optMBMAG], 0);  // words after the file name are ignored

    // CMDFILE after the first word is a plain text value.
    p = parse("WFID 5 CMDFILE " + cmds);
    EXPECT_EQ(texts(optCMDFILE), std::vector<std::string>{cmds});
    // The named file was not read: the SRCLAT line it contains left no trace.
    EXPECT_EQ(optionSelected[optSRCLAT], 0);

    // Lines are taken in pieces of at most 80 characters, so the line of 85 comes back as two
    // names, of 80 and 5 letters.
    std::string stations = file("stations", "ABC\nDEF\n" + std::string(85, 'L') + "\n");
    // Names from the file and names typed after it end up in one list, in the order given.
    p = parse("STANAME file=" + stations + " GHI");
    EXPECT_EQ(texts(optSTANAME),
              (std::vector<std::string>{"ABC", "DEF", std::string(80, 'L'), "LLLLL", "GHI"}));

    // Files written with CR LF line ends give the same names.
    p = parse("STANAME file=" + file("crlf", "ABC\r\nDEF\r\n"));
    EXPECT_EQ(texts(optSTANAME), (std::vector<std::string>{"ABC", "DEF"}));
    p = parse("CMDFILE " + file("cmdcrlf", "STANAME ABC\r\nSRCLAT 10 20\r\n"));
    EXPECT_EQ(texts(optSTANAME), std::vector<std::string>{"ABC"});
    EXPECT_EQ(floats(optSRCLAT), (std::vector<float>{10.0f, 20.0f}));

    // The last line has one number where the others have two; it is dropped, leaving three pairs,
    // or six values.
    std::string poly = file("poly", "10 20\n11 21\n12 22\n13\n");
    p = parse("SRCBOX list=" + poly);
    EXPECT_EQ(floats(optSRCBOX), (std::vector<float>{10, 20, 11, 21, 12, 22}));

    // An empty command file is a fatal error, whereas an empty text passed directly just returns
    // 0.
    EXPECT_TRUE(parse("CMDFILE " + file("empty", "")).fatal);
}

TEST_F(Parser, CommandFileNamingItselfStops) {
    // The path is worked out first because the file's own content has to contain it.
    std::string path = dir_ + "/self";
    file("self", "CMDFILE " + path + "\n");
    Parsed p = parse("CMDFILE " + path);
    EXPECT_TRUE(p.fatal);
    // A file that names itself must end in this error and not in endless recursion. The wording
    // speaks of nesting, as the check is on depth and not on a repeated name.
    EXPECT_EQ(p.errors, "ERROR: command files nested too deeply (" + path + ")\nIn: LoadCommandsFromFile\n");
    // The depth count is back to zero: a good file parses afterwards.
    std::string good = file("good", "SRCLAT 1 2");
    EXPECT_EQ(parse("CMDFILE " + good).result, 1);
}

TEST_F(Parser, CaseSensitivityAndPhaseList) {
    // With OFF, text values are turned to upper case, except phase names, where Pn and pP must
    // keep their letters. AUTHLIST comes after PHASELIST in the text to show that folding resumes
    // once the phases have been read.
    dbSetCaseSensitivity("OFF");
    parse("STANAME abc PHASELIST Pn,pP AUTHLIST me");
    EXPECT_EQ(texts(optSTANAME), std::vector<std::string>{"ABC"});
    EXPECT_EQ(texts(optPHASELIST), (std::vector<std::string>{"Pn", "pP"}));
    EXPECT_EQ(texts(optAUTHLIST), std::vector<std::string>{"ME"});
    EXPECT_STREQ(dbGetCaseSensitivity(), "OFF");
    // With ON before, ON after: later text keeps its case.
    dbSetCaseSensitivity("ON");
    parse("PHASELIST P STANAME abc");
    // Reading the phases must leave the setting as it was found; turning it to OFF afterwards
    // would make "abc" below come out as "ABC".
    EXPECT_STREQ(dbGetCaseSensitivity(), "ON");
    EXPECT_EQ(texts(optSTANAME), std::vector<std::string>{"abc"});
}

TEST_F(Parser, Aliases) {
    // The alias is added in lower case and used as "Src", so neither spelling matters to the
    // lookup.
    char a1[] = "src", o1[] = "srclat";
    AddAlias(a1, o1);
    Parsed p = parse("Src 1 2");
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(floats(optSRCLAT), (std::vector<float>{1, 2}));

    struct Case {
        std::string alias, option, out;
    };
    // The third case relies on the SRC alias added above. An alias may not hide a built-in option,
    // must point to an existing one and cannot be defined twice; the messages give the names in
    // upper case.
    const Case cases[] = {
        {"srclat", "MBMAG", "Alias (SRCLAT) is the name of a built-in option and cannot be used.\n"},
        {"x", "nothing", "(X) cannot be aliased to (NOTHING) because (NOTHING) is not a valid option.\n"},
        {"SRC", "MBMAG", "Alias (SRC) is already in use.\n"},
        {"a_very_long_alias_name", "STANAME", ""},
    };
    for (const Case& c : cases) {
        // AddAlias needs writable text and the table is const, so it gets copies.
        std::string alias = c.alias, option = c.option;
        testing::internal::CaptureStdout();
        AddAlias(alias.data(), option.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    }
    testing::internal::CaptureStdout();
    DisplayAliasList();
    // Just the two accepted aliases are listed. Short names are padded to 20 columns; the 24
    // characters of "(A_VERY_LONG_ALIAS_NAME)" run past that and are not cut.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "(SRC)               is an alias for     (SRCLAT)\n"
              "(A_VERY_LONG_ALIAS_NAME)is an alias for     (STANAME)\n\n");
}

TEST_F(Parser, PasswordMaskedInShownLines) {
    // An alias for CONNECT is set up so that a password typed after the alias is masked as well.
    char a[] = "login", o[] = "CONNECT";
    AddAlias(a, o);
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"READDB CONNECT kebtest/secret SRCLAT 0 1", "READDB CONNECT kebtest/******** SRCLAT 0 1"},
        {"rdb more connect,u/p", "rdb more connect,u/********"},
        {"readdb connect u/a/b/c", "readdb connect u/********"},
        {"readdb LOGIN u/pw", "readdb LOGIN u/********"},
        {"readdb connect u", "readdb connect u"},
        {"echo connect u/p", "echo connect u/p"},
        {"readdb stanome connect", "readdb stanome connect"},
        {"readdb connect u/a*b*c mbmag 1", "readdb connect u/******** mbmag 1"},
        {"readdb connect a/b connect c/d", "readdb connect a/******** connect c/********"},
    };
    for (const Case& c : cases) EXPECT_EQ(dbMaskConnectPassword(c.line), c.shown) << c.line;
}

}  // namespace
}  // namespace keb
