// Data files in memory, as datafiles_fixture.h builds them, plus a command
// record loaded from a typed line, for the tests of the data-file commands.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cmdline/cmdstack.h"
#include "runtime/exm.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/datafiles_fixture.h"

namespace keb {

class DataCommands : public DataFiles {
protected:
    void SetUp() override {
        DataFiles::SetUp();
        inicom();
        inicsf();
        iniexm();
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
    }
    void TearDown() override { clrmsg(); }

    // Runs the first command of the line through its routine, as the
    // executor does: the command word is read first. Returns what it
    // printed on standard output.
    std::string run(const std::string& line, void (*routine)(int*), int* nerr) {
        int e = 0, more = 0;
        pcmsg(line.c_str(), static_cast<int>(line.size()), &e);
        EXPECT_EQ(e, 0) << line;
        gc(&more, &e);
        EXPECT_EQ(more, 1) << line;
        char word[9];
        int n = 0;
        lcchar(8, word, sizeof word, &n);
        testing::internal::CaptureStdout();
        routine(nerr);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    // The current-header value of a float field of file n.
    static float field(int n, float* alias) {
        current(n);
        return *alias;
    }
};

}  // namespace keb
