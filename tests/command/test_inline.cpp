/*
 * Runs command lines holding inline functions through sub of the Substitution fixture and compares
 * the processed text, the error number and the message lines with tables of expected values.
 * Numeric argument reading is also checked against a slower path built from the token scanner and
 * cnvatf. The GETTIME and GETEPOCH tests first add files in memory and set their header values,
 * and for GETTIME the samples too, since those functions answer from them. Messages, token
 * delimiters and the file list are shared state, so cases clear or reset them before the next one
 * runs. The last test calls the fixed-length text routines directly.
 */
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command/inline_numeric.h"
#include "command/inline_string.h"
#include "runtime/convert.h"
#include "command/test_substitute_fixture.h"
#include "datafile/header.h"
#include "runtime/blockmem.h"

namespace keb {

// The block of a file the test made, to be written.
[[maybe_unused]] float* madeblock(int slot) {
    int nerr = 0;
    float* block = ownblock(slot, &nerr);
    // A non-fatal check is needed here: the ASSERT macros return without a value, which a function
    // returning float* cannot do.
    EXPECT_EQ(nerr, 0);
    return block;
}

namespace {

// Each line must give its text with error 0. The table also pins the rules at the edges: INTEGER
// cuts toward zero (-2.7 gives -2), POWER raises ten to its argument (2 gives 100), a quoted '3'
// still counts as a number, and a SUBSTRING whose end lies before its start gives nothing, so
// x(...)y becomes xy.
TEST_F(Substitution, NumericAndStringFunctions) {
    // Fifty ones are the most arguments ADD takes; the sum 50 shows that none was dropped. The
    // error test below goes one further.
    std::string fifty = "(add";
    for (int i = 0; i < 50; ++i) fifty += " 1";
    struct Case {
        std::string line;
        std::string processed;
    } cases[] = {
        {"(SUBTRACT 10 1 2)", "7.0000000E+00"},
        {"(DIVIDE 1 4)", "2.5000000E-01"},
        {"(multiply 2 3 -1)", "-6.0000000E+00"},
        {"(SQRT 0)", "0.0000000E+00"},
        {"(sqrt 4)", "2.0000000E+00"},
        {"(EXP 0)", "1.0000000E+00"},
        {"(ALOG10 1000)", "3.0000000E+00"},
        {"(POWER 2)", "1.0000000E+02"},
        {"(INTEGER 3.7)", "3"},
        {"(INTEGER -2.7)", "-2"},
        {"(INTEGER 2.9999)", "2"},
        {"(PI)", "3.1415927E+00"},
        {"(MINIMUM 3 -1 2)", "-1.0000000E+00"},
        {"(MAXIMUM 3 -1 2)", "3.0000000E+00"},
        {"(ABSOLUTE -4)", "4.0000000E+00"},
        {"(ASINE 1)", "1.5707964E+00"},
        {"(C 0)", "1.0000000E+00"},  // C is COSINE: numeric names come first
        {"(ADD '3' 4)", "7.0000000E+00"},
        {fifty + ")", "5.0000000E+01"},
        {"(CHANGE abc xyz 123abc456abc)", "123xyz456abc"},
        {"(CHANGE q r abc)", "abc"},
        {"(DELETE '.z' 'file.z.z')", "file.z"},
        {"(BEFORE . file.ext)", "file"},
        {"(AFTER . file.ext)", "ext"},
        {"x(BEFORE x file)y", "xy"},
        {"x(BEFORE f file)y", "xy"},
        {"x(AFTER e file)y", "xy"},
        {"(SUBSTRING 2 4 abcdef)", "bcd"},
        {"(SUBSTRING 0 END abcdef)", "abcdef"},
        {"(substring 3 end abcdef)", "cdef"},
        {"x(SUBSTRING 4 2 abcdef)y", "xy"},
        {"(SUBSTRING 5 99 abcdef)", "ef"},
        {"(CONCATENATE a 'b c' d)", "ab cd"},
        {"(concat x (add 1 1))", "x2.0000000E+00"},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes the check for 0 prove that sub sets the error number itself on
        // success.
        int nerr = -1;
        EXPECT_EQ(sub(c.line, &nerr), c.processed) << c.line;
        EXPECT_EQ(nerr, 0) << c.line << ": " << line(0);
        clrmsg();
    }
}

// Besides the number, these cases fix the two message lines: the first says what is wrong, the
// second repeats the function text without its parentheses, which is why fiftyone.substr(1) is
// expected. An unknown function has no second line.
TEST_F(Substitution, FunctionArgumentErrors) {
    std::string fiftyone = "(add";
    for (int i = 0; i < 51; ++i) fiftyone += " 1";
    struct Case {
        std::string line;
        int nerr;
        std::string first, second;
    } cases[] = {
        {"(SQRT -1)", 1022, "Arithmetic error: square root of negative number.", "SQRT -1"},
        {"(DIVIDE 1 2 0)", 1022, "Arithmetic error: division by zero.", "DIVIDE 1 2 0"},
        {"(PI 1)", 1021, "Wrong number of arguments; expected 0", "PI 1"},
        {"(SQRT 1 2)", 1021, "Wrong number of arguments; expected 1", "SQRT 1 2"},
        {"(ADD)", 1021, "Wrong number of arguments; expected at least 1", "ADD"},
        {"(ADD 1 x)", 1023, "Illegal argument in inline function", "ADD 1 x"},
        {fiftyone + ")", 1026, "Too many arguments or operations; limit is 50", fiftyone.substr(1)},
        {"(CHANGE a b)", 1021, "Wrong number of arguments; expected 3", "CHANGE a b"},
        {"(SUBSTRING 2 x abc)", 1025, "Operand is not a number:x", "SUBSTRING 2 x abc"},
        {"(CONCATENATE 1 2 3 4 5 6 7 8 9 10 11)", 1026,
         "Too many arguments or operations; limit is 10", "CONCATENATE 1 2 3 4 5 6 7 8 9 10 11"},
        {"(NOSUCH 1)", 1020, "Unknown inline function: NOSUCH", ""},
    };
    for (const Case& c : cases) {
        int nerr = 0;
        sub(c.line, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.line;
        EXPECT_EQ(line(0), c.first) << c.line;
        EXPECT_EQ(line(1), c.second) << c.line;
        // Without clearing, line(0) and line(1) of the next case could still show this case's
        // message.
        clrmsg();
    }
}

// The numeric arguments are the words the token scanner gives, each read
// as cnvatf reads it: the same values to the bit, the same failing
// argument and the same scan position after them, for words of every
// shape of number and near-number, under the delimiters of the inline
// functions and under others that split numbers apart.
TEST_F(Substitution, NumericArgumentsAreTheScannersWordsAsCnvatfReadsThem) {
    // Hand-picked shapes: signs or a point alone, exponents without digits, more digits than a
    // float holds, values near the ends of the float range, and quotes that are not closed.
    std::vector<std::string> words = {"1", "-2.5", "+.5", "5.", ".", "-", "+", "1e22", "1e23", "1e-22",
                                      "1E+0004", "1e00001", "1e", "1e+", "2.0000000E+04", "123456789012345",
                                      "1234567890123456", "3.4028235e38", "3.4e38", "1e-45", "--5", "1.2.3",
                                      "5x", "'7'", "\"8", "9'", "0", "-0", "000000000000000000001"};
    // The fixed seed lets a failing word turn up again on the next run of the same build.
    std::mt19937 random(5);
    const std::string alphabet = "0123456789.+-eE";
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        const int n = 1 + static_cast<int>(random() % 14);
        // The first character comes from the whole alphabet; later ones do so about one time in
        // three and are otherwise one of its first ten characters. The digits must therefore stay
        // at the front of the alphabet, or the words would rarely look like numbers.
        for (int k = 0; k < n; ++k) w += alphabet[random() % (k == 0 || random() % 3 == 0 ? alphabet.size() : 10)];
        words.push_back(w);
    }
    // The counts say how many characters of each string are passed as delimiters. The rows with
    // "." as a single and "e" as a quote cut through words such as -2.5 and 1e22.
    struct Delimiters {
        const char* singles;
        int nsingles;
        const char* quotes;
        int nquotes;
    } delimiters[] = {{"", 0, "\"'", 2}, {"", 0, "\"'", 0}, {".", 1, "\"'", 2}, {"", 0, "e", 1}, {" ", 1, "", 0}};
    for (const Delimiters& d : delimiters) {
        for (size_t i = 0; i < words.size(); ++i) {
            // One word, and three with blanks around them.
            const std::string texts[] = {"ADD " + words[i],
                                         "ADD  " + words[i] + " " + words[(i + 1) % words.size()] + "  " +
                                             words[(i + 7) % words.size()] + " "};
            for (const std::string& text : texts) {
                tokdel(d.singles, 1, d.nsingles, d.quotes, 1, d.nquotes);
                // The reference: the scanner's words one by one, each read by cnvatf.
                float want[MNUMERICARGS];
                // Positions count from 1, so 5 is the character just after "ADD ". In the longer
                // text it is the second blank, which the scan has to skip.
                int wantcount = 0, wanterr = 0, wantpos = 5;
                const int ends = static_cast<int>(strnlen(text.c_str(), text.size()));
                for (;;) {
                    int first = 0, last = 0, kind = TOKNONE;
                    // popword is tried first, and poptok takes over from the same position when it
                    // finds no plain word. Only poptok can report a quoted token, a single
                    // delimiter or the end of the text.
                    if (popword(text.c_str(), ends, &wantpos, &first, &last)) kind = TOKWORD;
                    else poptok(text.c_str(), static_cast<int>(text.size()), &wantpos, &first, &last, &kind);
                    if (kind == TOKNONE) break;
                    // first and last are 1-based and inclusive, so first 5 and last 7 become
                    // offset 4 and count 3. A last below first means an empty token.
                    int from = first - 1, count = last >= first ? last - first + 1 : 0;
                    // For a quoted token only the front moves: its first character is dropped and
                    // the end stays where poptok put it.
                    if (kind == TOKQUOTED && count > 0) ++from, --count;
                    // Counted before conversion, so the count includes the argument that fails, as
                    // getnumericargs is expected to report it.
                    ++wantcount;
                    std::string word = text.substr(static_cast<size_t>(from), static_cast<size_t>(count));
                    // The preset failure stands for a single delimiter, which is never handed to
                    // cnvatf and so ends the arguments with error 1023.
                    int code = 1;
                    if (kind != TOKSINGLE) cnvatf(word.c_str(), count + 1, &want[wantcount - 1], 0, &code);
                    if (code != 0) {
                        wanterr = 1023;
                        break;
                    }
                }
                float got[MNUMERICARGS];
                int gotcount = 0, goterr = 0, gotpos = 5;
                getnumericargs(text, &gotpos, MNUMERICARGS, got, &gotcount, &goterr);
                clrmsg();
                ASSERT_EQ(goterr, wanterr) << text;
                ASSERT_EQ(gotcount, wantcount) << text;
                // After a failure the scan position is not compared; only the error number and the
                // count must agree.
                if (wanterr == 0) {
                    ASSERT_EQ(gotpos, wantpos) << text;
                }
                // On failure the last counted argument has no value and is left out. Comparing
                // bits rather than floats tells -0 from 0 and catches a difference in the last
                // place.
                for (int k = 0; k < gotcount - (wanterr != 0); ++k)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k])) << text << " #" << k;
            }
        }
    }
    // The delimiters given to tokdel outlast the loops, as the scanner calls take none of their
    // own, so the scanner is set up afresh for later tests.
    initok();
}

// Standard input here is a file: the reply is empty at once, so the
// bracketed default is taken and the line waiting in the input stays
// unread (the answer typed at a terminal: tests/command/test_replies_terminal.py).
TEST_F(Substitution, ReplyOffATerminalTakesTheBracketedDefault) {
    typing("mine\n");
    testing::internal::CaptureStdout();
    int nerr = 0;
    EXPECT_EQ(sub("st (REPLY 'Station [ABC]')", &nerr), "st ABC");
    // Without a bracketed default the empty reply stands, and the line ends in the blank before
    // the function.
    EXPECT_EQ(sub("st (REPLY 'Station')", &nerr), "st ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Station [ABC]Empty reply taken: standard input is not a terminal.\n"
              "StationEmpty reply taken: standard input is not a terminal.\n");
    EXPECT_EQ(nerr, 0);
    char rest[16] = {};
    // Reading the waiting line here proves that neither REPLY consumed it.
    ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
    EXPECT_STREQ(rest, "mine\n");
}

// Samples 1, 3, 2, 7, 9, 9, 4, -2, 0, 5 (largest first at the fifth).
void samples(int n) {
    const float y[] = {1, 3, 2, 7, 9, 9, 4, -2, 0, 5};
    // File n must already be in memory with at least ten points, as the loop writes ten values
    // without asking for the length.
    float* data = madeblock(Ndxdta(n, 1));
    for (int i = 0; i < 10; ++i) data[i] = y[i];
}

// The time of an evenly spaced file is b plus the sample's offset times delta: the first 9 is the
// fifth sample, so 10 + 4 * 0.5 = 12. The sixth sample is 9 too, and the earlier one wins. A value
// that is never reached gives an empty result, not an error.
TEST_F(Substitution, GettimeFindsTheFirstSampleThatReachesTheValue) {
    int nerr = 0;
    sub("(GETTIME MAX)", &nerr);
    EXPECT_EQ(nerr, 1301);  // no files in memory
    clrmsg();

    addfile("even", 1, 10, [] {
        *b = 10.0f;
        *delta = 0.5f;
        *depmax = 9.0f;
        *depmin = -2.0f;
    });
    samples(1);
    struct Case {
        const char* line;
        const char* processed;
    } cases[] = {
        {"(GETTIME MAX)", "        12.00000"},      // the fifth sample
        {"(GETTIME MIN)", "        13.50000"},      // the eighth
        {"(GETTIME)", "        13.50000"},          // minimum mode without keyword
        {"(GETTIME MAX 3)", "        10.50000"},     // first not below 3: the second
        {"(gettime max min 3)", "        10.50000"},  // MIN consumed without effect
        {"(GETTIME MIN MAX)", "        13.50000"},  // MAX consumed, minimum mode for DEPMIN
        {"(GETTIME 1.5)", "        10.00000"},      // first not above 1.5
        {"x(GETTIME MAX 100)y", "xy"},              // no sample reaches it: no result
    };
    for (const Case& c : cases) {
        nerr = -1;
        EXPECT_EQ(sub(c.line, &nerr), c.processed) << c.line;
        EXPECT_EQ(nerr, 0) << c.line;
    }
    // MIN is accepted after MAX only when a number follows, as in the table; here nothing does, so
    // the option is refused.
    sub("(GETTIME MAX MIN)", &nerr);
    EXPECT_EQ(nerr, 1012);
    EXPECT_EQ(line(0), "Missing or unsupported option: GETTIME MAX MIN");
    clrmsg();
    sub("(GETTIME MAX abc)", &nerr);
    EXPECT_EQ(nerr, 1012);
    clrmsg();

    // An unevenly spaced file: the time is the x value of the sample.
    cmdfm.ndfl = 0;
    // The list of names is emptied along with the file count, so that the next file added is file
    // 1 again.
    names_.clear();
    addfile("uneven", 2, 10, [] {
        *depmax = 9.0f;
        *depmin = -2.0f;
    });
    samples(1);
    float* x = madeblock(Ndxdta(1, 2));
    // The spacing grows with each sample, so no constant step could give the answer: the fifth
    // sample has i = 4 and x = 100 + 16 = 116.
    for (int i = 0; i < 10; ++i) x[i] = 100.0f + static_cast<float>(i * i);
    EXPECT_EQ(sub("(GETTIME MAX)", &nerr), "       116.00000");
    EXPECT_EQ(nerr, 0);
}

// The first argument is an offset in seconds, the second the number of the file. Day 1 of 2000 at
// midnight is epoch 946684800, and day 32 of 2001 is 1 February.
TEST_F(Substitution, GetepochGivesTheReferenceTimeAsEpoch) {
    addfile("y2k", 1, 10, [] {
        *nzyear = 2000;
        *nzjday = 1;
        *nzhour = 0;
        *nzmin = 0;
        *nzsec = 0;
        *nzmsec = 0;
    });
    addfile("later", 1, 10, [] {
        *nzyear = 2001;
        *nzjday = 32;
        *nzhour = 1;
        *nzmin = 2;
        *nzsec = 3;
        *nzmsec = 500;
    });
    int nerr = -1;
    EXPECT_EQ(sub("(GETEPOCH 0 1)", &nerr), "epoch:946684800.00000");
    EXPECT_EQ(nerr, 0);
    // 2001-02-01 01:02:03.5 plus 10 s, as the date command counts it.
    std::string seconds;
    // The date command gives an independent value. It prints whole seconds, so the 10 s are added
    // to its input and the half second from nzmsec is appended as text below.
    if (FILE* p = popen("date -u -d '2001-02-01 01:02:13' +%s", "r")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, p)) seconds = buf;
        pclose(p);
    }
    // Stops here when the date command gave no output, for instance where it does not take -d,
    // instead of comparing with an empty number.
    ASSERT_FALSE(seconds.empty());
    seconds.erase(seconds.find_last_not_of("\n") + 1);
    EXPECT_EQ(sub("(getepoch 10 2)", &nerr), "epoch:" + seconds + ".50000");
    EXPECT_EQ(nerr, 0);
    sub("(GETEPOCH 5)", &nerr);
    EXPECT_EQ(nerr, 1012);
    EXPECT_EQ(line(0), "Missing or unsupported option: GETEPOCH 5");
    clrmsg();
    // Only two files are in memory, so file 99 is refused with an error of its own.
    sub("(GETEPOCH 0 99)", &nerr);
    EXPECT_EQ(nerr, 1310);
}

// Positions from indexs count from 1, with 0 for not found. Its last two flags choose the first or
// last match, and a match or the first character that differs: in aaab the first non-a is 4.
TEST(TextRoutines, SearchChangeDeleteAppendPrepend) {
    EXPECT_EQ(indexs("abcabc", 6, "bc", 2, 1, 1), 2);
    EXPECT_EQ(indexs("abcabc", 6, "bc", 2, 0, 1), 5);
    EXPECT_EQ(indexs("aaab", 4, "a", 1, 1, 0), 4);
    EXPECT_EQ(indexs("ab", 2, "abc", 3, 1, 1), 0);

    char out[16];
    // Lengths count one more than the characters, and the result is padded with blanks: 16 gives
    // 15 characters. Only the first abc is changed.
    changestring("abc", 4, "xyz", 4, "123abc456abc", 13, out, 16);
    EXPECT_STREQ(out, "123xyz456abc   ");
    deletestring(".z", 3, "file.z.z", 9, out, 10);
    EXPECT_STREQ(out, "file.z   ");
    // The base text ends at its first blank, so "name  x " gives name and the x is lost. The
    // suffix follows directly, then blanks up to 11 characters.
    appendstring(".keb    ", 9, "name  x ", 9, out, 12);
    EXPECT_STREQ(out, "name.keb   ");
    // A result too long for its field is cut: a length of 5 leaves four characters of abcdef.
    prependstring("ab", 3, "cdef", 5, out, 5);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(nstrlensp("word rest", 10), 4);
    // With no blank in reach the length stops at one below the given size.
    EXPECT_EQ(nstrlensp("abcdef", 4), 3);
}

}  // namespace
}  // namespace keb
