/*
 * Checks that xsamc, given an index with no command behind it, returns error 901 and names itself
 * in the message.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/messages.h"
#include "signal/sam.h"

namespace keb {
namespace {

TEST(Xsamc, IndexWithoutCommandIsAnInternalError) {
    inisam();
    for (int index : {0, 24, 99}) {
        int nerr = -1;
        xsamc(index, &nerr);
        EXPECT_EQ(nerr, 901) << index;
        EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("in XSAMC"), std::string::npos);
    }
}

}  // namespace
}  // namespace keb
