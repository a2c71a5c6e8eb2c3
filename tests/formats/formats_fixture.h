// Helpers shared by the file-format tests: a shell command's output, and
// the number of rows of a table in a tree.
#pragma once

#include <cstdio>
#include <string>

#include "workset/dbltree.h"

namespace keb::testing {

// Runs the command through the shell; its standard output, and its exit
// status in *status when asked for.
inline std::string run(const std::string& cmd, int* status = nullptr) {
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    int rc = pclose(p);
    if (status != nullptr) *status = rc;
    return out;
}

template <int T>
int count(DBlist tree) {
    int n = 0;
    for (auto* e = dblFirst<T>(tree); e != nullptr; e = e->next) ++n;
    return n;
}

}  // namespace keb::testing
