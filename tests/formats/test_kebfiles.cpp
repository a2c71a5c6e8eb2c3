// KEB data files of the workset library: the reader's cut windows and
// header checks on files written by the independent Python fixture
// (tests/sessions/kebfixture.py), the writer's file names, and a waveform
// row written and read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats_fixture.h"
#include "datafile/datafiles_fixture.h"
#include "formats/kebfiles.h"
#include "workset/dblerrors.h"
#include "workset/dbltree.h"
#include "workset/timefuncs.h"
#include "workset/tvmemory.h"
#include "workset/workset_fixture.h"
#include "workset/worksets.h"

namespace keb {
namespace {

using testing::add;
using testing::put;
using testing::ScratchDir;

const std::string kFixture = std::string(KEB_SOURCE_DIR) + "/tests/sessions/kebfixture.py";

class KebFiles : public testing::WorksetTest {
protected:
    ScratchDir dir;
    // kebInput reads as READ reads: the header, message and trace-memory
    // tables of the program's start-up.
    void SetUp() override {
        testing::WorksetTest::SetUp();
        startdatafiles();
    }
    void TearDown() override {
        tvDeleteAllWorkSets();
        testing::WorksetTest::TearDown();
    }
    // A KEB file written by the Python fixture with the given fields.
    std::string fixture(const std::string& name, const std::string& fields) {
        const std::string path = dir.file(name);
        const std::string cmd = "/usr/bin/python3 " + kFixture + " write " + path + " " + fields;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    }
    static void release(kebKEBdata* d) {
        if (d == nullptr) return;
        tvFree(d->yarray);
        tvFree(d->xarray);
        tvFree(d);
    }
};

// The window of kebInput: first sample's value (the ramp 1, 2, ... gives
// index + 1), npts, b and e; or null.
struct Window {
    bool read;
    float first;
    int npts;
    float b, e;
};

TEST_F(KebFiles, CutWindows) {
    const std::string ramp = fixture("ramp.keb", "NPTS=1000 DELTA=0.01 B=0 A=2 KA=P T3=-12345");
    const std::string late = fixture("late.keb", "NPTS=100 DELTA=0.01 B=20");
    const std::string flat = fixture("flat.keb", "NPTS=10 DELTA=0");
    auto window = [&](const std::string& file, auto... options) {
        KEBheader h{};
        kebKEBdata* d = kebInput(file.c_str(), &h, options..., 0);
        Window w{d != nullptr, d != nullptr ? d->yarray[0] : 0.0f, h.npts, h.b, h.e};
        release(d);
        return w;
    };
    Window w = window(ramp);
    EXPECT_TRUE(w.read);
    EXPECT_EQ(w.npts, 1000);
    w = window(ramp, PREPICK, 5.0);
    EXPECT_EQ(w.first, 501.0f);
    EXPECT_EQ(w.npts, 500);
    EXPECT_FLOAT_EQ(w.b, 5.0f);
    EXPECT_FLOAT_EQ(w.e, 9.99f);
    w = window(ramp, PREPICK, -5.0);
    EXPECT_EQ(w.first, 501.0f);
    EXPECT_EQ(w.npts, 500);
    // A window around a pick; a pick that is undefined starts the window
    // at B, as CUT does under CUTERR USEBE.
    w = window(ramp, CUTPOINT, "A", PREPICK, 1.0, POSTPICK, 1.0);
    EXPECT_EQ(w.first, 101.0f);
    EXPECT_EQ(w.npts, 201);
    EXPECT_FLOAT_EQ(w.b, 1.0f);
    EXPECT_FLOAT_EQ(w.e, 3.0f);
    w = window(ramp, CUTPOINT, "T3", PREPICK, 1.0);
    EXPECT_EQ(w.first, 1.0f);
    EXPECT_EQ(w.npts, 1000);
    // A POSTPICK past the end stops at the last sample; one before the
    // file's start (no cut point) gives nothing.
    w = window(ramp, POSTPICK, 100.0);
    EXPECT_EQ(w.npts, 1000);
    EXPECT_FLOAT_EQ(w.e, 9.99f);
    EXPECT_FALSE(window(late, POSTPICK, 5.0).read);
    EXPECT_FALSE(window(ramp, PREPICK, 50.0).read);  // starts after the last sample
    // A file without a positive sampling interval, which READ refuses,
    // and huge values, which are clamped before they become indexes.
    EXPECT_FALSE(window(flat, PREPICK, 1.0).read);
    EXPECT_FALSE(window(flat).read);
    EXPECT_FALSE(window(ramp, PREPICK, 1e300).read);
    EXPECT_EQ(window(ramp, POSTPICK, 1e300).npts, 1000);
    EXPECT_EQ(window(ramp, CUTPOINT, "O", PREPICK, 1.0).npts, 1000);  // O undefined
}

TEST_F(KebFiles, HeaderChecksAndComponents) {
    dblClearErrorList();
    KEBheader h{};
    const std::string v7 = fixture("v7.keb", "NPTS=5 NVHDR=7");
    EXPECT_EQ(kebInput(v7.c_str(), &h, 0), nullptr);
    EXPECT_EQ(kebInput(dir.file("missing.keb").c_str(), &h, 0), nullptr);
    EXPECT_EQ(kebInput("", &h, 0), nullptr);
    EXPECT_STREQ(dblGetErrorMessage(),
                 ("Summary of current errors:\nInvalid KEB file: " + v7 + " (ERROR 1318: Header version problem in file " +
                  v7 + " Header version number is incorrect.)\nError opening KEB file: " + dir.file("missing.keb") +
                  " (No such file or directory)\n")
                     .c_str());

    // idep undefined becomes IUNKN; texts are blank-padded to their width,
    // as the record's headers and getahdr give them.
    const std::string one = fixture("one.keb", "NPTS=3 DATA=1,2,3 KSTNM=AB KEVNM=QUAKE KT9=x");
    kebKEBdata* d = kebInput(one.c_str(), &h, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(h.idep, 5);
    EXPECT_STREQ(h.kstnm, "AB      ");
    EXPECT_STREQ(h.kevnm, "QUAKE           ");
    EXPECT_STREQ(h.kt9, "x       ");
    EXPECT_STREQ(h.kinst, "-12345  ");
    EXPECT_EQ(d->dataType, 1);
    EXPECT_EQ(d->xarray, nullptr);
    release(d);

    // Two components: the second is read from after the whole first.
    const std::string xy = fixture("xy.keb", "NPTS=4 IFTYPE=4 LEVEN=0 DATA=1,2,3,4 DATA2=10,20,30,40");
    d = kebInput(xy.c_str(), &h, PREPICK, 0.0, POSTPICK, 22.0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::vector<float>(d->yarray, d->yarray + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<float>(d->xarray, d->xarray + 4), (std::vector<float>{10, 20, 30, 40}));
    release(d);

    // A file shorter than its header says, or with a huge NPTS, reads
    // nothing and allocates nothing.
    const std::string cut = fixture("cut.keb", "NPTS=100 TRUNCATE=1000");
    const std::string huge = fixture("huge.keb", "NPTS=5 TRUNCATE=652");
    const uint64_t before = tvAllocatedBytes();
    EXPECT_EQ(kebInput(cut.c_str(), &h, 0), nullptr);
    FILE* f = std::fopen(huge.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 4 * 79, SEEK_SET);  // NPTS
    const unsigned char big[4] = {0x7f, 0xff, 0xff, 0xff};
    std::fwrite(big, 1, 4, f);
    std::fclose(f);
    EXPECT_EQ(kebInput(huge.c_str(), &h, 0), nullptr);
    EXPECT_EQ(tvAllocatedBytes(), before);
}

// A FIFO is refused at once, with no program writing to it (the read
// would wait for ever) and with one (the file is read more than once).
TEST_F(KebFiles, AFifoIsRefusedAtOnce) {
    const std::string fifo = dir.file("ff");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    KEBheader h{};
    for (bool writer : {false, true}) {
        dblClearErrorList();
        // A writer opened without waiting needs a reader: one is held open
        // while it lives.
        const int reader = writer ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const int fd = writer ? ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK) : -1;
        if (writer) {
            ASSERT_GE(fd, 0);
        }
        EXPECT_EQ(kebInput(fifo.c_str(), &h, 0), nullptr) << writer;
        EXPECT_STREQ(dblGetErrorMessage(),
                     ("Summary of current errors:\nError opening KEB file: " + fifo + " (a pipe: Illegal seek)\n").c_str())
            << writer;
        if (fd >= 0) ::close(fd);
        if (reader >= 0) ::close(reader);
    }
}

TEST_F(KebFiles, WrittenFileNames) {
    tvCreateEmptyWorkset("w");
    DBlist tree = tvMakeDefaultTree();
    auto* w = add<15>(tree);
    w->element->time = tmMakeEpochTime(1999, 1, 1, 12, 0, 0.0);
    const std::string here = dir.path + "/";
    struct Case {
        const char* station;
        const char* channel;
        std::string directory;
        const char* file;
        std::string path;
    } cases[] = {
        {"ANMO", "BHZ", here, nullptr, here + "ANMO.BHZ.990101120000.000.KEB"},
        {"-12345", "BHZ", here, "", here + "BHZ.990101120000.000.KEB"},
        {"ANMO", "-12345", "", nullptr, "./ANMO.990101120000.000.KEB"},
        {"ANMO", "BHZ", here, "a.keb", here + "a.keb"},
        {"ANMO", "BHZ", "/", "a.keb", "/a.keb"},
        {"ANMO", "BHZ", dir.file("nodir"), "a.keb", "./a.keb"},
        {"A/B", "B\tZ", "", nullptr, "./A_B.B_Z.990101120000.000.KEB"},
        {"..", "BHZ", "", nullptr, ""},  // a name from the data never starts with "."
    };
    for (const Case& c : cases)
        EXPECT_EQ(kebMakeCompleteName(w, c.directory.c_str(), c.file, c.station, c.channel), c.path) << c.station;
    // A regular file is no directory to search.
    fixture("plain", "NPTS=1");
    EXPECT_EQ(dirOK(dir.file("plain").c_str()), 0);
    EXPECT_EQ(dirOK(dir.path.c_str()), 1);
}

TEST_F(KebFiles, RowWrittenAndReadBack) {
    tvCreateEmptyWorkset("w");
    DBlist tree = tvMakeDefaultTree();
    auto* w = add<15>(tree);
    put(w->element->sta, "ANMO");
    put(w->element->chan, "BHZ");
    w->element->time = tmMakeEpochTime(1999, 1, 1, 12, 0, 0.0);
    w->element->wfid = 4;
    w->element->samprate = 20.0f;
    const float y[3] = {1.0f, -2.0f, 3.5f}, x[3] = {0.0f, 0.5f, 2.0f};
    dblSetTraceData(w, REALDATA, x, 3);
    dblSetTraceData(w, IMAGDATA, y, 3);
    auto* kd = add<17>(tree);
    kd->element->wfid = 4;
    kd->element->iftype = 4;  // IXY
    kd->element->leven = 0;
    const std::string here = dir.path + "/";
    ASSERT_EQ(kebWriteKebFile(tree, w, here.c_str(), nullptr), 1);
    const std::string path = here + "ANMO.BHZ.990101120000.000.KEB";
    KEBheader h{};
    kebKEBdata* d = kebInput(path.c_str(), &h, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::vector<float>(d->yarray, d->yarray + 3), std::vector<float>(y, y + 3));
    ASSERT_NE(d->xarray, nullptr);
    EXPECT_EQ(std::vector<float>(d->xarray, d->xarray + 3), std::vector<float>(x, x + 3));
    EXPECT_STREQ(h.kstnm, "ANMO    ");
    EXPECT_EQ(h.npts, 3);
    release(d);
    // The independent reader sees the same header.
    FILE* p = popen(("/usr/bin/python3 " + kFixture + " show " + path + " KSTNM KCMPNM NPTS IFTYPE NZYEAR").c_str(), "r");
    char buf[512] = {};
    std::string shown;
    while (std::fgets(buf, sizeof buf, p) != nullptr) shown += buf;
    pclose(p);
    EXPECT_NE(shown.find("ANMO"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1999"), std::string::npos) << shown;

    // A row without samples writes nothing; so does a name the data would
    // start with ".".
    dblClearErrorList();
    auto* empty = add<15>(tree);
    put(empty->element->sta, "EMPT");
    EXPECT_EQ(kebWriteKebFile(tree, empty, here.c_str(), "e.keb"), 0);
    put(w->element->sta, "..");
    EXPECT_EQ(kebWriteKebFile(tree, w, "", nullptr), 0);
    EXPECT_EQ(kebWriteKebFile(tree, w, dir.path.c_str(), "no/such.keb"), 0);
    // A folder that does not exist, or a file named as the folder, is
    // refused: nothing goes to the working folder instead.
    EXPECT_EQ(kebWriteKebFile(tree, w, dir.file("nofolder").c_str(), "m.keb"), 0);
    EXPECT_EQ(kebWriteKebFile(tree, w, path.c_str(), "m.keb"), 0);
    EXPECT_STREQ(dblGetErrorMessage(), ("Summary of current errors:\nNo samples for KEB file: " + here +
                                        "e.keb\nInvalid KEB file name: ...BHZ.990101120000.000.KEB\n"
                                        "Error opening KEB file: " + dir.file("no/such.keb") + " (No such file or directory)\n"
                                        "Cannot write KEB file into directory: " + dir.file("nofolder") +
                                        " (No such file or directory)\n"
                                        "Cannot write KEB file into directory: " + path + " (not a directory)\n")
                                           .c_str());
    EXPECT_NE(access((here + "e.keb").c_str(), F_OK), 0);
    EXPECT_NE(access("m.keb", F_OK), 0);

    // Loading files into a workset by pattern.
    fixture("f1.keb", "NPTS=4 KSTNM=F1 KCMPNM=BHZ NWFID=1");
    fixture("f2.keb", "NPTS=4 KSTNM=F2 KCMPNM=BHZ NWFID=2");
    fixture("f3.keb", "NPTS=4 NVHDR=9");
    const std::string pattern = dir.file("f*.keb");
    EXPECT_EQ(captured([&] { EXPECT_EQ(kebLoadDataFromFiles(pattern.c_str(), 0, "loaded", 0), 2); }),
              dir.file("f1.keb") + " \n" + dir.file("f2.keb") + " \n" + dir.file("f3.keb") + " \n");
    EXPECT_EQ(count<15>(tvGetDefaultTree()), 2);
    EXPECT_NE(dblFirst<15>(tvGetDefaultTree())->seis->i, nullptr);
    EXPECT_EQ(kebLoadDataFromFiles(dir.file("none*.keb").c_str(), 0, "loaded", 0), 0);
}

}  // namespace
}  // namespace keb
