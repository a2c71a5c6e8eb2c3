// The READ engine: cut windows under the three CUTERR policies, the time
// windows of other commands, and reading lists of files under the READERR
// policies, with memory kept, replaced or restored as each case says.
#include <cfloat>
#include <cmath>

#include "datafile/kebfile.h"
#include "datafile/read_engine.h"
#include "kebimage.h"
#include "runtime/charlist.h"
#include "numbered.h"

namespace keb {
namespace {

using ReadEngine = KebFiles;

// The current header of a file with DELTA 1, B 0 and NPTS 100, the cut
// window and policy set; returns defcut's error.
int cut(const char* start, double off1, const char* stop, double off2, int policy) {
    // With B 0 and DELTA 1, sample n lies at time n - 1, so sample 100 is at E, 99. T0 is the one
    // pick set here; T1 stays undefined, which the 1322 and 1323 cases depend on.
    newhdr();
    *delta = 1.0f;
    *b = 0.0f;
    *npts = 100;
    *e = 99.0f;
    *t0 = 50.0f;
    char refs[2][9];
    setfield(refs[0], 9, start);
    setfield(refs[1], 9, stop);
    double offs[2] = {off1, off2};
    cmdfm.icuter = policy;
    int nerr = 0;
    // The policies may print warnings. They are swallowed here, and CutMessagesNameTheFile checks
    // their wording.
    testing::internal::CaptureStdout();
    defcut(refs, offs, 1, &nerr);
    testing::internal::GetCapturedStdout();
    return nerr;
}

// Samples are numbered from 1 and a time goes to the nearest one. B-5 to B+5 is samples -4 to 6:
// FILLZ keeps all 11 and records 5 to fill in front, USEBE moves the start to sample 1 and leaves
// 6, and FATAL gives 1324. T0+0.4 is time 50.4, which lands on sample 51, so the new B is 50, the
// time of that sample and not the time asked for.
TEST_F(ReadEngine, CutWindows) {
    enum { FATAL = 1, USEBE = 2, FILLZ = 3 };
    struct Case {
        const char* start;
        double off1;
        const char* stop;
        double off2;
        int policy;
        int nerr;
        int nstart, nstop, nfillb, nfille;
        float b, e;
        int npts;
    } cases[] = {
        {"B", 0, "B", 10, USEBE, 0, 1, 11, 0, 0, 0, 10, 11},
        {"B", -5, "B", 5, FILLZ, 0, -4, 6, 5, 0, -5, 5, 11},
        {"B", -5, "B", 5, USEBE, 0, 1, 6, 0, 0, 0, 5, 6},
        {"B", -5, "B", 5, FATAL, 1324, 0, 0, 0, 0, 0, 0, 0},
        {"E", -5, "E", 5, FILLZ, 0, 95, 105, 0, 5, 94, 104, 11},
        {"E", -5, "E", 5, USEBE, 0, 95, 100, 0, 0, 94, 99, 6},
        {"E", -5, "E", 5, FATAL, 1325, 0, 0, 0, 0, 0, 0, 0},
        {"E", 10, "E", 20, FILLZ, 0, 110, 120, 0, 11, 109, 119, 11},
        {"E", 10, "E", 20, USEBE, 1326, 0, 0, 0, 0, 0, 0, 0},
        {"B", -30, "B", -20, FILLZ, 0, -29, -19, 11, 0, -30, -20, 11},
        {"B", -30, "B", -20, FATAL, 1327, 0, 0, 0, 0, 0, 0, 0},
        {"B", 0, "N", 100, USEBE, 0, 1, 100, 0, 0, 0, 99, 100},
        {"T0", 0.4, "T0", 3, USEBE, 0, 51, 54, 0, 0, 50, 53, 4},
        {"Z", 2, "Z", 4, USEBE, 0, 3, 5, 0, 0, 2, 4, 3},
        {"B", 10, "B", 10, USEBE, 1328, 0, 0, 0, 0, 0, 0, 0},
        {"B", 10, "B", 5, FILLZ, 1328, 0, 0, 0, 0, 0, 0, 0},
        {"T1", 0, "E", 0, FATAL, 1322, 0, 0, 0, 0, 0, 0, 0},
        {"T1", 0, "E", 0, USEBE, 0, 1, 100, 0, 0, 0, 99, 100},
        {"B", 0, "T1", 0, FATAL, 1323, 0, 0, 0, 0, 0, 0, 0},
        {"B", 3, "T1", 0, USEBE, 0, 4, 100, 0, 0, 3, 99, 97},
        {"G", 0, "E", 0, USEBE, 1313, 0, 0, 0, 0, 0, 0, 0},
        {"XX", 0, "E", 0, USEBE, 901, 0, 0, 0, 0, 0, 0, 0},
        {"B", 0, "XX", 0, USEBE, 901, 0, 0, 0, 0, 0, 0, 0},
        {"B", 0, "B", 1e12, FILLZ, 301, 0, 0, 0, 0, 0, 0, 0},
        {"B", 0, "B", 1e12, USEBE, 0, 1, 100, 0, 0, 0, 99, 100},
    };
    // USEBE does not rescue every window: one wholly past the end still gives 1326, and a stop
    // that is not after the start gives 1328 even when the two are equal. The fill counts cover
    // only samples inside the window, so E+10 to E+20, samples 110 to 120, has nfille 11 and not
    // 20.
    for (const Case& c : cases) {
        int nerr = cut(c.start, c.off1, c.stop, c.off2, c.policy);
        SCOPED_TRACE(std::string(c.start) + " " + std::to_string(c.off1) + " " + c.stop + " " +
                     std::to_string(c.off2) + " policy " + std::to_string(c.policy));
        EXPECT_EQ(nerr, c.nerr);
        // The window columns of the error cases are mere placeholders, so they are compared only
        // when success was both expected and returned.
        if (nerr != 0 || c.nerr != 0) continue;
        EXPECT_EQ(cmdfr.nstart[0], c.nstart);
        EXPECT_EQ(cmdfr.nstop[0], c.nstop);
        EXPECT_EQ(cmdfr.nfillb[0], c.nfillb);
        EXPECT_EQ(cmdfr.nfille[0], c.nfille);
        // ntotal keeps the length of the uncut file, while NPTS in the header becomes the length
        // of the window.
        EXPECT_EQ(cmdfr.ntotal[0], 100);
        EXPECT_EQ(*b, c.b);
        EXPECT_EQ(*e, c.e);
        EXPECT_EQ(*npts, c.npts);
    }
}

TEST_F(ReadEngine, CutMessagesNameTheFile) {
    names_ = {"/data/x.z"};
    setfield(kmdfm.kdfl, MDFLNAMES + 1, " /data/x.z");
    newhdr();
    *delta = 1.0f;
    *b = 0.0f;
    *npts = 100;
    char refs[2][9];
    setfield(refs[0], 9, "B");
    setfield(refs[1], 9, "B");
    double offs[2] = {-5, 5};
    // Policy 2 moves the start to the first sample, so this cut prints a warning and goes on.
    cmdfm.icuter = 2;
    int nerr = 0;
    testing::internal::CaptureStdout();
    defcut(refs, offs, 1, &nerr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " WARNING: Start cut before beginning of data /data/x.z\n"
              " Start cut set to beginning of data\n");
    // A sample interval that cannot place samples refuses the cut.
    *delta = 0.0f;
    defcut(refs, offs, 1, &nerr);
    EXPECT_EQ(nerr, 1320);
    EXPECT_NE(message().find("/data/x.z"), std::string::npos);
}

// getatw counts first from 0, where defcut numbers samples from 1. Its N differs too: 100
// intervals from offset 0 end at offset 100, which makes 101 samples, while B 0 to N 100 in defcut
// gives 100.
TEST_F(ReadEngine, TimeWindowOfOtherCommands) {
    newhdr();
    *delta = 1.0f;
    *b = 0.0f;
    *npts = 200;
    *e = 199.0f;
    float t1 = 0, t2 = 0;
    int first = -1, length = -1, nerr = -1;
    char refs[2][9];
    setfield(refs[0], 9, "B");
    setfield(refs[1], 9, "N");
    double offs[2] = {0, 100};
    getatw(refs[0], 9, offs, &t1, &t2, &first, &length, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(length, 101) << "N counts intervals here";
    // N is a length counted from the start, so it cannot itself be the start and gives 1313. T3 is
    // a valid start but is undefined in a new header, hence the other error, 1322.
    setfield(refs[0], 9, "N");
    getatw(refs[0], 9, offs, &t1, &t2, &first, &length, &nerr);
    EXPECT_EQ(nerr, 1313);
    setfield(refs[0], 9, "T3");
    getatw(refs[0], 9, offs, &t1, &t2, &first, &length, &nerr);
    EXPECT_EQ(nerr, 1322);
    EXPECT_EQ(t1, 0.0f);
}

TEST_F(ReadEngine, CreateAndClear) {
    int h = 0, d1 = 0, d2 = 0, nerr = 0;
    crkeb(1, 2, 8, &h, &d1, &d2, &nerr);
    ASSERT_EQ(nerr, 0);
    // The file count and the name are set by hand, so that cleardfl finds a complete file 1 to
    // delete.
    cmdfm.ndfl = 1;
    setfield(kmdfm.kdfl, MDFLNAMES + 1, " one");
    EXPECT_GT(d2, 0);
    EXPECT_EQ(stored(1).lhdr[0], 0) << "LEVEN false for two components";
    EXPECT_EQ(stored(1).nhdr[9], 8);
    // This is the last of the 8 samples of the second component, so the zero fill has to reach the
    // end of the block.
    EXPECT_EQ(cmmem.kebmem[d2][7], 0.0f);
    // A file read from VDF keeps an extra block, which goes with it.
    int extra = 0;
    allamb(&cmmem, 163, &extra, &nerr);
    cmdfr.nxvdf[0] = extra;
    // File 1 is made current first; otherwise the check that idflc goes back to 0 could pass
    // without cleardfl doing anything.
    current(1);
    cleardfl(&nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmdfm.ndfl, 0);
    EXPECT_EQ(cmdfr.nxvdf[0], 0);
    EXPECT_EQ(cmmem.kebmem[extra], nullptr);
    EXPECT_EQ(cmdfm.idflc, 0) << "no later store may land on a deleted file";
    EXPECT_EQ(Ndxhdr[1], 0);
    EXPECT_EQ(cmmem.kebmem[h], nullptr);
    EXPECT_EQ(fieldtext(kmdfm.kdfl, MDFLNAMES + 1), "");
}

// Reads with the list given as names; returns the error and what was
// printed.
std::pair<int, std::string> readlist(const std::vector<std::string>& names, int ldata = 1, int lmore = 0) {
    // Each name gets a blank in front, the list form readfl expects. The names come from path(),
    // so they already carry their directory.
    std::string list;
    for (const auto& n : names) list += " " + n;
    std::vector<char> field(1002);
    setfield(field.data(), 1002, list);
    char dir[129];
    setfield(dir, 129, "");
    int nerr = 0;
    testing::internal::CaptureStdout();
    readfl(ldata, lmore, 0, dir, 129, field.data(), 1002, static_cast<int>(names.size()), &nerr);
    return {nerr, testing::internal::GetCapturedStdout()};
}

// A file that fails takes up no number: good is third in the list but becomes file 1. With lmore 0
// it also replaces old. Each bad file gets its own warning, and the summary line comes once, at
// the end.
TEST_F(ReadEngine, OnlyTheThirdFileIsReadable) {
    addfile("old");
    Image(10).write(path("good"));
    Image bad(10);
    bad.i(word::NVHDR, 9);
    bad.write(path("bad"));
    auto [nerr, out] = readlist({path("missing"), path("bad"), path("good")});
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmdfm.ndfl, 1);
    EXPECT_EQ(dflname(1), path("good"));
    EXPECT_EQ(dflname(2), "");
    EXPECT_EQ(Nlndta[1], 10);
    EXPECT_EQ(cmdfm.idflc, 1);
    EXPECT_EQ(out, " WARNING: File does not exist: " + path("missing") + "\n" +
                       " WARNING: Header version problem in file " + path("bad") + "\n" +
                       " Header version number is incorrect.\n" +
                       " WARNING: Unreadable files skipped;  reading the rest of the files.\n");
    // The list of requested names is cut down in the same way to the files that were really read.
    EXPECT_EQ(listitems(kmdfm.kdflrq, MDFLNAMES + 1), std::vector<std::string>{path("good")});
}

TEST_F(ReadEngine, NothingReadableKeepsOrDeletesMemory) {
    addfile("old");
    addfile("older");
    // The whole name list comes back, padding and last character too.
    const std::string names(kmdfm.kdfl, sizeof kmdfm.kdfl);
    // When no file at all can be read, the caller gets error 1301 and nothing is printed, unlike
    // the mixed list above, where each bad file is warned about.
    auto [nerr, out] = readlist({path("missing")});
    EXPECT_EQ(nerr, 1301);
    EXPECT_EQ(out, "");
    EXPECT_EQ(cmdfm.ndfl, 2);
    EXPECT_EQ(dflname(1), "old");
    EXPECT_EQ(std::string(kmdfm.kdfl, sizeof kmdfm.kdfl), names);

    // A read that ends with BADFILE FATAL after taking a longer name than
    // the old list leaves no trace of it.
    Image(10).write(path("good"));
    Image truncated(10);
    // The shortened image still has a header that promises 10 points, so the file fails on its
    // data and not on its version.
    truncated.bytes.resize(650);
    truncated.write(path("short"));
    // The good file is read before the short one fails, so this read has already begun to change
    // the name list when it must be undone. The whole buffer is compared, since leftovers of the
    // longer name could sit in the padding.
    setfield(kmdfm.kecbdf, 9, "FATAL");
    auto [nerr1, out1] = readlist({path("good"), path("short")});
    EXPECT_EQ(nerr1, 1320);
    EXPECT_EQ(cmdfm.ndfl, 2);
    EXPECT_EQ(std::string(kmdfm.kdfl, sizeof kmdfm.kdfl), names);

    // Under DELETE the same failure empties memory instead of keeping the two files.
    setfield(kmdfm.kecmem, 9, "DELETE");
    auto [nerr2, out2] = readlist({path("missing")});
    EXPECT_EQ(nerr2, 1301);
    EXPECT_EQ(cmdfm.ndfl, 0);
}

TEST_F(ReadEngine, BadFilePolicies) {
    Image(10).write(path("good"));
    Image(5).write(path("good2"));
    Image truncated(10);
    truncated.bytes.resize(650);
    truncated.write(path("short"));
    // The bad file stands in the middle, so each policy meets it after one good file has been read
    // and with another still to come.
    const std::vector<std::string> list = {path("good"), path("short"), path("good2")};

    // IGNORE: the good files, nothing printed.
    setfield(kmdfm.kecbdf, 9, "IGNORE");
    auto [nerr, out] = readlist(list);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(cmdfm.ndfl, 2);
    EXPECT_EQ(dflname(2), path("good2"));
    EXPECT_EQ(Nlndta[2], 5);

    // FATAL with MORE: the read fails and memory is as before.
    setfield(kmdfm.kecbdf, 9, "FATAL");
    // The slot numbers are remembered as well as the names: a failed read must leave the very same
    // blocks in place, not reloaded copies of them.
    const int slot1 = Ndxhdr[1], slot2 = Ndxdta(2, 1), current = cmdfm.idflc;
    const std::string names = fieldtext(kmdfm.kdfl, MDFLNAMES + 1);
    auto [nerr2, out2] = readlist(list, 1, 1);
    EXPECT_EQ(nerr2, 1320);
    EXPECT_EQ(out2, "");
    EXPECT_EQ(cmdfm.ndfl, 2);
    EXPECT_EQ(fieldtext(kmdfm.kdfl, MDFLNAMES + 1), names);
    EXPECT_EQ(Ndxhdr[1], slot1);
    EXPECT_EQ(Ndxdta(2, 1), slot2);
    // The good file had number 3 before the short one failed, so that entry has to be back at 0.
    EXPECT_EQ(Ndxhdr[3], 0);
    EXPECT_EQ(cmdfm.idflc, current) << "the current file is as before";
    EXPECT_NE(message().find(path("short")), std::string::npos);

    // WARNING: the warning, then 1333.
    setfield(kmdfm.kecbdf, 9, "WARNING");
    // MORE keeps the two files in memory and adds the two readable ones of the list, so the count
    // goes from 2 to 4.
    auto [nerr3, out3] = readlist(list, 1, 1);
    EXPECT_EQ(nerr3, 0);
    EXPECT_EQ(cmdfm.ndfl, 4);
    EXPECT_EQ(out3, " WARNING: Data file does not hold what its header says: " + path("short") + "\n" +
                        " WARNING: Unreadable files skipped;  reading the rest of the files.\n");
}

TEST_F(ReadEngine, HeadersOnlyAndCutOnRead) {
    Image(50).write(path("a"));
    // With ldata 0 only the header is read: both the data length and the data slot stay 0.
    auto [nerr, out] = readlist({path("a")}, 0);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(Nlndta[1], 0);
    EXPECT_EQ(Ndxdta(1, 1), 0);

    cmdfm.lcut = 1;
    setfield(kmdfm.kcut[0], 9, "B");
    setfield(kmdfm.kcut[1], 9, "B");
    // The window B+10 to B+19 is samples 11 to 20. The samples of the image count up from 1, so
    // the kept values run from 11 to 20, and B, E, NPTS and DEPMAX in the header must all follow
    // the cut.
    cmdfm.ocut[0] = 10;
    cmdfm.ocut[1] = 19;
    auto [nerr2, out2] = readlist({path("a")});
    EXPECT_EQ(nerr2, 0);
    EXPECT_EQ(Nlndta[1], 10);
    int nlen = 0, s1 = 0, s2 = 0;
    // getfil makes the header of file 1 current, and the checks on B, E, NPTS and DEPMAX below
    // read that header.
    getfil(1, 1, &nlen, &s1, &s2, &nerr);
    EXPECT_EQ(*b, 10.0f);
    EXPECT_EQ(*e, 19.0f);
    EXPECT_EQ(*npts, 10);
    EXPECT_EQ(cmmem.kebmem[s1][0], 11.0f);
    EXPECT_EQ(cmmem.kebmem[s1][9], 20.0f);
    EXPECT_EQ(*depmax, 20.0f);

    // A spectrum is read whole with a warning.
    Image spectrum(8, 2);
    spectrum.i(word::IFTYPE, 3);
    spectrum.write(path("s"));
    auto [nerr3, out3] = readlist({path("s")});
    EXPECT_EQ(nerr3, 0);
    EXPECT_EQ(out3, " WARNING: Spectral file not cut: " + path("s") + "\n");
    EXPECT_EQ(Nlndta[1], 8);
    EXPECT_EQ(Ncomp[1], 2);
}

TEST_F(ReadEngine, NeverMoreThanAThousandFiles) {
    Image im(3);
    std::vector<std::string> names;
    // The numbers run from 1000 to 2199, so all names have four digits and sort in number order.
    // The thousandth file is therefore f1999.
    for (int i = 0; i < 1200; ++i) {
        names.push_back(path(numbered("f", 1000 + i)));
        im.write(names.back());
    }
    std::vector<char> field(20);
    setfield(field.data(), 20, " f*");
    char rd[129];
    setfield(rd, 129, dir + "/");
    int nerr = 0;
    // The echo of expanded names is turned off, so that the limit message is the only output.
    cmdfm.lechof = 0;
    testing::internal::CaptureStdout();
    readfl(1, 0, 0, rd, 129, field.data(), 20, 1, &nerr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Max files: reading first 1000 files.\n");
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmdfm.ndfl, 1000);
    EXPECT_EQ(dflname(1000), path("f1999"));
    EXPECT_EQ(dflname(1001), "");
}

TEST_F(ReadEngine, WildcardReadsEchoTheNames) {
    // Two patterns give three files: x? matches x1 and x2, and y1 stands for itself. The echo
    // shows the first path in full and puts dots for the directory in the later names.
    for (const char* n : {"x1", "x2", "y1"}) Image(3).write(path(n));
    std::vector<char> field(40);
    setfield(field.data(), 40, " x? y1");
    char rd[129];
    setfield(rd, 129, dir + "/");
    int nerr = 0;
    testing::internal::CaptureStdout();
    readfl(1, 0, 0, rd, 129, field.data(), 40, 2, &nerr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), path("x1") + " ...x2 ...y1\n");
    EXPECT_EQ(cmdfm.ndfl, 3);
}

TEST_F(ReadEngine, ProbeNeverWrites) {
    Image old(10);
    old.i(word::NVHDR, 5);
    // The file has an older header version that the probe accepts. Its bytes are compared
    // afterwards, because accepting it must not rewrite it on disk. The result is 1 although the
    // other name does not exist, and no warning is printed for that one.
    old.write(path("v5"));
    addfile("kept");
    HdrRecord before;
    savehdr(&before);
    std::vector<char> list(200);
    setfield(list.data(), 200, " " + path("missing") + " " + path("v5"));
    int nerr = 0;
    testing::internal::CaptureStdout();
    int ok = lfilesok(list.data(), 200, 2, "", 1, 1, 1, 0, nullptr, &nerr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cmdfm.ndfl, 1) << "with MORE memory stays";
    EXPECT_EQ(Image::read(path("v5")).bytes, old.bytes);
    HdrRecord after;
    savehdr(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the current header is given back";
}

// The one rule for a sampling interval: a positive normal single-precision
// number. The edges are the least normal float and the largest float; a
// double just past either end falls outside once rounded to float.
TEST(IntervalRule, PositiveNormalFloatsOnly) {
    // This is the float just below FLT_MIN. It is positive and finite, so only the demand for a
    // normal number rejects it.
    const float largestSubnormal = std::nextafter(FLT_MIN, 0.0f);
    // Each value is judged as the float it rounds to. 1e-39 is an ordinary double but subnormal as
    // a float. The factor 1 + 1e-7 is large enough to round to infinity; an excess below about
    // 3e-8 would round back to FLT_MAX and fit.
    const struct {
        double dt;
        bool fits;
    } cases[] = {
        {0.01, true},
        {FLT_MIN, true},
        {FLT_MAX, true},
        {1e-30, true},
        {0.0, false},
        {-0.0, false},
        {-0.01, false},
        {1.4e-45, false},
        {largestSubnormal, false},
        {1e-39, false},
        {1e39, false},
        {static_cast<double>(FLT_MAX) * (1.0 + 1e-7), false},
        {INFINITY, false},
        {NAN, false},
    };
    for (const auto& c : cases) EXPECT_EQ(deltafits(c.dt), c.fits) << c.dt;
}

}  // namespace
}  // namespace keb
