// CODA's stages on small hand-made bands: the parameter file, window
// starts and model, the array operations, the simplex and the misfit's
// corrections, the index ranges of the fits, acceptance, moment and energy,
// the result table and spectrum file, and the window review driven by
// scripted cursor keys on a recording device. The numbers against NumPy
// and SciPy are checked by check_coda.py through the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/coda.h"
#include "datafile/datafiles_fixture.h"
#include "datafile/read_engine.h"
#include "graphics/drivers.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/kgf.h"
#include "graphics/recording_device.h"
#include "plot/gam.h"
#include "signal/iir.h"

namespace keb {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Trace memory, a scratch working directory (CODA writes its files there)
// and the graphics layer with a recording device in the X11 slot whose
// cursor answers from a script.
class Coda : public DataFiles {
protected:
    struct Event {
        float time;  // < 0: a point outside the plot
        char key;
    };
    static std::deque<Event>& script() {
        static std::deque<Event> s;
        return s;
    }
    static int& cursorcalls() {
        static int n = 0;
        return n;
    }

    test::Recorder x11;

    void SetUp() override {
        DataFiles::SetUp();
        char templ[] = "/tmp/kebcodaXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);

        resetgddevices();
        x11.name = "XWINDOWS";
        x11.type = 3;
        x11.install(3, x11device);
        // Each cursor request takes the next scripted event; the time is
        // turned into the plot's x, inside the plot halfway up.
        x11.record.cursor = [](float* x, float* y, char* key) {
            ++cursorcalls();
            test::calllog().push_back("3:cursor");
            if (script().empty()) {
                *key = 'Q';
                return;
            }
            const Event ev = script().front();
            script().pop_front();
            if (ev.time < 0.0f) {
                *x = 0.01f;
                *y = 0.01f;
            } else {
                *x = ev.time * cmgem.xwvmul + cmgem.xwvadd;
                *y = (cmgem.yvplo + cmgem.yvphi) / 2.0f;
            }
            *key = ev.key;
        };
        cmgdm = CmGdm{};
        inigem();
        inigam();
        setfield(kdefdev, sizeof kdefdev, "xwindows");
        // Hardware text items, so that the drawn texts show in the log.
        setfield(kmgem.ktxtype, 9, "HARDWARE");
        x11.record.textitems = true;
        int nerr = 0;
        begingraphics(&nerr);
        ASSERT_EQ(nerr, 0);
        test::calllog().clear();
        script().clear();
        cursorcalls() = 0;
        coda_review_reset();
    }
    void TearDown() override {
        int nerr = 0;
        endgraphics(&nerr);
        resetgddevices();
        clrmsg();
        ASSERT_EQ(chdir(home), 0);
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    // A band whose envelope is the model plus `level` from the window start
    // on (40 s after B = 0), with 100 s of lower noise before.
    static coda_band band(int nenv = 400, float level = 2.0f) {
        coda_band bd;
        bd.low = 1.0f;
        bd.high = 2.0f;
        bd.b0 = -0.002f;
        bd.vel_order0 = 20.0f;
        bd.min_length = 50.0f;
        bd.model_len = 5000;
        bd.model_start = 20.0f;
        calc_codaGF(bd, 100.0f);
        bd.env.assign(static_cast<size_t>(nenv), 0.5f);
        for (int j = 40; j < nenv; ++j) bd.env[static_cast<size_t>(j)] = bd.model[static_cast<size_t>(j - 40)] + level;
        bd.nenv = nenv;
        return bd;
    }

    std::string dir;
    char home[4096] = {};
};

// --- The parameter file ----------------------------------------------------------

TEST_F(Coda, ParameterFileLines) {
    struct Case {
        const char* what;
        const char* text;
        int status, nbands;
        std::function<void(const std::vector<coda_band>&, const coda_summary&)> check;
        const char* stderrpart;
    };
    const Case cases[] = {
        {"defaults and the two global keys anywhere", "Mb_scale 1.5\nfreq 1 2\nMB_CONSTANT -3\nfreq 2 4\n", 0, 2,
         [](const auto& b, const auto& s) {
             EXPECT_FLOAT_EQ(s.Mb_scale, 1.5f);
             EXPECT_FLOAT_EQ(s.Mb_constant, -3.0f);
             EXPECT_FLOAT_EQ(b[1].max_residual, 0.1f);
             EXPECT_FLOAT_EQ(b[1].dist_critical, 350.0f);
             EXPECT_FLOAT_EQ(b[1].gamma, 1.0f);
             EXPECT_FLOAT_EQ(b[1].low, 2.0f);
             EXPECT_FLOAT_EQ(b[1].high, 4.0f);
         },
         ""},
        {"a gamma line before the second freq belongs to band 1", "freq 1 2\ngamma 0.5\nFreq 2 4\n", 0, 2,
         [](const auto& b, const auto&) {
             EXPECT_FLOAT_EQ(b[0].gamma, 0.5f);
             EXPECT_FLOAT_EQ(b[1].gamma, 1.0f);
         },
         ""},
        {"vel0 and vel_order0 set one field, the later wins", "freq 1 2\nvel_order0 3\nVEL0 4.5\n", 0, 1,
         [](const auto& b, const auto&) { EXPECT_FLOAT_EQ(b[0].vel_order0, 4.5f); }, ""},
        {"other first words are comments, tabs end the key", "# list\nfrequency 9 9\nfreq\t1 2\n\nb0\t-0.01\n", 0, 1,
         [](const auto& b, const auto&) {
             EXPECT_FLOAT_EQ(b[0].b0, -0.01f);
             EXPECT_FLOAT_EQ(b[0].low, 1.0f);
         },
         ""},
        {"every listed form of a key", "freq 1 2\nMoment_correction 17\nMb_Weight 2\nMinimum_SNR 0.3\n", 0, 1,
         [](const auto& b, const auto&) {
             EXPECT_FLOAT_EQ(b[0].moment_correction, 17.0f);
             EXPECT_FLOAT_EQ(b[0].mb_weight, 2.0f);
             EXPECT_FLOAT_EQ(b[0].minimum_snr, 0.3f);
         },
         ""},
        {"no freq line: no band", "Mb_scale 1\n", 0, 0, nullptr, ""},
        {"a band key before the first freq", "gamma 1\nfreq 1 2\n", -1, 0, nullptr, "par line 1:"},
        {"a key without its value", "freq 1 2\n\nmin_length\n", -1, 0, nullptr, "par line 3:"},
        {"a value that is not a number", "freq 1 two\n", -1, 0, nullptr, "par line 1:"},
        {"a case variant that is not listed", "freq 1 2\nMIN_length x\n", 0, 1, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("par") << c.text;
        std::vector<coda_band> bands;
        int n = -7;
        coda_summary s;
        testing::internal::CaptureStderr();
        EXPECT_EQ(get_input("par", bands, &n, &s), c.status);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(n, c.nbands);
        if (c.check) c.check(bands, s);
        if (*c.stderrpart) EXPECT_NE(err.find(std::string("Error in input file ") + c.stderrpart), std::string::npos) << err;
        else EXPECT_EQ(err, "");
    }
}

TEST_F(Coda, ParameterFileLimitsAndMissingFile) {
    std::string text;
    for (int i = 0; i < 51; ++i) text += "freq 1 2\n";
    std::ofstream("many") << text;
    std::vector<coda_band> bands;
    int n = 0;
    coda_summary s;
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_input("many", bands, &n, &s), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("many line 51: more than 50 bands"), std::string::npos);
    // The name ends at its first blank.
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_input("nosuch file", bands, &n, &s), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error opening input file \n: No such file or directory\n\n\t%Error opening input file nosuch; Exiting.\n");
}

// --- Window start, model, array operations ------------------------------------------

TEST_F(Coda, WindowStarts) {
    struct Case {
        float slope, v0, v1, v2, dslope, dist, expected;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 0.2f, 0.0f, 0.0f, 100.0f, 50.0f},
        {0.1f, 3.0f, 0.0f, 0.0f, 5.0f, 90.0f, 90.0f / 3.5f + 20.0f},
        {0.1f, 3.0f, 0.0f, 0.0f, 5.0f, 400.0f, 400.0f / 3.0f + 20.0f},
    };
    for (const Case& c : cases) {
        coda_band bd;
        bd.vel_slope = c.slope;
        bd.vel_order0 = c.v0;
        bd.vel_order1 = c.v1;
        bd.vel_order2 = c.v2;
        bd.dist_slope = c.dslope;
        EXPECT_NEAR(coda_window_start(bd, c.dist), c.expected, 1e-4) << c.dist;
    }
}

TEST_F(Coda, ModelStartsAt21SecondsAndLimitsOnlyTheAttenuationDistance) {
    coda_band bd;
    bd.model_len = 5000;
    bd.model_start = 20.0f;
    bd.b0 = 0.001f;
    bd.b_slope = 1e-5f;
    bd.gamma = 0.8f;
    bd.dist_order1 = 0.002f;
    bd.dist_order2 = 1e-6f;
    calc_codaGF(bd, 500.0f);
    ASSERT_EQ(bd.model.size(), 5000u);
    auto expected = [](double t) {
        return 1.0 - 0.8 * std::log10(t) + (0.001 + 350.0 * 1e-5) * t + 0.002 * 500.0 + 1e-6 * 500.0 * 500.0;
    };
    EXPECT_NEAR(bd.model[0], expected(21.0), 1e-4);
    EXPECT_NEAR(bd.model[4979], expected(5000.0), 1e-3);
    EXPECT_EQ(bd.model[4980], 0.0f);
}

TEST_F(Coda, ArrayOperations) {
    // A 21-point running mean leaves 20 samples alone.
    std::vector<float> y(20);
    for (int i = 0; i < 20; ++i) y[static_cast<size_t>(i)] = static_cast<float>(i * i);
    std::vector<float> before = y;
    int n = 20;
    float dt = 1.0f;
    ASSERT_EQ(unary_op(y.data(), &n, "smooth", 10.0, &dt), 0);
    EXPECT_EQ(y, before);
    // In place: a value already smoothed enters the next mean.
    std::vector<float> z = {0, 3, 0, 0, 6};
    n = 5;
    unary_op(z.data(), &n, "smooth", 1.0, &dt);
    EXPECT_FLOAT_EQ(z[1], 1.0f);
    EXPECT_FLOAT_EQ(z[2], (1.0f + 0.0f + 0.0f) / 3.0f);
    EXPECT_FLOAT_EQ(z[3], (z[2] + 0.0f + 6.0f) / 3.0f);
    // Resampling at the same interval: one sample fewer, the same values.
    std::vector<float> r = {1, 4, 9, 16, 25, 36};
    n = 6;
    dt = 0.5f;
    unary_op(r.data(), &n, "interpolate", 0.5, &dt);
    EXPECT_EQ(n, 5);
    EXPECT_FLOAT_EQ(r[3], 16.0f);
    // A zero sample's logarithm is that of the smallest positive float.
    std::vector<float> l = {100.0f, 0.0f};
    n = 2;
    unary_op(l.data(), &n, "log10", 0.0, &dt);
    EXPECT_FLOAT_EQ(l[0], 2.0f);
    EXPECT_FLOAT_EQ(l[1], std::log10(FLT_MIN));
    std::vector<float> a = {1, 2}, b = {10, 20};
    EXPECT_EQ(binary_op(a.data(), b.data(), 2, "addf"), 0);
    EXPECT_EQ(a, (std::vector<float>{11, 22}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(unary_op(a.data(), &n, "square", 0.0, &dt), -1);
    EXPECT_EQ(binary_op(a.data(), b.data(), 2, "mulf"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR! Unknown Operation: square \nERROR! Unknown Operation: mulf \n");
    EXPECT_EQ(a, (std::vector<float>{11, 22}));
}

TEST_F(Coda, CodaBandPassKnowsOnlyButterworth) {
    float sn[30], sd[30];
    int ns = -1;
    C_design(2, "BP", "BU", 0.0, 0.0, 1.0, 2.0, 0.01, sn, sd, &ns);
    EXPECT_EQ(ns, 2);
    C_design(2, "BP", "BE", 0.0, 0.0, 1.0, 2.0, 0.01, sn, sd, &ns);
    EXPECT_EQ(ns, 0);
    EXPECT_NEAR(C_warp(0.005f, 2.0f), std::tan(3.14159265 * 0.01) / (2.0 * 3.14159265), 1e-6);
}

TEST_F(Coda, CodaBandPassIsTheFilterCommandsDesignInDouble) {
    // Bands low against the rate are where single-precision sections drift.
    for (const auto& band : {std::pair{1.0, 2.0}, std::pair{0.02, 0.05}, std::pair{24.0, 48.0}}) {
        double sn[30], sd[30], rn[30], rd[30];
        int ns = -1, nr = -1;
        C_design(2, "BP", "BU", 0.0, 0.0, band.first, band.second, 0.01, sn, sd, &ns);
        design(2, "BP", "BU", 0.0, 0.0, band.first, band.second, 0.01, rn, rd, &nr);
        ASSERT_EQ(ns, nr);
        for (int i = 0; i < 3 * ns; ++i) {
            EXPECT_EQ(sn[i], rn[i]) << "numerator " << i << " of band " << band.first;
            EXPECT_EQ(sd[i], rd[i]) << "denominator " << i << " of band " << band.first;
        }
    }
}

// --- Fits ---------------------------------------------------------------------

TEST_F(Coda, SimplexFindsTheMinimumOfABowl) {
    float p[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    auto bowl = [](float* x) { return (x[0] - 3.0f) * (x[0] - 3.0f) + 2.0f * (x[1] + 1.0f) * (x[1] + 1.0f) + 1.0f; };
    float y[3];
    for (int k = 0; k < 3; ++k) y[k] = bowl(p[k]);
    amoeba(&p[0][0], y, 3, 2, 1e-7f, bowl);
    for (auto& v : p) {
        EXPECT_NEAR(v[0], 3.0f, 1e-2);
        EXPECT_NEAR(v[1], -1.0f, 1e-2);
    }
}

TEST_F(Coda, MisfitCorrectsTheWindowLength) {
    coda_band bd = band(400);
    bd.win_start_index = 40;
    coda_fit_globals(&bd, 0.0f, 100.0f);
    struct Case {
        float len, corrected;
        bool penalty;
    };
    // Below min_length: min_length + 10; past the room (360 samples): room
    // - 100; within: unchanged.
    const Case cases[] = {{3.0f, 60.0f, true}, {900.0f, 260.0f, true}, {150.7f, 150.7f, false}};
    for (const Case& c : cases) {
        float x[2] = {2.0f, c.len};
        const float r = ampresid(x);
        EXPECT_FLOAT_EQ(x[1], c.corrected);
        const int n = static_cast<int>(c.corrected);
        EXPECT_NEAR(r, std::sqrt(c.penalty ? 1000.0 : 0.0) / std::pow(n, 1.4), 1e-5) << c.len;
    }
}

TEST_F(Coda, FitsFindTheAmplitudeAndRefuseWindowsThatDoNotFit) {
    std::vector<coda_band> bands = {band(400, 2.0f), band(120, 2.0f), band(400, 2.0f)};
    bands[2].vel_order0 = 390.0f;  // the window starts past the envelope's end
    bands[1].low = 2.0f;
    bands[1].high = 3.0f;
    bands[2].low = 3.0f;
    bands[2].high = 4.0f;
    for (auto& bd : bands) bd.state = 0;
    // Under the names of the two bands that get no fit trace now: one an
    // earlier fit of this run wrote, which goes, and the user's own file,
    // which stays as it was.
    std::vector<coda_band> earlier = {band(400, 2.0f)};
    earlier[0].low = 2.0f;
    earlier[0].high = 3.0f;
    earlier[0].state = 0;
    calc_coda_amplitudes(earlier, 1, 100.0f, 0.0f, "t", false);
    int nerr = 0;
    ASSERT_TRUE(coda_placefiles({}, &nerr));
    ASSERT_EQ(access("t.GFfit-2.00_3.00", F_OK), 0);
    { std::ofstream("t.GFfit-3.00_4.00") << "mine"; }
    testing::internal::CaptureStderr();
    calc_coda_amplitudes(bands, 3, 100.0f, 0.0f, "t", false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "This band will not be used \nThis band will not be used \n");
    ASSERT_TRUE(coda_placefiles({}, &nerr));
    EXPECT_NE(access("t.GFfit-2.00_3.00", F_OK), 0);
    std::stringstream mine;
    mine << std::ifstream("t.GFfit-3.00_4.00").rdbuf();
    EXPECT_EQ(mine.str(), "mine");
    EXPECT_EQ(bands[0].state, 2);
    EXPECT_NEAR(bands[0].amplitude, 2.0f, 1e-3);
    EXPECT_GT(bands[0].win_len, 200);
    EXPECT_LE(bands[0].win_len, 360);
    EXPECT_EQ(bands[1].state, -1);
    EXPECT_EQ(bands[2].state, -1);
    EXPECT_EQ(access("t.GFfit-1.00_2.00", F_OK), 0);
    // A picked window is refitted in amplitude alone, over its own window.
    bands[0].state = 1;
    bands[0].win_start = 60.0f;
    bands[0].win_len = 100;
    bands[0].amplitude = 0.0f;
    calc_coda_amplitudes(bands, 1, 100.0f, 0.0f, "t", false);
    EXPECT_EQ(bands[0].state, 1);
    EXPECT_EQ(bands[0].win_len, 100);
    // The signal window starts at the predicted start still.
    double signal = 0.0, noise = 0.0;
    for (int j = 0; j < 100; ++j) {
        signal += bands[0].env[static_cast<size_t>(40 + j)];
        noise += bands[0].env[static_cast<size_t>(j)];
    }
    EXPECT_NEAR(bands[0].snr, (signal - noise) / 100.0, 1e-4);
}

TEST_F(Coda, WindowsCountFromTheTracesBeginTime) {
    // The trace begins 20 s before the origin: the window at 40 s starts
    // at envelope sample 60, for the fit and for the signal of the SNR.
    coda_band bd = band(400, 2.0f);
    std::vector<float> shifted(20, 0.5f);
    shifted.insert(shifted.end(), bd.env.begin(), bd.env.end() - 20);
    bd.env = shifted;
    std::vector<coda_band> bands = {bd};
    calc_coda_amplitudes(bands, 1, 100.0f, -20.0f, "t", false);
    const coda_band& f = bands[0];
    ASSERT_EQ(f.state, 2);
    EXPECT_NEAR(f.amplitude, 2.0f, 1e-3);
    double signal = 0.0, noise = 0.0;
    for (int j = 0; j < f.win_len; ++j) signal += f.env[static_cast<size_t>(60 + j)];
    for (int j = 0; j < 100; ++j) noise += f.env[static_cast<size_t>(j)];
    EXPECT_NEAR(f.snr, signal / f.win_len - noise / 100.0, 1e-4);
}

// A fit trace as written: its begin time and samples (the KEB binary file:
// 158 big-endian header words, B the sixth, NPTS word 79, then the samples).
struct Written {
    float begin = 0.0f;
    std::vector<float> y;
};

Written readwritten(const std::string& path) {
    const std::string bytes = slurp(path);
    auto word = [&](size_t k) {
        uint32_t w = 0;
        for (size_t j = 0; j < 4; ++j) w = (w << 8) | static_cast<unsigned char>(bytes.at(4 * k + j));
        return w;
    };
    auto real = [&](size_t k) {
        const uint32_t w = word(k);
        float v;
        std::memcpy(&v, &w, 4);
        return v;
    };
    Written t;
    t.begin = real(5);
    const int npts = static_cast<int>(word(79));
    for (int i = 0; i < npts; ++i) t.y.push_back(real(158 + static_cast<size_t>(i)));
    return t;
}

TEST_F(Coda, FitTracesLieOverTheEnvelopeSamplesTheyFit) {
    // The envelope is the model plus 2 from sample `from` on: read at its
    // own times against the envelope (linearly between envelope samples),
    // each fit trace matches it there. A trace placed at the window's
    // start time instead of at its first sample lies beside it by the
    // fraction of a second, for a fractional window start or begin time,
    // for a picked start, and for the calibration fit of a picked window.
    struct Case {
        const char* what;
        float tbegin, vel0;
        int from;              // first envelope sample of the coda
        int state;             // 0: automatic fit; 1: picked window
        float pickstart;       // picked window start
        int picklen;           // picked window length
        bool calibrate;
        int expectlen;         // window length after the fit, 0: any
    };
    const Case cases[] = {
        {"fractional predicted start", 0.0f, 20.7f, 40, 0, 0.0f, 0, false, 0},
        {"fractional begin time", 0.5f, 20.0f, 39, 0, 0.0f, 0, false, 0},
        {"negative fractional begin time", -20.3f, 20.0f, 60, 0, 0.0f, 0, false, 0},
        {"picked window", 0.0f, 20.0f, 60, 1, 60.5f, 100, false, 100},
        {"picked window, calibration fit", 0.0f, 20.0f, 60, 1, 60.5f, 100, true, 100},
        // The envelope holds samples from -20 s to 279 s: a window picked
        // from 200 s for 95 s is fitted, reported and drawn over the 80 s
        // the envelope has.
        {"picked window past the envelope's end", -20.0f, 20.0f, 220, 1, 200.0f, 95, false, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coda_band bd = band(300);
        bd.vel_order0 = c.vel0;
        std::fill(bd.env.begin(), bd.env.end(), 0.5f);
        for (int j = c.from; j < bd.nenv; ++j)
            bd.env[static_cast<size_t>(j)] = bd.model[static_cast<size_t>(j - c.from)] + 2.0f;
        std::vector<coda_band> bands = {bd};
        testing::internal::CaptureStderr();
        calc_coda_amplitudes(bands, 1, 100.0f, c.tbegin, "t", c.calibrate);
        if (c.state == 1) {
            bands[0].state = 1;
            bands[0].win_start = c.pickstart;
            bands[0].win_len = c.picklen;
            calc_coda_amplitudes(bands, 1, 100.0f, c.tbegin, "t", c.calibrate);
        }
        testing::internal::GetCapturedStderr();
        int nerr = 0;
        ASSERT_TRUE(coda_placefiles({}, &nerr));
        const coda_band& f = bands[0];
        ASSERT_EQ(f.state, c.state == 1 ? 1 : 2);
        if (c.expectlen > 0) {
            EXPECT_EQ(f.win_len, c.expectlen);
        }
        const Written fit = readwritten("t.GFfit-1.00_2.00");
        ASSERT_EQ(static_cast<int>(fit.y.size()), f.win_len);
        double worst = 0.0;
        for (size_t i = 0; i < fit.y.size(); ++i) {
            const double at = (fit.begin + static_cast<double>(i) - c.tbegin) / f.env_delta;
            const int j = static_cast<int>(std::floor(at));
            const double w = at - j;
            ASSERT_GE(j, 0);
            ASSERT_LT(w > 0.0 ? j + 1 : j, f.nenv) << "the fit trace reaches past the envelope at sample " << i;
            const double env = w > 0.0 ? (1.0 - w) * f.env[static_cast<size_t>(j)] + w * f.env[static_cast<size_t>(j + 1)]
                                       : f.env[static_cast<size_t>(j)];
            worst = std::max(worst, std::fabs(fit.y[i] - env));
        }
        EXPECT_LT(worst, 3e-3) << "fit trace from " << fit.begin;
    }
}

TEST_F(Coda, AmplitudeScanOfTwentyStepsEitherSideAndItsEnd) {
    // The envelope is the model plus 2.345 over the window: the scan's grid
    // from a0 - 10 in steps of 0.02 holds 2.345 - 0.005 .. 2.345 + 0.015.
    coda_band bd = band(400, 2.345f);
    bd.win_start = 40.0f;
    bd.win_len = 200;
    bd.state = 1;
    coda_fit_globals(&bd, 0.0f, 100.0f);
    const float a = fit_amplitude_only(0.02f);
    EXPECT_NEAR(a, 2.345f, 0.0101f);
    EXPECT_NEAR(bd.residual, std::fabs(a - 2.345f) / std::sqrt(200.0f), 1e-5);
    // Amplitudes so large that a step does not change them end the scan.
    for (float& v : bd.env) v = 1e9f;
    EXPECT_NEAR(fit_amplitude_only(0.02f), 1e9f, 1e3f);
}

// --- Moment and energy ------------------------------------------------------------

TEST_F(Coda, AcceptanceAndMoment) {
    struct Case {
        const char* what;
        std::vector<int> accepted;  // 1 accepted, 0 rejected by its residual
        float expected;
    };
    // Amplitudes 20 + position/10, no moment correction.
    const Case cases[] = {
        {"bands 5 and 6 accepted: band 5 alone", {0, 0, 0, 0, 1, 1}, 20.4f},
        {"all six: the mean of the first four", {1, 1, 1, 1, 1, 1}, 20.15f},
        {"none: no moment", {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<coda_band> bands(c.accepted.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            bands[i].state = 2;
            bands[i].amplitude = 20.0f + static_cast<float>(i) / 10.0f;
            bands[i].residual = c.accepted[i] ? 0.05f : 0.5f;
        }
        coda_summary s;
        calc_moment_magnitude(bands, static_cast<int>(bands.size()), &s);
        EXPECT_NEAR(s.log_moment, c.expected, 1e-5);
        EXPECT_NEAR(s.Mw, c.expected > 0 ? c.expected * 0.66666 - 10.7 : 0.0, 1e-5);
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].log_moment, c.accepted[i] ? bands[i].amplitude : 0.0f);
            EXPECT_STREQ(bands[i].resid_mark, c.accepted[i] ? " " : "*");
        }
    }
}

TEST_F(Coda, AcceptanceThresholdsMarksAndMb) {
    std::vector<coda_band> bands(4);
    for (auto& bd : bands) {
        bd.state = 2;
        bd.amplitude = 10.0f;
        bd.moment_correction = 12.0f;
        bd.max_residual = 0.1f;
        bd.minimum_snr = 0.5f;
        bd.residual = 0.1f;  // equal: accepted
        bd.snr = 0.5f;       // equal: accepted
        bd.mb_weight = 1.0f;
    }
    bands[1].snr = 0.4f;
    bands[2].residual = NAN;
    bands[3].state = -1;
    coda_summary s;
    s.Mb_scale = 0.5f;
    s.Mb_constant = -6.0f;
    calc_moment_magnitude(bands, 4, &s);
    EXPECT_FLOAT_EQ(bands[0].log_moment, 22.0f);
    EXPECT_FLOAT_EQ(s.Mw, 22.0f * 0.66666f - 10.7f);
    EXPECT_NEAR(s.mb, 22.0 * 0.5 - 6.0, 1e-5);
    EXPECT_STREQ(bands[1].snr_mark, "*");
    EXPECT_STREQ(bands[2].resid_mark, "*");
    EXPECT_EQ(bands[2].log_moment, 0.0f);
    EXPECT_EQ(bands[3].log_moment, 0.0f);
    EXPECT_STREQ(bands[3].resid_mark, " ");
    // No weight: no mb whatever the constants.
    for (auto& bd : bands) bd.mb_weight = 0.0f;
    calc_moment_magnitude(bands, 4, &s);
    EXPECT_EQ(s.mb, 0.0f);
}

TEST_F(Coda, EnergyOfThreeAcceptedBandsAndOfTwo) {
    std::vector<coda_band> bands(3);
    const float lm[3] = {21.0f, 20.5f, 20.0f};
    for (int i = 0; i < 3; ++i) {
        bands[static_cast<size_t>(i)].low = static_cast<float>(1 << i);
        bands[static_cast<size_t>(i)].high = static_cast<float>(2 << i);
        bands[static_cast<size_t>(i)].log_moment = lm[i];
    }
    coda_summary s;
    s.log_moment = 20.5f;
    calc_energy(bands, 3, &s);
    const double pi = 3.141592654, k = std::sqrt(4.45e29);
    double w[3], S[3];
    for (int i = 0; i < 3; ++i) {
        w[i] = 2 * pi * 1.5 * (1 << i);
        S[i] = std::pow(std::pow(10.0, lm[i]) / k * w[i], 2);
    }
    const double obs = (S[0] + S[1]) * (w[1] - w[0]) / 2 + (S[1] + S[2]) * (w[2] - w[1]) / 2;
    const double low = w[0] * std::pow(std::pow(10.0, 20.5) * w[0] / k, 2) / 3;
    const double high = S[2] * w[2];
    EXPECT_NEAR(s.observed_energy / obs, 1.0, 1e-5);
    EXPECT_NEAR(s.low_energy / low, 1.0, 1e-5);
    EXPECT_NEAR(s.high_energy / high, 1.0, 1e-5);
    EXPECT_NEAR(s.total_energy / ((obs + low + high) * 1.07), 1.0, 1e-5);
    EXPECT_NEAR(s.stress / (660000.0 * (obs + low + high) * 1.07 / std::pow(10.0, 20.5)), 1.0, 1e-5);
    testing::internal::CaptureStderr();
    calc_energy(bands, 2, &s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning! Unable to calculate low and high frequency energy \n");
    EXPECT_EQ(s.low_energy, 0.0f);
    EXPECT_NEAR(s.total_energy / (((S[0] + S[1]) * (w[1] - w[0]) / 2) * 1.07), 1.0, 1e-5);
}

// --- Output -------------------------------------------------------------------------

TEST_F(Coda, ResultTableAndSpectrumFile) {
    std::vector<coda_band> bands(2);
    bands[0].low = 1.0f;
    bands[0].high = 2.0f;
    bands[0].state = 2;
    bands[0].amplitude = 3.25f;
    bands[0].log_moment = 21.25f;
    bands[0].residual = 0.0123f;
    bands[0].win_len = 123;
    bands[0].snr = 1.5f;
    bands[1].low = 2.0f;
    bands[1].high = 4.0f;
    bands[1].state = 1;
    bands[1].amplitude = 2.5f;
    bands[1].residual = 0.5f;
    bands[1].resid_mark[0] = '*';
    bands[1].win_len = 80;
    bands[1].snr = -0.25f;
    bands[1].shape1 = 0.5f;
    coda_summary s;
    s.log_moment = 22.0f;
    s.Mw = 3.96652f;
    testing::internal::CaptureStdout();
    int nerr = 0;
    ASSERT_EQ(send_output(bands, 2, "ev", false, s, &nerr), 0);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Stat   Freq     CodaAmp     Mo      Resid        win    SNR\n"
              " A     1.50     3.25     21.25    0.01230        123   1.50 \n"
              " P     3.00     2.50     0.00    0.50000*        80  -0.25 \n"
              "Moment= 22.000000, Mw= 3.966520 \n"
              "Unable to calculate Mb \n"
              "Unable to calculate Energy\n"
              "*-Denotes did not pass acceptance threshold for SNR or residual \n");
    EXPECT_EQ(slurp("ev.spec"), " 1.50     21.25 \n");
    const std::string out = slurp("ev.out");
    EXPECT_NE(out.find("Log Moment= 22.000000, Mw= 3.966520 \n"), std::string::npos);
    EXPECT_NE(out.find("Unable to calculate Energy \n"), std::string::npos);
    // With CALIBRATE: the file's header has a leading blank, the rows the
    // two shape values.
    testing::internal::CaptureStdout();
    send_output(bands, 2, "ev", true, s, &nerr);
    const std::string cal = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cal.substr(0, cal.find('\n') + 1), "Stat   Freq     CodaAmp     Mo      Resid        win    SNR   b0  gamma\n");
    EXPECT_EQ(slurp("ev.out").substr(0, 2), " S");
    EXPECT_NE(cal.find("  -0.25   0.5000   0.00\n"), std::string::npos) << cal;
    // A prefix in a directory that does not exist: nothing written, error
    // 101 naming the file with the system's reason.
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_output(bands, 2, "no/such", false, s, &nerr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(nerr, 101);
    clrmsg();
}

TEST_F(Coda, SpectrumFileInMemory) {
    addfile("trace");
    std::vector<coda_band> bands(3);
    for (int i = 0; i < 3; ++i) {
        bands[static_cast<size_t>(i)].low = static_cast<float>(i + 1);
        bands[static_cast<size_t>(i)].high = static_cast<float>(i + 2);
    }
    bands[0].log_moment = 20.0f;
    bands[2].log_moment = 19.0f;
    int nerr = 0;
    plotspec(bands, 3, "coda", &nerr);
    EXPECT_EQ(nerr, 0);
    ASSERT_EQ(cmdfm.ndfl, 1);
    int nlen = 0, n1 = 0, n2 = 0;
    getfil(1, 1, &nlen, &n1, &n2, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(*npts, 2);
    EXPECT_EQ(*iftype, *ixy);
    EXPECT_EQ(*leven, 0);
    EXPECT_FLOAT_EQ(*b, 1.5f);
    EXPECT_FLOAT_EQ(*e, 3.5f);
    EXPECT_FLOAT_EQ(*depmin, 19.0f);
    EXPECT_FLOAT_EQ(cmmem.kebmem[n2][1], 3.5f);
    EXPECT_FLOAT_EQ(cmmem.kebmem[n1][1], 19.0f);
    EXPECT_NE(std::find(test::calllog().begin(), test::calllog().end(), "3:beginframe"), test::calllog().end());
    // Where the points are drawn: the middles of the symbols' short slanted
    // strokes (the frame and the axes have none, the line through the
    // points is long), in viewport x.
    auto symbols = [] {
        std::vector<std::vector<double>> groups;
        double x0 = 0.0, y0 = 0.0;
        for (const auto& l : test::slotlog(3)) {
            std::istringstream in(l);
            std::string op;
            double x = 0.0, y = 0.0;
            in >> op >> x >> y;
            if (op == "draw" && x != x0 && std::fabs(y - y0) > 0.005 && std::hypot(x - x0, y - y0) < 0.03) {
                const double mid = (x + x0) / 2.0;
                auto g = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto& v) { return std::fabs(v.front() - mid) < 0.03; });
                if (g == groups.end()) groups.push_back({mid});
                else g->push_back(mid);
            }
            if (op == "move" || op == "draw") {
                x0 = x;
                y0 = y;
            }
        }
        std::vector<double> at;
        for (const auto& g : groups) at.push_back(std::accumulate(g.begin(), g.end(), 0.0) / static_cast<double>(g.size()));
        std::sort(at.begin(), at.end());
        return at;
    };
    const std::vector<double> sorted = symbols();
    ASSERT_EQ(sorted.size(), 2u);
    // The bands listed from high to low frequency: the same points at the
    // same places, inside the frame.
    std::reverse(bands.begin(), bands.end());
    addfile("trace");
    test::calllog().clear();
    plotspec(bands, 3, "coda", &nerr);
    EXPECT_EQ(nerr, 0);
    const std::vector<double> reversed = symbols();
    ASSERT_EQ(reversed.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(reversed[i], sorted[i], 1e-3);
    // No band at all: no plot, an empty spectrum file.
    test::calllog().clear();
    plotspec(bands, 0, "coda", &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_TRUE(test::calllog().empty());
    getfil(1, 0, &nlen, &n1, &n2, &nerr);
    EXPECT_EQ(*npts, 0);
}

// --- The review -------------------------------------------------------------------------

TEST_F(Coda, ReviewKeys) {
    struct Case {
        const char* what;
        std::vector<Event> keys;
        int nbands;
        std::function<void(const std::vector<coda_band>&)> check;
        int cursorcalls;
    };
    const Case cases[] = {
        {"A then F then Q: a picked window",
         {{60.5f, 'a'}, {160.7f, 'F'}, {0.0f, 'q'}},
         1,
         [](const auto& b) {
             EXPECT_EQ(b[0].state, 1);
             EXPECT_NEAR(b[0].win_start, 60.5f, 1e-3);
             EXPECT_EQ(b[0].win_len, 100);
         },
         3},
        {"D: not used", {{100.0f, 'D'}, {0.0f, 'Q'}}, 1, [](const auto& b) { EXPECT_EQ(b[0].state, -1); }, 2},
        {"F left of the window start changes nothing",
         {{30.0f, 'F'}, {0.0f, 'Q'}},
         1,
         [](const auto& b) {
             EXPECT_EQ(b[0].state, 2);
             EXPECT_EQ(b[0].win_len, 100);
         },
         2},
        {"F before A measures from the predicted start", {{140.2f, 'f'}, {0.0f, 'K'}}, 1,
         [](const auto& b) { EXPECT_EQ(b[0].win_len, 100); }, 2},
        {"N past the last band ends the review", {{0.0f, 'N'}, {0.0f, 'N'}, {50.0f, 'D'}}, 2,
         [](const auto& b) { EXPECT_EQ(b[1].state, 2); }, 2},
        {"B on the first band stays there, then D marks it", {{0.0f, 'B'}, {80.0f, 'D'}, {0.0f, 'Q'}}, 2,
         [](const auto& b) {
             EXPECT_EQ(b[0].state, -1);
             EXPECT_EQ(b[1].state, 2);
         },
         3},
        {"a zoom's second end takes the key: no pick", {{50.0f, 'X'}, {150.0f, 'D'}, {0.0f, 'O'}, {0.0f, 'Q'}}, 1,
         [](const auto& b) { EXPECT_EQ(b[0].state, 2); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<coda_band> bands;
        for (int i = 0; i < c.nbands; ++i) {
            bands.push_back(band(300));
            bands.back().win_start = 40.0f;
            bands.back().win_len = 100;
            bands.back().amplitude = 2.0f;
            bands.back().state = 2;
        }
        script().assign(c.keys.begin(), c.keys.end());
        cursorcalls() = 0;
        coda_review_reset();
        int nerr = 0;
        testing::internal::CaptureStderr();
        pickwindows(bands, c.nbands, 0.0f, &nerr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(nerr, 0);
        c.check(bands);
        EXPECT_EQ(cursorcalls(), c.cursorcalls);
        EXPECT_EQ(cmdfm.ndfl, 3);
    }
}

TEST_F(Coda, ReviewFilesMarksAndMessages) {
    std::vector<coda_band> bands = {band(300)};
    bands[0].win_start = 40.0f;
    bands[0].win_len = 100;
    bands[0].amplitude = 2.0f;
    bands[0].state = 2;
    script().assign({{-1.0f, 'A'}, {70.0f, 'Z'}, {70.0f, 'A'}, {0.0f, 'Q'}});
    int nerr = 0;
    testing::internal::CaptureStderr();
    pickwindows(bands, 1, 0.0f, &nerr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Window Begin = 70.0"), std::string::npos) << err;
    std::vector<std::string> texts;
    for (const auto& l : test::slotlog(3))
        if (l.rfind("hardwaretext ", 0) == 0) texts.push_back(l.substr(13));
    auto shown = [&](const std::string& part) {
        for (const auto& t : texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(shown("Frequency Band= 1.00-2.00 Hz"));
    EXPECT_TRUE(shown("Cursor outside plot area:"));
    EXPECT_TRUE(shown("Unknown cursor key: Z"));
    // Envelope, model and fit files; the A pick in their headers.
    struct Expect {
        int npts;
        float begin;
    };
    const Expect files[3] = {{293, 0.0f}, {4948, 40.0f}, {99, 40.0f}};
    for (int n = 1; n <= 3; ++n) {
        int nlen = 0, n1 = 0, n2 = 0;
        getfil(n, 0, &nlen, &n1, &n2, &nerr);
        EXPECT_EQ(*npts, files[n - 1].npts);
        EXPECT_FLOAT_EQ(*b, files[n - 1].begin);
        EXPECT_EQ(*iftype, *ixy);
        EXPECT_NEAR(*a, 70.0f, 1e-3);
    }
}

TEST_F(Coda, ReviewShowsTheWholeEnvelopeOfALateTrace) {
    // Traces that begin 100 s after the origin: the envelope spans 100 s
    // to 399 s, and the first window shows all of it, so that a start can
    // be picked at 350 s.
    std::vector<coda_band> bands = {band(300)};
    bands[0].win_start = 140.0f;
    bands[0].win_len = 100;
    bands[0].state = 2;
    script().assign({{350.4f, 'A'}, {0.0f, 'Q'}});
    int nerr = 0;
    testing::internal::CaptureStderr();
    pickwindows(bands, 1, 100.0f, &nerr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nerr, 0);
    EXPECT_NE(err.find("Window Begin = 350."), std::string::npos) << err;
    EXPECT_NEAR(bands[0].win_start, 350.4f, 1e-3);
}

TEST_F(Coda, AStartMovedInTheFirstReviewIsRefitted) {
    // A alone moves the window start of a band fitted automatically: its
    // amplitude, residual and fit trace become those of the moved window,
    // so that the residual printed is that of the trace drawn over the
    // envelope.
    std::vector<coda_band> bands = {band(300)};
    testing::internal::CaptureStderr();
    calc_coda_amplitudes(bands, 1, 100.0f, 0.0f, "t", false);
    ASSERT_EQ(bands[0].state, 2);
    const float automatic = bands[0].amplitude;
    script().assign({{60.4f, 'A'}, {0.0f, 'Q'}, {0.0f, 'Q'}});
    int nerr = 0;
    coda_review(bands, 1, 100.0f, 0.0f, "t", false, &nerr);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(nerr, 0);
    ASSERT_TRUE(coda_placefiles({}, &nerr));
    const coda_band& f = bands[0];
    EXPECT_EQ(f.state, 2);
    EXPECT_NEAR(f.win_start, 60.4f, 1e-3);
    EXPECT_GT(std::fabs(f.amplitude - automatic), 0.05f);
    const Written fit = readwritten("t.GFfit-1.00_2.00");
    ASSERT_FLOAT_EQ(fit.begin, 60.0f);
    ASSERT_EQ(static_cast<int>(fit.y.size()), f.win_len);
    ASSERT_LE(60 + f.win_len, f.nenv);
    double s = 0.0;
    for (size_t i = 0; i < fit.y.size(); ++i) {
        const double d = fit.y[i] - f.env[60 + i];
        s += d * d;
    }
    EXPECT_NEAR(f.residual, std::sqrt(s) / f.win_len, 1e-5);
}

TEST_F(Coda, ReviewRedrawsAPickedWindowWithItsOwnFit) {
    // A moves the window start, a zoom redraws the band: the fit drawn
    // from the new start is the one fitted there, whose residual the band
    // now holds.
    std::vector<coda_band> bands = {band(300)};
    testing::internal::CaptureStderr();
    calc_coda_amplitudes(bands, 1, 100.0f, 0.0f, "t", false);
    script().assign({{60.4f, 'A'}, {50.0f, 'X'}, {250.0f, 'X'}, {0.0f, 'Q'}});
    int nerr = 0;
    pickwindows(bands, 1, 0.0f, &nerr);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(nerr, 0);
    int nlen = 0, n1 = 0, n2 = 0;
    getfil(3, 0, &nlen, &n1, &n2, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_FLOAT_EQ(*b, 60.0f);
    const float* fit = cmmem.kebmem[Ndxdta(3, 1)];
    const coda_band& f = bands[0];
    // The FIT file holds win_len - 1 samples of the f.win_len fitted.
    ASSERT_LE(60 + f.win_len, f.nenv);
    double s = 0.0;
    for (int i = 0; i < f.win_len; ++i) {
        const double d = (i < *npts ? fit[i] : f.model[static_cast<size_t>(i)] + f.amplitude) - f.env[static_cast<size_t>(60 + i)];
        s += d * d;
    }
    EXPECT_NEAR(f.residual, std::sqrt(s) / f.win_len, 1e-5);
}

TEST_F(Coda, ReviewEndsWhenTheDeviceGivesNoCursorInput) {
    std::vector<coda_band> bands = {band(300)};
    bands[0].state = 2;
    x11.record.cursor = nullptr;
    int nerr = 0;
    pickwindows(bands, 1, 0.0f, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(bands[0].state, 2);
}

}  // namespace
}  // namespace keb
