// The MATLAB module without an engine: the dispatcher's unknown index, the
// path commands and the typing of blackboard values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bridges/mat.h"
#include "bridges/matbb.h"
#include "bridges/matlink.h"
#include "runtime/messages.h"

namespace keb {
namespace {

TEST(MatModule, UnknownIndexIs901InXmatc) {
    int nerr = -1;
    xmatc(7, &nerr);
    EXPECT_EQ(nerr, 901);
    EXPECT_NE(std::strstr(kmmsg.kmsglines[0], "in XMATC"), nullptr) << kmmsg.kmsglines[0];
    // The unknown index is refused without an engine having been started.
    EXPECT_FALSE(cmmat.linkedAndRunning);
    clrmsg();
}

TEST(MatModule, PathCommandsDoubleApostrophes) {
    // Inside a quoted MATLAB string an apostrophe is written twice; a single one would end the
    // string after "/a/it".
    EXPECT_EQ(CreateEnginePathCommand("/a/it's"), "path(path,'/a/it''s')");
    EXPECT_EQ(PrependEnginePathCommand("/b"), "path('/b',path)");
    // The name is cut at its first ".m", whatever follows: "a.mfile" gives "a" and "x.m.m" gives
    // "x".
    for (auto [in, out] : {std::pair{"a.mfile", "a"}, {"x.m.m", "x"}, {"plain", "plain"}}) {
        std::string name = in;
        RemoveDotMfromName(name);
        EXPECT_EQ(name, out);
    }
}

TEST(MatModule, ValidatePathCutsAtBlankAndRefusesDot) {
    const MatState saved = cmmat;
    std::strcpy(cmmat.matdir, "/ and more");
    EXPECT_TRUE(matValidatePath());
    // The cut is made in matdir itself, which is why the whole state is saved and restored around
    // this test.
    EXPECT_STREQ(cmmat.matdir, "/");
    std::strcpy(cmmat.matdir, ".");
    EXPECT_FALSE(matValidatePath());
    std::strcpy(cmmat.matdir, "/no/such/dir/here");
    EXPECT_FALSE(matValidatePath());
    cmmat = saved;
}

TEST(MatBlackboard, ValueKinds) {
    // Kind 0 is an integer, 1 a real, 2 text. "010" is read as decimal 10, "3." is already a real,
    // "1e-3" stays text, and 99999999999 is held at the largest int, 2147483647.
    struct Case {
        const char* value;
        int kind;
        double number;
    } cases[] = {
        {"3.5", 1, 3.5}, {"010", 0, 10}, {"12", 0, 12}, {"-7x", 2, 0}, {"1e-3", 2, 0},
        {"", 2, 0},      {"+5", 0, 5},   {"3.", 1, 3},  {"99999999999", 0, 2147483647},
    };
    matDestroyBlackboardList();
    // The same name is added each time and every addition makes its own entry, so entry k belongs
    // to cases[k].
    for (const Case& c : cases) matAddToBlackboardList("V", c.value);
    ASSERT_EQ(matNumBlackBoardVars(), static_cast<int>(std::size(cases)));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const MatBBEntry* e = matGetBBPtr(static_cast<int>(k));
        SCOPED_TRACE(cases[k].value);
        EXPECT_EQ(e->kind, cases[k].kind);
        if (e->kind == 0) {
            EXPECT_EQ(e->ival, cases[k].number);
        } else if (e->kind == 1) {
            EXPECT_FLOAT_EQ(e->fval, cases[k].number);
        } else {
            EXPECT_EQ(e->text, cases[k].value);
        }
    }
    EXPECT_EQ(matGetBBPtr(-1), nullptr);
    matDestroyBlackboardList();
}

}  // namespace
}  // namespace keb
