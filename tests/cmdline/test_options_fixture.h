// A command record loaded from a typed line, replies for the correction
// prompt, and what the option routines print.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "cmdline/cmdstack.h"
#include "runtime/exm.h"
#include "cmdline/options.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "runtime/blackboard.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/terminal_input.h"

namespace keb {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        inimsg();
        inicom();
        inicsf();
        iniexm();
        inidfm();
        delims(kmcsf.kcsdelims[0], MCPTXT, cmcsf.ncsdelims, kmcsf.kcsquotes[0], MCPTXT, cmcsf.ncsquotes);
    }
    void TearDown() override {
        clrmsg();
        terminal.reset();
        if (!replies.empty()) {
            ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
            std::remove(replies.c_str());
        }
    }

    // The first command of line in the command record, its first token
    // current.
    void command(const std::string& line) {
        int nerr = 0, more = 0;
        pcmsg(line.c_str(), static_cast<int>(line.size()), &nerr);
        ASSERT_EQ(nerr, 0) << line;
        gc(&more, &nerr);
        ASSERT_EQ(nerr, 0) << line;
        ASSERT_EQ(more, 1) << line;
    }

    // Moves past the command word, as the executor does before it runs the
    // command (a word of more than 8 characters spans several cells).
    static void skipword() {
        char word[9];
        int n = 0;
        lcchar(8, word, sizeof word, &n);
    }

    // What the user types at the next prompts (at a terminal).
    void typing(const std::string& text) {
        terminal.reset();
        terminal = std::make_unique<TerminalInput>(text);
    }

    // Standard input a file holding text, as a script piped into the
    // program gives it.
    void scripted(const std::string& text) {
        terminal.reset();
        if (replies.empty()) {
            char name[] = "/tmp/kebrepliesXXXXXX";
            int fd = mkstemp(name);
            ASSERT_GE(fd, 0);
            close(fd);
            replies = name;
        }
        std::ofstream(replies) << text;
        ASSERT_NE(std::freopen(replies.c_str(), "r", stdin), nullptr);
    }

    // The rest of the current command, one token text per word.
    static std::string tokens() {
        std::string out;
        for (int j = 1; j <= cmcom.ntok; ++j) {
            if (j > 1) out += ' ';
            out += fieldtext(Ktok(j), MCPTXT);
        }
        return out;
    }

    // Runs one command line through a command routine; what it printed.
    std::string run(const std::string& line, void (*routine)(int*), int* nerr) {
        command(line);
        skipword();
        capture();
        routine(nerr);
        return captured();
    }

    // A blackboard variable's value.
    static std::string bb(const char* name) {
        char value[1001];
        int nerr = 0;
        getbbv(name, value, &nerr, static_cast<int>(std::strlen(name)), 1000);
        return fieldtext(value, sizeof value);
    }

    static void capture() { testing::internal::CaptureStdout(); }
    static std::string captured() {
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    std::string replies;
    std::unique_ptr<TerminalInput> terminal;
};

}  // namespace keb
