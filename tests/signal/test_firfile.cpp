/*
 * Runs the FIR coefficient reader over small files written for each case, then checks the array
 * shift, the decimating filter sums and the refusals of xscmc. The file cases go through the
 * fixture's read, which returns the error number and hands the coefficients back in a vector. The
 * other tests call their routines directly and do not use the fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/messages.h"
#include "signal/decimation.h"
#include "signal/fir_transformers.h"
#include "signal/firfile.h"

namespace keb {
namespace {

class FirFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array, and
        // dir_ is copied from it afterwards.
        char tmpl[] = "/tmp/kebfirXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::system(("rm -rf " + dir_).c_str());
    }
    // Writes the text to a file and reads it with rfir (at most 255).
    int read(const std::string& text, std::vector<float>* values) {
        const std::string path = dir_ + "/f";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        char name[129];
        // The name is handed over blank-padded to 128 columns plus the terminator.
        std::snprintf(name, sizeof name, "%-128s", path.c_str());
        float c[MFIR];
        int count = -1, nerr = -1;
        float dt = 0;
        char ident[81];
        rfir(name, sizeof name, MFIR, c, &count, &dt, ident, sizeof ident, &nerr);
        // After an error the vector comes back empty, whatever the reader left in c and count.
        if (values) values->assign(c, c + (nerr == 0 ? count : 0));
        return nerr;
    }
    std::string dir_;
};

// A first line that begins with FIR-FILT in capitals gives the coefficients as they stand; the
// others get a zero in front, so three values come back as four. Values may spread over lines and
// past blank ones, and the last needs no newline.
TEST_F(FirFile, SymmetryCountsAndLayout) {
    struct Case {
        const char* text;
        std::vector<float> want;
    } cases[] = {
        {"FIR-FILT x\n 0.01 3\n0.5 0.25 0.125\n", {0.5f, 0.25f, 0.125f}},
        {"other\n 0.01 3\n0.5 0.25 0.125\n", {0.0f, 0.5f, 0.25f, 0.125f}},
        {"fir-filt lower case is antisymmetric\n 0.01 2\n1 2\n", {0.0f, 1.0f, 2.0f}},
        {"FIR-FILT spread\n 0.01 3\n0.5\n\n  0.25\n0.125", {0.5f, 0.25f, 0.125f}},
    };
    for (const Case& c : cases) {
        std::vector<float> got;
        EXPECT_EQ(read(c.text, &got), 0) << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST_F(FirFile, MalformedFilesAre2011) {
    const char* bad[] = {
        "",                                     // no identification
        "FIR-FILT\n",                           // no second line
        "FIR-FILT\n 0.01\n1\n",                 // no count
        "FIR-FILT\n 0.01 0\n",                  // no coefficients
        "FIR-FILT\n 0.01 -4\n1\n",              // a negative count
        "FIR-FILT\n 0.01 3\n1 2\n",             // too few values
        "FIR-FILT\n 0.01 2\n1 2 3\n",           // one value more than needed
        "FIR-FILT\n 0.01 2\n1 x\n",             // not a number
    };
    for (const char* text : bad) EXPECT_EQ(read(text, nullptr), 2011) << text;
}

TEST_F(FirFile, MoreThanTheMaximumKeepsTheFirst255) {
    std::string text = "FIR-FILT many\n 1 300\n";
    // Each value equals its index, so 254 in the last place shows that the kept values are the
    // first 255, in order.
    for (int i = 0; i < 300; ++i) text += std::to_string(i) + "\n";
    std::vector<float> got;
    EXPECT_EQ(read(text, &got), 0);
    ASSERT_EQ(got.size(), 255u);
    EXPECT_EQ(got[254], 254.0f);
}

TEST(Zshft, ShiftsAndLimits) {
    float x[5] = {1, 2, 3, 4, 5};
    zshft(x, 5, 2);
    EXPECT_EQ(std::vector<float>(x, x + 5), (std::vector<float>{0, 0, 1, 2, 3}));
    // Each call works on what the one before left: {0, 0, 1, 2, 3} moved three places left is {2,
    // 3, 0, 0, 0}.
    zshft(x, 5, -3);
    EXPECT_EQ(std::vector<float>(x, x + 5), (std::vector<float>{2, 3, 0, 0, 0}));
    zshft(x, 5, 6);  // too large: unchanged
    EXPECT_EQ(std::vector<float>(x, x + 5), (std::vector<float>{2, 3, 0, 0, 0}));
    zshft(x, 5, -5);
    EXPECT_EQ(std::vector<float>(x, x + 5), (std::vector<float>{0, 0, 0, 0, 0}));
}

TEST(Decimation, CountsAndTheCentredSum) {
    const float x[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const float w[2] = {1.0f, 0.5f};
    float y[10];
    int n = 0;
    // The centres are samples 1, 4, 7 and 10. At 4 the sum is 4 + 0.5 * (3 + 5) = 8, halved to 4;
    // at 10 nothing follows, so 10 + 0.5 * 9 = 14.5 gives 7.25.
    decim(x, 10, w, 2, 1, 3, y, &n);
    ASSERT_EQ(n, 4);
    // The taps sum to 2 at zero frequency: each sum is halved.
    EXPECT_EQ(std::vector<float>(y, y + 4), (std::vector<float>{1, 4, 7, 7.25f}));
    edecim(x, 10, 1, y, &n, w, 2, -1);
    ASSERT_EQ(n, 10);
    EXPECT_EQ(y[0], 1.0f + 0.5f * 2.0f);        // nothing before the first sample
    EXPECT_EQ(y[4], 5.0f + 0.5f * (6.0f - 4.0f));
}

TEST(Xscmc, OldTransferIndexAndUnknownIndexes) {
    int nerr = 0;
    xscmc(2, &nerr);
    EXPECT_EQ(nerr, 1013);
    EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("TRANSFER with the VORQ instrument type."),
              std::string::npos);
    for (int index : {0, 15, 16}) {
        xscmc(index, &nerr);
        EXPECT_EQ(nerr, 901) << index;
        EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("in XSCMC"), std::string::npos);
    }
}

}  // namespace
}  // namespace keb
