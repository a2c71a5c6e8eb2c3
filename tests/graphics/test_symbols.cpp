// Data symbols: selection into the 16 tables, the strokes drawn, the size
// rules and the spacing between drawn symbols.
#include "graphics/symbols.h"
#include "graphics_fixture.h"

namespace keb::test {
namespace {

class Symbols : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        on("xwindows");
        calvspace();
        calllog().clear();
    }
    // The strokes slot 3 received, as "move x y" and "draw x y".
    static std::vector<std::string> strokes() {
        std::vector<std::string> out;
        for (const auto& s : slotlog(3))
            if (s.rfind("move", 0) == 0 || s.rfind("draw", 0) == 0) out.push_back(s);
        return out;
    }
};

TEST_F(Symbols, NumbersAreTakenIntoTheSixteenTables) {
    struct Case {
        int before, number, selected;
    } cases[] = {
        {2, 16, 16}, {2, 32, 16}, {2, 17, 1}, {2, 9, 9},
        {2, -1, 15},  // below 1: the remainder into 1..16, never outside the tables
        {2, -16, 16}, {2, 0, 16},
        {1, 0, 1},  // 0 compares as 1: symbol 1 stays
    };
    for (const Case& c : cases) {
        setsymbolnum(c.before);
        setsymbolnum(c.number);
        EXPECT_EQ(cmgtm.isymno, c.selected) << c.number;
        const int part1 = cmgtm.ipartone[c.selected - 1];
        EXPECT_EQ(cmgtm.isympt1, part1);
        EXPECT_EQ(cmgtm.jsymbeg1, cmgtm.jpartbeg[part1 - 1]);
        EXPECT_EQ(cmgtm.jsymend1, cmgtm.jpartbeg[part1] - 1);
        EXPECT_EQ(cmgtm.lsympt2, c.selected > 8 ? 1 : 0);
        EXPECT_EQ(cmgtm.lsymscl, c.selected > 1 ? 1 : 0);
    }
}

TEST_F(Symbols, TheStarIsAPlusThenACross) {
    setsymbolnum(9);
    setsymbolsize(0.02);
    const float x = 0.5f, y = 0.5f;
    symbol(&x, &y, 1, 1);
    EXPECT_EQ(strokes(), (std::vector<std::string>{
                             "move 0.4900 0.5000", "draw 0.5100 0.5000", "move 0.5000 0.5100", "draw 0.5000 0.4900",
                             "move 0.5000 0.5000", "move 0.4900 0.4900", "draw 0.5100 0.5100", "move 0.4900 0.5100", "draw 0.5100 0.4900"}));
}

TEST_F(Symbols, TheDotKeepsItsSizeWhateverTheSymbolSize) {
    setsymbolnum(1);
    for (double size : {0.01, 0.5}) {
        calllog().clear();
        setsymbolsize(size);
        const float x = 0.3f, y = 0.2f;
        symbol(&x, &y, 1, 1);
        EXPECT_EQ(strokes(), (std::vector<std::string>{"move 0.2985 0.1985", "draw 0.2985 0.2015",
                                                       "draw 0.3015 0.2015", "draw 0.3015 0.1985",
                                                       "draw 0.2985 0.1985"}));
    }
}

TEST_F(Symbols, SizeAndGapAreCutIntoRange) {
    setsymbolsize(5.0);
    EXPECT_FLOAT_EQ(cmgtm.symht, 1.0f);
    settextsize(0.01, 0.025);
    setsymbolsize(0.0);
    EXPECT_FLOAT_EQ(cmgtm.symht, 0.025f);
    setsymbolgap(-1.0);
    EXPECT_FLOAT_EQ(cmgtm.symdist, 0.0f);
    setsymbolgap(3.0);
    EXPECT_FLOAT_EQ(cmgtm.symdist, 1.0f);
}

TEST_F(Symbols, SpacingIsMeasuredFromTheLastDrawnSymbol) {
    setsymbolnum(2);
    setsymbolsize(0.01);
    setsymbolgap(0.05);
    const float x[] = {0.1f, 0.12f, 0.16f}, y[] = {0.1f, 0.1f, 0.1f};
    symbol(x, y, 3, 1);
    std::vector<std::string> starts;
    for (const auto& s : strokes())
        if (s.rfind("move", 0) == 0) starts.push_back(s);
    // Square symbols begin half a size below and left of their point.
    EXPECT_EQ(starts, (std::vector<std::string>{"move 0.0950 0.0950", "move 0.1550 0.0950"}));
    // Without a new set the spacing goes on from (0.16, 0.1).
    calllog().clear();
    const float x2 = 0.2f, y2 = 0.1f;
    symbol(&x2, &y2, 1, 0);
    EXPECT_TRUE(strokes().empty());
    // With gap 0 every point gets one, repeated points too.
    setsymbolgap(0.0);
    calllog().clear();
    symbol(x, y, 2, 1);
    const float same[] = {0.1f, 0.1f};
    symbol(same, same, 2, 0);
    EXPECT_EQ(strokes().size(), 4u * 5u);
}

}  // namespace
}  // namespace keb::test
