// The checks before processing: each stops at the first file that fails
// and names it in the message.
#include "datafile/filecheck.h"
#include "datafiles_fixture.h"

namespace keb {
namespace {

class FileChecks : public DataFiles {
protected:
    // Files: a time series of 100 points (data -1 .. 1), an x-y file of
    // 300, a 3-D file of 200 and an amplitude/phase spectrum of 300.
    void SetUp() override {
        DataFiles::SetUp();
        addfile("series.z", 1, 100, [] {
            *depmin = -1.0f;
            *depmax = 1.0f;
        });
        addfile("curve.xy", 2, 300, [] {
            *iftype = *ixy;
            *depmin = 0.0f;
            *depmax = 5.0f;
        });
        addfile("grid.xyz", 1, 200, [] {
            *iftype = *ixyz;
            *depmin = 0.5f;
            *depmax = 0.5f;
        });
        addfile("spectrum.am", 2, 300, [] {
            *iftype = *iamph;
            *depmin = 0.0f;
            *depmax = 1.0f;
        });
    }

    void expect_names(const char* file) {
        EXPECT_NE(message().find(file), std::string::npos) << message();
    }
};

TEST_F(FileChecks, NoFilesPassEveryCheck) {
    cmdfm.ndfl = 0;
    int nlen = -1, nerr = -1;
    vfmax(&nlen, &nerr);
    EXPECT_EQ(nlen, 0);
    EXPECT_EQ(nerr, 0);
    vfmaxn(1, &nlen, &nerr);
    EXPECT_EQ(nerr, 0);
    vfrng(0, 0, &nerr);
    EXPECT_EQ(nerr, 0);
    vfspec(&nerr);
    EXPECT_EQ(nerr, 0);
    vftime(&nerr);
    EXPECT_EQ(nerr, 0);
}

TEST_F(FileChecks, Lengths) {
    int nlen = -1, nerr = -1;
    vfmax(&nlen, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(nlen, 300);

    vfmaxn(300, &nlen, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(nlen, 300);
    vfmaxn(299, &nlen, &nerr);
    EXPECT_EQ(nerr, 1338);
    EXPECT_EQ(cmmsg.msgnum, 1338);
    EXPECT_EQ(nlen, 300) << "the largest up to the failing file";
    EXPECT_EQ(cmdfm.idflc, 2);
    expect_names("curve.xy");
    EXPECT_NE(message().find("299"), std::string::npos) << message();
}

TEST_F(FileChecks, DataRange) {
    int nerr = -1;
    vfrng(-1.0, 5.0, &nerr);
    EXPECT_EQ(nerr, 0);
    vfrng(0.0, 1.0e30, &nerr);
    EXPECT_EQ(nerr, 1340);
    EXPECT_EQ(cmdfm.idflc, 1);
    expect_names("series.z");
    vfrng(-1.0, 4.0, &nerr);
    EXPECT_EQ(nerr, 1340);
    EXPECT_EQ(cmdfm.idflc, 2);
    expect_names("curve.xy");
}

TEST_F(FileChecks, Kinds) {
    int nerr = -1;
    vftime(&nerr);
    EXPECT_EQ(nerr, 1307) << "time series, x-y and 3-D pass; the spectrum fails";
    EXPECT_EQ(cmdfm.idflc, 4);
    expect_names("spectrum.am");

    vfspec(&nerr);
    EXPECT_EQ(nerr, 1305);
    EXPECT_EQ(cmdfm.idflc, 1);
    expect_names("series.z");

    int spectrum[] = {4};
    cmdfm.ndfl = 1;
    std::swap(Ndxhdr[1], Ndxhdr[spectrum[0]]);
    std::swap(Ncomp[1], Ncomp[spectrum[0]]);
    vfspec(&nerr);
    EXPECT_EQ(nerr, 0);

    // The spectrum's header over one component (file 1 keeps its name):
    // the second half the spectral commands take is not there.
    Ncomp[1] = 1;
    vfspec(&nerr);
    EXPECT_EQ(nerr, 1320);
    expect_names("series.z");
    // So for an unevenly spaced file without its x values.
    std::swap(Ndxhdr[1], Ndxhdr[2]);
    vftime(&nerr);
    EXPECT_EQ(nerr, 1320);
    expect_names("series.z");
}

TEST_F(FileChecks, ALostHeaderEndsTheWalk) {
    Ndxhdr[2] = 0;
    int nerr = -1, nlen = -1;
    vfmax(&nlen, &nerr);
    EXPECT_EQ(nerr, 1310);
    EXPECT_EQ(nlen, 100);
}

}  // namespace
}  // namespace keb
