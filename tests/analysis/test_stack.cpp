// The stack's windows, velocity models and sum at the level of their
// routines: the cases where a number or a refusal is the point. The
// commands as a user types them are driven by the analysis_stack_*
// sessions.
#include <cmath>
#include <string>

#include "analysis/stackwindows.h"
#include "analysis/sumstack.h"
#include "analysis/velocitymodel.h"
#include "analysis_fixture.h"
#include "plot/gam.h"

namespace keb {
namespace {

// One call of definelimits: the window t1 to t2, the file's b to e and the sampling interval, then
// the expected results. The offsets are the samples to skip in the window and in the file before
// the two overlap, and count is the number of samples they share.
struct Limits {
    double t1, t2, b, e, delta;
    int windowOffset, fileOffset, count;
};

TEST(DefineLimits, WindowAgainstShiftedFile) {
    // In the first row the file starts (2 - 0) / 0.5 = 4 samples into the window, and 2 to 10
    // holds 8 / 0.5 + 1 = 17 samples, both ends counted. Rows without an overlap or with unusable
    // input expect three zeros.
    const Limits cases[] = {
        {0, 10, 2, 20, 0.5, 4, 0, 17},      // the file starts inside the window
        {10, 20, 0, 5, 1, 0, 0, 0},         // the window lies after the file
        {0, 1, 2, 20, 0.5, 0, 0, 0},        // the window lies before it
        {1.5, 4, 2, 20, 1, 0, 0, 3},        // half a sample before: starts at sample 0
        {3, 8, 0, 20, 1, 0, 3, 6},          // the window starts inside the file
        {0, 9.5, 10.1, 30, 1, 0, 0, 0},     // 0.6 intervals after a 9.5-interval window
        {0, 9.5, 9.1, 30, 1, 9, 0, 1},      // 0.4 after its last place: that one place
        {0, 10, 0, 10, 0, 0, 0, 0},         // no sampling interval
        {0, 10, 0, 10, -1, 0, 0, 0},
        {0, 10, NAN, 10, 1, 0, 0, 0},       // a delay that is no number
        {0, 10, -INFINITY, 10, 1, 0, 0, 0},
    };
    for (const Limits& c : cases) {
        // No row expects -1, so the rows of zeros pass only if definelimits really writes its
        // outputs.
        int wo = -1, fo = -1, n = -1;
        definelimits(c.t1, c.t2, c.b, c.e, c.delta, &wo, &fo, &n);
        EXPECT_EQ(wo, c.windowOffset) << c.t1 << " " << c.t2 << " " << c.b << " " << c.e << " " << c.delta;
        EXPECT_EQ(fo, c.fileOffset) << c.t1 << " " << c.t2 << " " << c.b << " " << c.e;
        EXPECT_EQ(n, c.count) << c.t1 << " " << c.t2 << " " << c.b << " " << c.e;
    }
}

class StackState : public Analysis {
protected:
    // Fills velocity model n directly, without the command parser. The points go in from index 1,
    // and the two lists may differ in length, which is how a model with too few points is made. cv
    // and ct ask vmcalc to calculate the velocity and the zero-distance time; points left from a
    // longer earlier model stay beyond the new counts.
    void model(int n, int type, float vapp, float t0, std::initializer_list<float> d, std::initializer_list<float> t,
               bool cv, bool ct) {
        Ivm[n] = type;
        Vapp[n] = vapp;
        T0vm[n] = t0;
        Ndvm[n] = static_cast<int>(d.size());
        Ntvm[n] = static_cast<int>(t.size());
        int k = 1;
        for (float v : d) Dvm(n, k++) = v;
        k = 1;
        for (float v : t) Tvm(n, k++) = v;
        Lcvapp[n] = cv;
        Lct0vm[n] = ct;
    }
};

// A model as given, and the error, velocity and T0 expected after vmcalc. For a refused model the
// last two equal the given values, so a refusal must not leave a half-calculated model.
struct ModelCase {
    const char* what;
    int type;  // 1 refracted, 2 normal moveout
    float vapp, t0;
    std::initializer_list<float> d, t;
    bool cv, ct;
    int nerr;
    double vappAfter, t0After;
};

TEST_F(StackState, VmcalcCompletesOrRefusesAModel) {
    // A refracted arrival follows t = T0 + d / v: the points (100, 20) and (200, 30) give v = 100
    // / 10 = 10 and T0 = 20 - 10 = 10. Normal moveout follows t * t = T0 * T0 + (d / v) * (d / v):
    // (0, 3) and (40, 5) give T0 = 3 and v = 40 / sqrt(25 - 9) = 10. The 5111 rows would need a
    // division by zero, a velocity that is not finite and positive, or, for the imaginary T0, the
    // root of 400 - 10000.
    const ModelCase cases[] = {
        {"refracted, both", 1, 5.6f, 6.0f, {100, 200}, {20, 30}, true, true, 0, 10.0, 10.0},
        {"refracted, time", 1, 8.0f, 6.0f, {80}, {20}, false, true, 0, 8.0, 10.0},
        {"refracted, velocity", 1, 5.6f, 4.0f, {96}, {20}, true, false, 0, 6.0, 4.0},
        {"moveout, both", 2, 5.6f, 6.0f, {0, 40}, {3, 5}, true, true, 0, 10.0, 3.0},
        {"moveout, time", 2, 10.0f, 6.0f, {40}, {5}, false, true, 0, 10.0, 3.0},
        {"moveout, velocity", 2, 5.6f, 3.0f, {40}, {5}, true, false, 0, 10.0, 3.0},
        {"nothing to calculate", 2, 5.6f, 6.0f, {}, {}, false, false, 0, 5.6, 6.0},
        {"too few points", 1, 5.6f, 6.0f, {100}, {20, 30}, true, true, 5112, 5.6, 6.0},
        {"refracted, equal times", 1, 5.6f, 6.0f, {100, 200}, {20, 20}, true, true, 5111, 5.6, 6.0},
        {"refracted, equal distances", 1, 5.6f, 6.0f, {100, 100}, {20, 30}, true, true, 5111, 5.6, 6.0},
        {"refracted, time at T0", 1, 5.6f, 20.0f, {100}, {20}, true, false, 5111, 5.6, 20.0},
        {"refracted, no velocity", 1, 0.0f, 6.0f, {100}, {20}, false, true, 5111, 0.0, 6.0},
        {"moveout, equal times", 2, 5.6f, 6.0f, {100, 200}, {20, 20}, true, true, 5111, 5.6, 6.0},
        {"moveout, time at T0", 2, 5.6f, 20.0f, {100}, {20}, true, false, 5111, 5.6, 20.0},
        {"moveout, no velocity", 2, 0.0f, 6.0f, {100}, {20}, false, true, 5111, 0.0, 6.0},
        {"moveout, imaginary T0", 2, 1.0f, 6.0f, {100}, {20}, false, true, 5111, 1.0, 6.0},
    };
    for (const ModelCase& c : cases) {
        model(2, c.type, c.vapp, c.t0, c.d, c.t, c.cv, c.ct);
        int nerr = -1;
        vmcalc(2, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.what;
        EXPECT_NEAR(Vapp[2], c.vappAfter, 1e-5) << c.what;
        EXPECT_NEAR(T0vm[2], c.t0After, 1e-5) << c.what;
    }
    model(1, 1, 5.6f, 6.0f, {100}, {20, 30}, true, true);
    int nerr = 0;
    vmcalc(1, &nerr);
    EXPECT_EQ(message(), "Too few velocity model points; distance and time counts: 1 2\n");
    // There are models 1 and 2 only, so 3 is an internal error; the number after VMCALC in the
    // message tells a bad model number from the bad model type tried next.
    vmcalc(3, &nerr);
    EXPECT_EQ(nerr, 901);
    EXPECT_NE(message().find("VMCALC #1"), std::string::npos);
    Ivm[1] = 7;
    vmcalc(1, &nerr);
    EXPECT_NE(message().find("VMCALC #2"), std::string::npos);
}

// The delay moves a file's model arrival to the model's first time, here 20. With normal moveout
// the near file at distance 0 arrives at T0 = 5 and is delayed by 15; the far one arrives at
// sqrt(25 + (60 / 6) * (60 / 6)) = sqrt(125).
TEST_F(StackState, VmdlyAlignsTheModelArrival) {
    addfile("near", 1, 10, [] { *dist = 0.0f; });
    addfile("far", 1, 10, [] { *dist = 60.0f; });
    // Entering the sub-process copies the header distances into Dst, where vmdly finds them.
    ASSERT_EQ(run("sss", 1), 0);
    model(1, 2, 6.0f, 5.0f, {100}, {20}, false, false);
    int nerr = 0;
    vmdly(&nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_FLOAT_EQ(Dlyvm[1], 15.0f);
    EXPECT_FLOAT_EQ(Dlyvm[2], static_cast<float>(20.0 - std::sqrt(125.0)));
    model(1, 1, 6.0f, 5.0f, {100}, {20}, false, false);
    vmdly(&nerr);
    EXPECT_FLOAT_EQ(Dlyvm[2], 5.0f);  // 20 - 5 - 60/6

    Vapp[1] = 0.0f;
    // A marker value: it must survive both refusals below, since a failing vmdly may not change
    // the delays.
    Dlyvm[2] = 1.0f;
    vmdly(&nerr);
    EXPECT_EQ(nerr, 5111);
    EXPECT_EQ(Dlyvm[2], 1.0f);

    Vapp[1] = 6.0f;
    Dst[1] = Dst[2] = -12345.0f;
    vmdly(&nerr);
    EXPECT_EQ(nerr, 5104);
    EXPECT_EQ(message(), "Undefined distance for files: near far\n");
    EXPECT_EQ(Dlyvm[2], 1.0f);
    // With the distances defined again, the unknown model type is what remains to be refused.
    Dst[1] = Dst[2] = 1.0f;
    Ivm[1] = 3;
    vmdly(&nerr);
    EXPECT_EQ(nerr, 5110);
}

TEST_F(StackState, VelocityModelCommand) {
    ASSERT_EQ(run("velocitymodel 2 nmo vapp 7 t0vm calculate dvm 1 2 tvm 3", 18), 0) << out;
    EXPECT_TRUE(Lvm[2]);
    EXPECT_EQ(Ivm[2], cmsss.ivmnmo);
    EXPECT_EQ(Vapp[2], 7.0f);
    EXPECT_TRUE(Lct0vm[2]);
    EXPECT_EQ(Ndvm[2], 2);
    EXPECT_EQ(Ntvm[2], 1);
    // FLIP exchanges the two models with their points and flags: model 1 now has the velocity 7
    // entered above, and model 2 has 5.6.
    ASSERT_EQ(run("velocitymodel 2 flip", 18), 0);
    EXPECT_FALSE(Lvm[2]);
    EXPECT_TRUE(Lvm[1]);
    EXPECT_EQ(Vapp[1], 7.0f);
    EXPECT_EQ(Dvm(1, 2), 2.0f);
    EXPECT_EQ(Vapp[2], 5.6f);
    EXPECT_EQ(run("velocitymodel 1 vapp fast", 18), 1001);
    EXPECT_EQ(run("velocitymodel three", 18), 1001);
    EXPECT_NE(out.find("MODEL NUMBER MISSING"), std::string::npos) << out;
    inigam();  // the corner words are the plot module's
    ASSERT_EQ(run("velocityrose on ur", 16), 0);
    EXPECT_TRUE(cmsss.lvrose);
    EXPECT_EQ(cmsss.ivroseloc, 1);
}

TEST_F(StackState, PhaseList) {
    ASSERT_EQ(run("phase P S PKiKP PKPdiff", 22), 0);
    EXPECT_EQ(cmtt.nttph, 4);
    EXPECT_EQ(fieldtext(Kttphase(3), 6), "PKiKP");
    // A name is cut to five characters, so PKPdiff is kept as PKPdi.
    EXPECT_EQ(fieldtext(Kttphase(4), 6), "PKPdi");
    std::string many = "phase";
    // One name more than the list holds: the 61st is dropped without an error.
    for (int i = 0; i < 61; ++i) many += " P" + std::to_string(i);
    ASSERT_EQ(run(many, 22), 0);
    EXPECT_EQ(cmtt.nttph, 60);
    // Unlike the PHASE option of TRAVELTIME, the command without names empties the list.
    ASSERT_EQ(run("phase", 22), 0);
    EXPECT_EQ(cmtt.nttph, 0);
}

TEST_F(StackState, Windows) {
    ASSERT_EQ(run("distancewindow units degrees fixed 1 2", 15), 0);
    // Changing the unit converts the limits already stored, at 111.11 km to a degree, so the
    // window stays at the same place; changing back restores 1 and 2.
    ASSERT_EQ(run("distancewindow units km", 15), 0);
    EXPECT_EQ(cmsss.idistunit, 1);
    EXPECT_FLOAT_EQ(Dwlim[1], 111.11f);
    EXPECT_FLOAT_EQ(Dwlim[2], 222.22f);
    ASSERT_EQ(run("distancewindow units degrees", 15), 0);
    EXPECT_FLOAT_EQ(Dwlim[1], 1.0f);
    EXPECT_FLOAT_EQ(Dwlim[2], 2.0f);
    ASSERT_EQ(run("distancewindow 100 300 width 5", 15), 0);
    EXPECT_EQ(cmsss.idistwin, 2);
    EXPECT_EQ(Dwlim[2], 300.0f);

    ASSERT_EQ(run("timewindow 1 2", 10), 0);
    // The end must lie after the start, so an empty window is refused as well as a reversed one.
    // Both refusals keep the earlier limits 1 and 2.
    EXPECT_EQ(run("timewindow 5 5", 10), 1001);
    EXPECT_NE(out.find("OUTSIDE ALLOWED RANGE:"), std::string::npos) << out;
    EXPECT_EQ(run("timewindow 6 3", 10), 1001);
    EXPECT_EQ(Twlim[1], 1.0f);
    EXPECT_EQ(Twlim[2], 2.0f);
    EXPECT_EQ(run("timewindow 3", 10), 1001);

    ASSERT_EQ(run("timeaxis scaled fixed", 14), 0);
    EXPECT_EQ(cmsss.itimeaxis, 1);
    EXPECT_EQ(cmsss.timeaxlen, 23.0f);
    ASSERT_EQ(run("distanceaxis percm 20", 13), 0);
    EXPECT_EQ(cmsss.idistaxis, 2);
    EXPECT_EQ(cmsss.distaxscale, 20.0f);
}

// Each step removes one obstacle, so the errors appear in the order formstack checks them: no time
// window, then no files, then weights that cannot be normalized.
TEST_F(StackState, SumsThatCannotBeFormed) {
    int nerr = 0;
    formstack(&nerr);
    EXPECT_EQ(nerr, 5103);
    cmsss.ltimewin = 1;
    Twlim[1] = 0.0f;
    Twlim[2] = 10.0f;
    formstack(&nerr);
    EXPECT_EQ(nerr, 1301);
    EXPECT_EQ(cmsss.ndxsum, 0);

    addfile("a", 1, 10, [] { *delta = 0.5f; });
    addfile("b", 1, 10, [] { *delta = 0.5f; });
    ASSERT_EQ(run("sss", 1), 0);
    // The weights add up to 0, and normalizing would divide by that sum. With lnorm off the same
    // weights are accepted.
    Wt[1] = 1.5f;
    Wt[2] = -1.5f;
    formstack(&nerr);
    EXPECT_EQ(nerr, 5114);
    EXPECT_EQ(cmsss.ndxsum, 0);
    cmsss.lnorm = 0;
    formstack(&nerr);
    ASSERT_EQ(nerr, 0);
    // The window of 10 at an interval of 0.5 has 10 / 0.5 + 1 = 21 samples; at 20 it has 41, and
    // the block is replaced.
    EXPECT_EQ(cmsss.nlnsum, 21);
    const int slot = cmsss.ndxsum;
    formstack(&nerr);
    EXPECT_EQ(cmsss.ndxsum, slot);  // the same length keeps the block
    Twlim[2] = 20.0f;
    formstack(&nerr);
    EXPECT_EQ(cmsss.nlnsum, 41);
    int rerr = 0;
    // The test releases the sum itself. The index and length are cleared with it, because a
    // nonzero index would mark a block still to be released.
    relamb(&cmmem, cmsss.ndxsum, &rerr);
    cmsss.ndxsum = cmsss.nlnsum = 0;
}

}  // namespace
}  // namespace keb
