// The spectral-estimation sub-process at its edges: the work blocks it
// takes for a file, the dispatcher's refusals and the orders it keeps.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../cmdline/test_options_fixture.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/blockmem.h"
#include "signal/spe.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace keb {

// The block of a file the test made, to be written.
[[maybe_unused]] float* madeblock(int slot) {
    int nerr = 0;
    float* block = ownblock(slot, &nerr);
    EXPECT_EQ(nerr, 0);
    return block;
}

namespace {

class Spe : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        iniam(&cmmem);
        inispe();
    }
    void TearDown() override {
        int nerr = 0;
        xquitspe(&nerr);
        cleardfl(&nerr);
        OptionsTest::TearDown();
    }
    // One evenly spaced file of n samples at 100 a second in memory.
    void file(int n) {
        int nerr = 0, h = 0, d1 = 0, d2 = 0;
        cleardfl(&nerr);
        cmdfm.ndfl = 1;
        crkeb(1, 1, n, &h, &d1, &d2, &nerr);
        ASSERT_EQ(nerr, 0);
        *delta = 0.01f;
        for (int i = 0; i < n; ++i) madeblock(d1)[i] = static_cast<float>(std::sin(0.37 * i) + std::cos(1.9 * i));
        putfil(1, &nerr);
    }
    int run(const std::string& line, void (*cmd)(int*)) {
        command(line);
        skipword();
        int nerr = -1;
        cmd(&nerr);
        return nerr;
    }
};

TEST_F(Spe, DispatcherRefusesIndexesWithoutCommand) {
    for (int index : {0, 16, 99}) {
        int nerr = -1;
        xspec(index, &nerr);
        EXPECT_EQ(nerr, 901) << index;
        EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("in XSPEC"), std::string::npos);
    }
}

TEST_F(Spe, WorkBlocksFollowTheFileLength) {
    const struct {
        int samples, n;
    } cases[] = {{5000, 8192}, {2048, 2048}, {2049, 4096}, {10, 2048}};
    for (const auto& c : cases) {
        file(c.samples);
        int nerr = -1;
        xspe(0, &nerr);
        ASSERT_EQ(nerr, 0) << c.samples;
        EXPECT_EQ(cmspe.nspemax, c.n);
        EXPECT_EQ(cmspe.nspedta, c.samples);
        EXPECT_FLOAT_EQ(cmspe.spesrate, 100.0f);
        const struct {
            int slot, size;
        } blocks[] = {{cmspe.ndxspecor, 2 * c.n}, {cmspe.ndxspepe, 100}, {cmspe.ndxspespc, c.n},
                      {cmspe.ndxspewrk, 5 * c.n}};
        for (const auto& b : blocks) {
            ASSERT_NE(b.slot, 0);
            const float* block = cmmem.kebmem[b.slot];
            EXPECT_EQ(block[b.size - 1], 0.0f);
#if defined(__SANITIZE_ADDRESS__)
            EXPECT_TRUE(__asan_address_is_poisoned(block + b.size)) << "block of " << b.size;
#endif
        }
    }
    // Leaving gives every block back and the FFT size its start value.
    int nerr = -1;
    xquitspe(&nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmspe.nspemax, 2048);
    for (int slot : {cmspe.ndxspecor, cmspe.ndxspepe, cmspe.ndxspespc, cmspe.ndxspewrk}) EXPECT_EQ(slot, 0);
}

TEST_F(Spe, SpectrumLengthStaysWithinTheBlocksOfANewFile) {
    file(5000);
    int nerr = -1;
    xspe(0, &nerr);
    EXPECT_EQ(run("pds number 5000", xpds), 5003);  // the number is kept
    EXPECT_EQ(cmspe.nspespc, 8192);
    file(1000);
    xspe(0, &nerr);
    EXPECT_EQ(cmspe.nspespc, 2048);
}

TEST_F(Spe, WhitenUsesTwelveAndKeepsTheOrderAsked) {
    file(1000);
    int nerr = -1;
    xspe(0, &nerr);
    EXPECT_EQ(run("whiten 20", xwhiten), 0);
    EXPECT_EQ(cmspe.nspeprew, 12);
    EXPECT_EQ(cmspe.nspeprewset, 20);
    EXPECT_EQ(cmspe.speprewfil[0], 1.0f);
    // COR with PREWHITEN uses the same order and the samples after it.
    EXPECT_EQ(run("cor prewhiten on length 5", xcor), 0);
    EXPECT_EQ(cmspe.nspeprew, 12);
    EXPECT_EQ(cmspe.nspewinlen, 500);
    EXPECT_EQ(cmspe.nspewin, 1);
    EXPECT_EQ(cmspe.nspelags, 999);
    EXPECT_EQ(cmspe.nspefft, 1024);
    EXPECT_EQ(cmspe.nspepdslag, 500);
}

TEST_F(Spe, ValuesThatAreNotNumbersGiveNoCorrelationOrSpectrum) {
    // A sample that is not a number: COR refuses the file.
    file(1000);
    madeblock(Ndxdta(1, 1))[500] = NAN;
    int nerr = -1;
    xspe(0, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(run("cor length 1", xcor), 5005);
    EXPECT_NE(std::string(kmspe.kspeerr).find("AUTCOR *** Samples not finite in "), std::string::npos);
    EXPECT_EQ(cmspe.lspecor, 0);
    // A correlation with a lag that is not a number: each estimator fails
    // and keeps the spectrum of the estimate before it, whole.
    file(1000);
    xspe(0, &nerr);
    ASSERT_EQ(run("cor length 1", xcor), 0);
    const struct {
        const char* line;
        void (*cmd)(int*);
        const char* text;
    } cases[] = {{"pds", xpds, "PDS *** Spectrum not finite ***"},
                 {"mem order 5", xmem, "MEM *** Spectrum not finite ***"},
                 {"mlm order 5", xmlm, "MLM *** Spectrum not finite ***"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run("cor length 1", xcor), 0);
        ASSERT_EQ(run("pds", xpds), 0);
        ASSERT_EQ(cmspe.lspespc, 1);
        const int held = cmspe.nspespcheld;
        const float* block = cmmem.kebmem[cmspe.ndxspespc];
        const std::vector<float> before(block, block + held);
        // The estimators read the correlation held in double.
        const_cast<double*>(specorrelation())[3] = NAN;
        EXPECT_EQ(run(c.line, c.cmd), 5005);
        EXPECT_NE(std::string(kmspe.kspeerr).find(c.text), std::string::npos) << kmspe.kspeerr;
        EXPECT_EQ(cmspe.lspespc, 1);
        EXPECT_EQ(cmspe.nspespcheld, held);
        EXPECT_EQ(std::vector<float>(cmmem.kebmem[cmspe.ndxspespc], cmmem.kebmem[cmspe.ndxspespc] + held), before);
    }
}

// The sub-process's table is what tools/mkclspe.py makes of the main one.
TEST(EstimationCommandTable, IsGeneratedFromTheMainTable) {
    char templ[] = "/tmp/kebclsXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string tmp = templ, aux = KEB_AUX_DIR;
    std::string cmd = "cp " + aux + "/clstd " + tmp + "/ && /usr/bin/python3 " + std::string(KEB_SOURCE_DIR) +
                      "/tools/mkclspe.py " + tmp + " && cmp -s " + tmp + "/clspe " + aux + "/clspe";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(std::system(("rm -rf " + tmp).c_str()), 0);
}

}  // namespace
}  // namespace keb
