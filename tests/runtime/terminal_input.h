// Standard input a pseudo-terminal that holds the lines typed, then end of
// input: the prompts that ask for a reply read only from a terminal.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class TerminalInput {
public:
    explicit TerminalInput(const std::string& typed) {
        saved_ = dup(0);
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        // The end-of-input character after the text: read as end of input
        // at the start of a line.
        const std::string all = typed + "\x04";
        EXPECT_EQ(::write(master_, all.data(), all.size()), static_cast<ssize_t>(all.size()));
        dup2(slave_, 0);
        std::clearerr(stdin);
    }
    ~TerminalInput() {
        dup2(saved_, 0);
        close(saved_);
        close(slave_);
        close(master_);
        std::clearerr(stdin);
    }
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

private:
    int saved_ = -1, master_ = -1, slave_ = -1;
};
