// Trace memory: making files current and storing them, the checks before
// commands work, markers over a range of files, the file count and the
// file iteration of LISTHDR.
#include <cstring>

#include "bridges/extcom.h"
#include "datafiles_fixture.h"
#include "plot/gam.h"
#include "signal/module_init.h"
#include "numbered.h"

namespace keb {
namespace {

using TraceMemory = DataFiles;

TEST_F(TraceMemory, StartUpValues) {
    EXPECT_EQ(cmdfm.ndfl, 0);
    EXPECT_EQ(cmdfm.icuter, 2);
    EXPECT_STREQ(kmdfm.kcuter[cmdfm.icuter - 1], "USEBE   ");
    EXPECT_EQ(cmdfm.ipckt0, 8);
    EXPECT_STREQ(kmdfm.kpick[cmdfm.ipckt0 - 1], "T0      ");
    EXPECT_EQ(cmdfm.ipckhd[cmdfm.ipckf - 1], 21);
    EXPECT_EQ(std::string(kmdfm.ksuffx[0]), "01");
    EXPECT_EQ(std::string(kmdfm.ksuffx[98]), "99");
    EXPECT_EQ(std::string(kmdfm.ksuffx[99]), "00");
    EXPECT_EQ(fieldtext(kmdfm.kprefsFileName, MCPFN + 1),
              std::string(std::getenv("KEBAUX")) + "/csspickprefs");
    EXPECT_EQ(fieldtext(kmdfm.kecbdf, 9), "WARNING");
    // Station renames: PIGS shares its new name with CL06.
    ASSERT_EQ(kmsnf.nsnf, MSNF);
    EXPECT_STREQ(kmsnf.ksnf[7], "PIGS");
    EXPECT_STREQ(kmsnf.ksnf[MSNF + 7], "CPS ");
    EXPECT_STREQ(kmsnf.ksnf[MSNF + 6], "CPS ");
}

TEST_F(TraceMemory, MakingFilesCurrent) {
    int one = addfile("one.z", 1, 100, [] { *b = 1.0f; });
    int two = addfile("two.xy", 2, 50, [] { *b = 2.0f; });
    int empty = addfile("empty.z", 1, 0, [] { *b = 3.0f; });

    struct { int n, ldta, nerr, nlen, slot1, slot2; float b; } cases[] = {
        {one, 1, 0, 100, Ndxdta(one, 1), 1, 1.0f},
        {two, 1, 0, 50, Ndxdta(two, 1), Ndxdta(two, 2), 2.0f},
        {empty, 1, 1335, 0, 0, 0, 3.0f},
    };
    for (const auto& c : cases) {
        newhdr();
        int nlen = -1, s1 = -1, s2 = -1, nerr = -1;
        getfil(c.n, c.ldta, &nlen, &s1, &s2, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.n;
        EXPECT_EQ(nlen, c.nlen) << c.n;
        EXPECT_EQ(s1, c.slot1) << c.n;
        EXPECT_EQ(s2, c.slot2) << c.n;
        EXPECT_EQ(*b, c.b) << c.n << ": the header is copied in any case";
        EXPECT_EQ(cmdfm.idflc, c.n);
    }

    // Outside 1 .. ndfl: 1310, nothing changes.
    current(two);
    for (int n : {0, empty + 1, -3, MDFL + 5}) {
        clrmsg();
        int nlen = -1, s1 = -1, s2 = -1, nerr = -1;
        getfil(n, 1, &nlen, &s1, &s2, &nerr);
        EXPECT_EQ(nerr, 1310) << n;
        EXPECT_EQ(cmmsg.msgnum, 1310);
        EXPECT_NE(message().find(std::to_string(n)), std::string::npos) << message();
        EXPECT_EQ((std::vector<int>{nlen, s1, s2}), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(*b, 2.0f);
        EXPECT_EQ(cmdfm.idflc, two);
    }
}

TEST_F(TraceMemory, StoringFiles) {
    int one = addfile("one.z");
    current(one);
    *b = 42.0f;
    setfield(kstnm, 9, "NEW");
    int nerr = -1;
    putfil(one, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(stored(one).fhdr[5], 42.0f);
    EXPECT_STREQ(stored(one).khdr[0], "NEW     ");

    // A file without a header block, or a number beyond the tables.
    for (int n : {one + 1, 0, MDFL + 2}) {
        putfil(n, &nerr);
        EXPECT_EQ(nerr, 1310) << n;
    }
    // A header block that was released.
    int slot = Ndxhdr[one];
    relamb(&cmmem, slot, &nerr);
    putfil(one, &nerr);
    EXPECT_EQ(nerr, 1310);
}

TEST_F(TraceMemory, EvenlySpacedTimeSeriesOnly) {
    EXPECT_EQ([] { int e = -1; vfeven(&e); return e; }(), 0) << "no files: passes";
    int e = -1;
    vflist(&e);
    EXPECT_EQ(e, 1301);

    struct {
        const char* kind;
        std::function<void()> edit;
        int nerr;
        bool named;
    } cases[] = {
        {"amplitude/phase", [] { *iftype = *iamph; }, 1307, true},
        {"real/imaginary", [] { *iftype = *irlim; }, 1307, true},
        {"uneven", [] { *leven = 0; *iftype = *ixy; }, 1306, true},
        {"3-D", [] { *iftype = *ixyz; }, 1378, false},
        {"x-y", [] { *iftype = *ixy; }, 0, false},
    };
    for (const auto& c : cases) {
        SetUp();
        addfile("first.z");
        addfile("second.sp", 1, 10, c.edit);
        addfile("third.z", 1, 10, [] { *iftype = *irlim; });
        clrmsg();
        int nerr = -1;
        vfeven(&nerr);
        if (c.nerr == 0) {
            EXPECT_EQ(nerr, 1307) << c.kind << ": the third file fails";
            EXPECT_EQ(cmdfm.idflc, 3);
            continue;
        }
        EXPECT_EQ(nerr, c.nerr) << c.kind;
        EXPECT_EQ(cmmsg.msgnum, c.nerr) << c.kind;
        EXPECT_EQ(cmdfm.idflc, 2) << c.kind << ": the failing file stays current";
        EXPECT_EQ(message().find("second.sp") != std::string::npos, c.named) << message();
        vflist(&nerr);
        EXPECT_EQ(nerr, 0);
    }
}

TEST_F(TraceMemory, MarkersOverARangeOfFiles) {
    for (int i = 1; i <= 5; ++i) addfile(numbered("f", i));
    current(1);
    *user0 = 5.0f;  // the caller's unsaved work on file 1
    markhdr(0, 2, 4, "T3", 7.25, "Pg and more");
    for (int n = 1; n <= 5; ++n) {
        HdrRecord h = stored(n);
        bool marked = n >= 2 && n <= 4;
        EXPECT_EQ(h.fhdr[13], marked ? 7.25f : -12345.0f) << n;
        EXPECT_STREQ(h.khdr[9], marked ? "Pg and m" : "-12345  ") << n;
    }
    EXPECT_EQ(cmdfm.idflc, 4);

    // With a file to make current at the end, and other markers.
    markhdr(1, 1, 1, "A", 1.5, "P");
    markhdr(1, 5, 5, "f", -2.0, "");
    markhdr(1, 5, 5, "X", 9.0, "none");
    EXPECT_EQ(cmdfm.idflc, 1);
    EXPECT_EQ(*a, 1.5f);
    EXPECT_STREQ(ka, "P       ");
    EXPECT_EQ(stored(5).fhdr[20], -2.0f);
    EXPECT_STREQ(stored(5).khdr[16], "        ");

    // A range past the last file stops at the first missing one.
    markhdr(0, 5, 7, "O", 3.0, "x");
    EXPECT_EQ(stored(5).fhdr[7], 3.0f);
}

TEST_F(TraceMemory, FileCount) {
    addfile("a");
    int count = -1;
    getnfiles(&count);
    EXPECT_EQ(count, 1);
    struct { int set, want; } cases[] = {{1500, 1000}, {7, 7}, {-2, 0}, {1000, 1000}};
    for (const auto& c : cases) {
        setnfiles(c.set);
        getnfiles(&count);
        EXPECT_EQ(count, c.want) << c.set;
    }
}

TEST_F(TraceMemory, FileIteration) {
    for (int i = 1; i <= 3; ++i) addfile(numbered("f", i));
    auto walk = [] {
        std::vector<int> seen;
        int n = 0;
        while (nextinputfile(&n)) seen.push_back(n);
        EXPECT_EQ(n, 0);
        return seen;
    };
    setinputmode("all");
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 3}));
    const int picks[] = {3, 1};
    setinputmode("Select");
    selectinputfiles(picks, 2);
    EXPECT_EQ(walk(), (std::vector<int>{3, 1}));
    EXPECT_EQ(walk(), (std::vector<int>{3, 1})) << "a walk from 0 starts again";
    setinputmode("xyz");
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Iselect[1], 3);
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {

// The overall range that YLIM ALL uses follows the files in memory.
TEST_F(TraceMemory, OverallRangeOfTheFiles) {
    inigam();  // the plot commands keep the range
    setrng();
    EXPECT_EQ(cmgam.ylimrng[MYLIM][0], 3.40282e+38f);
    EXPECT_EQ(cmgam.ylimrng[MYLIM][1], -3.40282e+38f);
    addfile("one", 1, 10, [] { *depmin = -2.0f; *depmax = 1.0f; });
    addfile("two", 1, 10, [] { *depmin = -1.0f; *depmax = 5.0f; });
    setrng();
    EXPECT_EQ(cmgam.ylimrng[MYLIM][0], -2.0f);
    EXPECT_EQ(cmgam.ylimrng[MYLIM][1], 5.0f);
}

TEST_F(TraceMemory, EmptyBinaryOperationListIs1803) {
    int nerr = 0;
    cmbom.nbfl = 0;
    vblist(&nerr);
    EXPECT_EQ(nerr, 1803);
    cmbom.nbfl = 2;
    vblist(&nerr);
    EXPECT_EQ(nerr, 0);
    cmbom.nbfl = 0;
    clrmsg();
}

// Files handed back by an external command: named by position, one or two
// components by LEVEN, samples copied, extrema recomputed; too many files
// leave memory as it was.
// The name of file n is the list's n-th name as it is now, whatever names
// were asked for before and however the list changed since.
TEST_F(TraceMemory, FileNamesFollowTheList) {
    struct Step {
        const char* list;  // the list set before the step, or nullptr to leave it
        int n;
        const char* name;
    } steps[] = {
        {" a.z bb.z  ccc.z dd.z", 2, "bb.z"},
        {nullptr, 4, "dd.z"},        // onward from the name before
        {nullptr, 1, "a.z"},         // back to the start
        {nullptr, 5, ""},            // past the last
        {nullptr, 3, "ccc.z"},
        {" a.z bb.z  xyz.z dd.z", 4, "dd.z"},  // a name before it changed
        {nullptr, 3, "xyz.z"},
        {" a.z bX.z  xyz.z dd.z", 3, "xyz.z"},  // an earlier one changed
        {" a.z bX.z", 3, ""},         // the list cut short
        {" a.z bX.z e.z", 3, "e.z"},  // and a name appended
        {" a.z bX.z e.z", 0, ""},
    };
    for (const Step& s : steps) {
        if (s.list != nullptr) setfield(kmdfm.kdfl, MDFLNAMES + 1, s.list);
        EXPECT_EQ(dflname(s.n), s.name) << (s.list != nullptr ? s.list : "") << " file " << s.n;
    }
}

TEST_F(TraceMemory, FilesReturnedByAnExternalCommand) {
    addfile("kept");
    const int count = 11;
    std::vector<KEBheader> headers(count);
    std::vector<std::vector<float>> ys(count), xs(count);
    std::vector<KEBheader*> hp(count);
    std::vector<float*> yp(count), xp(count);
    for (int j = 0; j < count; ++j) {
        newhdr();
        *npts = 3;
        *leven = j == 1 ? 0 : 1;
        *delta = 0.5f;
        HdrRecord rec;
        std::memcpy(rec.fhdr, cmhdr.fhdr, sizeof rec.fhdr);
        std::memcpy(rec.nhdr, cmhdr.nhdr, sizeof rec.nhdr);
        std::memcpy(rec.ihdr, cmhdr.ihdr, sizeof rec.ihdr);
        std::memcpy(rec.lhdr, cmhdr.lhdr, sizeof rec.lhdr);
        std::memcpy(rec.khdr, kmhdr.khdr, sizeof rec.khdr);
        std::memcpy(&headers[static_cast<size_t>(j)], &rec, sizeof rec);
        ys[static_cast<size_t>(j)] = {1.0f * j, -4.0f, 2.0f};
        xs[static_cast<size_t>(j)] = {0.0f, 1.0f, 3.0f};
        hp[static_cast<size_t>(j)] = &headers[static_cast<size_t>(j)];
        yp[static_cast<size_t>(j)] = ys[static_cast<size_t>(j)].data();
        xp[static_cast<size_t>(j)] = j == 1 ? xs[static_cast<size_t>(j)].data() : nullptr;
    }
    ext_files rec{count, hp.data(), yp.data(), xp.data()};
    int nerr = 0;
    updatedfl(1, &rec, &nerr);
    ASSERT_EQ(nerr, 0);
    ASSERT_EQ(cmdfm.ndfl, 1 + count);
    EXPECT_EQ(dflname(2), "EXTERN00");
    EXPECT_EQ(dflname(11), "EXTERN09");
    EXPECT_EQ(dflname(12), "EXTERN10");
    EXPECT_EQ(Ncomp[3], 2);
    EXPECT_EQ(Ncomp[2], 1);
    int nlen = 0, d1 = 0, d2 = 0;
    getfil(3, 1, &nlen, &d1, &d2, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(nlen, 3);
    EXPECT_EQ(cmmem.kebmem[d1][2], 2.0f);
    EXPECT_EQ(cmmem.kebmem[d2][2], 3.0f);
    EXPECT_EQ(*delta, 0.5f);
    EXPECT_EQ(*depmin, -4.0f);
    EXPECT_EQ(*depmax, 2.0f);

    // Replacing: only the returned files remain.
    updatedfl(2, &rec, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(cmdfm.ndfl, count);
    EXPECT_EQ(dflname(1), "EXTERN00");

    // Too many: refused with 6010, nothing added.
    std::vector<KEBheader*> many(MDFL, hp[0]);
    std::vector<float*> manyy(MDFL, yp[0]), manyx(MDFL, nullptr);
    ext_files big{MDFL, many.data(), manyy.data(), manyx.data()};
    testing::internal::CaptureStdout();
    updatedfl(1, &big, &nerr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 6010);
    EXPECT_EQ(cmdfm.ndfl, count);
    EXPECT_NE(out.find("Adding 1000 files would exceed the maximum number of files KEB can handle."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("No update being done."), std::string::npos);
    clrmsg();
}

}  // namespace
}  // namespace keb
