// The line writers of REPORT: each adds its lines to the current message
// in the layout every report item shares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command/report.h"
#include "runtime/exm.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {
namespace {

class ReportLines : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KEBAUX", KEB_AUX_DIR, 0);
        inimsg();
        setmsg("OUTPUT", 99);
    }
    void TearDown() override { clrmsg(); }

    // The lines added after the message's empty first line.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (int i = 1; i < cmmsg.nmsglines; ++i) out.push_back(fieldtext(kmmsg.kmsglines[i], MCMSG + 1));
        return out;
    }
};

TEST_F(ReportLines, OneLineWriters) {
    replv("COLOR option$", 13, 1);
    replv("FILEID display$", 15, 0);
    repiv("Current linestyle$", 18, 3);
    reprv("SIZE of title$", 13, 0.0123456789);
    using V = std::vector<std::string>;
    EXPECT_EQ(lines(), (V{"   COLOR option is ON", "   FILEID display is OFF", "   Current linestyle is     3",
                          "   SIZE of title is     0.012346"}));
    clrmsg();
    setmsg("OUTPUT", 99);
    repav("HYPO pick file$", 15, "hypo.pck    ", 13);
    repkv("Text of title$", 14, "My title   ", 12);
    repav("Empty$", 6, "        ", 9);
    EXPECT_EQ(lines(), (V{"   HYPO pick file is hypo.pck", "   Text of title is 'My title'", "   Empty is"}));
}

TEST_F(ReportLines, IntegerListsFiveAPerLine) {
    const int styles[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The label keeps its own colon; " is:" follows it.
    repivl("WIDTH increment LIST:$", 22, styles, 8);
    using V = std::vector<std::string>;
    EXPECT_EQ(lines(), (V{"   WIDTH increment LIST: is:", "               1    2    3    4    5",
                          "               6    7    8"}));
}

TEST_F(ReportLines, TimeWindows) {
    reprtw("CUT option$", 11, 1, "B       ", "E       ", 0.0f, -10.5f);
    reprtw("XLIM option$", 12, 0, "T0      ", "T1      ", 1.0f, 2.0f);
    using V = std::vector<std::string>;
    EXPECT_EQ(lines(), (V{"   CUT option is ON", "   Start is B            0", "   Stop  is E        -10.5",
                          "   XLIM option is OFF"}));
}

// HELP REPORT lists exactly the item words REPORT takes: the first word of
// each line of its ITEMS section against the item table.
TEST(ReportHelp, ThePageListsEveryItemAndNoOther) {
    iniexm();
    std::set<std::string> table;
    for (int i = 0; i < cmexm.nrepwords; ++i) table.insert(fieldtext(kmexm.krepwords[i], 9));
    std::ifstream page(std::string(KEB_AUX_DIR) + "/help/report");
    ASSERT_TRUE(page) << "no help page";
    std::set<std::string> listed;
    bool items = false;
    for (std::string line; std::getline(page, line);) {
        if (line == "ITEMS") {
            items = true;
            continue;
        }
        if (items && !line.empty() && line[0] != ' ') break;  // the next section
        std::istringstream words(line);
        std::string first;
        if (items && words >> first) listed.insert(first);
    }
    EXPECT_EQ(listed, table);
}

}  // namespace
}  // namespace keb
