// Helpers shared by the workset library tests: output captured from a
// stream, Python run as an independent reference, rows made and filled in
// one line, and a check that the library's tracked memory returns to where
// a test began.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/tvmemory.h"

namespace keb::testing {

// Runs f with a memory stream and returns what it wrote.
inline std::string written(const std::function<void(FILE*)>& f) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* s = open_memstream(&buf, &len);
    f(s);
    std::fclose(s);
    std::string out(buf, len);
    std::free(buf);
    return out;
}

// Runs a Python program (given on standard input of /usr/bin/python3) with
// the given input file text as its first argument and returns its output.
inline std::string python(const std::string& program, const std::string& input = "") {
    char dir[] = "/tmp/keb_ws_py_XXXXXX";
    if (mkdtemp(dir) == nullptr) return "";
    std::string prog = std::string(dir) + "/p.py", in = std::string(dir) + "/in.txt";
    FILE* f = std::fopen(prog.c_str(), "w");
    std::fputs(program.c_str(), f);
    std::fclose(f);
    f = std::fopen(in.c_str(), "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    std::string cmd = "/usr/bin/python3 " + prog + " " + in;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    EXPECT_EQ(pclose(p), 0) << "python failed";
    std::remove(prog.c_str());
    std::remove(in.c_str());
    rmdir(dir);
    return out;
}

// A scratch directory removed with the object.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char d[] = "/tmp/keb_ws_XXXXXX";
        path = mkdtemp(d) != nullptr ? d : "/tmp";
    }
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Appends a row to table T of the tree and returns it.
template <int T>
ListOf<T>* add(DBlist tree) {
    return static_cast<ListOf<T>*>(dblCreateTableInstance(tree, T));
}

template <std::size_t N>
void put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// The rows of table T in list order, as a text of one value per row.
template <int T, class Get>
std::string column(DBlist tree, Get get) {
    std::string s;
    for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next) {
        if (!s.empty()) s += ",";
        s += get(*e->element);
    }
    return s;
}

// The sum of the sizes that the live-block listing shows.
inline uint64_t sumOfLiveBlocks() {
    ::testing::internal::CaptureStdout();
    tvPrintContents();
    std::string listing = ::testing::internal::GetCapturedStdout();
    uint64_t sum = 0;
    for (std::size_t at = listing.find("Size = "); at != std::string::npos; at = listing.find("Size = ", at + 1))
        sum += std::strtoull(listing.c_str() + at + 7, nullptr, 10);
    return sum;
}

// Checks that a test leaves the tracked total where it found it.
class WorksetTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_bytes_ = tvAllocatedBytes();
        dblClearErrorList();
    }
    void TearDown() override { EXPECT_EQ(tvAllocatedBytes(), start_bytes_) << "tracked memory left behind"; }
    uint64_t start_bytes_ = 0;
};

}  // namespace keb::testing
