// KEB binary files built byte by byte for the tests of the readers and
// writers, independently of the code under test: big-endian words at the
// offsets of the file layout, and a scratch directory that holds them.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles_fixture.h"

namespace keb {

// Word numbers of the header on disk.
namespace word {
constexpr int DELTA = 0, DEPMIN = 1, DEPMAX = 2, ODELTA = 4, B = 5, E = 6, F = 20, STLA = 31,
              STLO = 32, EVLA = 35, EVLO = 36, MAG = 39, DIST = 50, AZ = 51, BAZ = 52, GCARC = 53,
              DEPMEN = 56, CMPAZ = 57, CMPINC = 58;
constexpr int NZYEAR = 70, NZJDAY = 71, NZHOUR = 72, NZMIN = 73, NZSEC = 74, NZMSEC = 75, NVHDR = 76,
              NORID = 77, NEVID = 78, NPTS = 79, NSNPTS = 80;
constexpr int IFTYPE = 85, IHDR4 = 88;
constexpr int LEVEN = 105, LPSPOL = 106, LOVROK = 107, LCALDA = 108;
}  // namespace word
// Byte offsets of text fields.
namespace text {
constexpr int KSTNM = 440, KEVNM = 448, KHOLE = 464, KO = 472, KA = 480, KT0 = 488, KF = 568,
              KUSER0 = 576, KCMPNM = 600, KINST = 624;
}

class Image {
public:
    // A fresh header (undefined fields; version 6, LEVEN, LOVROK and LCALDA
    // true, a time series, DELTA 1, B 0, E consistent) with ncomp
    // components of npts samples 1, 2, 3 ...
    explicit Image(int npts, int ncomp = 1) : bytes(632 + 4 * static_cast<size_t>(npts) * ncomp) {
        for (int w = 0; w < 70; ++w) f(w, -12345.0f);
        for (int w = 70; w < 105; ++w) i(w, -12345);
        for (int w = 105; w < 110; ++w) i(w, 0);
        for (int k = 0; k < 23; ++k) std::memcpy(&bytes[440 + 8 * k + (k > 1 ? 8 : 0)], "-12345  ", 8);
        std::memcpy(&bytes[text::KEVNM + 8], "        ", 8);
        i(word::NVHDR, 6);
        i(word::LEVEN, ncomp == 1);
        i(word::LOVROK, 1);
        i(word::LCALDA, 1);
        i(word::IFTYPE, ncomp == 1 ? 1 : 4);
        f(word::DELTA, 1.0f);
        f(word::B, 0.0f);
        f(word::E, static_cast<float>(npts - 1));
        i(word::NPTS, npts);
        for (int c = 0; c < ncomp; ++c)
            for (int k = 0; k < npts; ++k) sample(c + 1, k, static_cast<float>(k + 1 + 1000 * c));
    }
    void put(size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<unsigned char>(v >> (24 - 8 * k));
    }
    uint32_t get(size_t at) const {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | bytes[at + k];
        return v;
    }
    void f(int w, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        put(4 * static_cast<size_t>(w), u);
    }
    void i(int w, int32_t v) { put(4 * static_cast<size_t>(w), static_cast<uint32_t>(v)); }
    float getf(int w) const {
        uint32_t u = get(4 * static_cast<size_t>(w));
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    int32_t geti(int w) const { return static_cast<int32_t>(get(4 * static_cast<size_t>(w))); }
    void txt(int at, const std::string& s, int width = 8) {
        std::string p = s;
        p.resize(static_cast<size_t>(width), ' ');
        std::memcpy(&bytes[static_cast<size_t>(at)], p.data(), static_cast<size_t>(width));
    }
    std::string gettxt(int at, int width = 8) const {
        return std::string(reinterpret_cast<const char*>(&bytes[static_cast<size_t>(at)]),
                           static_cast<size_t>(width));
    }
    void sample(int comp, int k, float v) {
        int npts = geti(word::NPTS);
        if (npts <= 0) npts = static_cast<int>((bytes.size() - 632) / 4);
        uint32_t u;
        std::memcpy(&u, &v, 4);
        put(632 + 4 * (static_cast<size_t>(comp - 1) * npts + k), u);
    }
    // The header's words in the other byte order.
    void swap_header() {
        for (size_t at = 0; at < 440; at += 4) {
            std::swap(bytes[at], bytes[at + 3]);
            std::swap(bytes[at + 1], bytes[at + 2]);
        }
    }
    void write(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Image read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string data = s.str();
        Image im(0);
        im.bytes.assign(data.begin(), data.end());
        return im;
    }
    std::vector<unsigned char> bytes;
};

// Trace memory plus a scratch directory for files.
class KebFiles : public DataFiles {
protected:
    void SetUp() override {
        DataFiles::SetUp();
        char templ[] = "/tmp/kebfilesXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        std::string rm = "chmod -R u+w '" + dir + "' && rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }
    // Trace memory back to its start-up state; the directory stays.
    void reset() {
        iniam(&cmmem);
        inidfm();
        clrmsg();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

}  // namespace keb
