// Line substitution on a program state built by hand: messages, the
// executive's prompt, the blackboard, the vars store, the command stack
// (for the functions that parse their own arguments) and a trace memory
// with files added one by one.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cmdline/cmdstack.h"
#include "runtime/exm.h"
#include "command/substitute.h"
#include "cmdline/tokeniser.h"
#include "datafile/datafiles_fixture.h"
#include "runtime/blackboard.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/tokscan.h"
#include "runtime/vars.h"

namespace keb {

class Substitution : public DataFiles {
protected:
    void SetUp() override {
        DataFiles::SetUp();
        inivars();
        inibbs();
        int nerr = 0;
        createbbs(&nerr);
        ASSERT_EQ(nerr, 0);
        iniexm();
        inicpf();
        inicom();
        inicsf();
        initok();
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
    }
    void TearDown() override {
        clrmsg();
        if (!replies_.empty()) {
            ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
            std::remove(replies_.c_str());
        }
    }

    // The line after substitution; *nerr the error (its message current).
    static std::string sub(const std::string& line, int* nerr, const char* context = "terminal") {
        char in[MCPFLINE];
        setfield(in, MCPFLINE, line.size() > 1001 ? line.substr(0, 1001) : line);
        char out[MCPFLINE];
        int nout = -1;
        processline(context, in, static_cast<int>(line.size()), out, MCPFLINE, &nout, nerr);
        return std::string(out, static_cast<size_t>(nout));
    }

    static void setbb(const std::string& name, const std::string& value) {
        int nerr = 0;
        setbbv(name.c_str(), value.c_str(), &nerr, static_cast<int>(name.size()),
               static_cast<int>(value.size()));
        ASSERT_EQ(nerr, 0);
    }

    // Message line i (0-based) of the current message.
    static std::string line(int i) { return fieldtext(kmmsg.kmsglines[i], MCMSG + 1); }

    // What the user types at the next prompts.
    void typing(const std::string& text) {
        replies_ = ::testing::TempDir() + "keb_substitute_replies";
        std::ofstream(replies_) << text;
        ASSERT_NE(std::freopen(replies_.c_str(), "r", stdin), nullptr);
    }

    std::string replies_;
};

}  // namespace keb
