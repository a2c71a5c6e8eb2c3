// Small helpers of the runtime tests: a file's whole contents, whether a
// path exists, and standard input read from a given text for the lifetime
// of an object (for routines that read the terminal).
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace keb {

inline std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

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
