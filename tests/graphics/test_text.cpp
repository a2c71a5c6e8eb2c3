// Stroke fonts and text: font selection and loading, the converted fonts
// against their Hershey sources, justification, hardware text, and font
// files that are damaged.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "graphics_fixture.h"

namespace keb::test {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

const char* const hershey = "/usr/share/hershey-fonts";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temporary directory, removed with its contents.
struct TempDir {
    fs::path path;
    TempDir() {
        char t[] = "/tmp/kebgfxXXXXXX";
        path = ::mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
};

TEST_F(Graphics, FontNumbersWrapIntoOneToEight) {
    for (auto [asked, got] : {std::pair{9, 1}, {17, 1}, {0, 8}, {-1, 7}, {4, 4}}) {
        settextfont(asked);
        EXPECT_EQ(cmgdm.ifont, got) << asked;
        EXPECT_EQ(cmmsg.msgnum, 0) << asked;
    }
    // The triplex font, the largest, loads whole.
    settextfont(7);
    EXPECT_EQ(cmgdm.nstrokeread, MSTROKE);
}

TEST_F(Graphics, TheSlantedPartnerOfTheLoadedFontLoadsNoFile) {
    settextfont(1);
    TempDir empty;
    setenv("KEBAUX", empty.path.c_str(), 1);
    settextfont(2);  // same file as font 1: nothing read
    EXPECT_EQ(cmmsg.msgnum, 0);
    EXPECT_EQ(cmgdm.ifont, 2);
    settextfont(3);  // another file: cannot be opened
    EXPECT_EQ(cmmsg.msgnum, 2204);
    EXPECT_NE(message().find("duplex"), std::string::npos) << message();
    EXPECT_EQ(cmgdm.ifont, 3);
    setenv("KEBAUX", KEB_AUX_DIR, 1);
}

TEST_F(Graphics, JustificationWordsAndTheirStartValues) {
    char h[9], v[9];
    cmgdm.ihjust = cmgdm.ivjust = 0;  // as at start-up
    gettextjust(h, sizeof h, v, sizeof v);
    EXPECT_EQ(std::string(h), "RIGHT   ");
    EXPECT_EQ(std::string(v), "TOP     ");
    settextjust("center", "Bottom");
    gettextjust(h, sizeof h, v, sizeof v);
    EXPECT_EQ(std::string(h), "CENTER  ");
    EXPECT_EQ(std::string(v), "BOTTOM  ");
    settextjust("xyz", "t");
    EXPECT_EQ(cmgdm.ihjust, 1);
    EXPECT_EQ(cmgdm.ivjust, 3);
}

// The strokes of one Hershey glyph (the line of the character's code in
// the .jhf file) as pen moves and draws: x right, y up from the base line
// (y 9 of the Hershey grid), in Hershey units, left edge at 0.
struct Pen {
    bool draw;
    int x, y;
};
std::vector<Pen> hersheyglyph(const std::string& font, int code, int* width) {
    std::ifstream in(std::string(hershey) + "/" + font + ".jhf");
    std::string line;
    for (int i = 32; i <= code && std::getline(in, line); ++i) {
    }
    const int n = std::stoi(line.substr(5, 3));
    const std::string body = line.substr(8);
    const int left = body[0] - 'R', right = body[1] - 'R';
    *width = right - left;
    std::vector<Pen> pens;
    bool up = true;
    for (int j = 1; j < n; ++j) {
        if (body.substr(2 * j, 2) == " R") {
            up = true;
            continue;
        }
        pens.push_back({!up, body[2 * j] - 'R' - left, 9 - (body[2 * j + 1] - 'R')});
        up = false;
    }
    return pens;
}

TEST_F(Graphics, CentredTextReachesTheDeviceAsTheHersheyGlyphMovedByHalfItsWidth) {
    if (!fs::exists(std::string(hershey) + "/rowmans.jhf")) GTEST_SKIP() << "hershey-fonts-data not installed";
    on("xwindows");
    calvspace();
    settextfont(1);
    settextsize(0.02, 0.03);
    settextjust("CENTER", "BOTTOM");
    move(0.5, 0.3);
    calllog().clear();
    text("A", 2, 1);
    int width = 0;
    const auto pens = hersheyglyph("rowmans", 'A', &width);
    // Cell width 20 (a digit's advance) and cap height 21 Hershey units.
    const double sx = 0.02 / 20, sy = 0.03 / 21;
    const double x0 = 0.5 - width * sx / 2;
    Log want{"3:move " + fmt(x0) + " " + fmt(0.3)};
    for (const Pen& p : pens)
        want.push_back(std::string(p.draw ? "3:draw " : "3:move ") + fmt(x0 + p.x * sx) + " " + fmt(0.3 + p.y * sy));
    want.push_back("3:move " + fmt(x0 + width * sx) + " " + fmt(0.3));  // the next character's origin
    want.push_back("3:move " + fmt(0.5 + width * sx) + " " + fmt(0.3));  // moved back by the offset
    EXPECT_EQ(calllog(), want);
    float w = 0;
    getstringsize("A", 1, &w);
    EXPECT_NEAR(w, width * sx, 1e-7);
    getstringsize("", 0, &w);
    EXPECT_EQ(w, 0.0f);
}

TEST_F(Graphics, RotatedCentredTextStartsBelowThePoint) {
    on("xwindows");
    calvspace();
    settextangle(90.0);
    settextjust("CENTER", "BOTTOM");
    move(0.5, 0.3);
    float w = 0;
    getstringsize("HI", 2, &w);
    calllog().clear();
    text("HI", 3, 2);
    ASSERT_FALSE(calllog().empty());
    EXPECT_EQ(calllog().front(), "3:move " + fmt(0.5) + " " + fmt(0.3 - w / 2));
}

TEST_F(Graphics, HardwareTextGoesToTheFileDeviceAsAnItemAndAsStrokesToTheOthers) {
    both();
    calvspace();
    settexttype("HARDWARE");
    settextjust("CENTER", "CENTER");
    move(0.5, 0.3);
    calllog().clear();
    text("AB", 3, 2);
    Log k = slotlog(2);
    ASSERT_FALSE(k.empty());
    EXPECT_EQ(k.front(), "hardwaretext AB");
    // The strokes for the window start at the unjustified point, and the
    // file device receives them too.
    Log x = slotlog(3);
    ASSERT_FALSE(x.empty());
    EXPECT_EQ(x.front().substr(0, 4), "move");
    EXPECT_GT(k.size(), 1u);
    // With only the window device on, hardware text is drawn with strokes
    // from the justified start.
    on("xwindows");
    move(0.5, 0.3);
    float w = 0;
    getstringsize("AB", 2, &w);
    calllog().clear();
    text("AB", 3, 2);
    ASSERT_FALSE(calllog().empty());
    EXPECT_EQ(calllog().front(), "3:move " + fmt(0.5 - w / 2) + " " + fmt(0.3 - 0.01));
}

TEST_F(Graphics, TextSizeIsSentOnlyWhenItChanges) {
    on("xwindows");
    calllog().clear();
    settextsize(cmgdm.txwid, cmgdm.txhgt);
    EXPECT_TRUE(calllog().empty());
    settextsize(0.01, 0.02);
    EXPECT_EQ(calllog(), (Log{"3:settextsize 0.0100 0.0200"}));
}

TEST_F(Graphics, TheConverterReproducesTheShippedFonts) {
    if (!fs::exists(std::string(hershey) + "/rowmans.jhf")) GTEST_SKIP() << "hershey-fonts-data not installed";
    TempDir out;
    const std::string cmd = std::string("/usr/bin/python3 ") + KEB_SOURCE_DIR + "/tools/mkfonts.py " + hershey + " " +
                            out.path.string() + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* f : {"simplx", "duplex", "complx", "triplx"})
        EXPECT_EQ(slurp(out.path / f), slurp(fs::path(KEB_AUX_DIR) / "fonts" / f)) << f;
}

// A font file written by the test: a header, the 128-entry table and
// stroke lines, so that damaged fonts can be read.
void writefont(const fs::path& dir, int nstroke, const std::vector<int>& strokes, int firstA) {
    fs::create_directories(dir / "fonts");
    std::ofstream f(dir / "fonts" / "simplx");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%3d%3d%3d%3d%5d\n", 10, 10, 0, 10, nstroke);
    f << buf;
    for (int row = 0; row < 16; ++row) {
        for (int j = 0; j < 8; ++j) {
            const int code = row * 8 + j + 1;
            std::snprintf(buf, sizeof buf, "%4d%3d%3d", code == 'A' ? firstA : 1, 0, 10);
            f << buf;
        }
        f << "\n";
    }
    for (size_t i = 0; i < strokes.size(); i += 12) {
        std::snprintf(buf, sizeof buf, "%6zu", i + 1);
        f << buf;
        for (size_t j = i; j < i + 12 && j < strokes.size(); ++j) {
            std::snprintf(buf, sizeof buf, "%6d", strokes[j]);
            f << buf;
        }
        f << "\n";
    }
}

TEST_F(Graphics, DamagedFontsNeverReadPastTheTables) {
    TempDir aux;
    struct Case {
        const char* what;
        int nstroke;
        std::vector<int> strokes;
        int firstA;
    } cases[] = {
        // The run of "A" never ends within the loaded strokes.
        {"unended run", 12, std::vector<int>(12, 4096 + 65), 1},
        // "A" starts beyond the strokes loaded.
        {"start beyond", 12, std::vector<int>(12, 8192), 500},
        // More strokes announced than the table holds.
        {"oversize", 99999, std::vector<int>(MSTROKE + 24, 4096 + 65), 1},
    };
    setenv("KEBAUX", aux.path.c_str(), 1);
    on("xwindows");
    calvspace();
    for (const Case& c : cases) {
        writefont(aux.path, c.nstroke, c.strokes, c.firstA);
        cmgdm.ifont = -1;
        settextfont(1);
        EXPECT_EQ(cmmsg.msgnum, 0) << c.what;
        EXPECT_LE(cmgdm.nstrokeread, MSTROKE) << c.what;
        move(0.1, 0.1);
        const char t[4] = {'A', '\0', static_cast<char>(128), 'A'};  // code 0 and code 128 too
        text(t, 5, 4);
    }
    setenv("KEBAUX", KEB_AUX_DIR, 1);
}

TEST_F(Graphics, AFontFileThatIsNoFontIsReported) {
    TempDir aux;
    fs::create_directories(aux.path / "fonts");
    std::ofstream(aux.path / "fonts" / "simplx") << "not a font\n";
    setenv("KEBAUX", aux.path.c_str(), 1);
    cmgdm.ifont = -1;
    testing::internal::CaptureStdout();
    settextfont(1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "error reading base parameters-settextfont\n");
    EXPECT_EQ(cmmsg.msgnum, 2205);
    EXPECT_NE(message().find("simplx"), std::string::npos);
    setenv("KEBAUX", KEB_AUX_DIR, 1);
}

}  // namespace
}  // namespace keb::test
