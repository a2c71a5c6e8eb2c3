// CSS 3.0 flat files: the writer column by column (checked by an
// independent reader of the published layouts, tests/formats/css30.py),
// the reader on written and on hand-made sets, the selection lists, the
// loading frame's limits and the string lists of the reading commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/header.h"
#include "formats/cssflat.h"
#include "runtime/messages.h"
#include "formats/formats_fixture.h"
#include "formats/kebtrace.h"
#include "formats/formats_fixture.h"
#include "formats/loadframe.h"
#include "workset/css_null.h"
#include "workset/dbltree.h"
#include "workset/tvmemory.h"
#include "workset/workset_fixture.h"
#include "workset/worksets.h"

namespace keb {
namespace {

using testing::ScratchDir;
using testing::count;
using testing::run;

const std::string kCss30 = std::string(KEB_SOURCE_DIR) + "/tests/formats/css30.py";

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

template <int T>
auto* nth(DBlist tree, int k) {
    auto* e = dblFirst<T>(tree);
    while (k-- > 0 && e != nullptr) e = e->next;
    return e;
}

int read_set(const std::string& wfdisc, const char* workset, int maxTraces = 1000, int verbose = 0,
             char** stations = nullptr, int nStations = 0, char** bands = nullptr, int nBands = 0,
             char** orients = nullptr, int nOrients = 0, char** files = nullptr, int nFiles = 0,
             double mem = 0.9, int* merge = nullptr) {
    std::vector<char> name(wfdisc.begin(), wfdisc.end());
    name.push_back('\0');
    int flag = 0;
    return cssReadFlatFiles(name.data(), workset, 0, maxTraces, stations, nStations, nullptr, 0, bands, nBands,
                            nullptr, 0, orients, nOrients, nullptr, 0, files, nFiles, nullptr, 0, verbose, mem,
                            merge != nullptr ? merge : &flag);
}

// The shared trace header with a second pick and two user values.
KEBheader header(const char* sta, const char* chan, int wfid) {
    KEBheader h = traceheader(sta, chan, wfid);
    h.t1 = 0.5f;
    put8(h.kt1, "S");
    h.user0 = 3.7f;
    h.user1 = -3.7f;
    return h;
}

class CssFlat : public ::testing::Test {
protected:
    ScratchDir dir;
    char old[4096] = {};
    void SetUp() override {
        setenv("KEBAUX", KEB_AUX_DIR, 0);
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
    }
    void TearDown() override {
        tvDeleteAllWorkSets();
        tvSetMemoryQueries(nullptr);
        EXPECT_EQ(chdir(old), 0);
    }
    std::string author() {
        int status = 0;
        std::string out = run("/usr/bin/python3 " + kCss30 + " author " + dir.path + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return dir.path;
    }
};

std::vector<float> samples_of(int k) {
    std::vector<float> s(100);
    for (int n = 0; n < 100; ++n) s[static_cast<std::size_t>(n)] = std::sin(0.1f * static_cast<float>(n + k)) * 1e3f;
    return s;
}

TEST_F(CssFlat, WrittenSetHoldsEveryFieldInItsColumnsAndReadsBack) {
    std::vector<float> s1 = samples_of(1), s12 = samples_of(12);
    KEBheader h1 = header("ABC", "BHZ", 1), h12 = header("ABC", "BHN", 12);
    kebKEBdata d1{1, nullptr, s1.data()}, d12{1, nullptr, s12.data()};
    ASSERT_EQ(kebLoadFromHeaderAndData(&h1, &d1, "ws", 0, -1, 1, 1), 1);
    ASSERT_EQ(kebLoadFromHeaderAndData(&h12, &d12, "ws", 0, -1, 1, 1), 1);
    ASSERT_EQ(mkdir("out", 0777), 0);
    std::string out = captured([] { EXPECT_EQ(WriteCSSflatFiles("ws", "out/run1"), 1); });

    // wfdisc lines: 284 characters, dir and dfile in their columns.
    std::vector<std::string> wf = lines_of("out/run1.wfdisc");
    ASSERT_EQ(wf.size(), 2u);
    for (const std::string& l : wf) EXPECT_EQ(l.size(), 284u);
    EXPECT_EQ(wf[1].substr(148, 4), "out ");
    EXPECT_EQ(wf[1].substr(213, 18), "run1ABC00000012.w ");
    EXPECT_EQ(wf[0].substr(213, 18), "run1ABC00000001.w ");
    // The sample file equals the samples, read by NumPy as big-endian floats.
    std::string np = run("/usr/bin/python3 -c \"import numpy; print(' '.join(repr(float(x)) for x in "
                         "numpy.fromfile('out/run1ABC00000012.w', dtype='>f4')))\"");
    std::istringstream in(np);
    std::vector<float> back;
    for (double v; in >> v;) back.push_back(static_cast<float>(v));
    EXPECT_EQ(back, s12);
    // Tables without rows have no file.
    for (const char* t : {"gregion", "instrument", "origerr", "sensor", "stassoc"})
        EXPECT_FALSE(exists(std::string("out/run1.") + t)) << t;
    for (const char* t : {"wfdisc", "wftag", "event", "origin", "arrival", "assoc", "site", "sitechan", "kebdata"})
        EXPECT_TRUE(exists(std::string("out/run1.") + t)) << t;

    // Every field of every row, in its columns, by the independent reader
    // (which also checks every line's length).
    {
        std::ofstream e("expected.txt");
        e << dump_rows(tvGetDefaultTree());
    }
    int status = 0;
    std::string report = run("/usr/bin/python3 " + kCss30 + " check out/run1 expected.txt", &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find(" 0 wrong"), std::string::npos) << report;

    // Read back into an empty workset: both traces with byte-equal samples.
    out = captured([] { EXPECT_EQ(read_set("out/run1.wfdisc", "back"), 2); });
    DBlist tree = tvGetDefaultTree();
    ASSERT_EQ(count<15>(tree), 2);
    auto* w = nth<15>(tree, 1);
    EXPECT_STREQ(w->element->dfile, "run1ABC00000012.w");
    ASSERT_NE(w->seis->i, nullptr);
    EXPECT_EQ(std::memcmp(w->seis->i, s12.data(), 100 * sizeof(float)), 0);
    EXPECT_EQ(count<4>(tree), 1);
    EXPECT_EQ(count<8>(tree), 1);
    EXPECT_EQ(count<2>(tree), 4);
    EXPECT_EQ(count<17>(tree), 2);
    EXPECT_EQ(nth<17>(tree, 0)->element->userdata.value[0], 3.0f);
    EXPECT_EQ(nth<17>(tree, 0)->element->userdata.value[1], -3.0f);
}

TEST_F(CssFlat, FieldFormatsTruncationsAndSampleFileNames) {
    tvCreateEmptyWorkset("ws");
    DBlist tree = tvMakeDefaultTree();
    // Two rows of one station with null wfids, and one with only its first
    // sample array; each is tagged so that orphan collection keeps it.
    std::vector<float> a(4, 1.5f), b(4, -2.0f), c(4, 7.0f);
    for (int k = 0; k < 3; ++k) {
        auto* w = testing::add<15>(tree);
        testing::put(w->element->sta, k == 2 ? "A/\x01" : "ABC");
        testing::put(w->element->chan, "BHZ");
        w->element->time = 1000.0 + k;
        w->element->jdate = 1999032;
        w->element->samprate = 10.0f;
        w->element->wfid = k == 2 ? 3 : -1;
        w->element->nsamp = 4;
        if (k == 2) {
            float* made = tvNewArray<float>(4);
            std::memcpy(made, c.data(), 16);
            setrowsamples(w->seis->r, made);
        } else {
            dblSetTraceData(w, IMAGDATA, k == 0 ? a.data() : b.data(), 4);
        }
    }
    auto* as = testing::add<3>(tree);
    as->element->arid = 1;
    as->element->orid = 1;
    as->element->belief = 0.5;
    auto* as2 = testing::add<3>(tree);
    as2->element->arid = 2;
    as2->element->orid = 1;
    auto* sc = testing::add<12>(tree);
    testing::put(sc->element->sta, "ABC");
    testing::put(sc->element->chan, "BHZ");
    sc->element->ondate = 1970001;
    auto* kd = testing::add<17>(tree);
    kd->element->userdata.value[0] = 3.7f;
    kd->element->userdata.value[1] = -3.7f;

    std::string out = captured([] { EXPECT_EQ(WriteCSSflatFiles("ws", "b"), 1); });
    std::vector<std::string> wf = lines_of("b.wfdisc");
    ASSERT_EQ(wf.size(), 3u);
    EXPECT_EQ(wf[0].substr(213, 16), "bABC-0000001.w  ");
    EXPECT_EQ(wf[1].substr(213, 16), "bABC-0000001_2.w");
    EXPECT_EQ(wf[2].substr(213, 16), "bA__00000003.w  ");
    EXPECT_EQ(wf[2].substr(148, 2), ". ");
    EXPECT_EQ(wf[2].substr(143, 2), "t4");
    // Each sample file holds its own trace; the first-array-only trace too.
    std::string np = run("/usr/bin/python3 -c \"import numpy; [print(list(numpy.fromfile(f, dtype='>f4'))) for f in "
                         "('bABC-0000001.w', 'bABC-0000001_2.w', 'bA__00000003.w')]\"");
    EXPECT_EQ(np, "[1.5, 1.5, 1.5, 1.5]\n[-2.0, -2.0, -2.0, -2.0]\n[7.0, 7.0, 7.0, 7.0]\n");
    std::vector<std::string> ac = lines_of("b.assoc");
    ASSERT_EQ(ac.size(), 2u);
    EXPECT_EQ(ac[0].substr(34, 5), "0.50 ");
    EXPECT_EQ(ac[1].substr(34, 5), "-1.0 ");
    EXPECT_EQ(ac[0].substr(85, 8), "-99999. ");
    std::vector<std::string> kl = lines_of("b.kebdata");
    ASSERT_EQ(kl.size(), 1u);
    EXPECT_EQ(kl[0].substr(9, 9), "       3 ");
    EXPECT_EQ(kl[0].substr(27, 9), "      -3 ");
    std::vector<std::string> sl = lines_of("b.sitechan");
    ASSERT_EQ(sl.size(), 1u);
    EXPECT_EQ(sl[0].substr(58, 14), "-10000 -10000 ");
    EXPECT_NE(out.find("-10000000000.0 truncated to (-10000) in order to fit format requirements.\n"),
              std::string::npos)
        << out;

    // The null angle comes back null, not as an angle of -10000 degrees.
    captured([] { EXPECT_EQ(read_set("b.wfdisc", "back"), 3); });
    sitechanList* back = dblFirst<12>(tvGetDefaultTree());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->element->hang, nullSitechan.hang);
    EXPECT_EQ(back->element->vang, nullSitechan.vang);
}

TEST_F(CssFlat, WriterRefusals) {
    struct Case {
        const char* workset;
        const char* base;
        const char* message;
        int msgnum;  // the current message left for the command to report
    } cases[] = {
        {"ws", "", "Invalid basename!\n", 0},
        {"", "b", "Invalid worksetname! Cannot write CSS binary data to file.\n", 0},
        {"none", "b", "Workset none is empty orig does not exist!\n", 0},
        // The file that could not be opened: the numbered message alone,
        // naming it with the system's reason, for the command to report.
        {"ws", "nodir/x", "", 101},
        // Refused with 916, the current message, and nothing printed.
        {"ws", "d/0123456789012345678901234567890123456789", "", 916},
    };
    tvCreateEmptyWorkset("ws");
    auto* w = testing::add<15>(tvMakeDefaultTree());
    testing::put(w->element->sta, "ABC");
    w->element->wfid = 1;
    for (const Case& c : cases) {
        clrmsg();
        std::string out = captured([&] { EXPECT_EQ(WriteCSSflatFiles(c.workset, c.base), 0); });
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(cmmsg.msgnum, c.msgnum) << c.base;
    }
    clrmsg();
    EXPECT_FALSE(exists("d"));
    EXPECT_FALSE(exists("b.wfdisc"));
}

TEST_F(CssFlat, ReaderLoadsOnlyJoinedRows) {
    author();
    std::string out = captured([] { EXPECT_EQ(read_set("set/run.wfdisc", "ws"), 2); });
    EXPECT_NE(out.find("Cannot open waveform file(x.w). Skipping trace...\n"), std::string::npos) << out;
    DBlist tree = tvGetDefaultTree();
    ASSERT_EQ(count<15>(tree), 2);
    // The relative dir found beside the wfdisc file is stored joined.
    const wfdisc& w0 = *nth<15>(tree, 0)->element;
    EXPECT_STREQ(w0.dir, "set/wdata");
    EXPECT_EQ(nth<15>(tree, 0)->seis->i[99], 49.5f);
    const wfdisc& w1 = *nth<15>(tree, 1)->element;
    EXPECT_STREQ(w1.dir, "set/.");
    EXPECT_EQ(nth<15>(tree, 1)->seis->i[0], 100.0f);
    EXPECT_EQ(nth<15>(tree, 1)->seis->i[9], 109.0f);

    struct Count {
        int table, rows;
    } counts[] = {{16, 3}, {4, 1}, {8, 1}, {2, 2}, {3, 1}, {12, 1}, {11, 1}, {1, 1},
                  {9, 2},  {17, 1}, {7, 1}, {10, 1}, {6, 1}, {5, 1}, {13, 1}};
    for (const Count& c : counts) {
        int n = 0;
        for (DBelement e = dblNextTableInstance(nullptr, tree, c.table); e; e = dblNextTableInstance(e, tree, c.table))
            ++n;
        EXPECT_EQ(n, c.rows) << tableName(c.table);
    }
    EXPECT_EQ(dblFirst<8>(tree)->element->orid, 200);
    // Every line of a joined comment comes, in the file's order.
    EXPECT_STREQ(dblFirst<9>(tree)->element->remark, "first");
    EXPECT_STREQ(nth<9>(tree, 1)->element->remark, "second");
    EXPECT_EQ(dblFirst<12>(tree)->element->hang, nullSitechan.hang);
    // The arrival without an arid got the next one and a new "arid" tag
    // that joins it to its waveform by station, channel and time.
    const arrival& a1 = *nth<2>(tree, 1)->element;
    EXPECT_EQ(a1.arid, 301);
    wftagList* tag = nth<16>(tree, 2);
    EXPECT_STREQ(tag->element->tagname, "arid");
    EXPECT_EQ(tag->element->tagid, 301);
    EXPECT_EQ(tag->element->wfid, 5);
}

TEST_F(CssFlat, SingleOriginLineIsTheSetsOrigin) {
    author();
    // One origin line, tagged through its evid but not the event's prefor:
    // it is loaded, becomes the prefor, and every waveform points to its
    // event; arrival tags stay.
    captured([&] { EXPECT_EQ(read_set(dir.path + "/one/one.wfdisc", "ws"), 2); });
    DBlist tree = tvGetDefaultTree();
    ASSERT_EQ(count<8>(tree), 1);
    EXPECT_EQ(dblFirst<8>(tree)->element->orid, 20);
    ASSERT_EQ(count<4>(tree), 1);
    EXPECT_EQ(dblFirst<4>(tree)->element->prefor, 20);
    std::vector<std::string> tags;
    for (auto* t = dblFirst<16>(tree); t != nullptr; t = t->next)
        tags.push_back(std::string(t->element->tagname) + " " + std::to_string(t->element->tagid) + " " +
                       std::to_string(t->element->wfid));
    EXPECT_EQ(tags, (std::vector<std::string>{"evid 10 1", "arid 50 1", "arid 51 2", "evid 10 2"}));
    EXPECT_EQ(count<2>(tree), 2);

    // Two origin lines of which none is taken: no origin.
    const std::string origin = lines_of(dir.path + "/one/one.origin").at(0);
    std::ofstream(dir.path + "/one/one.origin") << origin << "\n" << origin << "\n";
    captured([&] { EXPECT_EQ(read_set(dir.path + "/one/one.wfdisc", "two"), 2); });
    EXPECT_EQ(count<8>(tvGetDefaultTree()), 0);
}

TEST_F(CssFlat, SelectionLists) {
    author();
    struct Case {
        std::string stations, bands, orients, files;
        std::vector<std::string> loaded;  // station.channel in load order
    } cases[] = {
        {"AB*", "b", "", "", {"ABC.BHZ", "ABC.BHN"}},
        {"AB*", "b", "z", "", {"ABC.BHZ"}},
        {"", "", "*", "", {"ABC.BHZ", "ABC.LHZ", "XBC.BHZ", "ABC.BHN"}},
        {"", "", "", "*LHZ*", {"ABC.LHZ"}},
        {"A?C X*", "L B", "", "", {"ABC.BHZ", "ABC.LHZ", "XBC.BHZ", "ABC.BHN"}},
    };
    for (const Case& c : cases) {
        int ns, nb, no, nf;
        char** st = TokenLineToStrgList(c.stations.c_str(), &ns);
        char** bd = TokenLineToStrgList(c.bands.c_str(), &nb);
        char** or_ = TokenLineToStrgList(c.orients.c_str(), &no);
        char** fl = TokenLineToStrgList(c.files.c_str(), &nf);
        tvDeleteAllWorkSets();
        captured([&] { read_set(dir.path + "/sel/sel.wfdisc", "ws", 1000, 0, st, ns, bd, nb, or_, no, fl, nf); });
        std::vector<std::string> got;
        for (auto* w = dblFirst<15>(tvGetDefaultTree()); w != nullptr; w = w->next)
            got.push_back(std::string(w->element->sta) + "." + w->element->chan);
        EXPECT_EQ(got, c.loaded) << c.stations << "|" << c.bands << "|" << c.orients << "|" << c.files;
        FreeStringArray(st, ns);
        FreeStringArray(bd, nb);
        FreeStringArray(or_, no);
        FreeStringArray(fl, nf);
    }
}

TEST_F(CssFlat, TraceAndMemoryLimits) {
    author();
    tvCreateEmptyWorkset("ws");
    DBlist tree = tvMakeDefaultTree();
    for (int k = 0; k < 998; ++k) testing::add<15>(tree)->element->wfid = 1000 + k;
    std::string out = captured([&] { EXPECT_EQ(read_set(dir.path + "/five/five.wfdisc", "ws"), 2); });
    EXPECT_EQ(out.find("There are now 1000 waveforms in memory. Remainder will be skipped.\n"),
              out.size() - std::strlen("There are now 1000 waveforms in memory. Remainder will be skipped.\n"))
        << out;
    EXPECT_EQ(count<15>(tvGetDefaultTree()), 1000);
    EXPECT_EQ(count<16>(tvGetDefaultTree()), 1);  // the other tables were still read
    EXPECT_EQ(count<4>(tvGetDefaultTree()), 1);

    // At the limit the file is not even opened.
    out = captured([] { EXPECT_EQ(read_set("nowhere/none.wfdisc", "ws", 1000, 1), 0); });
    EXPECT_EQ(out, "1000 traces already in memory! No traces will be read.\n");

    // Memory in use above the fraction: the limit is shown as a percentage.
    static const TvMemoryQueries tiny{[] { return 1L; }, [] { return 1L; }, [] { return 16L; }};
    tvSetMemoryQueries(&tiny);
    out = captured([&] { EXPECT_EQ(read_set(dir.path + "/five/five.wfdisc", "other", 1000, 1, nullptr, 0,
                                            nullptr, 0, nullptr, 0, nullptr, 0, 0.3), 0); });
    EXPECT_EQ(out, "Waveforms already in Trevak memory are using more than 30.00% of physical memory.\n"
                   "No waveforms will be read from this file.\n"
                   "To utilize a higher percentage of physical memory use the MAXMEM option.\n");
    EXPECT_STREQ(tvGetDefaultWorksetName(), "other");
}

TEST_F(CssFlat, VersionAndFileNames) {
    // A first line of 266 characters with numbers in the CSS 2.8 columns
    // goes to the CSS 2.8 reader, which clears the merge flag; one of 267
    // is tested as CSS 3.0 and fails that test.
    auto first_line = [](std::size_t n) {
        std::string l(n - 1, ' ');
        std::memcpy(&l[0], " 1999032", 8);
        std::memcpy(&l[9], "   1000.000", 11);
        std::memcpy(&l[35], "     100", 8);
        std::memcpy(&l[44], " 10.0000000", 11);
        return l + "\n";
    };
    struct Case {
        std::size_t length;
        int version;
    } cases[] = {{266, 28}, {267, 0}, {178, 0}, {179, 28}};
    for (const Case& c : cases) {
        std::ofstream("v.wfdisc") << first_line(c.length);
        EXPECT_EQ(GetWfdiscVersion("v.wfdisc"), c.version) << c.length;
    }
    std::ofstream("v.wfdisc") << first_line(266);
    int merge = 1;
    captured([&] { EXPECT_EQ(read_set("v.wfdisc", "ws", 1000, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0.9,
                                      &merge), 0); });
    EXPECT_EQ(merge, 0);
    std::ofstream("v.wfdisc") << first_line(267);
    std::string out = captured([] { EXPECT_EQ(read_set("v.wfdisc", "ws"), 0); });
    EXPECT_EQ(out, "Failed to determine version number!\n");

    // x.wfd is tested under its own name, and its lines come from x.wfdisc.
    author();
    std::string wfd = dir.path + "/sel/sel.wfd";
    ASSERT_EQ(std::system(("head -n 1 " + dir.path + "/sel/sel.wfdisc > " + wfd).c_str()), 0);
    captured([&] { EXPECT_EQ(read_set(wfd, "wfd"), 4); });

    struct Refusal {
        std::string name;
        const char* message;
    } refusals[] = {
        {"", "Invalid (empty) wfdisc filename!\n"},
        {"missing.wfdisc", "ERROR: Unable to open file (missing.wfdisc) for version check.\n"
                           "Failed to determine version number!\n"},
        {"nosuffix", "ERROR: Unable to open file (nosuffix) for version check.\n"
                     "ERROR: Badly formed wfdisc filename --->nosuffix\n"},
    };
    for (const Refusal& r : refusals) {
        std::string got = captured([&] { EXPECT_EQ(read_set(r.name, "ws"), 0); });
        EXPECT_EQ(got, r.message) << r.name;
    }
    EXPECT_EQ(captured([] { EXPECT_EQ(read_set("a.wfdisc", ""), 0); }),
              "Invalid worksetname! Cannot add CSS ASCII data to workset.\n");
}

TEST_F(CssFlat, SampleRangesAreCheckedBeforeReading) {
    author();
    // nsamp below 0, more samples than the file holds, an offset past its
    // end (the first line, whose sample file is missing, keeps the set's
    // version test apart from the bad line).
    // Compressed e1 holds at most one sample per byte.
    // Each refusal names the wfdisc file, the sample file and the cause.
    struct Edit {
        int column;
        const char* text;
        const char* cause;
    } edits[] = {{79, "      -1", "no sample count for W (nsamp -1)"},
                 {79, "       5", "samples past the end of W (5 samples of t4 from byte 0 need 20 bytes; the file "
                                 "holds 16)"},
                 {246, "         1", "samples past the end of W (4 samples of t4 from byte 1 need 16 bytes; the "
                                     "file holds 16)"},
                 {79, "      17", "samples past the end of W (17 samples of e1 from byte 0 need 17 bytes; the "
                                  "file holds 16)"}};
    for (int k = 0; k < 4; ++k) {
        std::vector<std::string> l = lines_of(dir.path + "/sel/sel.wfdisc");
        std::string first = l[0], line = l[2];
        first.replace(213, 8, "nofile.w");
        line.replace(static_cast<std::size_t>(edits[k].column), std::strlen(edits[k].text), edits[k].text);
        if (k == 3) line.replace(143, 2, "e1");
        std::ofstream(dir.path + "/sel/bad.wfdisc") << first << "\n" << line << "\n";
        std::string out = captured([&] { EXPECT_EQ(read_set(dir.path + "/sel/bad.wfdisc", "ws"), 0); });
        std::string cause = edits[k].cause;
        cause.replace(cause.find('W'), 1, dir.path + "/sel/./XBCBHZ.w");
        EXPECT_EQ(out, "Cannot open waveform file(nofile.w). Skipping trace...\nERROR: " + dir.path +
                           "/sel/bad.wfdisc: " + cause + ". Ignoring trace.\n") << k;
    }
}

TEST_F(CssFlat, LongAndShortLines) {
    author();
    // A line longer than its limit is read whole: its first characters are
    // the row and the next line is still a row of its own. A line cut short
    // leaves the fields past its end null.
    std::vector<std::string> l = lines_of(dir.path + "/sel/sel.wfdisc");
    std::ofstream(dir.path + "/sel/long.wfdisc") << l[0] << std::string(700, '7') << "\n" << l[1] << "\n"
                                                  << l[2].substr(0, 150) << "\n";
    std::string out = captured([&] { EXPECT_EQ(read_set(dir.path + "/sel/long.wfdisc", "ws"), 2); });
    EXPECT_NE(out.find("Cannot open waveform file(-). Skipping trace...\n"), std::string::npos) << out;
    EXPECT_EQ(count<15>(tvGetDefaultTree()), 2);
    EXPECT_EQ(dblFirst<15>(tvGetDefaultTree())->element->lddate, std::string("-"));
}

TEST(StringList, Tokens) {
    struct Case {
        const char* line;
        const char* delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {"one  two\tthree", nullptr, {"one", "two", "three"}},
        {" \t\n ", nullptr, {}},
        {"a,,b", ",", {"a", "b"}},
        {"a b", "", {"a", "b"}},
        {"", nullptr, {}},
        {nullptr, nullptr, {}},
        {"x1y2z", "0123456789", {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        int n = -1;
        char** list = TokenLineToStrgList(c.line, &n, c.delimiters);
        std::vector<std::string> got(list, list + n);
        EXPECT_EQ(got, c.tokens) << (c.line ? c.line : "(null)");
        EXPECT_EQ(list == nullptr, c.tokens.empty());
        FreeStringArray(list, n);
    }
    FreeStringArray(nullptr, 3);
}

}  // namespace
}  // namespace keb
