// Pole-zero files, the pole-zero evaluator and the frequency tapers at the
// edges where a reader or the deconvolution could go wrong.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "response/icm.h"
#include "response/responses.h"
#include "runtime/messages.h"

namespace keb {
namespace {

namespace fs = std::filesystem;

std::string message() {
    std::string s;
    for (int i = 0; i < cmmsg.nmsglines; ++i) s += std::string(kmmsg.kmsglines[i]) + "|";
    return s;
}

class PoleZeroFile : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KEBAUX", KEB_AUX_DIR, 1);
        static bool once = false;
        if (!once) {
            inimsg();
            once = true;
        }
        char tmpl[] = "/tmp/kebpz.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "aux" / "polezeros");
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
        setenv("KEBAUX", KEB_AUX_DIR, 1);
        clrmsg();
    }
    // Reads text as a pole-zero file on a grid of 3 frequencies 0, 1, 2 Hz.
    int read(const std::string& text, std::vector<std::complex<double>>* h = nullptr) {
        std::ofstream("pz") << text;
        return readnamed("pz", h);
    }
    int readnamed(const std::string& name, std::vector<std::complex<double>>* h = nullptr) {
        double re[3] = {1, 1, 1}, im[3] = {0, 0, 0};
        int nerr = -1;
        clrmsg();
        polezero(3, 1.0, re, im, name.c_str(), static_cast<int>(name.size()), &nerr);
        if (h != nullptr)
            for (int k = 0; k < 3; ++k) h->emplace_back(re[k], im[k]);
        return nerr;
    }
    fs::path dir_, old_;
};

TEST_F(PoleZeroFile, Errors) {
    std::string poles31 = "POLES 30\n";
    for (int i = 0; i < 31; ++i) poles31 += "-1 0\n";
    const struct {
        std::string text;
        int nerr;
        std::string says;
    } cases[] = {
        {"CONSTANT abc\n", 2118, "Unrecognized Constant: abc"},
        {"CONSTANT 0\n", 2118, "Unrecognized Constant: 0"},
        {"CONSTANT 1e999\n", 2118, "Unrecognized Constant: 1e999"},
        {"POLES 31\n", 2108, "pz 30"},
        {"ZEROS 31\n", 2109, "pz 30"},
        {poles31, 2108, "pz 30"},
        {"* comment\n1.0 2.0\n", 2110, "pz 1.0"},
        {"ZEROS 1\n*x 1\n", 2118, ""},  // "*x" is no comment: a data line that does not convert
        {"ZEROS 2\n-1 0\nPOLES 1\n-2 0\nCONSTANT 3\n", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text), c.nerr) << c.text;
        EXPECT_NE(message().find(c.says), std::string::npos) << message();
    }
}

TEST_F(PoleZeroFile, SectionsAndKeywords) {
    const double w = 6.2831855f;  // 2 pi as the evaluator holds it
    using C = std::complex<double>;
    const struct {
        std::string text;
        C at1hz;  // the response at 1 Hz
    } cases[] = {
        // Keywords in any case; tabs separate; counts bound what is used.
        {"constant 2\nzeros\t1\nPoles 1\n-1\t0\n-5 0\n", 2.0 * C(0, w) / C(1, w)},
        // Zero lines missing: zeros at the origin. No POLES header: none.
        {"ZEROS 3\n", C(0, w) * C(0, w) * C(0, w)},
        // A second header fills its list again from the first position.
        {"POLES 1\n-7 0\nPOLES 1\n-1 0\n", 1.0 / C(1, w)},
        {"", C(1, 0)},
    };
    for (const auto& c : cases) {
        std::vector<C> h;
        ASSERT_EQ(read(c.text, &h), 0) << c.text << message();
        EXPECT_LT(std::abs(h[1] - c.at1hz), 1e-6 * std::abs(c.at1hz)) << c.text;
    }
    std::vector<C> h;
    ASSERT_EQ(read("ZEROS 3\n", &h), 0);
    EXPECT_EQ(h[0], C(0, 0));
}

TEST_F(PoleZeroFile, AuxiliaryFolderAndMissingFile) {
    std::ofstream(dir_ / "aux" / "polezeros" / "instr") << "CONSTANT 4\n";
    setenv("KEBAUX", (dir_ / "aux").c_str(), 1);
    std::vector<std::complex<double>> h;
    EXPECT_EQ(readnamed("instr", &h), 0);
    EXPECT_EQ(h[2], std::complex<double>(4, 0));
    EXPECT_EQ(readnamed("missing", &h), 108);
    EXPECT_NE(message().find("missing"), std::string::npos);
    // A file in the working directory wins over the auxiliary one.
    std::ofstream("instr") << "CONSTANT 5\n";
    h.clear();
    EXPECT_EQ(readnamed("instr", &h), 0);
    EXPECT_EQ(h[0], std::complex<double>(5, 0));
}

TEST(Getran, IdentityAndSinglePole) {
    double re[4], im[4];
    getran(4, 0.5, 2.0, 0, nullptr, 0, nullptr, re, im);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(re[k], 2.0);
        EXPECT_EQ(im[k], 0.0);
    }
    const complexf p{-1.0f, 0.0f};
    getran(4, 0.5, 1.0, 0, nullptr, 1, &p, re, im);
    EXPECT_EQ(re[0], 1.0);
    EXPECT_EQ(im[0], 0.0);
}

TEST(Taper, Edges) {
    const struct {
        double f, fqh, fql, want;
    } cases[] = {
        {0.5, 1, 0, 0.5}, {0.5, 0, 1, 0.5}, {2, 1, 0, 1}, {2, 0, 1, 0},
        {-1, 1, 0, 0},    {-1, 0, 1, 1},    {1, 1, 0, 1}, {0, 1, 0, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(taper(c.f, c.fqh, c.fql), c.want, 1e-15) << c.f << " " << c.fqh;
}

}  // namespace
}  // namespace keb
