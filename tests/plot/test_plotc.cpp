// PLOTC's figures, arcs, operation codes, replays and cursor loop, drawn on
// the recording driver: slot 3 (a window with a cursor whose keys and typed
// lines come from a script) over a view space 0..1 by 0..0.75, with world
// coordinates 0..1 on it as PLOTC sets them. Files go to a temporary
// directory and are read back as written.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gdm.h"
#include "graphics/graphics_fixture.h"
#include "graphics/gtm.h"
#include "plot/gam.h"
#include "plot/plotc.h"

namespace keb::test {
namespace {

constexpr double RATIO = 0.75;

struct Pt {
    double x, y;
};
using Path = std::vector<Pt>;

// The polylines the window received, in world units (a move starts one).
std::vector<Path> drawn() {
    std::vector<Path> out;
    for (const std::string& e : slotlog(3)) {
        double x = 0, y = 0;
        if (std::sscanf(e.c_str(), "move %lf %lf", &x, &y) == 2) {
            out.push_back({{x, y / RATIO}});
        } else if (std::sscanf(e.c_str(), "draw %lf %lf", &x, &y) == 2 && !out.empty()) {
            out.back().push_back({x, y / RATIO});
        }
    }
    std::erase_if(out, [](const Path& p) { return p.size() < 2; });
    return out;
}

// The points at which text was drawn, in world units.
std::vector<std::pair<Pt, std::string>> texts() {
    std::vector<std::pair<Pt, std::string>> out;
    Pt at{0, 0};
    for (const std::string& e : slotlog(3)) {
        double x = 0, y = 0;
        if (std::sscanf(e.c_str(), "move %lf %lf", &x, &y) == 2) at = {x, y / RATIO};
        else if (e.rfind("hardwaretext ", 0) == 0) out.push_back({at, e.substr(13)});
    }
    return out;
}

void expectpath(const Path& got, const Path& want, double tol = 2e-4) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << "point " << i;
    }
}

// What the scripted cursor gives: a key at a world point, or a typed line.
struct Step {
    char key;
    double x, y;
    std::string line;
};
std::deque<Step>& script() {
    static std::deque<Step> s;
    return s;
}

class Plotc : public Graphics {
protected:
    std::filesystem::path dir;
    std::string cwd;

    void SetUp() override {
        Graphics::SetUp();
        inimsg();
        inigam();
        x11.ratio = x11.devratio = static_cast<float>(RATIO);
        x11.install(3, x11device);
        // Keys and lines from the script; an empty script gives Q.
        x11.record.cursor = [](float* x, float* y, char* key) {
            if (script().empty() || script().front().key == '\0') {
                *key = 'Q';
                return;
            }
            const Step s = script().front();
            script().pop_front();
            *key = s.key;
            *x = static_cast<float>(s.x);
            *y = static_cast<float>(s.y * RATIO);
        };
        x11.record.cursortext = [](float*, float*, char* text, int size) {
            std::string line;
            if (!script().empty() && script().front().key == '\0') {
                line = script().front().line;
                script().pop_front();
            }
            std::snprintf(text, static_cast<size_t>(size), "%s", line.c_str());
        };
        // Text arrives as text items (not strokes), so that it shows apart
        // from the figures.
        x11.record.textitems = true;
        on("xwindows");
        settexttype("HARDWARE");
        cmgem.widthon = 1;
        int nerr = 0;
        beginframe(0, &nerr);
        ASSERT_EQ(nerr, 0);
        float x0, x1, y0, y1;
        getvspace(&x0, &x1, &y0, &y1);
        setvport(x0, x1, y0, y1);
        setworld(0, 1, 0, 1);
        PcSettings& s = cmgam.pc;
        s.xcur = s.ycur = s.xprev = s.yprev = 0.5f;
        script().clear();
        calllog().clear();
        char tmpl[] = "/tmp/plotcXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(cwd);
        std::filesystem::remove_all(dir);
        Graphics::TearDown();
    }

    static void at(double x, double y) {
        cmgam.pc.xprev = static_cast<float>(x);
        cmgam.pc.yprev = static_cast<float>(y);
    }
    static void to(double x, double y) {
        cmgam.pc.xcur = static_cast<float>(x);
        cmgam.pc.ycur = static_cast<float>(y);
    }
    static void sequence(const std::string& seq) { pcapplysequence(seq); }
    static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
    static std::string read(const std::string& name) {
        std::ifstream in(name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replays an annotation file; its "Q" result.
    static int replayfile(const std::string& name) {
        FILE* f = std::fopen(name.c_str(), "r");
        int quit = 0;
        pcxrpl(f, &quit);
        std::fclose(f);
        return quit;
    }
    // Runs the annotation cursor loop on a file over the script.
    static void loop(const std::string& name, const std::vector<Step>& steps, bool macro = false) {
        script().assign(steps.begin(), steps.end());
        FILE* f = std::fopen(name.c_str(), "a+");
        if (macro) pcmcur(f);
        else pcxcur(f);
        std::fclose(f);
    }
};

TEST_F(Plotc, ArrowHeadCornersLieBehindAndBesideQ) {
    at(0.2, 0.5);
    to(0.6, 0.5);
    pcxop1(4);
    const auto p = drawn();
    ASSERT_EQ(p.size(), 1u);
    const double back = 0.03 * std::cos(0.25), side = 0.03 * std::sin(0.25);
    expectpath(p[0], {{0.2, 0.5}, {0.6, 0.5}, {0.6 - back, 0.5 - side}, {0.6 - back, 0.5 + side}, {0.6, 0.5}});
}

TEST_F(Plotc, FilledHeadHasCrossLinesAMillimetreApartInSolidStyle) {
    sequence("[AFAT]");
    at(0.2, 0.5);
    to(0.6, 0.5);
    setlinestyle(3);
    calllog().clear();
    pcxop1(4);
    const auto p = drawn();
    // The outline, then 14 cross lines from 0.001 inside it towards Q.
    ASSERT_EQ(p.size(), 15u);
    for (int k = 1; k <= 14; ++k) {
        const double l = 0.015 - k * 0.001;
        expectpath(p[static_cast<size_t>(k)], {{0.6 - l * std::cos(0.25), 0.5 - l * std::sin(0.25)},
                                                {0.6 - l * std::cos(0.25), 0.5 + l * std::sin(0.25)}});
    }
    const auto log = slotlog(3);
    EXPECT_NE(std::find(log.begin(), log.end(), "setlinestyle 1"), log.end());
    EXPECT_EQ(log.back(), "setlinestyle 3");
}

TEST_F(Plotc, PolygonOfFourSidesIsTheSquareAboutP) {
    at(0.5, 0.5);
    to(0.6, 0.5);
    pcxop1(7);
    const auto p = drawn();
    ASSERT_EQ(p.size(), 1u);
    expectpath(p[0], {{0.6, 0.5}, {0.5, 0.6}, {0.4, 0.5}, {0.5, 0.4}, {0.6, 0.5}});
}

TEST_F(Plotc, ArcIsTheShorterOrWithCTheLongerQuarters) {
    // The end key straight above the centre: 90 degrees on the page too.
    const float x[3] = {0.5f, 0.6f, 0.5f}, y[3] = {0.5f, 0.5f, 0.6f};
    for (int mode : {1, 2}) {
        calllog().clear();
        pcxops(1, mode, x, y, 2.0);
        const auto p = drawn();
        ASSERT_EQ(p.size(), 1u);
        const double from = mode == 1 ? 0.0 : 90.0, to = mode == 1 ? 90.0 : 360.0;
        // Every 2 degrees counterclockwise, then the end itself. Degrees
        // are radians times 57.2957795, so 90 comes out a little short of
        // 90 and the step that would reach it is not taken. The arc is
        // round on the page: a world unit of y is RATIO of one of x.
        ASSERT_EQ(p[0].size(), mode == 1 ? 46u : 137u);
        for (size_t i = 0; i + 1 < p[0].size(); ++i) {
            const double a = (from + 2.0 * static_cast<double>(i)) * M_PI / 180.0;
            EXPECT_NEAR(p[0][i].x, 0.5 + 0.1 * std::cos(a), 2e-4);
            EXPECT_NEAR(p[0][i].y, 0.5 + 0.1 * std::sin(a) / RATIO, 3e-4);
        }
        const double e = to * M_PI / 180.0;
        EXPECT_NEAR(p[0].back().x, 0.5 + 0.1 * std::cos(e), 2e-4);
        EXPECT_NEAR(p[0].back().y, 0.5 + 0.1 * std::sin(e) / RATIO, 3e-4);
    }
}

TEST_F(Plotc, CircleAboutPThroughQInTwoDegreeSteps) {
    // Round on the page, where a world unit of y is RATIO of one of x: Q
    // above P and Q beside it give circles through Q.
    struct Case {
        double qx, qy, radius;  // radius in viewport units
    };
    for (const Case& c : {Case{0.5, 0.6, 0.1 * RATIO}, Case{0.6, 0.5, 0.1}}) {
        calllog().clear();
        at(0.5, 0.5);
        to(c.qx, c.qy);
        pcxop1(6);
        const auto p = drawn();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].size(), 181u);
        for (const Pt& q : p[0]) EXPECT_NEAR(std::hypot(q.x - 0.5, (q.y - 0.5) * RATIO), c.radius, 3e-4);
        EXPECT_NEAR(p[0].front().x, p[0].back().x, 1e-6);
        EXPECT_NEAR(p[0].front().y, p[0].back().y, 1e-6);
    }
}

TEST_F(Plotc, BorderTicksAsCountedAndNoneWithBorderOff) {
    sequence("[BH0BV3]");
    EXPECT_EQ(cmgam.pc.nbordx, 0);
    EXPECT_EQ(cmgam.pc.nbordy, 3);
    pcxop1(8);
    const auto p = drawn();
    ASSERT_EQ(p.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        const double y = (i + 1) * 0.25;  // the height in four equal parts
        expectpath(p[static_cast<size_t>(2 * i)], {{0.0, y}, {0.02, y}});
        expectpath(p[static_cast<size_t>(2 * i + 1)], {{1.0, y}, {0.98, y}});
    }
    cmgam.pc.lborder = 0;
    calllog().clear();
    pcxop1(8);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(Plotc, OperationSequences) {
    struct Case {
        const char* seq;
        int ticksx, ticksy;
        const char* logged;  // a call the window receives, or ""
    };
    const Case cases[] = {
        {"[W2BH12]", 12, 9, "setwidth 2"},
        {"[BH]", 0, 9, ""},
        {"[BH3L2]", 3, 9, "setlinestyle 2"},  // a non-digit begins the next pair
        {"[BV7]", 9, 7, ""},
        {"[cr]", 9, 9, "setcolor"},            // lower case, a colour by name
    };
    for (const Case& c : cases) {
        inipc();
        calllog().clear();
        sequence(c.seq);
        EXPECT_EQ(cmgam.pc.nbordx, c.ticksx) << c.seq;
        EXPECT_EQ(cmgam.pc.nbordy, c.ticksy) << c.seq;
        if (*c.logged) {
            const auto log = slotlog(3);
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(c.logged, 0) == 0; }))
                << c.seq;
        }
    }
    // A pair not in the table acts as HL; VT leaves the horizontal side.
    settextjust("RIGHT", "BOTTOM");
    sequence("[XXVT]");
    char h[9] = {}, v[9] = {};
    gettextjust(h, sizeof h, v, sizeof v);
    EXPECT_EQ(std::string(h).substr(0, 4), "LEFT");
    EXPECT_EQ(std::string(v).substr(0, 3), "TOP");
    // Sizes come from the environment's named sizes.
    sequence("[SL]");
    float w = 0, ht = 0;
    gettextsize(&w, &ht);
    EXPECT_FLOAT_EQ(ht, cmgem.txsiz[3]);
    EXPECT_FLOAT_EQ(w, cmgem.txsiz[3] * cmgem.txratio);
}

TEST_F(Plotc, ReplaySkipsCommentsAndBlankLinesReadsLowerCaseAndReportsBadLines) {
    write("pic.pcf",
          "L   0.20000   0.20000\n"
          "* a comment\n"
          "        anything\n"
          "\n"
          "l   0.40000   0.30000\n"
          "x   abc\n"
          "S   0.50000   0.30000\n"
          "* between S and its end point\n"
          "C   0.40000   0.20000\n"
          "Z   0.10000   0.10000\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(replayfile("pic.pcf"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " Bad line in replay file: x   abc\n Bad line in replay file: Z   0.10000   0.10000\n");
    const auto p = drawn();
    ASSERT_EQ(p.size(), 3u);
    expectpath(p[0], {{0.5, 0.5}, {0.2, 0.2}});
    expectpath(p[1], {{0.2, 0.2}, {0.4, 0.3}});
    // The arc about (0.4, 0.3) from (0.5, 0.3): C takes the longer way
    // round, 270 degrees, to straight below the centre, as far on the page
    // as the start (a world unit of y is RATIO of one of x).
    EXPECT_NEAR(p[2].front().x, 0.5, 2e-4);
    EXPECT_NEAR(p[2].back().y, 0.3 - 0.1 / RATIO, 3e-4);
    EXPECT_EQ(p[2].size(), 137u);
    // A bad line leaves the current point where the arc ended.
    EXPECT_FLOAT_EQ(cmgam.pc.xcur, 0.4f);
    EXPECT_FLOAT_EQ(cmgam.pc.ycur, 0.2f);
}

TEST_F(Plotc, ReplayStopsAtQ) {
    write("q.pcf", "L   0.20000   0.20000\nQ\nL   0.40000   0.40000\n");
    EXPECT_EQ(replayfile("q.pcf"), 1);
    EXPECT_EQ(drawn().size(), 1u);
}

TEST_F(Plotc, MacroIsPlacedScaledAndTurnedAndSequencesKeepThePoint) {
    write("box.pcm", "L   0.10000   0.00000\n[W2]\nL   0.10000   0.10000\n");
    write("pic.pcf", "M   0.50000   0.50000\nbox 2 90\nL   0.70000   0.50000\n");
    EXPECT_EQ(replayfile("pic.pcf"), 0);
    const auto p = drawn();
    ASSERT_EQ(p.size(), 3u);
    // Turned 90 degrees clockwise and doubled: (0.1, 0) lands 0.2 below.
    expectpath(p[0], {{0.5, 0.5}, {0.5, 0.3}});
    // After "[W2]" the next line starts where the last one ended.
    expectpath(p[1], {{0.5, 0.3}, {0.7, 0.3}});
    // Back at the M point afterwards.
    expectpath(p[2], {{0.5, 0.5}, {0.7, 0.5}});
    EXPECT_EQ(std::string(kmgam.kpc.kmacro).substr(0, 7), "box.pcm");
    EXPECT_FLOAT_EQ(cmgam.pc.macscale, 2.0f);
    EXPECT_FLOAT_EQ(cmgam.pc.macangle, 90.0f);
}

TEST_F(Plotc, TurnedMacroRectangleStaysARectangle) {
    write("r.pcm", "R   0.10000   0.20000\n");
    to(0.5, 0.5);
    FILE* f = std::fopen("r.pcm", "r");
    pcmrpl(f, 1.0, 90.0);
    std::fclose(f);
    const auto p = drawn();
    ASSERT_EQ(p.size(), 1u);
    // Corners (0, 0.2), (0, 0), (0.1, 0), (0.1, 0.2) of the macro, turned
    // clockwise about the origin (0.5, 0.5).
    expectpath(p[0], {{0.7, 0.4}, {0.7, 0.5}, {0.5, 0.5}, {0.5, 0.4}, {0.7, 0.4}});
}

TEST_F(Plotc, TextLinesAreDrawnOneTextHeightApart) {
    settextsize(0.01, 0.03);
    write("t.pcf", "T   0.20000   0.80000\nfirst\nU   0.60000   0.80000\none\ntwo\n\nL   0.70000   0.70000\n");
    replayfile("t.pcf");
    const auto t = texts();
    ASSERT_EQ(t.size(), 3u);
    const double h = 0.03 / RATIO;  // the text height in world units
    EXPECT_EQ(t[0].second, "first");
    EXPECT_NEAR(t[0].first.y, 0.8, 2e-4);
    EXPECT_EQ(t[2].second, "two");
    EXPECT_NEAR(t[1].first.x, 0.6, 2e-4);
    EXPECT_NEAR(t[1].first.y - t[2].first.y, h, 2e-4);
    // The line record after the empty line starts two lines below U.
    const auto p = drawn();
    ASSERT_EQ(p.size(), 1u);
    expectpath(p[0], {{0.6, 0.8 - 2 * h}, {0.7, 0.7}});
}

TEST_F(Plotc, CursorLoopWritesWhatItDrawsAndDTruncates) {
    testing::internal::CaptureStdout();
    loop("c.pcf", {{'L', 0.2, 0.2, ""}, {'l', 0.4, 0.3, ""}, {'*', 0, 0, ""}, {'\0', 0, 0, "note   "},
                   {'U', 0.3, 0.9, ""}, {'\0', 0, 0, "a"}, {'\0', 0, 0, "b"}, {'\0', 0, 0, ""},
                   {'D', 0.9, 0.9, ""}, {'[', 0.1, 0.1, ""}, {'A', 0, 0, ""}, {'F', 0, 0, ""}, {']', 0, 0, ""},
                   {'D', 0.9, 0.9, ""}, {'D', 0.9, 0.9, ""}, {'L', 0.7, 0.7, ""}, {'D', 0.1, 0.1, ""},
                   {'S', 0.8, 0.7, ""}, {'c', 0.7, 0.8, ""}, {'&', 0.1, 0.1, ""}, {'Q', 0, 0, ""}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Illegal character: &\n");
    // D removed U with its lines, the sequence, the comment and the last
    // L: the file ends where each began, so nothing of them is left.
    EXPECT_EQ(read("c.pcf"),
              "L   0.20000   0.20000\n"
              "L   0.40000   0.30000\n"
              "S   0.80000   0.70000\n"
              "C   0.70000   0.80000\n");
    const auto p = drawn();
    ASSERT_EQ(p.size(), 4u);
    expectpath(p[0], {{0.5, 0.5}, {0.2, 0.2}});
    expectpath(p[1], {{0.2, 0.2}, {0.4, 0.3}});
    // After U, D leaves the current point where D was pressed.
    expectpath(p[2], {{0.9, 0.9}, {0.7, 0.7}});
    // After an L, D goes back to its point: the arc is about (0.7, 0.7),
    // the longer one (C) between (0.8, 0.7) and (0.7, 0.8): counterclockwise
    // from the greater direction round to the lesser.
    // Round on the page: straight above the centre it is as far from it
    // as (0.8, 0.7) is.
    EXPECT_EQ(p[3].size(), 137u);
    EXPECT_NEAR(p[3].front().y, 0.7 + 0.1 / RATIO, 3e-4);
    EXPECT_NEAR(p[3].back().x, 0.8, 2e-4);
    EXPECT_NEAR(std::hypot(p[3][40].x - 0.7, (p[3][40].y - 0.7) * RATIO), 0.1, 2e-4);
    // AF was applied although its record was removed; U drew its lines.
    EXPECT_EQ(cmgam.pc.larrowfill, 1);
    EXPECT_EQ(texts().size(), 2u);
}

TEST_F(Plotc, MacroLoopWritesOffsetsAndRefusesM) {
    cmgam.pc.xorigin = cmgam.pc.yorigin = 0.5f;
    testing::internal::CaptureStdout();
    loop("m.pcm", {{'L', 0.6, 0.45, ""}, {'M', 0.1, 0.1, ""}, {'Q', 0, 0, ""}}, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Illegal character: M\n");
    EXPECT_EQ(read("m.pcm"), "L   0.10000  -0.05000\n");
}

TEST_F(Plotc, MKeyPlacesTheMacroAndAMissingMacroEndsTheLoop) {
    write("box.pcm", "L   0.10000   0.00000\n");
    loop("m.pcf", {{'M', 0.5, 0.5, ""}, {'\0', 0, 0, "box 2 90  "}, {'L', 0.7, 0.5, ""},
                   {'M', 0.2, 0.2, ""}, {'\0', 0, 0, "nothere"}, {'L', 0.1, 0.1, ""}});
    EXPECT_EQ(read("m.pcf"), "M   0.50000   0.50000\nbox 2 90\nL   0.70000   0.50000\n");
    const auto p = drawn();
    ASSERT_EQ(p.size(), 2u);
    expectpath(p[0], {{0.5, 0.5}, {0.5, 0.3}});
    expectpath(p[1], {{0.5, 0.5}, {0.7, 0.5}});
    // The loop ended at the macro it could not open: L was never read.
    EXPECT_EQ(script().size(), 1u);
}

TEST_F(Plotc, WrittenRecordsReadBackExactly) {
    FILE* f = std::fopen("w.pcf", "w");
    pcwritepoint(f, 'L', 0.123456, -0.5);
    pcwritepoint(f, 'L', 1234.5, -100.25);
    std::fclose(f);
    EXPECT_EQ(read("w.pcf"), "L   0.12346  -0.50000\nL 1234.50000 -100.25000\n");
    f = std::fopen("w.pcf", "r");
    char key = 0, key2 = 0;
    int done = 0, quit = 0;
    for (const Pt want : {Pt{0.12346, -0.5}, Pt{1234.5, -100.25}}) {
        pcrrpl(f, &key, &key2, &done, &quit);
        EXPECT_EQ(key, 'L');
        EXPECT_FLOAT_EQ(cmgam.pc.xcur, static_cast<float>(want.x));
        EXPECT_FLOAT_EQ(cmgam.pc.ycur, static_cast<float>(want.y));
    }
    pcrrpl(f, &key, &key2, &done, &quit);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(quit, 0);
    std::fclose(f);
}

}  // namespace
}  // namespace keb::test
