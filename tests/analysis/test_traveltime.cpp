#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "analysis/taup.h"
#include "analysis_fixture.h"

namespace keb {
namespace {

constexpr float KM = 111.11f;

float at(int curve, double degrees) { return curvetime(curve, static_cast<float>(degrees * KM)); }

// Published iasp91 times (TauP Toolkit) at whole degrees.
TEST_F(Analysis, ModelCurvesAgreeWithPublishedIasp91Times) {
    ASSERT_EQ(tt("depth 10 phase P S PcP ScS PKiKP"), 0) << message();
    ASSERT_EQ(cmtt.nttcurve, 5);
    struct Case {
        int curve;
        double degrees, seconds, tolerance;
    } cases[] = {
        {1, 35, 412.43, 0.2}, {2, 35, 745.29, 0.2}, {3, 35, 564.28, 0.2}, {4, 35, 1033.65, 0.2}, {5, 35, 1006.36, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(at(c.curve, c.degrees), c.seconds, c.tolerance) << Kttcurve(c.curve) << " at " << c.degrees;

    // A surface source: Pn at 6 degrees; Pg is the chord at 5.8 km/s.
    cmtt.ttdepth = 0.0f;
    ASSERT_EQ(tt("depth 0 phase Pn Pg"), 0) << message();
    EXPECT_NEAR(at(1, 6), 90.04, 0.2);
    for (int d : {1, 2}) {
        double chord = 2.0 * 6371.0 * std::sin(d * M_PI / 360.0) / 5.8;
        EXPECT_NEAR(at(2, d), chord, 0.05) << d;
    }
}

// An independent computation: SciPy quadrature of the ray integrals of the
// model's velocity polynomials, p solved for each distance.
TEST_F(Analysis, ModelCurvesAgreeWithRayIntegrals) {
    const std::string script = std::string(KEB_SOURCE_DIR) + "/tests/analysis/iasp91_reference.py";
    const std::string model = std::string(KEB_AUX_DIR) + "/tables/iasp91-model.tsv";
    for (int depth : {0, 10, 100, 300, 600}) {
        ASSERT_EQ(tt("depth " + std::to_string(depth) + " phase P S"), 0) << message();
        for (int wave = 1; wave <= 2; ++wave) {
            std::string cmd = "/usr/bin/python3 " + script + " " + model + (wave == 1 ? " P " : " S ") +
                              std::to_string(depth) + " 30 40 50 60 70 80 90";
            FILE* p = popen(cmd.c_str(), "r");
            ASSERT_NE(p, nullptr);
            char buf[4096];
            std::string text;
            size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, got);
            ASSERT_EQ(pclose(p), 0) << cmd;
            std::istringstream lines(text);
            for (int d = 30; d <= 90; d += 10) {
                double ref = 0;
                ASSERT_TRUE(lines >> ref) << text;
                EXPECT_NEAR(at(wave, d), ref, 0.2) << (wave == 1 ? "P" : "S") << " depth " << depth << " at " << d;
            }
        }
    }
}

TEST_F(Analysis, FreshTraveltimeGivesTheSixDefaultCurves) {
    ASSERT_EQ(tt(""), 0) << message();
    ASSERT_EQ(cmtt.nttcurve, 6);
    EXPECT_EQ(cmtt.lttmodel, 1);
    EXPECT_EQ(cmtt.ittunits, 2);
    EXPECT_EQ(fieldtext(kmtt.kttmodel, 9), "iasp91");
    const char* names[6] = {"P", "S", "Pn", "Pg", "Sn", "Sg"};
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(fieldtext(Kttcurve(j), 6), names[j - 1]);
        EXPECT_EQ(Nttpt[j], 360);
        EXPECT_EQ(Ltteven[j], 1);
        EXPECT_FLOAT_EQ(Xttdel[j], KM);
        const float* x = cmmem.kebmem[Ndxttx[j]];
        EXPECT_FLOAT_EQ(x[359], 359 * KM);
        // Beyond 180 degrees the times repeat those of 360 - distance.
        for (int k = 181; k <= 359; ++k) ASSERT_EQ(times(j)[k], times(j)[360 - k]) << names[j - 1] << " " << k;
    }
    // "P" takes no Pn, Pg or PcP arrival: nothing at 6 degrees from a
    // surface source, while Pn has a time there.
    EXPECT_EQ(times(1)[6], -1.0f);
    EXPECT_GT(times(3)[6], 80.0f);
    // The same source again: the model curves are rebuilt.
    ASSERT_EQ(tt(""), 0);
    EXPECT_EQ(cmtt.nttcurve, 6);
    // A phase without arrivals is all -1; PHASE without names keeps the
    // list.
    ASSERT_EQ(tt("phase XYZ"), 0);
    ASSERT_EQ(cmtt.nttcurve, 1);
    for (int k = 0; k < 360; ++k) ASSERT_EQ(times(1)[k], -1.0f);
    ASSERT_EQ(tt("phase"), 0);
    EXPECT_EQ(cmtt.nttcurve, 1);
}

TEST_F(Analysis, DepthComesFromFileOneUnlessUndefined) {
    addfile("a", 1, 10, [] { *evdp = 33000.0f; });
    ASSERT_EQ(tt(""), 0);
    EXPECT_FLOAT_EQ(cmtt.ttdepth, 33.0f);
    inisss();
    releasecurves();
    Analysis::SetUp();
    addfile("b", 1, 10);  // EVDP undefined
    ASSERT_EQ(tt(""), 0);
    EXPECT_EQ(cmtt.ttdepth, 0.0f);
}

TEST_F(Analysis, MissingOrBadlyFramedModelFiles) {
    EXPECT_EQ(tt("model nosuch"), 108);
    EXPECT_EQ(err, "Error: can't find iaspmodel header file \"" + std::string(KEB_AUX_DIR) + "/tables/nosuch.hed\"\n");
    EXPECT_NE(message().find("tables/nosuch.hed"), std::string::npos) << message();
    EXPECT_EQ(cmtt.nttcurve, 0);

    // A private auxiliary directory whose header file has a wrong trailing
    // count, and one whose path is too long.
    const std::string saved = std::getenv("KEBAUX");
    const std::string aux = dir + "/aux";
    ASSERT_EQ(std::system(("mkdir -p '" + aux + "/tables' && cp '" + saved + "'/tables/iasp91.* '" + aux + "/tables/'").c_str()), 0);
    {
        std::fstream f(aux + "/tables/iasp91.hed", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4 + 1256);
        f.put('\x7f');
    }
    setenv("KEBAUX", aux.c_str(), 1);
    EXPECT_EQ(tt("model iasp91"), 114);
    EXPECT_EQ(err, "bad sizes\n");
    EXPECT_NE(message().find(aux + "/tables/iasp91.hed"), std::string::npos) << message();
    EXPECT_EQ(cmtt.nttcurve, 0);

    // KEBAUX of 113 characters (the program accepts up to 115): the header
    // path passes 128 characters.
    std::string deep = dir + "/" + std::string(112 - dir.size(), 'd');
    ASSERT_EQ(deep.size(), 113u);
    ASSERT_EQ(std::system(("mkdir -p '" + deep + "/tables' && cp '" + saved + "'/tables/iasp91.* '" + deep + "/tables/'").c_str()), 0);
    setenv("KEBAUX", deep.c_str(), 1);
    EXPECT_EQ(tt("model iasp91"), 108);
    setenv("KEBAUX", saved.c_str(), 1);
    EXPECT_EQ(tt("model iasp91"), 0);
}

TEST_F(Analysis, TimecrossingCases) {
    const float x[] = {0, 10, 20, 20, 30};
    const float y[] = {1, 2, 3, 5, -1};
    struct Case {
        float d, t;
    } cases[] = {
        {0, -12345},   // the first point is never matched by equality
        {5, 1.5},      // between two points
        {10, 2},       // on a point
        {20, 3},       // the first equal point
        {25, -12345},  // next to a point without a time
        {30, -12345},  // on a point without a time
        {35, -12345},  // beyond the curve
        {-5, -12345},  // before it
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(timecrossing(x, c.d, y, 5), c.t) << c.d;
    const float same[] = {0, 10, 10};
    const float ys[] = {1, 2, 7};
    EXPECT_FLOAT_EQ(timecrossing(same, 10, ys, 3), 2.0f);
}

TEST_F(Analysis, AlphanumericCurveFiles) {
    // Three columns with CONTENT XY.: two curves sharing one distance block.
    file("xy.txt", "distance P S\n100 10 20\n200 11 22\n");
    ASSERT_EQ(tt("content XY. xy.txt"), 0) << message();
    ASSERT_EQ(cmtt.nttcurve, 2);
    EXPECT_EQ(cmtt.ittunits, 1);
    EXPECT_EQ(Ltteven[1], 0);
    EXPECT_EQ(Ndxttx[1], Ndxttx[2]);
    EXPECT_EQ(Nttpt[2], 2);
    EXPECT_FLOAT_EQ(curvetime(2, 150.0f), 21.0f);
    // TRAVELTIME alone reads the same files again.
    ASSERT_EQ(tt(""), 0) << message();
    EXPECT_EQ(cmtt.lttmodel, 0);
    EXPECT_EQ(cmtt.nttcurve, 2);
    EXPECT_EQ(kmtt.kttflist, "xy.txt");

    // A PHASE line names the curves; without an X column the line number
    // is the distance; 501 lines grow every block to 1000 points in place.
    std::string text = "phase pg sg\nheader\n";
    for (int i = 0; i < 501; ++i) text += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
    file("long.txt", text);
    ASSERT_EQ(tt("content Y. long.txt"), 0) << message();
    ASSERT_EQ(cmtt.nttcurve, 2);
    EXPECT_EQ(fieldtext(Kttcurve(1), 6), "PG");
    EXPECT_EQ(Nttpt[1], 501);
    EXPECT_EQ(Ltteven[1], 1);
    EXPECT_FLOAT_EQ(curvetime(2, 500.0f), 1000.0f);

    // Formatted reads give no curves.
    file("fmt.txt", "h\n1 2\n");
    EXPECT_EQ(tt("format (2F5.1) fmt.txt"), 1301);
    EXPECT_NE(out.find("formatted reads are not supported"), std::string::npos);
    EXPECT_EQ(cmtt.nttcurve, 0);
    run("traveltime free content Y. xy.txt", 21);

    // Errors: an empty file, two X columns, no Y column.
    file("empty.txt", "");
    EXPECT_EQ(tt("empty.txt"), 114);
    EXPECT_NE(message().find("empty.txt"), std::string::npos);
    EXPECT_EQ(tt("content XXY xy.txt"), 1361);
    EXPECT_EQ(tt("content II xy.txt"), 1362);
}

TEST_F(Analysis, TaupCurveFiles) {
    file("ps.taup", "header line\n> P travel times\n10 100\n20 200\n> S\n10 180\n20 360\n30 540\nE\n> X\n1 1\n");
    ASSERT_EQ(tt("taup ps.taup"), 0) << message();
    ASSERT_EQ(cmtt.nttcurve, 2);
    EXPECT_EQ(Nttpt[1], 2);
    EXPECT_EQ(Nttpt[2], 3);
    EXPECT_FLOAT_EQ(cmmem.kebmem[Ndxttx[2]][0], 10 * KM);
    EXPECT_FLOAT_EQ(times(2)[0], 180.0f);
    ASSERT_EQ(kmtt.phaseNames.size(), 2u);
    EXPECT_EQ(kmtt.phaseNames[0], "P");

    file("none.taup", "no blocks here\n");
    EXPECT_EQ(tt("taup none.taup"), 114);
    EXPECT_NE(out.find("5125"), std::string::npos) << out;
    EXPECT_NE(message().find("none.taup"), std::string::npos);

    std::string many;
    for (int b = 0; b < 60; ++b) many += "> B" + std::to_string(b) + "\n1 1\n2 2\n";
    file("many.taup", many);
    ASSERT_EQ(tt("taup many.taup"), 0);
    EXPECT_EQ(cmtt.nttcurve, 59);

    // 60 curves at most: an alphanumeric file after 59 curves keeps one of
    // its two curves and ends with 5126.
    file("two.txt", "h\n1 2\n");
    EXPECT_EQ(tt("more content Y. free two.txt"), 5126);
    EXPECT_EQ(cmtt.nttcurve, 60);
    std::string names;
    for (int i = 0; i < 61; ++i) names += " Q" + std::to_string(i);
    EXPECT_EQ(tt("phase" + names), 5126);
    EXPECT_EQ(cmtt.nttph, 60);
    EXPECT_EQ(cmtt.nttcurve, 60);
}

TEST_F(Analysis, PicksAndBlackboard) {
    for (double deg : {38.53, 57.78}) addfile("f", 1, 10, [deg] { *dist = static_cast<float>(deg * KM); });
    ASSERT_EQ(tt("depth 10 phase P bb 1 ptime"), 0) << message();
    char value[33];
    int nerr = 0;
    getbbv("PTIME", value, &nerr, 5, sizeof value - 1);
    EXPECT_NEAR(std::atof(value), 442.46, 0.2) << value;
    ASSERT_EQ(tt("bb 2 ptime"), 0);
    getbbv("PTIME", value, &nerr, 5, sizeof value - 1);
    EXPECT_NEAR(std::atof(value), 591.23, 0.2) << value;

    // PICKS 8 with three new curves: T8 and T9 only.
    current(1);
    *t7 = 7.0f;
    putfil(1, &nerr);
    ASSERT_EQ(tt("phase P S PcP picks 8"), 0) << message();
    current(1);
    EXPECT_EQ(*t7, 7.0f);
    EXPECT_NEAR(*t8, 442.46, 0.2);
    EXPECT_GT(*t9, 700.0f);
    EXPECT_EQ(fieldtext(kt0 + 9 * 8, 9), "P");
    EXPECT_EQ(fieldtext(kt0 + 9 * 9, 9), "S");

    // With MORE the new curves keep their numbers: curve 2 of PICKS 7
    // goes to T8.
    ASSERT_EQ(tt("phase P"), 0);
    ASSERT_EQ(tt("more phase S picks 7"), 0) << message();
    current(1);
    EXPECT_GT(*t8, 700.0f);
    EXPECT_EQ(fieldtext(kt0 + 9 * 8, 9), "S");  // the name of curve 2

    // PICKS outside 0 .. 9 is an option error: nothing is written.
    *t0 = 1.0f;
    putfil(1, &nerr);
    EXPECT_NE(tt("phase P picks 10"), 0);
    current(1);
    EXPECT_EQ(*t0, 1.0f);

    // A distance outside curve 1: warning 5122 with the name, no variable.
    addfile("far", 1, 10, [] { *dist = 1.0e6f; });
    ASSERT_EQ(tt("bb 3 fartime"), 0);
    EXPECT_NE(out.find("WARNING: No travel time at the file's distance; variable not set: fartime"), std::string::npos) << out;
    getbbv("FARTIME", value, &nerr, 7, sizeof value - 1);
    EXPECT_NE(nerr, 0);
}

// The tables are the builder's output: rebuilding them gives the same bytes.
TEST(TravelTimeTables, RebuildGivesTheCommittedFiles) {
    char templ[] = "/tmp/kebtabXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string tmp = templ, aux = KEB_AUX_DIR;
    std::string cmd = std::string(KEB_MKTAUP) + " " + aux + "/tables/iasp91-model.tsv " + tmp + "/m.hed " + tmp + "/m.tbl";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* ext : {"hed", "tbl"}) {
        std::string c = "cmp -s " + tmp + "/m." + ext + " " + aux + "/tables/iasp91." + ext;
        EXPECT_EQ(std::system(c.c_str()), 0) << ext;
    }
    // Python's struct finds the six framed records.
    std::string py = "/usr/bin/python3 -c \"import struct,sys\n"
                     "d=open(sys.argv[1],'rb').read(); pos=0; sizes=[]\n"
                     "while pos<len(d):\n"
                     "    n,=struct.unpack('>i',d[pos:pos+4]); m,=struct.unpack('>i',d[pos+4+n:pos+8+n])\n"
                     "    assert n==m; sizes.append(n); pos+=8+n\n"
                     "assert sizes==[1256,6000,7216,4800,36000,90000], sizes\" " + tmp + "/m.hed";
    EXPECT_EQ(std::system(py.c_str()), 0);
    std::system(("rm -rf " + tmp).c_str());
}

// The two tables replace older ones only together, each whole: under a
// file-size limit that lets the header through but not the table, the
// builder fails naming the table and the system's reason, and both older
// files stay byte for byte, with no temporary beside them. Without the
// limit both are replaced, and the header keeps its older mode.
TEST(TravelTimeTables, APairThatCannotBeWrittenLeavesTheOlderTables) {
    char templ[] = "/tmp/kebtabXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string tmp = templ, aux = KEB_AUX_DIR;
    auto put = [&](const char* name, const char* text) {
        FILE* f = std::fopen((tmp + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    put("m.hed", "the older header\n");
    put("m.tbl", "the older table\n");
    ASSERT_EQ(chmod((tmp + "/m.hed").c_str(), 0640), 0);
    const std::string build = std::string(KEB_MKTAUP) + " " + aux + "/tables/iasp91-model.tsv " + tmp + "/m.hed " +
                              tmp + "/m.tbl";
    const std::string limited = "bash -c 'ulimit -f 200; trap \"\" XFSZ; exec " + build + " 2>" + tmp + "/err.txt'";
    EXPECT_NE(std::system(limited.c_str()), 0);
    std::string py = "/usr/bin/python3 -c \"import os,sys\n"
                     "d=sys.argv[1]\n"
                     "assert open(d+'/m.hed').read()=='the older header\\n'\n"
                     "assert open(d+'/m.tbl').read()=='the older table\\n'\n"
                     "assert sorted(os.listdir(d))==['err.txt','m.hed','m.tbl'], os.listdir(d)\n"
                     "e=open(d+'/err.txt').read()\n"
                     "assert e=='mktaup: cannot write '+d+'/m.tbl (File too large)\\n', e\" " + tmp;
    EXPECT_EQ(std::system(py.c_str()), 0);
    ASSERT_EQ(std::system(build.c_str()), 0);
    EXPECT_EQ(std::system(("cmp -s " + tmp + "/m.tbl " + aux + "/tables/iasp91.tbl").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::stat((tmp + "/m.hed").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::system(("rm -rf " + tmp).c_str());
}

}  // namespace
}  // namespace keb
