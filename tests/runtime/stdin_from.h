// Standard input read from a given text for the lifetime of the object, for
// tests of routines that read the terminal.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace keb {

class StdinFrom {
public:
    explicit StdinFrom(const std::string& text) {
        char path[] = "/tmp/kebstdinXXXXXX";
        int fd = mkstemp(path);
        path_ = path;
        FILE* f = fdopen(fd, "w");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        saved_ = dup(0);
        EXPECT_NE(std::freopen(path_.c_str(), "r", stdin), nullptr);
    }
    ~StdinFrom() {
        dup2(saved_, 0);
        close(saved_);
        clearerr(stdin);
        unlink(path_.c_str());
    }
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

private:
    std::string path_;
    int saved_;
};

}  // namespace keb
