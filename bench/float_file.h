// Input of the bench drivers: a whole file of native float32 samples.
#pragma once

#include <cstdio>
#include <vector>

// Appends the samples of the file at path to out; false when it does not
// open.
inline bool read_floats(const char* path, std::vector<float>& out) {
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    float buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, sizeof(float), 65536, in)) > 0) out.insert(out.end(), buf, buf + got);
    std::fclose(in);
    return true;
}
