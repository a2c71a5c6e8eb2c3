// The finite-difference differentiators and the module-7 dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "signal/uom.h"
#include "signal/uom_dif.h"

namespace keb {
namespace {

using Rule = void (*)(const float*, int, double, float*);

struct RuleCase {
    const char* name;
    Rule rule;
    int lost;  // samples the rule loses
};

const RuleCase rules[] = {{"dif2", dif2, 1}, {"dif3", dif3, 2}, {"dif5", dif5, 2}};

// A straight line a + b t gives b at every output of every rule, for the
// shortest lengths the rules take and a longer one, in place and not.
TEST(Differentiators, StraightLineGivesItsSlope) {
    const double dt = 0.25;
    for (const RuleCase& r : rules) {
        for (int n : {3, 4, 5, 6, 40}) {
            std::vector<float> x(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = static_cast<float>(2.0 - 1.5 * i * dt);
            std::vector<float> out(static_cast<size_t>(n), 99.0f);
            r.rule(x.data(), n, dt, out.data());
            r.rule(x.data(), n, dt, x.data());  // in place
            for (int i = 0; i < n - r.lost; ++i) {
                EXPECT_NEAR(out[static_cast<size_t>(i)], -1.5, 1e-5) << r.name << " n " << n << " i " << i;
                EXPECT_EQ(x[static_cast<size_t>(i)], out[static_cast<size_t>(i)]) << r.name << " n " << n;
            }
            // The values past the new length are not written.
            for (int i = n - r.lost; i < n; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 99.0f) << r.name;
        }
    }
}

// On a parabola the five-point rule is exact inside and the centred
// three-point rule at both ends; the two-point rule gives the slope at the
// middle of each interval.
TEST(Differentiators, ParabolaIsExactWhereTheRulesAre) {
    const int n = 9;
    const double dt = 0.5;
    std::vector<float> x(n);
    auto t = [&](double i) { return i * dt; };
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = static_cast<float>(t(i) * t(i));  // x' = 2t
    std::vector<float> d5(n), d3(n), d2(n);
    dif5(x.data(), n, dt, d5.data());
    dif3(x.data(), n, dt, d3.data());
    dif2(x.data(), n, dt, d2.data());
    for (int i = 0; i < n - 2; ++i) {
        EXPECT_FLOAT_EQ(d5[static_cast<size_t>(i)], static_cast<float>(2 * t(i + 1))) << i;
        EXPECT_FLOAT_EQ(d3[static_cast<size_t>(i)], static_cast<float>(2 * t(i + 1))) << i;
    }
    for (int i = 0; i < n - 1; ++i) EXPECT_FLOAT_EQ(d2[static_cast<size_t>(i)], static_cast<float>(2 * t(i + 0.5)));
}

// The five-point rule differs from the three-point rule inside (a cubic
// tells them apart), not at the ends.
TEST(Differentiators, FivePointRuleInsideThreePointAtTheEnds) {
    const int n = 7;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = static_cast<float>(i * i * i);
    std::vector<float> d5(n), d3(n);
    dif5(x.data(), n, 1.0, d5.data());
    dif3(x.data(), n, 1.0, d3.data());
    EXPECT_FLOAT_EQ(d5[0], d3[0]);
    EXPECT_FLOAT_EQ(d5[n - 3], d3[n - 3]);
    for (int i = 1; i < n - 3; ++i) {
        // 3 k^2 exactly at sample k = i + 1; the centred difference gives 3 k^2 + 1.
        const float k = static_cast<float>(i + 1);
        EXPECT_FLOAT_EQ(d5[static_cast<size_t>(i)], 3 * k * k) << i;
        EXPECT_FLOAT_EQ(d3[static_cast<size_t>(i)], 3 * k * k + 1) << i;
    }
}

TEST(UnaryOperations, UnknownIndexIsAnInternalError) {
    setenv("KEBAUX", KEB_AUX_DIR, 0);
    inimsg();
    for (int index : {0, 14}) {
        int nerr = 0;
        xuomc(index, &nerr);
        EXPECT_EQ(nerr, 901);
        EXPECT_NE(fieldtext(kmmsg.kmsglines[0], MCMSG + 1).find("in XUOMC"), std::string::npos);
        clrmsg();
    }
}

}  // namespace
}  // namespace keb
