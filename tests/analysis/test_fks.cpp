// The array-analysis module: settings, dispatcher, station offsets (against
// GeodSolve), BBFK's option rules and the polar plot on a recording device.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/fks.h"
#include "analysis/fks_kernels.h"
#include "analysis/fks_offsets.h"
#include "analysis/fks_polar.h"
#include "analysis/module_init.h"
#include "graphics/drivers.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/kgf.h"
#include "graphics/recording_device.h"
#include "plot_fixture.h"

namespace keb {

// The block of a file the test made, to be written.
[[maybe_unused]] float* madeblock(int slot) {
    int nerr = 0;
    float* block = ownblock(slot, &nerr);
    EXPECT_EQ(nerr, 0);
    return block;
}

namespace {

using test::calllog;
using test::Recorder;

// Header fields of one array element; -12345 leaves a field undefined.
struct Element {
    float user7 = -12345.0f, user8 = -12345.0f, user9 = -12345.0f;
    float stla = -12345.0f, stlo = -12345.0f, stel = -12345.0f;
    float evla = -12345.0f, evlo = -12345.0f, evel = -12345.0f;
    const char* kuser1 = "-12345";
};

class Fks : public PlotAnalysis {
protected:
    void element(const Element& x, int nlen = 10, const std::vector<float>& data = {}) {
        const int n = addfile("f" + std::to_string(cmdfm.ndfl + 1), 1, nlen, [&] {
            *delta = 1.0f;
            *b = 0.0f;
            *e = static_cast<float>(nlen - 1);
            *user7 = x.user7, *user8 = x.user8, *user9 = x.user9;
            *stla = x.stla, *stlo = x.stlo, *stel = x.stel;
            *evla = x.evla, *evlo = x.evlo, *evel = x.evel;
            sethdrtext(kmhdr.khdr[0], 19, x.kuser1);
        });
        for (size_t k = 0; k < data.size(); ++k) madeblock(Ndxdta(n, 1))[k] = data[k];
    }

    // A KGF frame whose world is the unit square around the polar plot.
    void polarframe() {
        int nerr = 0;
        begindevice("kgf", 4, &nerr);
        ASSERT_EQ(nerr, 0);
        beginframe(0, &nerr);
        ASSERT_EQ(nerr, 0);
        setvport(0.0, 1.0, 0.0, 1.0);
        setworld(-1.0, 1.0, -1.0, 1.0);
    }

    struct Offsets {
        std::vector<float> east, north, elev;
        int nerr = 0;
    };
    Offsets bbfkoffsets() {
        Offsets o;
        const int n = cmdfm.ndfl;
        o.east.resize(n), o.north.resize(n), o.elev.resize(n);
        testing::internal::CaptureStdout();
        calcoffsets(n, o.east.data(), o.north.data(), o.elev.data(), &o.nerr);
        out = testing::internal::GetCapturedStdout();
        return o;
    }
    Offsets beamoffsets(int lec) {
        Offsets o;
        const int n = cmdfm.ndfl;
        o.east.resize(n), o.north.resize(n), o.elev.resize(n);
        calcBeamOffsets(n, lec, o.east.data(), o.north.data(), o.elev.data(), &o.nerr);
        return o;
    }
};

TEST_F(Fks, StartValuesAndDispatcher) {
    EXPECT_STREQ(cmfks.kmethod, "PDS ");
    EXPECT_EQ(cmfks.nsizex, 90);
    EXPECT_EQ(cmfks.nsizey, 32);
    EXPECT_EQ(cmfks.wavemax, 1.0f);
    EXPECT_EQ(cmfks.nlevels, 11);
    EXPECT_EQ(cmfks.eps, 0.01f);
    EXPECT_TRUE(cmfks.leps);
    EXPECT_STREQ(cmfks.kscale, "LINEAR  ");
    EXPECT_EQ(std::string(cmfks.ktitle), "$" + std::string(79, ' '));
    EXPECT_EQ(fieldtext(cmfks.kbbfkfile, 129), "bbfk");
    EXPECT_EQ(fieldtext(cmfks.kbeamfile, 129), "beam");
    EXPECT_EQ(cmfks.bearing, 90.0f);
    EXPECT_EQ(cmfks.velocity, 9.0f);
    EXPECT_STREQ(cmfks.koffsetmodes[3], "STATION ");

    int nerr = 0;
    xfksc(5, &nerr);
    EXPECT_EQ(nerr, 901);
    EXPECT_EQ(message(), "Internal error in XFKSC\n");
}

TEST_F(Fks, FlatEarthOffsets) {
    struct Case {
        float lat0, lon0, lat, lon, east, north;
    } cases[] = {
        {10.0f, 20.0f, 11.0f, 20.0f, 0.0f, 111.19f},                 // a degree north
        {59.5f, 10.0f, 60.5f, 11.0f, 55.595f, 111.19f},             // mean latitude 60
        {-20.0f, 179.9f, -20.0f, -179.9f, 0.2f * 111.19f * 0.9397f, 0.0f},  // across 180, the short way
        {-20.0f, -179.9f, -20.0f, 179.9f, -0.2f * 111.19f * 0.9397f, 0.0f},
    };
    for (const Case& c : cases) {
        float east = 0, north = 0, elev = 0;
        flatoffset(c.lat0, c.lon0, 0.5f, c.lat, c.lon, 0.2f, &east, &north, &elev);
        EXPECT_NEAR(east, c.east, 0.01) << c.lat << " " << c.lon;
        EXPECT_NEAR(north, c.north, 1e-3) << c.lat << " " << c.lon;
        EXPECT_FLOAT_EQ(elev, 0.3f);
    }
}

// Arrays under 100 km: the flat-earth offsets agree with the geodesic of
// the WGS84 ellipsoid (GeographicLib's GeodSolve) within 0.5 % of the
// distance, in each component.
TEST_F(Fks, OffsetsAgreeWithGeodSolve) {
    const float points[][4] = {{60.0f, 10.0f, 60.3f, 10.5f},   {45.0f, -120.0f, 44.6f, -119.4f},
                               {35.0f, 140.0f, 35.05f, 139.9f}, {-33.0f, 18.0f, -33.5f, 18.6f},
                               {64.0f, -21.0f, 64.1f, -20.2f}};
    for (const auto& p : points) {
        char cmd[128];
        std::snprintf(cmd, sizeof cmd, "echo '%g %g %g %g' | GeodSolve -i", p[0], p[1], p[2], p[3]);
        FILE* f = popen(cmd, "r");
        ASSERT_NE(f, nullptr);
        double azi1 = 0, azi2 = 0, s12 = 0;
        ASSERT_EQ(std::fscanf(f, "%lf %lf %lf", &azi1, &azi2, &s12), 3);
        pclose(f);
        // The flat frame is that of the mean latitude: compare with the
        // geodesic's direction half-way (the mean of its end azimuths).
        const double km = s12 / 1000.0, az = (azi1 + azi2) / 2.0 * M_PI / 180.0;
        ASSERT_LT(km, 100.0);
        float east = 0, north = 0, elev = 0;
        flatoffset(p[0], p[1], 0.0f, p[2], p[3], 0.0f, &east, &north, &elev);
        EXPECT_NEAR(std::hypot(east, north), km, 0.005 * km) << p[0] << " " << p[1];
        EXPECT_NEAR(east, km * std::sin(az), 0.005 * km) << p[0] << " " << p[1];
        EXPECT_NEAR(north, km * std::cos(az), 0.005 * km) << p[0] << " " << p[1];
    }
}

// BBFK's order of preference: user offsets with a common KUSER1, station
// coordinates, user offsets, event coordinates.
TEST_F(Fks, BbfkOffsetSources) {
    struct Case {
        const char* what;
        Element x[3];
        float east1;  // east offset of file 2
    } cases[] = {
        {"user with KUSER1 before stations",
         {{.user7 = 0, .user8 = 0, .stla = 0, .stlo = 0, .kuser1 = "ARR"},
          {.user7 = 3, .user8 = 1, .stla = 0, .stlo = 1, .kuser1 = "ARR"},
          {.user7 = 5, .user8 = 2, .stla = 1, .stlo = 0, .kuser1 = "ARR"}},
         3.0f},
        {"stations before user without a common KUSER1",
         {{.user7 = 0, .user8 = 0, .stla = 0, .stlo = 0, .kuser1 = "ARR"},
          {.user7 = 3, .user8 = 1, .stla = 0, .stlo = 1, .kuser1 = "OTHER"},
          {.user7 = 5, .user8 = 2, .stla = 1, .stlo = 0}},
         111.19f},
        {"user offsets without KUSER1",
         {{.user7 = 0, .user8 = 0}, {.user7 = 3, .user8 = 1, .stla = 1, .stlo = 1}, {.user7 = 5, .user8 = 2}},
         3.0f},
        {"events last",
         {{.evla = 10, .evlo = 10}, {.user7 = 3, .evla = 10, .evlo = 10.5}, {.evla = 11, .evlo = 10}},
         0.5f * 111.19f * std::cos(10.0f * 3.14159265f / 180.0f)},
    };
    for (const Case& c : cases) {
        inidfm();
        names_.clear();
        for (const Element& x : c.x) element(x);
        Offsets o = bbfkoffsets();
        EXPECT_EQ(o.nerr, 0) << c.what;
        EXPECT_EQ(o.east[0], 0.0f) << c.what;
        EXPECT_NEAR(o.east[1], c.east1, 1e-3) << c.what;
        EXPECT_EQ(out, "") << c.what;
    }

    inidfm();
    names_.clear();
    element({.user7 = 0, .user8 = 0});
    element({.stla = 1, .stlo = 1});
    element({.evla = 1, .evlo = 1});
    EXPECT_EQ(bbfkoffsets().nerr, 5302);
    EXPECT_EQ(out, "");
    EXPECT_EQ(fieldtext(kmmsg.kmsglines[0], MCMSG + 1),
              "No station offsets available for BBFK: every file of the array needs USER7 and USER8, "
              "STLA and STLO, or EVLA and EVLO");
}

TEST_F(Fks, ColocatedStationsWarn) {
    element({.stla = 60, .stlo = 10});
    element({.stla = 60.1f, .stlo = 10});
    element({.stla = 60.1f, .stlo = 10});
    Offsets o = bbfkoffsets();
    EXPECT_EQ(o.nerr, 0);
    EXPECT_EQ(out, "Warning:  Co-located stations or events are being used in FK calculation\n");
    EXPECT_NEAR(o.north[2], 0.1f * 111.19f, 1e-3);
}

TEST_F(Fks, BeamOffsetModes) {
    element({.user7 = 1, .user8 = 2, .stla = 60, .stlo = 10, .evla = 1, .evlo = 1});
    element({.user7 = 3, .user8 = 4, .stla = 61, .stlo = 10, .stel = 5, .evla = 2, .evlo = 1});
    struct Case {
        int mode, lreference, lec, nerr;
        float north2;
    } cases[] = {
        {0, 0, 0, 0, 4.0f},        // CASCADE: user offsets first
        {0, 1, 0, 0, 111.19f},     // CASCADE with a reference point: REF
        {1, 0, 0, 5303, 0.0f},     // REF without a reference point
        {1, 1, 0, 0, 111.19f},     // REF relative to the point
        {2, 0, 1, 5304, 0.0f},     // USER with EC needs USER9
        {3, 0, 0, 0, 111.19f},     // STATION relative to file 1
        {3, 0, 1, 5305, 0.0f},     // STATION with EC: file 1 lacks STEL
        {4, 0, 0, 0, 111.19f},     // EVENT relative to file 1's event
        {4, 0, 1, 5306, 0.0f},
        {7, 0, 0, 5307, 0.0f},
    };
    for (const Case& c : cases) {
        cmfks.ioffset = c.mode;
        cmfks.lreference = c.lreference;
        cmfks.refpoint[0] = 60.0f, cmfks.refpoint[1] = 10.0f, cmfks.refpoint[2] = 0.0f;
        Offsets o = beamoffsets(c.lec);
        EXPECT_EQ(o.nerr, c.nerr) << c.mode << " " << c.lreference << " " << c.lec;
        if (c.nerr == 0) {
            EXPECT_NEAR(o.north[1], c.north2, 1e-3) << c.mode << " " << c.lreference;
        }
    }
}

TEST_F(Fks, BeamAddShiftsWithinTheBeam) {
    const float trace[4] = {1, 2, 3, 4};
    struct Case {
        int shift;
        std::vector<float> beam;
    } cases[] = {{0, {1, 2, 3, 4}}, {1, {0, 1, 2, 3}}, {-2, {3, 4, 0, 0}}, {5, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        std::vector<float> beam(4, 0.0f);
        beamadd(trace, beam.data(), 4, c.shift);
        EXPECT_EQ(beam, c.beam) << c.shift;
    }
}

// Options refused after their printed line keep the settings and end with
// 1001; accepted ones stay for the next BBFK.
TEST_F(Fks, BbfkOptionRules) {
    std::vector<float> data(40);
    for (size_t k = 0; k < data.size(); ++k) data[k] = std::sin(0.7f * static_cast<float>(k));
    for (int i = 0; i < 3; ++i) element({.user7 = static_cast<float>(i), .user8 = 0}, 40, data);
    EXPECT_EQ(run("bbfk sizes 90 33", 2), 1001);
    EXPECT_EQ(out, "ERR: For SIZE, you must give 2 even nums whose product is < 40000 \n");
    EXPECT_EQ(cmfks.nsizex, 90);
    EXPECT_EQ(cmfks.nsizey, 32);
    EXPECT_EQ(run("bbfk ssq 202", 2), 1001);
    EXPECT_EQ(out, "ERR: For WRITE, num of samples squared must be < 40000 \n");
    EXPECT_EQ(run("bbfk sizes 200 200 ssq 50 mlm 2 exp 3 db levels 5", 2), 0);
    EXPECT_EQ(cmfks.nsizex, 200);
    EXPECT_EQ(cmfks.nssq, 100);  // WRITE is off
    EXPECT_STREQ(cmfks.kmethod, "MLM ");
    EXPECT_EQ(cmfks.nmlm, 2);
    EXPECT_TRUE(cmfks.lexp);
    EXPECT_EQ(cmfks.nexp, 3);
    EXPECT_NE(out.find("WARNING: new SSQ ignored when WRITE is OFF.\n"), std::string::npos);
    EXPECT_NE(out.find("      mlm 2 \n"), std::string::npos);
    // WRITE names a file of the current directory (8 characters at most).
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(run("bbfk exp off pds write gridfile.keb ssq 4 sizes 4 4", 2), 0);
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(access((dir + "/gridfile").c_str(), R_OK), 0);
    EXPECT_FALSE(cmfks.lexp);
    EXPECT_EQ(cmfks.nssq, 4);
    EXPECT_EQ(cmdfm.ndfl, 3);
    EXPECT_EQ(dflname(3), "f3");
}

TEST_F(Fks, PolarPlotDecorations) {
    std::vector<float> grid(5 * 4, 1.0f);
    char subtitle[] = "Broadband Wavenumber Spectrum$Maximum Radial Wavenumber:         0.2$";
    pltplr(grid.data(), 5, 4, 11, "DB      ", 0, subtitle, sizeof subtitle - 1, "My title$   ", 12);
    const std::vector<std::string> t = texts();
    const std::vector<std::string> expected = {"NORTH",
                                               "EAST",
                                               "My title",
                                               "Broadband Wavenumber Spectrum",
                                               "Maximum Radial Wavenumber:         0.2",
                                               "Log contour spacing (dB)"};
    EXPECT_EQ(t, expected);
    EXPECT_EQ(std::string(subtitle).find('$'), std::string::npos);
    EXPECT_NE(std::find(test::slotlog(2).begin(), test::slotlog(2).end(), "beginframe"), test::slotlog(2).end());

    calllog().clear();
    char sub2[] = "x$";
    pltplr(grid.data(), 5, 4, 11, "LINEAR  ", 0, sub2, 2, "$", 1);
    EXPECT_EQ(texts().back(), "Linear contour spacing");
}

// The texts of the polar plot at frame ratios from a wide window to a tall
// page: none overlaps another, all lie on the page, and the explanatory
// lines keep off the disc (radius 0.8 of the square the layout gives it).
// Each text's box is taken where the device receives it (placetexts).
TEST_F(Fks, PolarPlotTextsKeepApart) {
    placetexts();
    for (const float rho : {0.45f, 0.6f, 0.75f, 0.9f, 1.0f, 1.3f}) {
        SCOPED_TRACE(rho);
        kgf.ratio = kgf.devratio = rho;
        placed().clear();
        std::vector<float> grid(91 * 32, 1.0f);
        char subtitle[] = "Broadband Wavenumber Spectrum$High-Resolution Method:MLM $Maximum Radial Wavenumber: 0.8$";
        pltplr(grid.data(), 91, 32, 7, "DB      ", 0, subtitle, sizeof subtitle - 1, "Event 12$", 9);
        const std::vector<Placed>& items = placed();
        ASSERT_EQ(items.size(), 7u);
        EXPECT_EQ(items[5].text, "Maximum Radial Wavenumber: 0.8");
        const double s = rho <= 1.0f ? std::min(0.56, rho - 0.14) : std::min(0.86, 0.7 * rho - 0.14);
        const double cx = rho <= 1.0f ? 0.3 + (0.56 - s) / 2 + s / 2 : 0.07 + (0.86 - s) / 2 + s / 2;
        const double cy = rho <= 1.0f ? 0.07 + (rho - 0.14 - s) / 2 + s / 2 : 0.07 + (0.7 * rho - 0.14 - s) / 2 + s / 2;
        const double r = 0.8 * s / 2;
        for (size_t i = 0; i < items.size(); ++i) {
            const Placed& a = items[i];
            EXPECT_TRUE(a.x0 >= -1e-6 && a.x1 <= 1.0 + 1e-6 && a.y0 >= -1e-6 && a.y1 <= rho + 1e-6) << a.text;
            for (size_t j = i + 1; j < items.size(); ++j) {
                const Placed& b = items[j];
                EXPECT_FALSE(a.overlaps(b)) << a.text << " / " << b.text;
            }
            if (i < 3) continue;  // NORTH, EAST and the title
            const double dx = std::max({a.x0 - cx, 0.0, cx - a.x1}), dy = std::max({a.y0 - cy, 0.0, cy - a.y1});
            EXPECT_GE(std::hypot(dx, dy), r) << a.text;
        }
    }
}

// A grid of equal values draws no contour: only the outer circle, as when
// no level lies in range; a bump draws lines around the azimuth of the row
// it sits on (rows 2 pi/(nx - 1) apart, not 2 pi/nx).
TEST_F(Fks, ContoursFollowTheEvaluatedAzimuths) {
    const int nx = 90, nrows = nx + 1, nrad = 8;
    ASSERT_NO_FATAL_FAILURE(polarframe());
    std::vector<float> grid(static_cast<size_t>(nrows) * nrad, 2.0f);
    calllog().clear();
    cpolar(grid.data(), nrad, nrows, 11, 2.0, 1.0);
    const int circle = draws();
    calllog().clear();
    cpolar(grid.data(), nrad, nrows, 11, 0.0, 2.0);
    EXPECT_EQ(draws(), circle);

    const int q = 30;
    for (int r = 1; r < nrad; ++r) grid[static_cast<size_t>(q) * nrad + r] = 4.0f;
    calllog().clear();
    cpolar(grid.data(), nrad, nrows, 3, 2.0, 4.0);  // one level at 3
    ASSERT_GT(draws(), circle);
    // The device's coordinates of the contour points, back to world
    // coordinates through the world-to-viewport map.
    std::vector<std::pair<double, double>> pts;
    for (const auto& e : test::slotlog(2)) {
        double x = 0, y = 0;
        if (std::sscanf(e.c_str(), "draw %lf %lf", &x, &y) == 2 || std::sscanf(e.c_str(), "move %lf %lf", &x, &y) == 2)
            pts.emplace_back(x, y);
    }
    const size_t m = pts.size();
    double sum = 0;
    int count = 0;
    for (size_t k = 0; k < m; ++k) {
        // Contour points only: the outer circle lies at radius 0.8, the
        // pen starts at the centre.
        const double x = (pts[k].first - cmgtm.xoff) / cmgtm.xscl, y = (pts[k].second - cmgtm.yoff) / cmgtm.yscl;
        if (std::hypot(x, y) > 0.75 || std::hypot(x, y) < 0.01) continue;
        sum += std::atan2(x, y);
        ++count;
    }
    ASSERT_GT(count, 0);
    const double expected = q * 2.0 * M_PI / (nx - 1);
    EXPECT_NEAR(sum / count, expected, 0.2 * M_PI / 180.0);
    EXPECT_DOUBLE_EQ(polarrowazimuth(nx / 2, nx), static_cast<double>(3.14159265f));
    EXPECT_DOUBLE_EQ(polarrowazimuth(nx, nx), 2.0 * static_cast<double>(3.14159265f));
}

// A power grid with values that are not numbers or infinite (a beam over
// infinite samples) draws the contours of its finite cells only, and an
// infinite level range draws none.
TEST_F(Fks, ContoursSkipValuesThatAreNotFinite) {
    const int nrows = 91, nrad = 8;
    ASSERT_NO_FATAL_FAILURE(polarframe());
    std::vector<float> grid(static_cast<size_t>(nrows) * nrad, 2.0f);
    calllog().clear();
    cpolar(grid.data(), nrad, nrows, 3, 0.0, 1.0);
    const int circle = draws();
    for (int r = 1; r < nrad; ++r) grid[static_cast<size_t>(30) * nrad + r] = 4.0f;
    grid[static_cast<size_t>(60) * nrad + 3] = std::numeric_limits<float>::quiet_NaN();
    grid[static_cast<size_t>(70) * nrad + 4] = std::numeric_limits<float>::infinity();
    calllog().clear();
    cpolar(grid.data(), nrad, nrows, 3, 2.0, 4.0);
    EXPECT_GT(draws(), circle);
    calllog().clear();
    cpolar(grid.data(), nrad, nrows, 3, -std::numeric_limits<double>::infinity(), 4.0);
    EXPECT_EQ(draws(), circle);
}

}  // namespace
}  // namespace keb
