/*
 * Runs EVAL lines and compares the printed text, the error number and the blackboard value they
 * leave. Operand, comparison, output form and destination outlive a line, so the order of lines
 * within a test matters. Refused operands and arithmetic errors are read from the message store,
 * syntax errors from the printed output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command/eval.h"
#include "cmdline/test_options_fixture.h"
#include "runtime/blackboard.h"
#include "runtime/blockmem.h"
#include "runtime/convert.h"
#include "runtime/vars.h"

namespace keb {
namespace {

class Eval : public OptionsTest {
protected:
    // The override replaces the base set-up, so that is called first. A new blackboard for each
    // test lets a name such as R count as undefined until something stores it.
    void SetUp() override {
        OptionsTest::SetUp();
        iniam(&cmmem);
        inibbs();
        inivars();
        int nerr = 0;
        createbbs(&nerr);
    }
    // Runs one EVAL line; what it printed.
    std::string eval(const std::string& line, int* nerr) { return run(line, xeval, nerr); }
};

TEST_F(Eval, ResultsAndTheirForms) {
    // Expected values follow from reading left to right: 2 + 3 * 4 is 5 * 4 = 20, and 2 power 10
    // divide 4 subtract 6 is 1024 / 4 - 6 = 250. After AS INTEGER, 0.5 * 3 = 1.5 is cut to 1,
    // until AS FLOAT changes the form back.
    struct Case {
        const char* line;
        const char* out;
    } cases[] = {
        {"eval 3 + 4", " 7.0000000e+00\n"},
        {"eval 2 + 3 * 4", " 2.0000000e+01\n"},  // left to right, no precedence
        {"eval sqrt 16", " 4.0000000e+00\n"},    // a function first multiplies 1
        {"eval 3 sqrt 16", " 1.2000000e+01\n"},
        {"eval 2 power 10 divide 4 subtract 6", " 2.5000000e+02\n"},
        {"eval 2 ** 0.5 multiply 2", " 2.8284271e+00\n"},
        {"eval asin 0.5", " 5.2359879e-01\n"},   // ASIN begins with AS but is a function
        {"eval 2 exp 1", " 5.4365635e+00\n"},
        {"eval alog10 1000 add 1", " 4.0000000e+00\n"},
        {"eval 3 lt 4", " TRUE\n"},
        {"eval 1 eq 1.0000001", " FALSE\n"},
        {"eval 5 ne 5", " FALSE\n"},
        {"eval as integer 7 / 2", " 3\n"},
        {"eval 0.5 * 3", " 1\n"},                // the output form persists
        {"eval -7 / 2", " -3\n"},                // truncated toward zero
        {"eval as float 1 / 3", " 3.3333334e-01\n"},
    };
    for (const Case& c : cases) {
        int nerr = -1;
        EXPECT_EQ(eval(c.line, &nerr), c.out) << c.line;
        EXPECT_EQ(nerr, 0) << c.line;
    }
}

TEST_F(Eval, WithoutAnExpressionTheStoredOneRunsAgain) {
    int nerr = -1;
    eval("eval 6 * 7", &nerr);
    EXPECT_EQ(eval("eval", &nerr), " 6.0000000e+00\n");  // no terms: the first operand
    eval("eval 2 gt 1", &nerr);
    EXPECT_EQ(eval("eval", &nerr), " TRUE\n");
    // Only the first operand is replaced: the stored 2 gt 1 becomes 0.5 gt 1, which is false.
    EXPECT_EQ(eval("eval 0.5", &nerr), " FALSE\n");  // a lone number keeps the comparison
}

TEST_F(Eval, RefusedOperandsAreError1117) {
    // ASIN and ACOS take operands from -1 to 1, SQRT refuses a negative and ALOG refuses 0.
    const char* lines[] = {"eval 10 / 0", "eval asin 2", "eval asin -2", "eval sqrt -1",
                           "eval alog 0", "eval 1 acos 1.5"};
    for (const char* line : lines) {
        int nerr = -1;
        EXPECT_EQ(eval(line, &nerr), "") << line;
        EXPECT_EQ(nerr, 1117) << line;
        EXPECT_EQ(cmmsg.msgnum, 1117);
    }
    int nerr = -1;
    eval("eval 10 / 0", &nerr);
    EXPECT_EQ(fieldtext(kmmsg.kmsglines[0], MCMSG + 1), "Illegal operand: 0");
}

TEST_F(Eval, DestinationPersists) {
    int nerr = -1;
    EXPECT_EQ(eval("eval to x 5 * 2", &nerr), "");
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(bb("X"), "1.0000000e+01");
    // No destination is named, yet the result goes to X again and replaces 10 with 2.
    eval("eval 1 + 1", &nerr);
    EXPECT_EQ(bb("X"), "2.0000000e+00");
    eval("eval to y 1 lt 2", &nerr);
    EXPECT_EQ(bb("Y"), "TRUE");
    EXPECT_EQ(eval("eval to terminal 1 + 2", &nerr), " 3.0000000e+00\n");
}

TEST_F(Eval, SyntaxErrors) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"eval 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1", "TOO MANY VARIABLES"},
        {"eval 1 + + 2", "NEED A VARIABLE"},
        {"eval lt 2", "NEED A VARIABLE"},
        {"eval 1 2", "NEED AN OPERAND"},
        {"eval 1 + x", "ILLEGAL OPTION:"},
        // An expression, or number comparison number: never both.
        {"eval 3 + 5 lt 4", "NO COMPARISON AFTER AN OPERATOR"},
        {"eval sqrt 4 lt 4", "NO COMPARISON AFTER AN OPERATOR"},
        {"eval 3 lt 4 + 1", "NO OPERATOR AFTER A COMPARISON"},
        {"eval 1 lt 2 gt 3", "ONE COMPARISON ONLY"},
    };
    for (const Case& c : cases) {
        int nerr = -1;
        // A syntax error prints its text while the line runs, so the message is sought in the
        // output, not in the message store.
        std::string out = eval(c.line, &nerr);
        EXPECT_EQ(nerr, 1001) << c.line;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.line << "\n" << out;
    }
    // Ten terms are allowed.
    int nerr = -1;
    EXPECT_EQ(eval("eval 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1", &nerr), " 1.1000000e+01\n");
}

// A result that is no number, or no integer when one is asked for, is an
// arithmetic error; nothing is stored.
TEST_F(Eval, ResultsThatAreNoNumberAreError1022) {
    // The single-precision limit is about 3.4e38: exp 100 is about 2.7e43 and 1e30 * 1e30 is 1e60,
    // so both fail on it, even when an integer is asked for. 1e20 fits a float and fails only as
    // an integer. -2 ** 0.5 is the root of a negative.
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"eval to r as float exp 100", "Arithmetic error: result beyond the range of single precision."},
        {"eval to r as float 1e38 * 10", "Arithmetic error: result beyond the range of single precision."},
        {"eval to r as float -2 ** 0.5", "Arithmetic error: result is not a number."},
        {"eval to r as integer 1e30 * 1e30", "Arithmetic error: result beyond the range of single precision."},
        {"eval to r as integer 1e20 * 1", "Arithmetic error: result beyond the range of an integer."},
    };
    for (const Case& c : cases) {
        int nerr = -1;
        eval(c.line, &nerr);
        EXPECT_EQ(nerr, 1022) << c.line;
        EXPECT_EQ(fieldtext(kmmsg.kmsglines[0], MCMSG + 1), c.message) << c.line;
        EXPECT_EQ(bb("R"), "UNDEFINED") << c.line;
        clrmsg();
    }
}

TEST_F(Eval, OverflowFlagGivesNaN) {
    int nerr = -1;
    // The flag is raised before the line runs, so even the plain sum 2 prints as NaN. EVAL leaves
    // it at 0, so a later line is not affected.
    cmicnv = 4003;
    EXPECT_EQ(eval("eval 1 + 1", &nerr), " NaN\n");
    EXPECT_EQ(cmicnv, 0);
}

}  // namespace
}  // namespace keb
