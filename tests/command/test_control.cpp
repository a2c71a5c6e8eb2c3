/*
 * Turns conditions into the words TRUE, FALSE or ERROR through a fixed field, then calls the
 * control-flow dispatcher with indices it must refuse. A malformed condition is thus a third
 * answer, not an error number. The dispatcher's refusals are read from the first line of the
 * shared message store, which is cleared after each so that the next starts empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "command/control.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {
namespace {

std::string eval(const std::string& condition) {
    char result[9];
    evallogical(condition.c_str(), static_cast<int>(condition.size()), result, 9);
    return fieldtext(result, 9);
}

TEST(Evallogical, ComparesNumbersAndWords) {
    // EQ on numbers allows a small relative difference: 5e-7 next to 1.0 passes, 1e-5 does not.
    // Words compare exactly and know EQ and NE, while LT between them is an ERROR.
    struct Case {
        const char* condition;
        const char* result;
    } cases[] = {
        {"1 LT 2", "TRUE"},
        {"2 lt 1", "FALSE"},
        {"2 LE 2", "TRUE"},
        {"3 GT 2.5", "TRUE"},
        {"2 GE 3", "FALSE"},
        {"1.0 EQ 1.0000005", "TRUE"},
        {"1.0 NE 1.0000005", "FALSE"},
        {"1.0 EQ 1.00001", "FALSE"},
        {"-1.0 EQ -1.0000005", "FALSE"},  // the mean of two negatives is no divisor
        {"-1.0 EQ -1.0", "TRUE"},
        {"0 EQ 0", "TRUE"},
        {"abc EQ abc", "TRUE"},
        {"abc EQ ABC", "FALSE"},
        {"abc NE abd", "TRUE"},
        {"abc LT abd", "ERROR"},
        {"1 EQ abc", "FALSE"},
        {"  1   EQUALS   1  extra words", "TRUE"},  // two characters of the operator
        {"1 XX 1", "ERROR"},
        {"1 EQ", "ERROR"},
        {"1", "ERROR"},
        {"", "ERROR"},
        {"1 N 2", "TRUE"},  // a unique abbreviation: NE
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.condition), c.result) << c.condition;
}

TEST(ControlFlow, UnknownIndexAndBlocksWithoutOpening) {
    int nerr = 0;
    xcndc(9, &nerr);
    EXPECT_EQ(nerr, 901);
    std::string text = fieldtext(kmmsg.kmsglines[0], MCMSG + 1);
    EXPECT_NE(text.find("in XCNDC"), std::string::npos) << text;
    clrmsg();
    cnd.nif = 0;
    cnd.ndo = 0;
    // Each says what it found no block for.
    const struct {
        int index, error;
        const char* word;
    } cases[] = {{2, 1035, "ELSEIF"}, {3, 1035, "ELSE"}, {4, 1035, "ENDIF"}, {7, 1036, "ENDDO"}, {8, 1036, "BREAK"}};
    for (const auto& c : cases) {
        nerr = 0;
        xcndc(c.index, &nerr);
        EXPECT_EQ(nerr, c.error) << c.index;
        const std::string said = fieldtext(kmmsg.kmsglines[0], MCMSG + 1);
        // The block word must end the message. Without a blank, rfind gives npos, which plus 1
        // wraps to 0, and the whole text is compared.
        EXPECT_EQ(said.substr(said.rfind(' ') + 1), c.word) << said;
        clrmsg();
    }
}

}  // namespace
}  // namespace keb
