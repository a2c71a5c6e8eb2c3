// The array map (MAP) on a recording device, and the pieces of the GMT map
// script (GMTMAP) that do not need GMT: the quoting of header text and the
// annotation intervals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/arraymap.h"
#include "analysis/gmtmap.h"
#include "plot_fixture.h"

namespace keb {
namespace {

class Maps : public PlotAnalysis {
protected:
    // A time series (or, with iftype set, another kind of file) at east
    // and north offsets x, y km.
    void element(float x, float y, int type = 0) {
        addfile("m" + std::to_string(cmdfm.ndfl + 1), 1, 4, [&] {
            *user7 = x;
            *user8 = y;
            if (type) *iftype = type;
        });
    }

    // The circles drawn: each is a move followed by 73 draws (0 to 360
    // degrees in 5-degree steps, and the end point again); their centres
    // in viewport units.
    static std::vector<std::pair<double, double>> circles() {
        const std::vector<std::string> log = test::slotlog(2);
        std::vector<std::pair<double, double>> c;
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind("move ", 0) != 0) continue;
            size_t k = i + 1;
            double sx = 0, sy = 0;
            int n = 0;
            for (; k < log.size() && log[k].rfind("draw ", 0) == 0; ++k, ++n) {
                double x = 0, y = 0;
                std::sscanf(log[k].c_str(), "draw %lf %lf", &x, &y);
                sx += x, sy += y;
            }
            if (n == 73) c.push_back({sx / n, sy / n});
        }
        return c;
    }
};

TEST_F(Maps, CoarrayOfFiveElements) {
    const float east[] = {0.0f, 0.3f, -0.2f, 0.1f, 0.4f}, north[] = {0.0f, 0.1f, 0.25f, -0.3f, 0.0f};
    for (int i = 0; i < 5; ++i) element(east[i], north[i]);
    ASSERT_EQ(run("map coarry", 1), 0);
    const auto c = circles();
    ASSERT_EQ(c.size(), 25u);
    // Five differences i - i lie on the origin, the others elsewhere.
    const std::pair<double, double> origin = c[0];
    EXPECT_EQ(std::count(c.begin(), c.end(), origin), 5);
    const std::vector<std::string> t = texts();
    const std::vector<std::string> expected = {"NORTH", "EAST", "100 METERS", "MAP OF COARRAY SAMPLE LOCATIONS"};
    EXPECT_EQ(t, expected);
    EXPECT_STREQ(cmfks.kmaptype, "COARRAY ");

    // Without options the last choice stands; ARRAY draws one circle each.
    test::calllog().clear();
    ASSERT_EQ(run("map", 1), 0);
    EXPECT_EQ(circles().size(), 25u);
    test::calllog().clear();
    ASSERT_EQ(run("map a", 1), 0);
    EXPECT_EQ(circles().size(), 5u);
    EXPECT_EQ(texts().back(), "MAP OF ARRAY ELEMENT LOCATIONS");
}

TEST_F(Maps, FarthestPointAndBarLength) {
    // rmax 0.5 km: the farthest point 0.8 world units from the origin, the
    // 100 m bar 0.16 long (world -1.2 to 1.2 over the square view space).
    element(0.0f, 0.0f);
    element(0.3f, 0.4f);
    ASSERT_EQ(run("map array", 1), 0);
    const auto c = circles();
    ASSERT_EQ(c.size(), 2u);
    const double unit = std::hypot(c[1].first - c[0].first, c[1].second - c[0].second) / 0.8;
    EXPECT_NEAR((c[1].first - c[0].first) / unit, 0.8 * 0.6, 1e-3);
    // The bar's two ticks (vertical lines at y -0.91 to -0.89).
    std::vector<double> ticks;
    const std::vector<std::string> log = test::slotlog(2);
    for (size_t i = 0; i + 1 < log.size(); ++i) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (std::sscanf(log[i].c_str(), "move %lf %lf", &x0, &y0) == 2 &&
            std::sscanf(log[i + 1].c_str(), "draw %lf %lf", &x1, &y1) == 2 && x0 == x1 &&
            std::fabs((y1 - y0) / unit - 0.02) < 1e-3)
            ticks.push_back(x0);
    }
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(std::fabs(ticks[0] - ticks[1]) / unit, 0.8 * 0.1 / 0.5, 1e-3);
}

TEST_F(Maps, BarLengthsAndLabels) {
    struct Case {
        double rmax, bar;
        const char* label;
    };
    const Case cases[] = {{0.0005, 0.001, "1 METER"},      {0.05, 0.01, "10 METERS"},
                          {0.6, 0.1, "100 METERS"},        {1.0, 1.0, "1 KILOMETER"},
                          {9.99, 1.0, "1 KILOMETER"},      {10.0, 10.0, "10 KILOMETERS"},
                          {25.0, 10.0, "10 KILOMETERS"},   {5000.0, 10.0, "10 KILOMETERS"}};
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(mapbarlength(k.rmax), k.bar) << k.rmax;
        EXPECT_STREQ(mapbarlabel(mapbarlength(k.rmax)), k.label) << k.rmax;
    }
}

TEST_F(Maps, ElementListAndRefusals) {
    // Every element at the reference: all at the origin with a 10 m bar.
    element(0.0f, 0.0f);
    element(0.0f, 0.0f);
    // A spectrum ends the list: the time series after it is not mapped.
    element(50.0f, 50.0f, *iamph);
    element(3.0f, 4.0f);
    ASSERT_EQ(run("map array", 1), 0);
    const auto c = circles();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], c[1]);
    EXPECT_EQ(texts()[2], "10 METERS");

    // COARRAY in full is not the keyword; nothing is drawn and the choice
    // stays; CO and COARR are taken.
    test::calllog().clear();
    EXPECT_EQ(run("map coarray", 1), 1001);
    EXPECT_NE(out.find("ILLEGAL OPTION:"), std::string::npos);
    EXPECT_TRUE(test::slotlog(2).empty());
    EXPECT_STREQ(cmfks.kmaptype, "ARRAY   ");
    EXPECT_EQ(run("map co", 1), 0);
    EXPECT_STREQ(cmfks.kmaptype, "COARRAY ");
    EXPECT_EQ(run("map a", 1), 0);
    EXPECT_EQ(run("map coarr", 1), 0);
    EXPECT_STREQ(cmfks.kmaptype, "COARRAY ");
}

// The texts of the map keep apart (the title clear of NORTH), from a wide
// window to a tall page, and on the page with the view space VSPACE leaves
// (whole, a wide strip, a tall column), for an array and its coarray.
TEST_F(Maps, TextsKeepApart) {
    element(0.0f, 0.0f);
    element(0.3f, 0.4f);
    struct Layout {
        float rho;       // the device's height/width
        int full;        // the view space fills the page
        double vsratio;  // else its height/width
    };
    const Layout layouts[] = {{0.45f, 1, 0.0}, {0.75f, 1, 0.0}, {1.3f, 1, 0.0}, {0.75f, 0, 0.5}, {0.75f, 0, 1.3}};
    for (const char* command : {"map array", "map coarry"}) {
        for (const Layout& l : layouts) {
            SCOPED_TRACE(std::string(command) + " at " + std::to_string(l.rho) + " " + std::to_string(l.vsratio));
            kgf.ratio = kgf.devratio = l.rho;
            setvspacetype(l.full, l.full ? 0.75 : l.vsratio);
            calvspace();
            placetexts();
            ASSERT_EQ(run(command, 1), 0);
            const std::vector<Placed>& items = placed();
            ASSERT_EQ(items.size(), 4u);
            for (size_t i = 0; i < items.size(); ++i)
                for (size_t j = i + 1; j < items.size(); ++j)
                    EXPECT_FALSE(items[i].overlaps(items[j])) << items[i].text << " / " << items[j].text;
        }
    }
}

TEST_F(Maps, NoFilesNoDrawing) {
    EXPECT_EQ(run("map", 1), 1301);
    EXPECT_TRUE(test::slotlog(2).empty());
}

TEST_F(Maps, FrameAndEnvironmentRestored) {
    element(1.0f, 1.0f);
    int full = 0;
    float ratio = 0.0f;
    setvspacetype(1, 0.5);
    settextjust("RIGHT", "TOP");
    int nerr = 0;
    begindefaultdevice(&nerr);  // what beginning a device sets stays
    CmGem before;
    std::memcpy(&before, &cmgem, sizeof cmgem);
    ASSERT_EQ(run("map", 1), 0);
    const std::vector<std::string> log = test::slotlog(2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "beginframe"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "endframe"), 1);
    getvspacetype(&full, &ratio);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(ratio, 0.5f);
    EXPECT_EQ(std::memcmp(&before, &cmgem, sizeof cmgem), 0);
    char h[9], v[9];
    gettextjust(h, sizeof h, v, sizeof v);
    EXPECT_EQ(h[0], 'L');
    EXPECT_EQ(v[0], 'B');

    // A frame that cannot be begun: the command ends with its error and
    // leaves the view-space type as it was.
    kgf.errors["beginframe"] = 1;
    test::calllog().clear();
    EXPECT_EQ(run("map", 1), 1);
    getvspacetype(&full, &ratio);
    EXPECT_EQ(full, 1);
    EXPECT_TRUE(circles().empty());
}

TEST(GmtMapText, QuotedForCsh) {
    const std::map<std::string, std::string> cases = {
        {"ABC     ", "ABC     "},
        {"A $HOME and `date` test", "A \\$HOME and \\`date\\` test"},
        {"back\\slash", "back\\\\slash"},
        {std::string("new\nline\r\t\x7f") + '\0', "new line    "},
        {"\xc3\xa9t\xc3\xa9!*?~'\"", "\xc3\xa9t\xc3\xa9!*?~'\""},
    };
    for (const auto& [in, quoted] : cases) EXPECT_EQ(gmtscripttext(in), quoted) << in;
}

TEST(GmtMapText, NumbersPostScriptCannotRead) {
    const std::map<std::string, bool> cases = {
        {"0 0 M 100 nan D S\n", true},
        {"N 0 0 0 -nan -nan arc S", true},
        {"1 inf L", true},
        {"1 2 M\n-INF 3 D", true},
        {"%@PROJ: lcc -nan 0.000 -nan\n0 0 M 1 1 D S\n", false},
        {"(nan) show", false},
        {"(a \\) nan) show", false},
        {"(outer (nested) nan) show nan", true},
        {"(outer (nested) nan) show", false},
        {"<6e616e> show", false},
        {"<< /nan 1 >> pop", false},
        {"<< /A 1 >> nan", true},
        {"1 2 nanometre infinite", false},
        {"", false},
    };
    for (const auto& [ps, bad] : cases) EXPECT_EQ(gmtpsnonfinite(ps), bad) << ps;
}

TEST(GmtMapText, AnnotationIntervals) {
    const double cases[][2] = {{400, 100}, {300, 50}, {200, 50}, {100, 30}, {61, 20}, {48, 10}, {36, 10},
                               {20, 5},    {10, 3},   {7, 2},    {5, 1},    {2, 0.5}, {1, 0.3}, {0.7, 0.2},
                               {0.5, 0.1}, {0.2, 0.05}};
    for (const auto& k : cases) EXPECT_DOUBLE_EQ(gmtinterval(k[0]), k[1]) << k[0];
    EXPECT_DOUBLE_EQ(gmtinterval(0.1), 0.1 / 3.0);
}

}  // namespace
}  // namespace keb
