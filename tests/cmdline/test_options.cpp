// The positional recognisers and the whole-command loops.
#include <climits>
#include <cstring>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "test_options_fixture.h"

namespace keb {
namespace {

// Loads typed lines into the shared command record cmcom and runs the positional recognisers on
// the token cmcom.itok points at. The tests read the return value together with itok and the error
// number in cmcom.ntokerr. A token that simply does not fit usually gives 0 with itok unmoved, so
// another recogniser can try it, while a refused value leaves error 1001 pending. A line has to be
// loaded before a recogniser runs, and capture has to begin before the call whose output is
// checked. The xc routines near the end loop over the rest of a command and return the error
// through nerr.
TEST_F(OptionsTest, KeywordsAndTheirAbbreviations) {
    struct Case {
        const char* keyword;
        const char* typed;
        bool match;
    } cases[] = {
        {"TERM#INAL$", "TER", false},     {"TERM#INAL$", "TERM", true},    {"TERM#INAL$", "TERMI", true},
        {"TERM#INAL$", "TERMINAL", true}, {"TERM#INAL$", "TERMINALS", true},  // a long word
        {"TERM#INAL$", "term", true},     {"TERM#INAL$", "TERMX", false},  {"&MORE$", "MOR", false},
        {"&MORE$", "MORE", true},         {"&MORE$", "MORES", false},      {"&MORE$", "more", true},
        {"ON$", "O", true},               {"ON$", "ON", true},             {"ON$", "OX", false},
        {"PERIOD$", "'per'", true},       {"PERIOD$", "'peri x'", false}, {"T0", "T", true},
    };
    for (const auto& c : cases) {
        // NEXT gives a match somewhere to land: afterwards the current token is NEXT, and after a
        // mismatch it is still token 1.
        command(std::string(c.typed) + " NEXT");
        // The length passed counts the marker characters too, so "ON$" is 3 and "TERM#INAL$" is
        // 10. The letters before # are the least that must be typed (TERM but not TER), a leading
        // & asks for the whole word, and a keyword with neither accepts one letter, as O does for
        // ON$.
        EXPECT_EQ(lckey(c.keyword, static_cast<int>(std::strlen(c.keyword))), c.match ? 1 : 0)
            << c.keyword << " / " << c.typed;
        // A match moves past the whole token, quoted forms included.
        EXPECT_EQ(fieldtext(optcell(cmcom.itok), MCPTXT), c.match ? "NEXT" : fieldtext(Ktok(1), MCPTXT)) << c.typed;
    }
}

TEST_F(OptionsTest, ExactKeywordsMustBeTypedInFull) {
    struct Case {
        const char* keyword;
        const char* typed;
        bool match;
    } cases[] = {
        {"TERM#INAL$", "TERMINAL", true}, {"TERM#INAL$", "TERM", false},
        {"TERM#INAL$", "TERMINALS", false}, {"&MORE$", "more", true},
        {"ON$", "O", false},
    };
    for (const auto& c : cases) {
        command(c.typed);
        // The # no longer permits a short form here, and TERMINALS, which lckey accepts, is
        // refused. Letter case is still ignored, as "more" shows.
        EXPECT_EQ(lckeyExact(c.keyword, static_cast<int>(std::strlen(c.keyword))), c.match ? 1 : 0) << c.typed;
    }
}

TEST_F(OptionsTest, KeywordAfterTheLastToken) {
    command("X");
    // X is the only token, so position 2 is one past the end and the recognisers below have no
    // token to compare.
    sctok(2);
    EXPECT_EQ(lckey("ON$", 3), 1);  // compared over no characters
    // No characters typed is fewer than the four that TERM# demands, and &MORE$ demands all of its
    // letters, so only a keyword without a minimum matches a missing token.
    EXPECT_EQ(lckey("TERM#INAL$", 10), 0);
    EXPECT_EQ(lckey("&MORE$", 6), 0);
    // The match on ON$ did not move itok further past the end. Code that must tell a typed ON from
    // nothing at all has to ask lcmore first.
    EXPECT_EQ(cmcom.itok, 2);
    int e = -1;
    EXPECT_EQ(lcmore(&e), 0);
    EXPECT_EQ(e, 0);
}

TEST_F(OptionsTest, IntegerRule) {
    struct Case {
        const char* typed;
        int value;
    } cases[] = {{"-2", -2},
                 {"2.95", 3},
                 {"-2.95", -3},
                 {"7", 7},
                 {"0.04", 0},
                 {"100", 100},
                 // Counts beyond 2^24, exact as typed (a cell and a long word).
                 {"16777217", 16777217},
                 {"17279997", 17279997},
                 {"123456789", 123456789}};
    for (const auto& c : cases) {
        // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold; passing through
        // one would give 16777216.
        command(c.typed);
        // 99 is none of the expected values, so a result that was never written would show.
        int v = 99;
        EXPECT_EQ(lcint(&v), 1) << c.typed;
        // Fractions are rounded to the nearest whole number, away from zero for -2.95, and are
        // neither cut off nor refused.
        EXPECT_EQ(v, c.value) << c.typed;
        // One number counts as one token, even the nine digits of 123456789.
        EXPECT_EQ(cmcom.itok, 2);
    }
    command("word");
    int v = 99;
    EXPECT_EQ(lcint(&v), 0);
    EXPECT_EQ(v, 99);
    // Converting a float outside the int range is undefined in C++, so optint has to stop at the
    // limits before it converts.
    EXPECT_EQ(optint(1e20f), INT_MAX);
    EXPECT_EQ(optint(-1e20f), INT_MIN);
}

TEST_F(OptionsTest, ListWords) {
    const char* words[] = {"IMPULSE", "STEP", "BOXCAR", "SEISMOGR", "SINE", "SIN"};
    char list[6][9];
    // The words lie 9 bytes apart in one block. lclist gets only the address of the first and this
    // width, so the two must agree.
    for (int i = 0; i < 6; ++i) setfield(list[i], 9, words[i]);
    struct Case {
        const char* typed;
        int index;  // 0: no match
    } cases[] = {{"IMP", 1}, {"ste", 2}, {"SIN", 6}, {"SINE", 5}, {"seismogram", 4}, {"X", 0}, {"STEPS", 0}};
    for (const auto& c : cases) {
        command(std::string(c.typed) + " NEXT");
        int index = -1;
        // SIN also begins SINE, yet it gives 6: a word typed in full wins over a longer one.
        // "seismogram" finds SEISMOGR on its first eight letters, while STEPS is longer than STEP
        // and finds nothing. Indexes count from 1.
        EXPECT_EQ(lclist(list[0], 9, 6, &index), c.index > 0 ? 1 : 0) << c.typed;
        if (c.index > 0) {
            EXPECT_EQ(index, c.index) << c.typed;
            EXPECT_EQ(fieldtext(optcell(cmcom.itok), MCPTXT), "NEXT");
        } else {
            EXPECT_EQ(cmcom.itok, 1) << c.typed;
        }
    }

    // Several candidates: shown, and with correction off the command fails.
    command("S");
    capture();
    int index = -1;
    // The result is 1 although nothing was chosen, so a caller must look at ntokerr before it uses
    // index, which is left untouched.
    EXPECT_EQ(lclist(list[0], 9, 6, &index), 1);
    std::string out = captured();
    EXPECT_EQ(cmcom.ntokerr, 1001);
    EXPECT_EQ(index, -1);
    EXPECT_NE(out.find(" AMBIGUOUS OPTION"), std::string::npos) << out;
    EXPECT_NE(out.find(" Possible matches are:\n"), std::string::npos);
    // S begins these four words; all are offered.
    for (const char* w : {"STEP", "SEISMOGR", "SINE", "SIN"}) EXPECT_NE(out.find(w), std::string::npos) << w;
    EXPECT_EQ(out.find("IMPULSE"), std::string::npos);
}

TEST_F(OptionsTest, DataFileLists) {
    struct Case {
        const char* typed;
        const char* names;
        int count;
        int pending = 0;  // the line refused with this error
    } cases[] = {
        {"base 3", " base01 base02 base03", 3},
        {"base 2 4", " base02 base03 base04", 3},
        {"one two", " one two", 2},
        {"a x 0 100 b", " a", 1},  // a bad range ends the list
        // An item may not hold the delimiter: the line is refused, no
        // name before it kept.
        {"'my file'", "", 0, 920},
        {"a 'my file' b", "", 0, 920},
    };
    for (const auto& c : cases) {
        command(c.typed);
        char list[200];
        // Old text in the list shows that lcdfl clears it before adding names, even when it ends
        // up with none.
        setfield(list, sizeof list, "junk");
        int count = -1;
        capture();
        // One number after a base name is a count from 1 and two are first and last, so "base 2 4"
        // gives base02 to base04. Each name is stored with a blank before it.
        int got = lcdfl(list, sizeof list, &count);
        EXPECT_EQ(captured(), "") << c.typed;  // errors are begun, not printed
        // A refused line also returns 1, with count 0 and error 920 pending, so the return value
        // alone does not mean that names were found.
        EXPECT_EQ(got, c.count > 0 || c.pending != 0 ? 1 : 0) << c.typed;
        EXPECT_EQ(cmcom.ntokerr, c.pending) << c.typed;
        EXPECT_EQ(count, c.count) << c.typed;
        EXPECT_EQ(fieldtext(list, sizeof list), c.names) << c.typed;
        // Drops the message that a refused line has begun, so it cannot carry over into the next
        // case.
        clrmsg();
    }
}

TEST_F(OptionsTest, CharacterListsOfEveryToken) {
    command("a 'b' c");
    char list[10];
    setfield(list, sizeof list, "");
    int count = 0;
    EXPECT_EQ(lccl(list, sizeof list, &count), 1);
    EXPECT_EQ(count, 3);
    // The quotes around b are gone; only its text enters the list.
    EXPECT_EQ(fieldtext(list, sizeof list), " a b c");
    command("toolongforthelist");  // the list is full: nothing stored
    setfield(list, sizeof list, "");
    EXPECT_EQ(lccl(list, sizeof list, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(OptionsTest, Ranges) {
    struct Case {
        const char* typed;
        bool ok;
        int low, high;
    } cases[] = {{"3-1", true, 1, 3}, {"1-12", true, 1, 12}, {"12-", false, 0, 0},
                 {"12", false, 0, 0}, {"-5", false, 0, 0},   {"1-2-3", false, 0, 0}};
    for (const auto& c : cases) {
        command(c.typed);
        int low = 0, high = 0;
        // A range is one token with a number on both sides of a single dash. The ends may come in
        // either order, so 3-1 gives low 1 and high 3, but -5 has no first number and fails.
        EXPECT_EQ(lcidi(&low, &high), c.ok ? 1 : 0) << c.typed;
        if (c.ok) {
            EXPECT_EQ(low, c.low);
            EXPECT_EQ(high, c.high);
            EXPECT_EQ(cmcom.itok, 2);
        }
    }
}

TEST_F(OptionsTest, RestOfTheCommand) {
    struct Case {
        const char* typed;
        const char* rest;
    } cases[] = {
        {"echo 'a b' \"c d\" x", "echo 'a b' \"c d\" x "},
        {"touch 123456789012", "touch 123456789012 "},  // a long number as typed
        {"echo 'ab ' '' 3.5", "echo ab  '' 3.5 "},
    };
    for (const auto& c : cases) {
        command(std::string("SYSTEMCOMMAND ") + c.typed);
        // SYSTEMCOMMAND has 13 letters and fills several cells. Skipping it as a word brings itok
        // to 5, where a step of one cell would land inside it.
        skipword();
        char text[100];
        int n = 0;
        // The words are put together again with a blank after each. 'a b' and the empty '' keep
        // their quotes, while 'ab ' loses them but keeps its own blank, hence the two blanks after
        // ab.
        EXPECT_EQ(lcrest(99, text, sizeof text, &n), 1) << c.typed;
        EXPECT_EQ(std::string(text, static_cast<size_t>(n)), c.rest);
        EXPECT_EQ(cmcom.itok, 5);  // not advanced
    }
    command("SYSTEMCOMMAND abcdef");
    skipword();
    char text[5];
    int n = 0;
    // The caller allows 10 characters but the buffer has 5 bytes. The smaller limit wins and one
    // byte goes to the terminator, which leaves "abcd".
    EXPECT_EQ(lcrest(10, text, sizeof text, &n), 1);
    EXPECT_EQ(std::string(text), "abcd");
    EXPECT_EQ(n, 4);
    // Past the last token there is no rest to return.
    sctok(cmcom.ntok + 1);
    EXPECT_EQ(lcrest(10, text, sizeof text, &n), 0);
}

TEST_F(OptionsTest, TimeWindows) {
    struct Case {
        const char* typed;
        const char* ref1;
        double off1;
        const char* ref2;
        double off2;
        const char* left;  // the token left for the command
    } cases[] = {
        {"B 0 E 0", "B", 0, "E", 0, ""},     {"B 0 30", "B", 0, "B", 30, ""},
        {"0 30", "Z", 0, "Z", 30, ""},       {"B E", "B", 0, "E", 0, ""},
        {"A -5 F 10", "A", -5, "F", 10, ""}, {"S", "A", -1, "F", 1, ""},
        {"B 0 E 0 X", "B", 0, "E", 0, "X"},  {"t3 1 FILLZ", "T3", 1, "T3", 0, "FILLZ"},
        // Offsets as typed: a day's times to the sample.
        {"B 86399.95 E -0.005", "B", 86399.95, "E", -0.005, ""},
        {"Z 345599.995 Z 1000000.0001", "Z", 345599.995, "Z", 1000000.0001, ""},
        {"B E A", "B", 0, "E", 0, "A"},
    };
    for (const auto& c : cases) {
        command(c.typed);
        int flag = 0;
        char refs[2][9];
        // The 7s show that an offset not typed is really set to 0, as for "B E".
        double offsets[2] = {7, 7};
        // A number with no reference before it uses Z at first, and the first reference when it
        // comes second: "0 30" runs from Z 0 to Z 30, "B 0 30" from B 0 to B 30. A word that is no
        // reference, such as FILLZ, ends the window and stays for the command.
        EXPECT_EQ(lcrtw(&flag, refs[0], 9, offsets), 1) << c.typed;
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(fieldtext(refs[0], 9), c.ref1) << c.typed;
        EXPECT_EQ(fieldtext(refs[1], 9), c.ref2) << c.typed;
        // Compared exactly, as doubles. Near 86399.95 neighbouring floats are 1/128 apart, so an
        // offset that passed through a float would fail here.
        EXPECT_EQ(offsets[0], c.off1) << c.typed;
        EXPECT_EQ(offsets[1], c.off2) << c.typed;
        EXPECT_EQ(fieldtext(optcell(cmcom.itok), MCPTXT), c.left) << c.typed;
    }

    // ON and OFF switch the window and keep it; N and other words are no window.
    char refs[2][9];
    setfield(refs[0], 9, "B");
    setfield(refs[1], 9, "E");
    double offsets[2] = {1, 2};
    int flag = 1;
    command("OFF");
    EXPECT_EQ(lcrtw(&flag, refs[0], 9, offsets), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(fieldtext(refs[0], 9), "B");
    command("N 0");
    // N and X both return 0, but N leaves error 1001 pending and X leaves none; ntokerr is what
    // tells them apart.
    EXPECT_EQ(lcrtw(&flag, refs[0], 9, offsets), 0);
    EXPECT_EQ(cmcom.ntokerr, 1001);
    EXPECT_EQ(cmcom.itok, 1);
    command("X");
    EXPECT_EQ(lcrtw(&flag, refs[0], 9, offsets), 0);
    EXPECT_EQ(cmcom.ntokerr, 0);
    // Still the value set before OFF: neither the switch nor the two failed reads touched the
    // offsets.
    EXPECT_EQ(offsets[1], 2);
}

TEST_F(OptionsTest, AmbiguousPickReferenceShowsFiveCandidates) {
    command("T 0");
    int flag = 0;
    char refs[2][9];
    double offsets[2];
    capture();
    // An ambiguous reference returns 0, whereas lclist returns 1 for an ambiguous word; both leave
    // 1001 pending.
    EXPECT_EQ(lcrtw(&flag, refs[0], 9, offsets), 0);
    std::string out = captured();
    EXPECT_EQ(cmcom.ntokerr, 1001);
    size_t at = out.find(" Possible matches are:\n");
    ASSERT_NE(at, std::string::npos) << out;
    // Searches only from the heading on, so the echoed command cannot satisfy a check.
    std::string list = out.substr(at);
    for (const char* w : {"T0", "T1", "T2", "T3", "T9"}) EXPECT_NE(list.find(w), std::string::npos) << w;
    // The list holds T0 to T3 and then T9; the names between are left out.
    for (const char* w : {"T4", "T8"}) EXPECT_EQ(list.find(w), std::string::npos) << w;
}

TEST_F(OptionsTest, OutOfRangeWithCorrectionOff) {
    command("11");
    int v = 0;
    capture();
    EXPECT_EQ(lcirc(1, 10, &v), 0);  // given up: not read
    // The whole text is compared, so the bell, the spacing and the caret under the first digit of
    // 11 are all fixed.
    EXPECT_EQ(captured(),
              "\a ERROR 1001 interpreting command:  11\n"
              " OUTSIDE ALLOWED RANGE:            ^\n"
              " Allowed range is:          1        10\n");
    EXPECT_EQ(cmcom.ntokerr, 1001);
    EXPECT_EQ(v, 0);
    int e = 0;
    // With an error pending lcmore reports no more tokens and hands the error out through e, which
    // lets a loop built on it stop.
    EXPECT_EQ(lcmore(&e), 0);
    EXPECT_EQ(e, 1001);

    command("5");
    EXPECT_EQ(lcirc(1, 10, &v), 1);
    EXPECT_EQ(v, 5);
    command("X");
    // A word is a miss and raises no error; only a number outside the range does.
    EXPECT_EQ(lcirc(1, 10, &v), 0);
    EXPECT_EQ(cmcom.ntokerr, 0);

    // A number beyond a 32-bit integer is out of the widest range, not
    // taken as its bound; the largest integer itself is taken.
    for (const char* typed : {"3e9", "2147483648", "-3e9"}) {
        command(typed);
        // Set again for each number to show that a refused value is never stored.
        v = 7;
        capture();
        EXPECT_EQ(lcirc(INT_MIN, INT_MAX, &v), 0) << typed;
        EXPECT_NE(captured().find(" OUTSIDE ALLOWED RANGE:"), std::string::npos) << typed;
        EXPECT_EQ(cmcom.ntokerr, 1001) << typed;
        EXPECT_EQ(v, 7) << typed;
        // The same numbers after a keyword, since lkirc must refuse them too.
        command(std::string("N ") + typed);
        capture();
        EXPECT_EQ(lkirc("N$", 2, 1, INT_MAX, &v), 0) << typed;
        EXPECT_NE(captured().find(" OUTSIDE ALLOWED RANGE:"), std::string::npos) << typed;
        EXPECT_EQ(v, 7) << typed;
    }
    command("2147483647");
    // A float would round 2147483647 up to 2147483648, which is out of range, so the number has to
    // be read more exactly than that.
    EXPECT_EQ(lcirc(1, INT_MAX, &v), 1);
    EXPECT_EQ(v, INT_MAX);
    // The negative side reaches one further than the positive, so -2147483648 fits and the next
    // number down does not.
    EXPECT_TRUE(optintfits(-2147483648.0));
    EXPECT_FALSE(optintfits(-2147483649.0));
}

TEST_F(OptionsTest, PairsOfValues) {
    int a = 0, b = 0;
    command("2 5");
    EXPECT_EQ(lcircp(1, 10, &a, &b), 1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(cmcom.itok, 3);

    // The second below the first: the range shown runs from the first value.
    command("5 2");
    capture();
    EXPECT_EQ(lcircp(1, 10, &a, &b), 0);
    std::string out = captured();
    EXPECT_NE(out.find(" Allowed range is:          5        10\n"), std::string::npos) << out;
    EXPECT_EQ(cmcom.ntokerr, 1001);

    command("2 X");
    capture();
    // Once the first value is read the second is required, so a word in its place is an error and
    // not a miss.
    EXPECT_EQ(lcircp(1, 10, &a, &b), 0);
    EXPECT_NE(captured().find(" NEED A INTEGER VARIABLE:"), std::string::npos);

    command("X 2");
    EXPECT_EQ(lcircp(1, 10, &a, &b), 0);

    float x = 0, y = 0;
    command("0.5 2.5");
    EXPECT_EQ(lcrrcp(0.0, 3.0, &x, &y), 1);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 2.5f);
    command("4 5");
    capture();
    // The first value is already too large, so the full range 0 to 3 is shown.
    EXPECT_EQ(lcrrcp(0.0, 3.0, &x, &y), 0);
    EXPECT_NE(captured().find(" Allowed range is:                0               3\n"), std::string::npos);
}

TEST_F(OptionsTest, ArraysOfValues) {
    int iv[3] = {0, 0, 0};
    int n = -1;
    command("1 2 3 4");
    // The first two arguments are the least and the most values to read. Reading stops at three
    // and leaves the 4 for the next option.
    EXPECT_EQ(lcia(1, 3, iv, &n), 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(iv[2], 3);
    EXPECT_EQ(fieldtext(optcell(cmcom.itok), MCPTXT), "4");
    command("X");
    EXPECT_EQ(lcia(1, 3, iv, &n), 0);
    // With a minimum of 0, finding no number counts as success with n 0.
    EXPECT_EQ(lcia(0, 3, iv, &n), 1);
    EXPECT_EQ(n, 0);

    // A word after too few values: one display, then the routine stops.
    command("1 X 2");
    capture();
    EXPECT_EQ(lcia(2, 3, iv, &n), 0);
    std::string out = captured();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(cmcom.ntokerr, 1001);
    EXPECT_NE(out.find("NEED A INTEGER VARIABLE:"), std::string::npos);
    // The second search starts just after the first ERROR, so this fails if the message is shown
    // twice.
    EXPECT_EQ(out.find("ERROR", out.find("ERROR") + 1), std::string::npos) << out;

    float rv[2];
    command("X");
    capture();
    // Returns 1 though no real was read, so the result alone does not say that rv was filled.
    EXPECT_EQ(lcra(2, 2, rv, &n), 1);
    EXPECT_NE(captured().find(" NEED AT LEAST     2 REALS:"), std::string::npos);
}

TEST_F(OptionsTest, OnOffAndTwoWords) {
    struct Case {
        const char* typed;
        int result;
        int flag;
    } cases[] = {{"ON", 1, 1}, {"off", 1, 0}, {"Of", 1, 0}, {"O", 0, 7}, {"NO", 0, 7}};
    for (const auto& c : cases) {
        command(c.typed);
        int flag = 7;
        // ON and OFF share their first letter, so O is refused here, while lckey takes it for ON$.
        // Two letters are enough.
        EXPECT_EQ(lclog(&flag), c.result) << c.typed;
        EXPECT_EQ(flag, c.flag) << c.typed;
    }
    int flag = 7;
    command("LIN");
    // The flag is 1 for the first word and 0 for the second.
    EXPECT_EQ(lclog2("LINEAR$", 7, "LOG$", 4, &flag), 1);
    EXPECT_EQ(flag, 1);
    command("LO");
    EXPECT_EQ(lclog2("LINEAR$", 7, "LOG$", 4, &flag), 1);
    EXPECT_EQ(flag, 0);
}

TEST_F(OptionsTest, WholeCommandLoops) {
    int flag = 0, nerr = -1;
    command("PRODUCTION ON OFF ON");
    skipword();
    // Each word overrides the one before it, so ON OFF ON ends as 1.
    xclog(&flag, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(flag, 1);

    command("PRODUCTION MAYBE");
    skipword();
    capture();
    xclog(&flag, &nerr);
    EXPECT_EQ(captured(),
              "\a ERROR 1001 interpreting command:  PRODUCTION MAYBE\n"
              " ILLEGAL OPTION:                              ^\n");
    EXPECT_EQ(nerr, 1001);

    float value = 0;
    command("X 2.5 OFF");
    // X fills one cell, so setting the token directly does the work of skipword.
    sctok(2);
    xclogr(&flag, &value, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(flag, 0);
    // OFF clears the flag but keeps the 2.5 read before it.
    EXPECT_EQ(value, 2.5f);

    char refs[2][9];
    double offsets[2];
    command("CUT B 1 E -1 JUNK");
    sctok(2);
    capture();
    xcrtw(&flag, refs[0], 9, offsets, &nerr);
    EXPECT_NE(captured().find("ILLEGAL OPTION:"), std::string::npos);
    EXPECT_EQ(nerr, 1001);
    // The window was stored before JUNK was reached, and the error does not undo it.
    EXPECT_EQ(offsets[1], -1.0f);

    float a = 0, b = 0;
    command("XLIM 1 2");
    sctok(2);
    xcrrcp(0.0, 10.0, &a, &b, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(b, 2.0f);
}

TEST_F(OptionsTest, TextValues) {
    char text[6];
    int n = 0;
    command("abc 'x y z w' \"q\" plain");
    // The refusal leaves the token in place, and the next call reads the same abc.
    EXPECT_EQ(lcquot(5, text, sizeof text, &n), 0);  // a plain token is no quoted text
    EXPECT_EQ(lcchar(5, text, sizeof text, &n), 1);
    // Short text is filled with blanks to the maximum of 5, so n is needed to know where it ends.
    EXPECT_EQ(std::string(text), "abc  ");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(lcquot(5, text, sizeof text, &n), 1);
    EXPECT_EQ(std::string(text), "x y z");  // cut to the maximum
    EXPECT_EQ(n, 5);
    EXPECT_EQ(lcquot(5, text, sizeof text, &n), 1);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "q");
    char cell[9];
    int num = -1;
    float value = 0;
    // lctok only looks at the token: the lcchar after it still reads plain, and the one after that
    // finds nothing. num is 0 because the token is no number.
    EXPECT_EQ(lctok(cell, sizeof cell, &num, &value), 1);
    EXPECT_EQ(std::string(cell), "plain   ");
    EXPECT_EQ(num, 0);
    EXPECT_EQ(lcchar(5, text, sizeof text, &n), 1);
    EXPECT_EQ(lcchar(5, text, sizeof text, &n), 0);
    EXPECT_EQ(lctok(cell, sizeof cell, &num, &value), 0);
}

}  // namespace
}  // namespace keb
