// FILTERDESIGN's design routines (options into the filter settings, the
// response grids, the kept sections), the energy window of the impulse
// response and the four-panel frame as a recording device receives it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/cmdstack.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "graphics/ctable.h"
#include "graphics/gem.h"
#include "graphics/graphics_fixture.h"
#include "runtime/blockmem.h"
#include "runtime/exm.h"
#include "signal/filterdesign.h"
#include "signal/sam.h"

namespace keb {
namespace {

using test::calllog;
using test::slotlog;

class FilterDesign : public test::Graphics {
protected:
    int blocks[FDBLOCKS] = {};
    float desc[9] = {};

    void SetUp() override {
        Graphics::SetUp();
        inimsg();
        inicom();
        inicsf();
        iniexm();
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
        if (cmmem.nallocated == 0) iniam(&cmmem);
        inisam();
    }
    void TearDown() override {
        release();
        Graphics::TearDown();
    }
    void release() {
        for (int& s : blocks) {
            int nerr = 0;
            relamb(&cmmem, s, &nerr);
            s = 0;
        }
    }
    // The options after the filter word, as the design routine reads them.
    static void options(const std::string& line) {
        const std::string typed = "FD " + line;
        int nerr = 0, more = 0;
        pcmsg(typed.c_str(), static_cast<int>(typed.size()), &nerr);
        ASSERT_EQ(nerr, 0);
        gc(&more, &nerr);
        ASSERT_EQ(nerr, 0);
        char word[9];
        int n = 0;
        lcchar(8, word, sizeof word, &n);
    }
    const float* element(int k) const { return cmmem.kebmem[blocks[k - 1]]; }
    int design(void (*routine)(int*, int, float*, int*), const std::string& line) {
        release();
        options(line);
        int nerr = -1;
        routine(blocks, FDBLOCKS, desc, &nerr);
        return nerr;
    }
};

TEST_F(FilterDesign, HighpassGridsDescriptorAndImpulse) {
    ASSERT_EQ(design(fdhp, "CORNER 2 NPOLES 3 DELTA 0.01"), 0);
    EXPECT_STREQ(cmfir3.kfdtyp, "HP");
    EXPECT_EQ(cmfir3.nfdsec, 2);
    EXPECT_FLOAT_EQ(cmsam.fddelta, 0.01f);
    EXPECT_EQ(cmsam.npoleshp, 3);
    EXPECT_FLOAT_EQ(cmsam.cornerhp, 2.0f);
    // The analog grids run from 0.001 of the Nyquist frequency to it.
    for (int k : {2, 4, 6}) {
        EXPECT_NEAR(element(k)[0], 0.05f, 1e-6f) << k;
        EXPECT_NEAR(element(k)[FDPOINTS - 1], 50.0f, 1e-3f) << k;
    }
    const std::vector<float> want = {2, 1, 3, 1, 0.3f, 30, 0.01f, 2, -12345};
    EXPECT_EQ(std::vector<float>(desc, desc + 9), want);
    // The unit impulse sits at value 100: the 99 values before it are zero.
    const float* h = element(FDBLOCKS);
    EXPECT_TRUE(std::all_of(h, h + 99, [](float v) { return v == 0.0f; }));
    EXPECT_NE(h[99], 0.0f);
}

TEST_F(FilterDesign, LowpassLastValuesFromTheirNeighbour) {
    ASSERT_EQ(design(fdlp, "CORNER 2 DELTA 0.01"), 0);
    for (int k : {5, 8, 9}) EXPECT_EQ(element(k)[FDPOINTS - 1], element(k)[FDPOINTS - 2]) << k;
    EXPECT_EQ(element(2)[0], 0.0f);
    EXPECT_FLOAT_EQ(cmsam.cornerlp, 2.0f);
    EXPECT_FLOAT_EQ(desc[8], -12345.0f);
}

TEST_F(FilterDesign, RefusedDesignsChangeTheTypeButKeepTheSections) {
    ASSERT_EQ(design(fdbp, "CORNERS 1 5 NPOLES 4 DELTA 0.01"), 0);
    EXPECT_EQ(cmfir3.nfdsec, 4);
    const std::vector<float> sn(cmfir3.sn, cmfir3.sn + 12);
    struct Case {
        void (*routine)(int*, int, float*, int*);
        const char* line;
        const char* type;
        int nerr;  // 0: any error
    } cases[] = {
        {fdbr, "NPOLES 11", "BR", 0},
        {fdlp, "PLOT", "LP", 0},
        {fdhp, "C1 ATTEN 1", "HP", 1612},
        {fdlp, "CORNER 0", "LP", 1612},
    };
    for (const auto& c : cases) {
        const int nerr = design(c.routine, c.line);
        if (c.nerr) EXPECT_EQ(nerr, c.nerr) << c.line;
        else EXPECT_NE(nerr, 0) << c.line;
        EXPECT_STREQ(cmfir3.kfdtyp, c.type) << c.line;
        EXPECT_EQ(cmfir3.nfdsec, 4) << c.line;
        EXPECT_EQ(std::vector<float>(cmfir3.sn, cmfir3.sn + 12), sn) << c.line;
        EXPECT_TRUE(std::all_of(blocks, blocks + FDBLOCKS, [](int s) { return s == 0; })) << c.line;
        clrmsg();
    }
}

TEST(Sduration, Windows) {
    struct Case {
        std::vector<std::pair<int, float>> values;  // 1-based position, value
        int istart, iend;
    } cases[] = {
        {{{300, 2.0f}}, 300, 300},            // one spike: one value
        {{{1, 1.0f}, {3, 1.0f}}, 1, 43},      // ic 2, s 1, d 51.96: cut at 1
        {{{999, 1.0f}, {1000, 1.0f}}, 991, 1000},  // ic 999, s 0.71: cut at 1000
        {{}, 1, 1000},                         // no energy: all of it
    };
    for (const auto& c : cases) {
        std::vector<float> x(FDIMPULSE, 0.0f);
        for (auto [i, v] : c.values) x[static_cast<size_t>(i - 1)] = v;
        int n = FDIMPULSE, istart = 0, iend = 0;
        sduration(x.data(), &n, &istart, &iend);
        EXPECT_EQ(istart, c.istart);
        EXPECT_EQ(iend, c.iend);
        EXPECT_EQ(n, c.iend - c.istart + 1);
    }
}

TEST(Loadxtmp, EvenSteps) {
    float x[5];
    loadxtmp(x, 1.0f, 3.0f, 5);
    EXPECT_EQ(std::vector<float>(x, x + 5), (std::vector<float>{1, 1.5f, 2, 2.5f, 3}));
    float lo, hi;
    getlims(x, 5, &lo, &hi);
    EXPECT_EQ(lo, 1.0f);
    EXPECT_EQ(hi, 3.0f);
    // Far from zero every value is the nearest float to its place: steps
    // added in single precision would drift by seconds here.
    std::vector<float> far(1001);
    loadxtmp(far.data(), 86000.0f, 86060.0f, 1001);
    for (int i = 0; i < 1001; ++i)
        EXPECT_EQ(far[static_cast<size_t>(i)], static_cast<float>(86000.0 + 0.06 * i)) << i;
}

TEST_F(FilterDesign, FrameHoldsFourPanelsInTheirColours) {
    ASSERT_EQ(design(fdbp, "CORNERS 1 5 NPOLES 4 DELTA 0.01"), 0);
    on("kgf");
    settexttype("HARDWARE");
    calllog().clear();
    int istart = 0, nerr = -1;
    const int n = fdplot(blocks, 0, &istart, &nerr);
    ASSERT_EQ(nerr, 0);
    int n2 = FDIMPULSE, s2 = 0, e2 = 0;
    sduration(element(FDBLOCKS), &n2, &s2, &e2);
    EXPECT_EQ(n, n2);
    EXPECT_EQ(istart, s2);

    std::vector<std::string> texts;
    for (const auto& s : slotlog(2))
        if (s.rfind("hardwaretext ", 0) == 0) texts.push_back(s.substr(13));
    for (const char* t : {"Amplitude Response", "Phase Response", "Group Delay", "Impulse Response",
                          "Frequency (Hz)", "Amplitude", "Phase (degrees)", "Group Delay (sec)",
                          "Time (seconds)"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Frequency (Hz)"), 3);

    // Each curve is drawn in its colour and style: three analog curves
    // magenta style 4, three digital ones and the impulse blue style 1. A
    // curve is what is drawn after its colour and style are set; a value on
    // the edge of its panel (the phase of -180 degrees at a band corner)
    // may break it into pieces with moves.
    int magenta = 0, blue = 0;
    convcolorname("magenta", &magenta);
    convcolorname("blue", &blue);
    int colour = -1, style = 1, analog = 0, digital = 0;
    bool drawing = false;
    for (const auto& s : slotlog(2)) {
        if (s.rfind("setcolor ", 0) == 0) colour = std::stoi(s.substr(9));
        else if (s.rfind("setlinestyle ", 0) == 0) style = std::stoi(s.substr(13));
        if (s.rfind("draw ", 0) == 0) {
            if (!drawing) {
                analog += colour == magenta && style == 4;
                digital += colour == blue && style == 1;
            }
            drawing = true;
        } else if (s.rfind("set", 0) == 0) {
            drawing = false;
        }
    }
    EXPECT_EQ(analog, 3);
    EXPECT_EQ(digital, 4);
    const std::vector<std::string> log = slotlog(2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "beginframe"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "endframe"), 1);
}

TEST_F(FilterDesign, PanelsPlacedInTheViewSpace) {
    ASSERT_EQ(design(fdlp, "CORNER 2 DELTA 0.01"), 0);
    on("kgf");
    int istart = 0, nerr = -1;
    fdplot(blocks, 0, &istart, &nerr);
    ASSERT_EQ(nerr, 0);
    // The last panel drawn is the phase panel, top right.
    float xv0, xv1, yv0, yv1;
    getvspace(&xv0, &xv1, &yv0, &yv1);
    const float w = xv1 - xv0, h = yv1 - yv0;
    float x0, x1, y0, y1;
    getvport(&x0, &x1, &y0, &y1);
    EXPECT_FLOAT_EQ(x0, xv0 + w / 2 + 0.05f);
    EXPECT_FLOAT_EQ(x1, xv1 - 0.05f);
    EXPECT_FLOAT_EQ(y0, yv0 + h / 2 + 0.05f);
    EXPECT_FLOAT_EQ(y1, yv1 - 0.05f);
}

TEST_F(FilterDesign, NoDeviceBeginsTheDefault) {
    ASSERT_EQ(design(fdlp, ""), 0);
    int istart = 0, nerr = -1;
    EXPECT_GT(fdplot(blocks, 0, &istart, &nerr), 0);
    EXPECT_EQ(nerr, 0);
    const std::vector<std::string> log = slotlog(3);
    EXPECT_NE(std::find(log.begin(), log.end(), "begindevice"), log.end());
}

// The command with its filter words looked up as the executive would.
class FilterDesignCommand : public FilterDesign {
protected:
    void SetUp() override {
        FilterDesign::SetUp();
        fdhooks.findcommand = [](const char* word, int* found, int* module, int* index) {
            const std::string w(word, strnlen(word, 8));
            *module = 6;
            *index = w.rfind("LP", 0) == 0 ? 6 : w.rfind("BP", 0) == 0 ? 8 : 0;
            *found = *index != 0 || w.rfind("PLOT", 0) == 0;
            if (*index == 0) *module = 5;
        };
    }
    void TearDown() override {
        fdhooks.findcommand = nullptr;
        FilterDesign::TearDown();
    }
    static int count(const std::string& entry) {
        const std::vector<std::string> log = slotlog(2);
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }
};

TEST_F(FilterDesignCommand, PrintWithAFrameOpenWarnsAndStillDraws) {
    on("kgf");
    int nerr = 0;
    beginframe(0, &nerr);
    ASSERT_EQ(nerr, 0);
    calllog().clear();
    options("PRINT LP CORNER 1");
    testing::internal::CaptureStdout();
    filterdesign(&nerr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 0);
    EXPECT_NE(out.find(" WARNING: Cannot print while a frame is open"), std::string::npos) << out;
    EXPECT_EQ(count("beginframe"), 1);
    EXPECT_EQ(cmgem.printreq, 0);
    EXPECT_FLOAT_EQ(cmsam.cornerlp, 1.0f);
}

TEST_F(FilterDesignCommand, RefusedCommandsDrawNothing) {
    on("kgf");
    for (const char* line : {"LP NPOLES 11", "PLOT", "BP C2 ATTEN 1"}) {
        calllog().clear();
        options(line);
        int nerr = 0;
        testing::internal::CaptureStdout();
        filterdesign(&nerr);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(nerr, 0) << line;
        EXPECT_EQ(count("beginframe"), 0) << line;
        clrmsg();
    }
    EXPECT_STREQ(cmfir3.kfdtyp, "BP");
}

}  // namespace
}  // namespace keb
