// Text-table reading: content descriptions, format value counts and the
// split of free-format lines by column role.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/texttable.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {
namespace {

// Prepares the message texts for the process and empties the current message before a test, so
// message() reports what that test itself produced.
class TextTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The 0 keeps a KEBAUX that the environment already holds; the built-in directory is a
        // fallback.
        setenv("KEBAUX", KEB_AUX_DIR, 0);
        // SetUp runs again for the next test in the same process, so the static flag limits the
        // loading to the first one.
        static bool messages = false;
        if (!messages) {
            inimsg();
            messages = true;
        }
        clrmsg();
    }
    // Reads the first line of the current message. The length passed is the whole field, hence the
    // + 1.
    static std::string message() { return fieldtext(kmmsg.kmsglines[0], MCMSG + 1); }
};

struct Decoded {
    int ncols = 0, nx = 0, ny = 0, rest = 0, nerr = 0;
    std::vector<int> roles;
};

// The roles start at 99, which is no channel number in a table of at most 40 columns, so an entry
// that decont leaves alone shows up. The NUL is appended to the string itself so that size()
// counts it.
Decoded decode(const std::string& text, int maxcols) {
    Decoded d;
    d.roles.assign(static_cast<size_t>(maxcols), 99);
    std::string field = text + '\0';
    decont(field.c_str(), static_cast<int>(field.size()), maxcols, &d.ncols, &d.nx, &d.ny, d.roles.data(),
           &d.rest, &d.nerr);
    return d;
}

TEST_F(TextTable, ContentDescriptions) {
    const int X = COLX, I = COLIGNORE, L = COLLABEL;
    // Channels are numbered in order of appearance, skipping other roles: in DTNI2Y the last Y is
    // channel 3 although it stands in column 6. Y9Y9Y9Y9Y4 gives 4 * 9 + 4 = 40 columns, exactly
    // the limit. XR. with 8 columns takes one X and three pairs, 7 columns, because a fourth pair
    // would need a ninth. A rest of 1 marks a description that ended in ".".
    struct Case {
        const char* text;
        int maxcols, ncols, nx, ny, rest;
        std::vector<int> first;  // roles of the first columns
    } cases[] = {
        {"XY3", 40, 4, 1, 3, 0, {X, 1, 2, 3, I}},
        {"P2L", 40, 5, 2, 2, 0, {X, 1, X, 2, L, I}},
        {"R", 40, 2, 1, 1, 0, {1, X, I}},
        {"DTNI2Y", 40, 6, 1, 3, 0, {X, 1, 2, I, I, 3, I}},
        {"L1Y", 40, 2, 0, 1, 0, {L, 1}},
        {"Y9Y9Y9Y9Y4", 40, 40, 0, 40, 0, {1, 2, 3}},
        {"XI.", 10, 10, 1, 0, 1, {X, I, I, I, I, I, I, I, I, I}},
        // Anything after the "." is not read.
        {"Y.Z", 5, 5, 0, 5, 1, {1, 2, 3, 4, 5}},
        // Pairs fill up to the last full pair before the last column.
        {"P.", 40, 38, 19, 19, 1, {X, 1, X, 2}},
        {"XR.", 8, 7, 4, 3, 1, {X, 1, X, 2, X, 3, X, I}},
        {"", 40, 0, 0, 0, 0, {I, I}},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.text, c.maxcols);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d.nerr, 0);
        EXPECT_EQ(d.ncols, c.ncols);
        EXPECT_EQ(d.nx, c.nx);
        EXPECT_EQ(d.ny, c.ny);
        EXPECT_EQ(d.rest, c.rest);
        // Most lists run one entry past ncols, which checks that the column after the last
        // described one is COLIGNORE.
        for (size_t j = 0; j < c.first.size(); ++j) EXPECT_EQ(d.roles[j], c.first[j]) << "column " << j + 1;
    }
    // Y. maps every one of 40 columns to its own channel.
    Decoded all = decode("Y.", 40);
    for (int j = 0; j < 40; ++j) EXPECT_EQ(all.roles[static_cast<size_t>(j)], j + 1);
}

TEST_F(TextTable, BadContentDescriptions) {
    // Y9Y9Y9Y9Y5 asks for 41 columns and P3 for 6 where 5 exist. The limit quoted in the text
    // follows maxcols. Letters are case-sensitive: y is refused where Y is accepted.
    struct Case {
        const char* text;
        int maxcols, nerr;
        const char* message;
    } cases[] = {
        {"L2", 40, 1359, "Illegal content description; column limit is 40"},
        {"L.", 40, 1359, "Illegal content description; column limit is 40"},
        {"Y9Y9Y9Y9Y5", 40, 1359, "Illegal content description; column limit is 40"},
        {"P3", 5, 1359, "Illegal content description; column limit is 5"},
        {"Z", 40, 1360, "Illegal content description letter: Z"},
        {"N.", 40, 1360, "Illegal content description letter: N"},
        {"XYy", 40, 1360, "Illegal content description letter: y"},
    };
    for (const auto& c : cases) {
        // Without this, a case that set no message could match the text left by the one before.
        clrmsg();
        Decoded d = decode(c.text, c.maxcols);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d.nerr, c.nerr);
        EXPECT_EQ(message(), c.message);
    }
}

TEST_F(TextTable, FormatValueCounts) {
    // Repeat counts add up over the numeric items: F10.3 and 2E12.4 make 1 + 2 = 3. A8 and 3X
    // supply no number and count as 0.
    struct Case {
        const char* format;
        int count;
    } cases[] = {
        {"(5G15.7)", 5}, {"(F10.3,2E12.4)", 3}, {"(A8)", 0}, {"(12F6.1)", 12},
        {"(G15.7,3X,F8.2)", 2}, {"", 0}, {"(F)", 1},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that detnum stores a result even when the count is 0.
        int n = -1;
        // Trailing blanks imitate a padded fixed-width field; the + 1 below includes the
        // terminating NUL.
        std::string f = std::string(c.format) + "   ";
        detnum(f.c_str(), static_cast<int>(f.size()) + 1, &n);
        EXPECT_EQ(n, c.count) << c.format;
    }
}

struct Split {
    int nread = 0, nerr = 0;
    std::vector<float> values;
    std::string label;
};

// Runs cnvfre on one line. Values start at -1 and the label at "unset" so that untouched ones can
// be told apart, and columns past the given roles are ignored. roles must not hold more than
// maxcols entries.
Split split(const std::string& line, const std::vector<int>& roles, int maxcols = 40) {
    Split s;
    s.values.assign(static_cast<size_t>(maxcols), -1.0f);
    std::vector<int> icol(static_cast<size_t>(maxcols), COLIGNORE);
    for (size_t j = 0; j < roles.size(); ++j) icol[j] = roles[j];
    char label[21];
    setfield(label, 21, "unset");
    std::string text = line + '\0';
    cnvfre(text.c_str(), static_cast<int>(text.size()), maxcols, &s.nread, s.values.data(), icol.data(), label,
           21, 0, &s.nerr);
    s.label = fieldtext(label, 21);
    return s;
}

TEST_F(TextTable, FreeFormatLines) {
    // Columns by role: X, a channel, ignored, the label.
    Split s = split("  1.5  -2e3 skipped  a-very-long-label-of-many-characters  7 ", {COLX, 1, COLIGNORE, COLLABEL});
    EXPECT_EQ(s.nerr, 0);
    // nread counts words, not stored values: the ignored third word and the undescribed fifth are
    // included.
    EXPECT_EQ(s.nread, 5);
    EXPECT_FLOAT_EQ(s.values[0], 1.5f);
    EXPECT_FLOAT_EQ(s.values[1], -2000.0f);
    EXPECT_FLOAT_EQ(s.values[2], -1.0f);  // ignored: untouched
    EXPECT_FLOAT_EQ(s.values[4], -1.0f);  // beyond the description: untouched
    // The 21-byte field leaves room for 20 characters and the NUL, so the label is cut after "of".
    EXPECT_EQ(s.label, "a-very-long-label-of");

    // A word in a numeric column that is no number ends the line with the
    // converter's code; words in other columns are not converted.
    Split bad = split("1 x 3", {1, 2, 3});
    EXPECT_GT(bad.nerr, 0);
    EXPECT_LT(bad.nerr, 100);
    // The same x passes once its column is ignored.
    EXPECT_EQ(split("1 x 3", {1, COLIGNORE, 2}).nerr, 0);

    // An empty line reads no columns.
    Split empty = split("     ", {1});
    EXPECT_EQ(empty.nerr, 0);
    EXPECT_EQ(empty.nread, 0);
}

TEST_F(TextTable, LineLengthLimit) {
    std::vector<int> all(40);
    for (int j = 0; j < 40; ++j) all[static_cast<size_t>(j)] = j + 1;
    std::string line;
    // The blank after each number makes the "40" appended below a separate fortieth value instead
    // of extending 39.
    for (int j = 1; j <= 39; ++j) line += std::to_string(j) + " ";
    Split ok = split(line, all);
    EXPECT_EQ(ok.nerr, 0);
    EXPECT_EQ(ok.nread, 39);
    EXPECT_FLOAT_EQ(ok.values[38], 39.0f);

    clrmsg();
    Split over = split(line + "40", all);
    EXPECT_EQ(over.nerr, 1358);
    EXPECT_EQ(message(), "Too many values on line; limit is 40");
    // Further values after the fortieth do not change the code.
    EXPECT_EQ(split(line + "40 41 42", all).nerr, 1358);
}

TEST_F(TextTable, FormattedReadsAreANotice) {
    testing::internal::CaptureStdout();
    // The sevens and the -1 are markers: the call must leave v alone but set nerr to 0. The
    // lengths 6 and 8 count the NULs of the two strings.
    float v[3] = {7, 7, 7};
    int nerr = -1;
    cnvfmt("1 2 3", 6, "(3F5.1)", 8, 3, v, &nerr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "formatted reads are not supported in KEB2000 yet\n");
    EXPECT_EQ(nerr, 0);
    EXPECT_FLOAT_EQ(v[0], 7.0f);
}

}  // namespace
}  // namespace keb
