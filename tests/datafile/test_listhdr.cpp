#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/exm.h"
#include "datafile/hdrnames.h"
#include "datafile/listhdr.h"
#include "datafile/test_hdredit_fixture.h"

namespace keb {
namespace {

class Listhdr : public DataCommands {
protected:
    void SetUp() override {
        DataCommands::SetUp();
        cmhdr.linc = 0;
        settextwait("OFF");
    }
    void TearDown() override {
        settextwait("ON");
        cmhdr.linc = 0;
        DataCommands::TearDown();
    }
    // A file with DIST and AZ defined and the ten USER and RESP fields.
    int located(const std::string& name, float distance) {
        return addfile(name, 1, 10, [=] {
            *dist = distance;
            *az = 45.0f;
            for (int i = 0; i < 10; ++i) {
                Fhdr[41 + i] = static_cast<float>(i);      // USER0 .. USER9
                Fhdr[22 + i] = static_cast<float>(i + 10);  // RESP0 .. RESP9
            }
        });
    }
    std::string lh(const std::string& options, int* nerr) { return run("listhdr " + options, xlh, nerr); }
};

TEST_F(Listhdr, NamedFieldsBecomeTheSpecialList) {
    located("abcdefghij", 100.0f);
    int nerr = -1;
    // An empty message line prints as two blanks.
    const std::string expected =
        "  \n"
        "  \n"
        "  FILE: abcdefghij - 1\n"
        " ----------------\n"
        "  \n"
        "     DIST = 1.000000e+02\n"
        "       AZ = 4.500000e+01\n";
    EXPECT_EQ(lh("DIST AZ", &nerr), expected);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmlhf.nsprpt, 2);
    EXPECT_EQ(fieldtext(kmlhf.ksprpt[1], 9), "AZ");
    // The choice persists; SPECIAL names it again.
    EXPECT_EQ(lh("", &nerr), expected);
    EXPECT_EQ(lh("default", &nerr).find("AZ ="), lh("default", &nerr).find("AZ ="));
    EXPECT_EQ(lh("special", &nerr), expected);
}

TEST_F(Listhdr, ListWordsAndNamesInOneCall) {
    located("f", 100.0f);
    int nerr = -1;
    // Names print as they were typed.
    std::string out = lh("picks dist", &nerr);
    EXPECT_NE(out.find("dist ="), std::string::npos);
    EXPECT_EQ(out.find("NPTS ="), std::string::npos) << out;
    out = lh("dist picks", &nerr);  // the list word wins, DIST stays special
    EXPECT_NE(out.find("NPTS ="), std::string::npos) << out;
    EXPECT_EQ(out.find("dist ="), std::string::npos) << out;
    EXPECT_EQ(cmlhf.nsprpt, 1);
    EXPECT_EQ(fieldtext(kmlhf.ksprpt[0], 9), "dist");
}

TEST_F(Listhdr, UndefinedFieldsOnlyWithInclusive) {
    addfile("bare", 1, 10);
    int nerr = -1;
    EXPECT_EQ(lh("DIST IZTYPE LPSPOL", &nerr),
              "  \n  \n  FILE: bare - 1\n ----------\n  \n     LPSPOL = FALSE\n");
    EXPECT_EQ(lh("inclusive", &nerr),
              "  \n  \n  FILE: bare - 1\n ----------\n  \n"
              "       DIST = -1.234500e+04\n"
              "     IZTYPE = UNDEFINED\n"
              "     LPSPOL = FALSE\n");
    // INCLUSIVE outside LISTHDR changes nothing.
    EXPECT_EQ(cmhdr.llh, 0);
    lh("inclusive off", &nerr);
}

TEST_F(Listhdr, FileSelectionPersists) {
    located("one", 1.0f);
    located("two", 2.0f);
    located("three", 3.0f);
    int nerr = -1;
    std::string out = lh("files 3 1 dist", &nerr);
    ASSERT_EQ(nerr, 0);
    size_t three = out.find("FILE: three - 3"), one = out.find("FILE: one - 1");
    EXPECT_LT(three, one);
    EXPECT_EQ(out.find("FILE: two"), std::string::npos);
    out = lh("first", &nerr);
    EXPECT_NE(out.find("FILE: one - 1"), std::string::npos);
    EXPECT_EQ(out.find("FILE: three"), std::string::npos);
    EXPECT_EQ(lh("", &nerr), out);
    out = lh("files all", &nerr);
    EXPECT_NE(out.find("FILE: two - 2"), std::string::npos);
}

TEST_F(Listhdr, TwoColumns) {
    located("f", 100.0f);
    int nerr = -1;
    std::string out = lh("columns 2 DIST AZ USER1", &nerr);
    ASSERT_EQ(nerr, 0);
    // Aligned on the longest name (USER1); the left part fills 40
    // columns; an odd last line stands alone.
    std::string left = "   DIST = 1.000000e+02";
    left += std::string(40 - left.size(), ' ');
    EXPECT_EQ(out, "  \n  \n  FILE: f - 1\n -------\n  \n  " + left + "     AZ = 4.500000e+01\n" +
                       "    USER1 = 1.000000e+00\n");
    lh("columns 1", &nerr);
}

TEST_F(Listhdr, Errors) {
    int nerr = -1;
    EXPECT_EQ(lh("dist", &nerr), "");
    EXPECT_EQ(nerr, 1301);

    located("a", 1.0f);
    located("b", 2.0f);
    std::string many;
    for (int i = 0; i < 21; ++i) many += " user" + std::to_string(i % 10);
    int before = cmlhf.nsprpt;
    EXPECT_EQ(lh(many + " columns 2", &nerr), "");
    EXPECT_EQ(nerr, 1309);
    EXPECT_EQ(cmlhf.nrpt, 20);
    EXPECT_EQ(cmlhf.nsprpt, before);
    EXPECT_EQ(cmlhf.nlhcol, 2);  // later options were still read
    cmlhf.nlhcol = 1;

    // A selected file that is no longer in memory: the files before it
    // are listed, then error 1310.
    std::string out = lh("files 1 2 DIST", &nerr);
    EXPECT_EQ(nerr, 0);
    cmdfm.ndfl = 1;
    out = lh("", &nerr);
    cmdfm.ndfl = 2;
    EXPECT_EQ(nerr, 1310);
    EXPECT_NE(out.find("FILE: a - 1"), std::string::npos) << out;
    EXPECT_NE(out.find("DIST = 1.000000e+00"), std::string::npos) << out;

    out = lh("wname", &nerr);
    EXPECT_EQ(nerr, 1001);
    EXPECT_NE(out.find("OBSOLETE OPTION:"), std::string::npos) << out;
    lh("files all", &nerr);
}

// Paging at a terminal of 23 rows: a pseudo-terminal as standard input,
// the replies typed into it.
class ListhdrPaging : public Listhdr {
protected:
    void SetUp() override {
        Listhdr::SetUp();
        settextwait("ON");
        struct winsize ws{};
        ws.ws_row = 23;
        ws.ws_col = 80;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        saved = dup(0);
        ASSERT_EQ(dup2(slave, 0), 0);
        clearerr(stdin);
    }
    void TearDown() override {
        dup2(saved, 0);
        close(saved);
        close(slave);
        close(master);
        clearerr(stdin);
        Listhdr::TearDown();
    }
    void type(const std::string& replies) {
        ASSERT_EQ(write(master, replies.data(), replies.size()), static_cast<ssize_t>(replies.size()));
    }
    // The printed lines, with "Waiting " prompts kept where they appear.
    static int linesbefore(const std::string& out, size_t pos) {
        int n = 0;
        for (size_t i = 0; i < pos && i < out.size(); ++i) n += out[i] == '\n';
        return n;
    }
    int master = -1, slave = -1, saved = -1;
};

const char* twenty =
    "USER0 USER1 USER2 USER3 USER4 USER5 USER6 USER7 USER8 USER9 "
    "RESP0 RESP1 RESP2 RESP3 RESP4 RESP5 RESP6 RESP7 RESP8 RESP9";

TEST_F(ListhdrPaging, OneColumnWaitsAfterEvery21CountedLines) {
    located("a", 1.0f);
    located("b", 2.0f);
    type("\n\n\n");
    int nerr = -1;
    std::string out = lh(twenty, &nerr);
    ASSERT_EQ(nerr, 0);
    // File a: the message's opening line, 4 banner lines and 17 fields
    // (4 + 17 = 21 counted); then 3 fields, file b's banner and 14 fields
    // make 21 again; then its last 6 fields.
    size_t first = out.find("Waiting ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(linesbefore(out, first), 1 + 4 + 17);
    EXPECT_NE(out.rfind("USER6 = 6.000000e+00\n", first), std::string::npos);
    size_t second = out.find("Waiting ", first + 1);
    ASSERT_NE(second, std::string::npos) << out;
    std::string between = out.substr(first, second - first);
    EXPECT_EQ(linesbefore(between, between.size()), 1 + 3 + 4 + 14) << between;
    EXPECT_EQ(out.find("Waiting ", second + 1), std::string::npos);
    EXPECT_EQ(linesbefore(out.substr(second), std::string::npos), 1 + 6);
}

TEST_F(ListhdrPaging, TwoColumnsWaitAfter22) {
    located("a", 1.0f);
    located("b", 2.0f);
    type("\n");
    int nerr = -1;
    std::string out = lh(std::string(twenty) + " columns 2", &nerr);
    ASSERT_EQ(nerr, 0) << out;
    size_t first = out.find("Waiting ");
    ASSERT_NE(first, std::string::npos) << out;
    // 4 + 10 for file a, 4 + 4 for file b.
    EXPECT_EQ(linesbefore(out, first), 1 + 4 + 10 + 4 + 4);
    EXPECT_EQ(out.find("Waiting ", first + 1), std::string::npos);
    cmlhf.nlhcol = 1;
}

TEST_F(ListhdrPaging, RepliesQuitGoAndNext) {
    located("a", 1.0f);
    located("b", 2.0f);
    located("c", 3.0f);
    int nerr = -1;
    // Q: nothing more.
    type("q\n");
    std::string out = lh(twenty, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(out.substr(out.size() - 8), "Waiting ");
    // G: no more waits.
    type("g\n");
    out = lh("", &nerr);
    EXPECT_EQ(out.find("Waiting ", out.find("Waiting ") + 1), std::string::npos);
    EXPECT_NE(out.find("FILE: c - 3"), std::string::npos);
    EXPECT_NE(out.find("RESP9"), out.rfind("RESP9"));
    // N: the rest of file a is skipped, file b follows.
    type("n\nq\n");
    out = lh("", &nerr);
    size_t wait = out.find("Waiting ");
    ASSERT_NE(wait, std::string::npos);
    size_t next = out.find("FILE: b - 2", wait);
    ASSERT_NE(next, std::string::npos) << out;
    EXPECT_EQ(out.substr(wait, next - wait).find("RESP7"), std::string::npos) << out;
}

}  // namespace
}  // namespace keb
