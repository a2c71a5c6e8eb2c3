// The keyword recognisers: a keyword and the value after it.
#include <cstring>
#include <string>

#include "cmdline/option_keywords.h"
#include "datafile/pickprefs_option.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "test_options_fixture.h"

namespace keb {
namespace {

// Checks the recognisers that look for a keyword at the current token and then read what follows
// it. When the keyword is absent they return 0 and consume nothing, so a command can try one after
// another on the same token. Once the keyword has matched, a bad value is usually shown to the
// user and left as error 1001 in cmcom.ntokerr. current() gives the text at cmcom.itok, which
// shows where a recogniser stopped and is empty past the last token. The last test fills the
// shared kmdfm arrays, so it clears them first.
std::string current() { return fieldtext(optcell(cmcom.itok), MCPTXT); }

TEST_F(OptionsTest, KeywordMissesConsumeNothing) {
    command("OTHER 5");
    int v = 0;
    float r = 0;
    int flag = 0;
    char text[9];
    int n = 0;
    EXPECT_EQ(lkint("NPTS$", 5, &v), 0);
    EXPECT_EQ(lkreal("DELTA$", 6, &r), 0);
    EXPECT_EQ(lklog("ON$", 3, &flag), 0);
    EXPECT_EQ(lkchar("FILE$", 5, 8, text, sizeof text, &n), 0);
    EXPECT_EQ(cmcom.itok, 1);
    // The four misses left the line as it was, so the right keyword still finds its value.
    EXPECT_EQ(lkint("OTHER$", 6, &v), 1);
    EXPECT_EQ(v, 5);
}

TEST_F(OptionsTest, LogicalKeyword) {
    struct Case {
        const char* typed;
        int flag;
        const char* left;
    } cases[] = {{"K", 1, ""}, {"K ON X", 1, "X"}, {"K off", 0, ""}, {"K FOO", 1, "FOO"}};
    for (const auto& c : cases) {
        command(c.typed);
        int flag = 7;
        // The keyword alone means on. FOO is neither ON nor OFF, so the flag is still 1 and FOO
        // stays for the next option.
        EXPECT_EQ(lklog("K$", 2, &flag), 1) << c.typed;
        EXPECT_EQ(flag, c.flag) << c.typed;
        EXPECT_EQ(current(), c.left) << c.typed;
    }
}

TEST_F(OptionsTest, EitherOfTwoWords) {
    int flag = 7;
    command("SCALE");  // the keyword last: the first word matches the missing token
    EXPECT_EQ(lklog2("SCALE$", 6, "LIN#EAR$", 8, "LOG$", 4, &flag), 1);
    EXPECT_EQ(flag, 0) << "LIN# needs three letters: the second word matches";
    flag = 7;
    command("SCALE");
    EXPECT_EQ(lklog2("SCALE$", 6, "LINEAR$", 7, "LOG$", 4, &flag), 1);
    EXPECT_EQ(flag, 1);
    command("SCALE LOG");
    EXPECT_EQ(lklog2("SCALE$", 6, "LINEAR$", 7, "LOG$", 4, &flag), 1);
    EXPECT_EQ(flag, 0);
    command("SCALE X");
    capture();
    EXPECT_EQ(lklog2("SCALE$", 6, "LINEAR$", 7, "LOG$", 4, &flag), 0);
    EXPECT_NE(captured().find(" NEED EITHER \"LINEAR\" or \"LOG\":"), std::string::npos);
    // Still the 0 from SCALE LOG; a refused word does not change the flag.
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(cmcom.ntokerr, 1001);
}

TEST_F(OptionsTest, NumbersAfterTheKeyword) {
    int v = 0;
    command("N 11");
    capture();
    // A refused value gives 0 just as an absent keyword does, so only ntokerr tells the two apart.
    EXPECT_EQ(lkirc("N$", 2, 1, 10, &v), 0);
    std::string out = captured();
    EXPECT_NE(out.find(" OUTSIDE ALLOWED RANGE:"), std::string::npos);
    EXPECT_NE(out.find(" Allowed range is:          1        10\n"), std::string::npos) << out;
    EXPECT_EQ(cmcom.ntokerr, 1001);

    command("N X");
    capture();
    EXPECT_EQ(lkint("N$", 2, &v), 0);
    EXPECT_NE(captured().find(" NEED A INTEGER VARIABLE:"), std::string::npos);

    float r = 0;
    command("R 20");
    capture();
    EXPECT_EQ(lkrrc("R$", 2, 0.0, 10.0, &r), 0);
    EXPECT_NE(captured().find(" Allowed range is:            0          10\n"), std::string::npos);

    float a = 0, b = 0;
    command("XLIM 5 2");
    capture();
    // The 5 is accepted and becomes the lower limit for the second value, which is why the range
    // shown is 5 to 10 and not 0 to 10.
    EXPECT_EQ(lkrrcp("XLIM$", 5, 0.0, 10.0, &a, &b), 0);
    EXPECT_NE(captured().find(" Allowed range is:                5              10\n"), std::string::npos);

    // With correction on, a mended second value is read again alone.
    command("XLIM 5 2");
    cmexm.lcorrection = 1;
    // The reply must be in place before the call that prompts for it. It puts 7 in place of the
    // refused 2.
    typing("c 7\n");
    capture();
    EXPECT_EQ(lkrrcp("XLIM$", 5, 0.0, 10.0, &a, &b), 1);
    // The text is not needed, but the capture must be ended, since googletest allows only one on
    // standard output at a time.
    captured();
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(b, 7.0f);
    // A mended value also clears the pending error, so the command can go on.
    EXPECT_EQ(cmcom.ntokerr, 0);
}

TEST_F(OptionsTest, ArraysAfterTheKeyword) {
    int iv[4];
    int n = -1;
    command("K 1 X");
    capture();
    // Two values are the minimum and X stops the reading after one, so the call fails with n 1.
    EXPECT_EQ(lkia("K$", 2, 2, 4, iv, &n), 0);
    std::string out = captured();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(cmcom.ntokerr, 1001);
    // Looks for a second message after the first; the error may be shown only once.
    EXPECT_EQ(out.find("interpreting", out.find("interpreting") + 1), std::string::npos) << out;

    float rv[4];
    command("K 1 2 3");
    EXPECT_EQ(lkra("K$", 2, 1, 2, rv, &n), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(current(), "3");
    command("K X");
    capture();
    EXPECT_EQ(lkra("K$", 2, 1, 2, rv, &n), 0);  // gave up with the error pending
    EXPECT_NE(captured().find("NEED AT LEAST     1 REALS:"), std::string::npos);
}

TEST_F(OptionsTest, OnOffOrValues) {
    int flag = 7, v = 0, nerr = -1, mode = 9;
    float r = 0;
    float reals[3];
    int count = 0;
    char text[6];

    command("K 12");
    // A value in place of ON or OFF also switches the flag on.
    EXPECT_EQ(lklogi("K$", 2, &flag, &v), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(v, 12);
    command("K OFF");
    EXPECT_EQ(lklogr("K$", 2, &flag, &r), 1);
    EXPECT_EQ(flag, 0);
    command("K name");
    EXPECT_EQ(lklogc("K$", 2, &flag, text, sizeof text), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::string(text), "name ");
    command("K");
    capture();
    // Unlike lklog, a bare keyword is an error here.
    EXPECT_EQ(lklogc("K$", 2, &flag, text, sizeof text), 0);
    EXPECT_NE(captured().find(" Need an \"on\", an \"off\", or an alpha:"), std::string::npos);

    struct Case {
        const char* typed;
        int mode;
        int count;
        int nerr;
    } cases[] = {{"K ON", 1, -1, 0}, {"K OF", 0, -1, 0}, {"K 1 2 3", 2, 2, 0}, {"K 1", 9, 1, 1001}};
    for (const auto& c : cases) {
        command(c.typed);
        // 9 and -1 show which results were written: ON and OFF leave count alone, and "K 1" stores
        // a count of 1 but no mode.
        mode = 9;
        count = -1;
        capture();
        // Returns 1 in all four cases because the keyword was found; the failure of "K 1" comes
        // back only through nerr. Mode is 1 for on, 0 for off and 2 for values.
        EXPECT_EQ(lklogra("K$", 2, 2, 2, &mode, reals, &count, &nerr), 1) << c.typed;
        std::string out = captured();
        EXPECT_EQ(mode, c.mode) << c.typed;
        EXPECT_EQ(count, c.count) << c.typed;
        EXPECT_EQ(nerr, c.nerr) << c.typed;
        if (c.nerr != 0) {
            EXPECT_NE(out.find(" NEED AT LEAST 2 REALS OR 'ON' OR 'OFF':"), std::string::npos);
        }
    }
}

TEST_F(OptionsTest, ListAndEntries) {
    const char* words[] = {"ERRORS", "WARNINGS", "OUTPUT", "COMMANDS", "MACROS", "PROCESSE"};
    char list[6][9];
    for (int i = 0; i < 6; ++i) setfield(list[i], 9, words[i]);

    int index = 0;
    command("TYPE out");
    EXPECT_EQ(lklist("TYPE$", 5, list[0], 9, 6, &index), 1);
    EXPECT_EQ(index, 3);
    command("TYPE X");
    capture();
    // With no match the whole list is shown, unlike an ambiguous word, which shows only its
    // candidates.
    EXPECT_EQ(lklist("TYPE$", 5, list[0], 9, 6, &index), 0);
    std::string out = captured();
    EXPECT_NE(out.find(" ILLEGAL OPTION"), std::string::npos);
    EXPECT_NE(out.find(" Available options are:\n"), std::string::npos);
    EXPECT_NE(out.find("PROCESSE"), std::string::npos);
    EXPECT_EQ(cmcom.ntokerr, 1001);

    struct Case {
        const char* typed;
        int flags[6];
        const char* left;
    } cases[] = {
        {"C ALL", {1, 1, 1, 1, 1, 1}, ""},
        {"C NONE", {0, 0, 0, 0, 0, 0}, ""},
        {"C ERRORS OUTPUT FILE x", {1, 0, 1, 0, 0, 0}, "FILE"},
        {"C proc w", {0, 1, 0, 0, 0, 1}, ""},
    };
    for (const auto& c : cases) {
        command(c.typed);
        // The 7s show that the flags of words not named are set to 0 and not skipped.
        int flags[6] = {7, 7, 7, 7, 7, 7};
        // Words are taken in any order until one is not in the list, so FILE ends the second last
        // case and stays current.
        EXPECT_EQ(lkentries("C$", 2, list[0], 9, 6, flags), 1) << c.typed;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(flags[k], c.flags[k]) << c.typed << " " << k;
        EXPECT_EQ(current(), c.left) << c.typed;
    }
    command("C");
    int flags[6];
    capture();
    EXPECT_EQ(lkentries("C$", 2, list[0], 9, 6, flags), 0);
    out = captured();
    EXPECT_NE(out.find(" NEED \"ALL\", \"NONE\", or one or more of the following:"), std::string::npos) << out;
    EXPECT_EQ(cmcom.ntokerr, 1001);
}

TEST_F(OptionsTest, TextsAfterTheKeyword) {
    char text[6];
    int n = 0;
    command("FILE 'abcdefghij'");
    EXPECT_EQ(lkchar("FILE$", 5, 5, text, sizeof text, &n), 1);
    EXPECT_EQ(std::string(text), "abcde");
    EXPECT_EQ(n, 5);
    command("FILE");
    // A keyword with no text after it is accepted: n is 0 and the text is all blanks.
    EXPECT_EQ(lkchar("FILE$", 5, 5, text, sizeof text, &n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(std::string(text), "     ");
    command("FILE x");
    EXPECT_EQ(lkcharExact("FILE$", 5, 5, text, sizeof text, &n), 1);
    command("FIL x");
    EXPECT_EQ(lkcharExact("FILE$", 5, 5, text, sizeof text, &n), 0);
    command("T plain");
    capture();
    // A plain word after the keyword is an error, where lcquot just returns 0.
    EXPECT_EQ(lkquot("T$", 2, 5, text, sizeof text, &n), 0);
    EXPECT_NE(captured().find(" NEED AN QUOTED STRING:"), std::string::npos);

    char rest[40];
    command("K a 'b c'");
    // The cells are copied as stored, 8 characters each: a, the quote, the length 3, then b c, 32
    // in all. lcrest puts the typed text together again instead.
    EXPECT_EQ(lkrest("K$", 2, 39, rest, sizeof rest, &n), 1);
    EXPECT_EQ(std::string(rest, static_cast<size_t>(n)), "a       '       3       b c     ");
    int e = 0;
    // lkrest uses up the tokens it copied; lcrest leaves them.
    EXPECT_EQ(lcmore(&e), 0);
}

TEST_F(OptionsTest, TimeWindowAfterTheKeyword) {
    int flag = 0;
    char refs[2][9];
    double offsets[2] = {0, 0};
    command("CUT B -1 E 1");
    EXPECT_EQ(lkrtw("CUT$", 4, &flag, refs[0], 9, offsets), 1);
    EXPECT_EQ(fieldtext(refs[1], 9), "E");
    EXPECT_EQ(offsets[0], -1.0f);
    command("CUT");  // no window after the keyword
    capture();
    EXPECT_EQ(lkrtw("CUT$", 4, &flag, refs[0], 9, offsets), 0);
    EXPECT_NE(captured().find(" ILLEGAL OPTION:"), std::string::npos);
    EXPECT_EQ(cmcom.ntokerr, 1001);
    // The reference read by the first command is kept when the second has no window.
    EXPECT_EQ(fieldtext(refs[0], 9), "B");
}

TEST_F(OptionsTest, PickPhaseGroups) {
    for (int k = 0; k < 10; ++k) {
        setfield(kmdfm.ktPh[k], sizeof kmdfm.ktPh[k], "");
        setfield(kmdfm.ktAu[k], sizeof kmdfm.ktAu[k], "");
    }
    command("T1 P ABC T2 S");
    int nerr = -1;
    // The digit picks the entry, then come the phase and an optional author. The phase keeps its
    // capitals while ABC is stored as abc.
    EXPECT_EQ(lkt(&nerr), 1);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(fieldtext(kmdfm.ktPh[1], 9), "P");
    EXPECT_EQ(fieldtext(kmdfm.ktAu[1], 16), "abc");
    EXPECT_EQ(fieldtext(kmdfm.ktPh[2], 9), "S");
    EXPECT_EQ(fieldtext(kmdfm.ktAu[2], 16), "");

    command("t3 'Pn  ' 'Long Author Name' T4 t5 Sn");
    EXPECT_EQ(lkt(&nerr), 1);
    EXPECT_EQ(fieldtext(kmdfm.ktPh[3], 9), "Pn");
    // The author has 16 characters and the cell keeps 15, so the last letter is cut.
    EXPECT_EQ(fieldtext(kmdfm.ktAu[3], 16), "long author nam");
    EXPECT_EQ(fieldtext(kmdfm.ktPh[4], 9), "");  // no phase: the next group follows
    EXPECT_EQ(fieldtext(kmdfm.ktPh[5], 9), "Sn");

    command("X1 P");
    capture();
    // A word that is no T group stops the command: 923 is printed and returned in nerr.
    EXPECT_EQ(lkt(&nerr), 0);
    EXPECT_EQ(nerr, 923);
    EXPECT_NE(captured().find("ERROR  923"), std::string::npos);
}

}  // namespace
}  // namespace keb
