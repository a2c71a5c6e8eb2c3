// Trace memory, the command record and the stacking state for the tests
// of the analysis packages: commands are typed as lines and run through
// their routines; standard input is empty, so a correction prompt gives up.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/sss.h"
#include "analysis/traveltime.h"
#include "cmdline/cmdstack.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/datafiles_fixture.h"
#include "runtime/blackboard.h"
#include "runtime/exm.h"
#include "runtime/tokscan.h"
#include "runtime/vars.h"

namespace keb {

class Analysis : public DataFiles {
protected:
    void SetUp() override {
        DataFiles::SetUp();
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
        inicom();
        inicsf();
        iniexm();
        inivars();
        inibbs();
        int nerr = 0;
        createbbs(&nerr);
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
        releasecurves();
        inisss();
        char templ[] = "/tmp/kebanaXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        setfield(kmdfm.krddir, sizeof kmdfm.krddir, dir + "/");
    }
    void TearDown() override {
        releasecurves();
        clrmsg();
        std::string rm = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }

    // Runs one command line through the routine of its index in the module
    // of `dispatch` (module 12 unless a test changes it);
    // returns the error number and keeps what it printed.
    int run(const std::string& line, int index) {
        int nerr = 0, more = 0;
        clrmsg();
        pcmsg(line.c_str(), static_cast<int>(line.size()), &nerr);
        EXPECT_EQ(nerr, 0) << line;
        gc(&more, &nerr);
        char word[9];
        int n = 0;
        lcchar(8, word, sizeof word, &n);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        dispatch(index, &nerr);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return nerr;
    }
    int tt(const std::string& options) { return run("traveltime " + options, 21); }

    void file(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }

    // The current message's text (what the error handler would print).
    static std::string message() {
        std::string text;
        for (int i = 0; i < cmmsg.nmsglines; ++i) text += fieldtext(kmmsg.kmsglines[i], MCMSG + 1) + "\n";
        return text;
    }

    static const float* times(int j) { return cmmem.kebmem[Ndxtty[j]]; }

    std::string dir, out, err;
    // The module dispatcher that run() calls.
    void (*dispatch)(int index, int* nerr) = xsssc;
};

}  // namespace keb
