// The WRITENN module's dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/messages.h"
#include "signal/writenn.h"

namespace keb {
namespace {

TEST(WriteNN, OnlyIndexOneIsACommand) {
    // The final 0 keeps a KEBAUX that the environment already holds, so the compiled-in directory
    // is only a fallback, put in place before inimsg runs.
    setenv("KEBAUX", KEB_AUX_DIR, 0);
    inimsg();
    int nerr = 0;
    xnnmc(2, &nerr);
    EXPECT_EQ(nerr, 901);
    EXPECT_EQ(cmmsg.msgnum, 901);
    EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("in XNNMC"), std::string::npos);
    clrmsg();
}

}  // namespace
}  // namespace keb
