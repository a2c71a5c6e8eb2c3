// The CSS 2.8 flat-file reader on sets written by tests/formats/css28.py
// from the CSS 2.8 column layouts: waveforms with distinct wfids and the
// load date, their samples found beside the wfdisc file, the set's origin
// as one origin, one event and an "evid" tag per waveform, and arrivals
// joined to the waveform they fall in, each with its own arid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "formats/cssflat.h"
#include "formats/formats_fixture.h"
#include "workset/dbltree.h"
#include "workset/timefuncs.h"
#include "workset/workset_fixture.h"
#include "workset/worksets.h"

namespace keb {
namespace {

using testing::ScratchDir;

const std::string kCss28 = std::string(KEB_SOURCE_DIR) + "/tests/formats/css28.py";

class Css28 : public testing::WorksetTest {
protected:
    ScratchDir dir;
    char old[4096] = {};
    void SetUp() override {
        testing::WorksetTest::SetUp();
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        ASSERT_EQ(std::system(("/usr/bin/python3 " + kCss28 + " author " + dir.path).c_str()), 0);
    }
    void TearDown() override {
        tvDeleteAllWorkSets();
        EXPECT_EQ(chdir(old), 0);
        testing::WorksetTest::TearDown();
    }
    int read(const std::string& set, int verbose = 0, char** phases = nullptr, int nPhases = 0) {
        std::string name = dir.path + "/" + set + "/ev.wfdisc";
        std::vector<char> text(name.begin(), name.end());
        text.push_back('\0');
        int merge = 1;
        const int n = cssReadFlatFiles(text.data(), "ws", 0, 1000, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                       nullptr, 0, nullptr, 0, nullptr, 0, phases, nPhases, verbose, 0.9, &merge);
        EXPECT_EQ(merge, 0);  // a CSS 2.8 set is always merged with the flag 0
        return n;
    }
};

TEST_F(Css28, EventSetBecomesCss30Rows) {
    EXPECT_EQ(GetWfdiscVersion((dir.path + "/one/ev.wfdisc").c_str()), 28);
    // The directory column names no directory: the sample files are found
    // beside the wfdisc file; a quiet read names only the one it misses.
    std::string out = captured([&] { EXPECT_EQ(read("one"), 3); });
    EXPECT_EQ(out, "Cannot open waveform file(missing.w). Skipping trace...\n");
    DBlist tree = tvGetDefaultTree();
    const std::string today = tmListEpochTime(tmGetEpochTime(), 18);

    // Waveforms: columns, samples from beside the wfdisc file, distinct wfids.
    EXPECT_EQ(testing::column<15>(tree, [](const wfdisc& w) {
                  return std::string(w.sta) + "/" + w.chan + "/" + std::to_string(w.nsamp) + "/" + w.dattype + "/" +
                         w.instype + "/" + w.segtype;
              }),
              "ABC/BZ/100/t4/ss1/o,ABC/BE/50/t4/ss1/o,AB/BZ/10/t4/ss1/o");
    std::set<int> wfids;
    for (auto* w = dblFirst<15>(tree); w != nullptr; w = w->next) {
        wfids.insert(w->element->wfid);
        EXPECT_GT(w->element->wfid, 0);
        EXPECT_EQ(w->element->lddate, today);
        EXPECT_DOUBLE_EQ(w->element->time, 918000000.0);
        EXPECT_FLOAT_EQ(w->element->samprate, 10.0f);
        EXPECT_EQ(w->element->jdate, 1999032);
    }
    EXPECT_EQ(wfids.size(), 3u);
    auto* first = dblFirst<15>(tree);
    EXPECT_EQ(first->seis->i[99], 49.5f);
    EXPECT_EQ(first->next->seis->i[49], -49.0f);

    // The one origin: an origin, its event and an "evid" tag per waveform.
    ASSERT_EQ(count<8>(tree), 1);
    ASSERT_EQ(count<4>(tree), 1);
    const auto& o = *dblFirst<8>(tree)->element;
    const auto& e = *dblFirst<4>(tree)->element;
    EXPECT_DOUBLE_EQ(o.time, 917999970.0);
    EXPECT_DOUBLE_EQ(o.lat, 35.5);
    EXPECT_DOUBLE_EQ(o.depth, 12.0);
    EXPECT_DOUBLE_EQ(o.mb, 5.5);
    EXPECT_EQ(o.nass, 12);
    EXPECT_EQ(o.grn, 41);
    EXPECT_STREQ(o.etype, "qt");
    EXPECT_STREQ(o.auth, "locator");
    EXPECT_EQ(e.evid, o.evid);
    EXPECT_EQ(e.prefor, o.orid);
    EXPECT_STREQ(e.auth, "locator");
    EXPECT_EQ(e.lddate, today);
    std::string evidTags, aridTags;
    for (auto* t = dblFirst<16>(tree); t != nullptr; t = t->next) {
        std::string line = std::to_string(t->element->tagid) + ":" + std::to_string(t->element->wfid) + " ";
        if (std::string(t->element->tagname) == "evid") evidTags += line;
        else aridTags += std::string(t->element->tagname) + line;
    }
    std::string want;
    for (auto* w = dblFirst<15>(tree); w != nullptr; w = w->next)
        want += std::to_string(o.evid) + ":" + std::to_string(w->element->wfid) + " ";
    EXPECT_EQ(evidTags, want);

    // Arrivals: both of ABC BZ join its waveform and the short station's
    // joins its own, each with a distinct arid; the early one joins none.
    ASSERT_EQ(count<2>(tree), 3);
    std::set<int> arids;
    std::string arrivals;
    for (auto* a = dblFirst<2>(tree); a != nullptr; a = a->next) {
        arids.insert(a->element->arid);
        arrivals += std::string(a->element->sta) + "/" + a->element->iphase + "/" + a->element->auth + "/" +
                    std::to_string(static_cast<int>(a->element->amp)) + " ";
    }
    EXPECT_EQ(arrivals, "ABC/P/ana/120 ABC/S/ana/300 AB/Pn/ana/10 ");
    EXPECT_EQ(arids.size(), 3u);
    const int abc = first->element->wfid, ab = first->next->next->element->wfid;
    auto* a = dblFirst<2>(tree);
    EXPECT_EQ(aridTags, "arid" + std::to_string(a->element->arid) + ":" + std::to_string(abc) + " arid" +
                            std::to_string(a->next->element->arid) + ":" + std::to_string(abc) + " arid" +
                            std::to_string(a->next->next->element->arid) + ":" + std::to_string(ab) + " ");
}

TEST_F(Css28, TwoOriginsGiveNoEventAndListsSelectArrivals) {
    char p[] = "S";
    char* phases[] = {p};
    const std::string out0 = captured([&] { EXPECT_EQ(read("two", 0, phases, 1), 3); });
    EXPECT_NE(out0.find("Cannot open waveform file(missing.w). Skipping trace...\n"), std::string::npos);
    DBlist tree = tvGetDefaultTree();
    EXPECT_EQ(count<8>(tree), 0);
    EXPECT_EQ(count<4>(tree), 0);
    ASSERT_EQ(count<2>(tree), 1);
    EXPECT_STREQ(dblFirst<2>(tree)->element->iphase, "S");
    // Missing origin and arrival files are reported when verbose.
    ASSERT_EQ(std::remove((dir.path + "/two/ev.origin").c_str()), 0);
    const std::string out = captured([&] { EXPECT_EQ(read("two", 1), 3); });
    EXPECT_NE(out.find("Missing schema file \t(" + dir.path + "/two/ev.origin).\n"), std::string::npos) << out;
    EXPECT_NE(out.find("3 traces read into CSStree\n"), std::string::npos) << out;
}

TEST_F(Css28, RowWithoutSampleFileNameReadsNothing) {
    // An empty dfile names the set's directory itself, which opens but holds
    // no samples: the row is skipped before anything is allocated for it.
    std::string line;
    {
        FILE* f = std::fopen((dir.path + "/one/ev.wfdisc").c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buf[512];
        ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
        std::fclose(f);
        line = buf;
    }
    line.replace(35, 8, "88064629");
    line.replace(137, 20, std::string(20, ' '));
    FILE* f = std::fopen((dir.path + "/one/big.wfdisc").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(line.c_str(), f);
    std::fclose(f);
    std::string name = dir.path + "/one/big.wfdisc";
    int merge = 0;
    const std::string out = captured([&] {
        EXPECT_EQ(cssReadFlatFiles(name.data(), "ws", 0, 1000, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                   0, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0.9, &merge),
                  0);
    });
    EXPECT_EQ(out, "Cannot open waveform file(). Skipping trace...\n");
}

}  // namespace
}  // namespace keb
