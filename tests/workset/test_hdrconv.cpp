// The header mirror: the event and waveform parts of a header, files built
// from a mirror entry and a wfdisc row's samples, and emptying memory.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/datafiles_fixture.h"
#include "datafile/read_engine.h"
#include "runtime/charlist.h"
#include "workset/bridgesupport.h"
#include "workset/dbltree.h"
#include "workset/hdrconv.h"
#include "workset/kvi.h"
#include "formats/kebtrace.h"
#include "workset/worksets.h"

namespace keb {
namespace {

// A row's sample record over the arrays given.
trace rowtrace(float* r, float* i, int32_t cmplx) {
    trace t{};
    setrowsamples(t.r, r);
    setrowsamples(t.i, i);
    t.Cmplx = cmplx;
    return t;
}

class Mirror : public DataFiles {
protected:
    void TearDown() override {
        int nerr = 0;
        kviDeleteAllKebFiles(&nerr, 1);
        tvDeleteAllWorkSets();
    }
    // A current header whose every numeric word and text slot holds a
    // value of its own (enumerated values stay legal).
    static void distinct_header() {
        newhdr();
        for (int k = 0; k < MFHDR; ++k) cmhdr.fhdr[k] = 1000.0f + static_cast<float>(k);
        for (int k = 0; k < MNHDR; ++k) cmhdr.nhdr[k] = 2000 + k;
        for (int k = 0; k < MIHDR; ++k) cmhdr.ihdr[k] = 1 + k;
        for (int k = 0; k < MLHDR; ++k) cmhdr.lhdr[k] = 1;
        for (int k = 0; k < MKHDR; ++k) std::snprintf(kmhdr.khdr[k], 9, "t%02d", k);
    }
    static KEBheader blank_record() {
        KEBheader r;
        std::memset(&r, 0, sizeof r);
        return r;
    }
    // How many fields of each kind differ between two records.
    static std::vector<int> changed(const KEBheader& a, const KEBheader& b) {
        HdrRecord x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        std::vector<int> n(5, 0);
        for (int k = 0; k < MFHDR; ++k) n[0] += x.fhdr[k] != y.fhdr[k];
        for (int k = 0; k < MNHDR; ++k) n[1] += x.nhdr[k] != y.nhdr[k];
        for (int k = 0; k < MIHDR; ++k) n[2] += x.ihdr[k] != y.ihdr[k];
        for (int k = 0; k < MLHDR; ++k) n[3] += x.lhdr[k] != y.lhdr[k];
        for (int k = 0; k < MKHDR; ++k) n[4] += std::memcmp(x.khdr[k], y.khdr[k], 9) != 0;
        return n;
    }
};

TEST_F(Mirror, EveryFieldBelongsToOnePart) {
    distinct_header();
    KEBheader event = blank_record(), wf = blank_record(), all = blank_record();
    KebHeaderToDB(&event, eventHeader, 0);
    distinct_header();
    KebHeaderToDB(&wf, wfHeader, 0);
    distinct_header();
    KebHeaderToDB(&all, allHeader, 0);
    const KEBheader none = blank_record();
    // floats, integers, enumerated, logicals, text slots (KEVNM takes two)
    EXPECT_EQ(changed(none, event), (std::vector<int>{54, 8, 14, 3, 19}));
    EXPECT_EQ(changed(none, wf), (std::vector<int>{16, 7, 6, 2, 5}));
    EXPECT_EQ(changed(none, all), (std::vector<int>{70, 15, 20, 5, 24}));
    EXPECT_EQ(all.delta, 1000.0f);
    EXPECT_EQ(event.delta, 0.0f);
    EXPECT_EQ(event.b, 1005.0f);
    EXPECT_EQ(wf.npts, 2009);
    EXPECT_STREQ(wf.kstnm, "t00");

    // Back into memory: the event part only when asked for.
    newhdr();
    DBheaderToKeb(&wf, 0);
    EXPECT_EQ(*delta, 1000.0f);
    EXPECT_EQ(*b, -12345.0f);
    DBheaderToKeb(&event, 1);
    EXPECT_EQ(*b, 1005.0f);
    EXPECT_EQ(*delta, 0.0f);  // the waveform part of the event record
}

TEST_F(Mirror, IllegalEnumeratedValuesAreResetAndStored) {
    addfile("one", 1, 10, [] { *iftype = 900; });
    current(1);
    *iftype = 900;
    KEBheader rec = blank_record();
    ::testing::internal::CaptureStdout();
    KebHeaderToDB(&rec, allHeader, 1);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" WARNING: Illegal enumerated value reset to undefined"), std::string::npos) << out;
    EXPECT_EQ(rec.iftype, -12345);
    EXPECT_EQ(stored(1).ihdr[0], -12345);  // the corrected header went back into the file
}

TEST_F(Mirror, EventPartKeepsTheRecordsStationIdentity) {
    newhdr();
    std::memcpy(kstnm, "MEM     ", 9);
    std::memcpy(kcmpnm, "BHZ     ", 9);
    *nwfid = 12;
    KEBheader rec;
    HdrRecord h;
    savehdr(&h);
    newhdr();
    savehdr(&h);
    std::memcpy(&rec, &h, sizeof rec);  // an all-undefined record
    std::memcpy(kstnm, "MEM     ", 9);
    std::memcpy(kcmpnm, "BHZ     ", 9);
    *nwfid = 12;
    std::memcpy(rec.kcmpnm, "LHZ     ", 9);
    KebHeaderToDB(&rec, eventHeader, 0);
    EXPECT_STREQ(rec.kstnm, "MEM     ");  // taken: the record had none
    EXPECT_STREQ(rec.kcmpnm, "LHZ     ");  // kept
    EXPECT_EQ(rec.nwfid, 12);
}

TEST_F(Mirror, FilesBuiltFromTheWorkset) {
    addfile("a");
    addfile("b");
    // File 3 from a record without station and channel, 1999 day 32 12:00:00.
    newhdr();
    *nzyear = 1999;
    *nzjday = 32;
    *nzhour = 12;
    *nzmin = 0;
    *nzsec = 0;
    *nzmsec = 0;
    *b = 0.0f;
    *delta = 0.5f;
    *npts = 4;
    KEBheader rec;
    HdrRecord h;
    savehdr(&h);
    std::memcpy(&rec, &h, sizeof rec);
    float y[] = {1, -2, 3, 6};
    trace samples = rowtrace(nullptr, y, 0);
    cmdfm.ndfl = 3;
    int nerr = -1;
    CSStoKEB(3, &rec, &samples, 1, 0, &nerr);
    ASSERT_EQ(nerr, 0);
    int first = 0, last = 0;
    ASSERT_EQ(lnumcl(kmdfm.kdfl, MDFLNAMES + 1, 3, &first, &last), 1);
    EXPECT_EQ(std::string(kmdfm.kdfl + first - 1, kmdfm.kdfl + last), "s003.c003.1999032120000");
    EXPECT_EQ(std::vector<float>(cmmem.kebmem[Ndxdta(3, 1)], cmmem.kebmem[Ndxdta(3, 1)] + 4),
              (std::vector<float>{1, -2, 3, 6}));
    HdrRecord built = stored(3);
    EXPECT_EQ(built.fhdr[1], -2.0f);  // DEPMIN
    EXPECT_EQ(built.fhdr[2], 6.0f);   // DEPMAX
    EXPECT_EQ(built.fhdr[56], 2.0f);  // DEPMEN
    EXPECT_EQ(built.fhdr[6], 1.5f);   // E = B + 3 DELTA

    // A two-component file with SCALE 2 and the SCALE option: only the
    // first component is scaled, and SCALE becomes 1.
    *iftype = *ixy;
    *leven = 0;
    *scale = 2.0f;
    savehdr(&h);
    std::memcpy(&rec, &h, sizeof rec);
    float x[] = {10, 20, 30, 40};
    trace pair = rowtrace(x, y, 1);
    cmdfm.lscale = 1;
    cmdfm.ndfl = 4;
    CSStoKEB(4, &rec, &pair, 1, 0, &nerr);
    cmdfm.lscale = 0;
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(std::vector<float>(cmmem.kebmem[Ndxdta(4, 1)], cmmem.kebmem[Ndxdta(4, 1)] + 4),
              (std::vector<float>{2, -4, 6, 12}));
    EXPECT_EQ(std::vector<float>(cmmem.kebmem[Ndxdta(4, 2)], cmmem.kebmem[Ndxdta(4, 2)] + 4),
              (std::vector<float>{10, 20, 30, 40}));
    EXPECT_EQ(stored(4).fhdr[3], 1.0f);   // SCALE
    EXPECT_EQ(stored(4).fhdr[5], 10.0f);  // B and E from the x values
    EXPECT_EQ(stored(4).fhdr[6], 40.0f);

    // A two-component file whose row lacks its second array is refused.
    trace half = rowtrace(nullptr, y, 0);
    cmdfm.ndfl = 5;
    ::testing::internal::CaptureStdout();
    CSStoKEB(5, &rec, &half, 1, 0, &nerr);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1402);
}

// The name a file made from the rows takes is "%s.%s.%04d%03d%02d%02d%02d"
// of its station, channel and reference time, "s%03d" and "c%03d" of the
// file's number for an undefined station or channel: compared with the C
// library's formatting of the same fields, undefined and wide values too.
TEST_F(Mirror, GeneratedNamesAsFormatted) {
    struct Case {
        const char* sta;
        const char* chan;
        int year, jday, hour, min, sec, n;
    };
    const Case cases[] = {
        {"S001    ", "BHZ     ", 2000, 1, 12, 0, 0, 1},
        {"ABCDEFGH", "LOCHANNL", 1999, 365, 23, 59, 59, 999},
        {"-12345  ", "-12345  ", 1999, 32, 12, 0, 0, 3},
        {"-12345  ", "BHN     ", 2024, 60, 1, 2, 3, 1000},
        {"S1      ", "-12345  ", 2024, 60, 1, 2, 3, 12345},
        {"        ", "        ", 5, 7, 8, 9, 1, 4},
        {"S2      ", "E       ", -12345, -12345, -12345, -12345, -12345, 2},
        {"S3      ", "N       ", 123456, 1000, 100, -1, -10, 7},
        {"S4      ", "Z       ", 2147483647, -2147483647 - 1, 0, 0, 0, 2147483647},
    };
    for (const Case& c : cases) {
        newhdr();
        std::snprintf(kstnm, 9, "%s", c.sta);
        std::snprintf(kcmpnm, 9, "%s", c.chan);
        *nzyear = c.year;
        *nzjday = c.jday;
        *nzhour = c.hour;
        *nzmin = c.min;
        *nzsec = c.sec;
        auto trim = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
        char number[16];
        std::string sta = trim(c.sta), chan = trim(c.chan);
        if (sta == "-12345") sta = (std::snprintf(number, sizeof number, "s%03d", c.n), number);
        if (chan == "-12345") chan = (std::snprintf(number, sizeof number, "c%03d", c.n), number);
        char want[128];
        std::snprintf(want, sizeof want, "%s.%s.%04d%03d%02d%02d%02d", sta.c_str(), chan.c_str(), c.year, c.jday,
                      c.hour, c.min, c.sec);
        EXPECT_EQ(generatedFileName(c.n), want) << c.sta << "/" << c.chan;
    }
}

// Files made one after another with the end of the name list carried from
// one to the next (as memory is made from the rows) name the same files as
// when each name is appended by looking for the list's end, a file refused
// midway included: its name leaves the list and the next takes its place.
TEST_F(Mirror, NamesAppendedAtTheCarriedEnd) {
    addfile("a");
    newhdr();
    *nzyear = 2001;
    *nzjday = 2;
    *nzhour = *nzmin = *nzsec = *nzmsec = 0;
    *b = 0.0f;
    *delta = 0.5f;
    *npts = 2;
    std::snprintf(kstnm, 9, "%-8s", "ST");
    KEBheader rec;
    HdrRecord h;
    static float y[6][2] = {};  // the rows' arrays outlive the test body
    int nameEnd = lastcl(kmdfm.kdfl, MDFLNAMES + 1);
    std::vector<std::string> want{"a"};
    for (int n = 2; n <= 6; ++n) {
        std::snprintf(kcmpnm, 9, "%-8s", ("C" + std::to_string(n)).c_str());
        *iftype = n == 4 ? *ixy : *itime;  // file 4's row lacks its second array
        *leven = n == 4 ? 0 : 1;
        savehdr(&h);
        std::memcpy(&rec, &h, sizeof rec);
        trace samples = rowtrace(nullptr, y[n - 1], 0);
        const int at = static_cast<int>(want.size()) + 1;
        cmdfm.ndfl = at;
        int nerr = -1;
        ::testing::internal::CaptureStdout();
        CSStoKEB(at, &rec, &samples, 1, 0, &nerr, false, &nameEnd);
        ::testing::internal::GetCapturedStdout();
        if (n == 4) {
            EXPECT_EQ(nerr, 1402);
            clrmsg();
            cmdfm.ndfl = at - 1;
        } else {
            EXPECT_EQ(nerr, 0);
            want.push_back("ST.C" + std::to_string(n) + ".2001002000000");
        }
        EXPECT_EQ(nameEnd, lastcl(kmdfm.kdfl, MDFLNAMES + 1)) << "file " << n;
    }
    EXPECT_EQ(listitems(kmdfm.kdfl, MDFLNAMES + 1), want);
}

TEST_F(Mirror, StationAndEventAtOnePointGiveZeroDistances) {
    newhdr();
    *stla = *evla = 10.0f;
    *stlo = *evlo = 20.0f;
    KEBheader rec;
    HdrRecord h;
    savehdr(&h);
    std::memcpy(&rec, &h, sizeof rec);
    newhdr();
    DBheaderToKeb(&rec, 1);
    EXPECT_EQ(*dist, 0.0f);
    EXPECT_EQ(*az, 0.0f);
    EXPECT_EQ(*baz, 0.0f);
    EXPECT_EQ(*gcarc, 0.0f);
    rec.evla = 11.0f;
    DBheaderToKeb(&rec, 1);
    EXPECT_NEAR(*gcarc, 1.0f, 0.01f);
}

TEST_F(Mirror, EmptyingMemory) {
    addfile("a", 1);
    addfile("b", 2);
    addfile("c", 1);
    int nerr = -1;
    EXPECT_EQ(kviDeleteAllKebFiles(&nerr, 1), 3);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(cmdfm.ndfl, 0);
    int first = 0, last = 0;
    EXPECT_EQ(lnumcl(kmdfm.kdfl, MDFLNAMES + 1, 1, &first, &last), 0);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Ndxhdr[n], 0);
        EXPECT_EQ(Ndxdta(n, 1), 0);
        EXPECT_EQ(Ndxdta(n, 2), 0);
        EXPECT_EQ(Nlndta[n], 0);
    }
    // Without deleting names the list stays.
    addfile("d");
    kviDeleteAllKebFiles(&nerr, 0);
    EXPECT_EQ(lnumcl(kmdfm.kdfl, MDFLNAMES + 1, 1, &first, &last), 1);
}

TEST_F(Mirror, UniqueNamesForUndefinedStationAndChannel) {
    tvCreateEmptyWorkset("w");
    DBlist tree = tvGetDefaultTree();
    auto* s = static_cast<siteList*>(dblCreateTableInstance(tree, dbl_LIST_SITE));
    std::snprintf(s->element->sta, sizeof s->element->sta, "sta");
    newhdr();
    EXPECT_EQ(uniqueStaAndChan(), 1);
    EXPECT_EQ(std::string(kstnm, 3), "sta");
    EXPECT_EQ(std::strlen(kstnm), 8u);
    EXPECT_NE(std::string(kstnm), "sta     ");  // "sta" is taken
    EXPECT_EQ(std::string(kcmpnm), "Q       ");  // no sitechan has Q yet
    EXPECT_EQ(uniqueStaAndChan(), 0);

    int ids[] = {0, 5, 3};
    EXPECT_EQ(Unique(ids, 2, 4), 1);
    EXPECT_EQ(Unique(ids, 2, 3), 0);
    EXPECT_EQ(Unique(ids, 1, 3), 1);
    EXPECT_EQ(next_wfid(ids, 2), 6);
    int negative[] = {-1, -12345};
    EXPECT_EQ(next_wfid(negative, 1), 0);
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {

TEST_F(Mirror, WholeLineCommandWords) {
    struct Case {
        std::string line;
        int taken;
    } cases[] = {
        {"commit", 1},          {"COMMIT more words", 1}, {"  rb", 1},          {"\tRecallTrace", 1},
        {"ROLLBACK", 1},        {"recall x", 1},          {"COMMIT;", 0},       {"COMMITS", 0},
        {"READDB x", 0},        {"", 0},                  {std::string(81, 'C'), 0}, {"read commit", 0},
    };
    for (const Case& c : cases) {
        int nerr = -1;
        EXPECT_EQ(TrevakCode(c.line.c_str(), static_cast<int>(c.line.size()), &nerr), c.taken) << "'" << c.line << "'";
    }
    // With no files and no workset, a COMMIT makes an empty "workset01".
    tvDeleteAllWorkSets();
    int nerr = -1;
    xcommit(&nerr);
    EXPECT_EQ(nerr, 0);
    ASSERT_NE(tvGetDefaultWorksetName(), nullptr);
    EXPECT_STREQ(tvGetDefaultWorksetName(), "workset01");
    // ROLLBACK without a workset leaves memory alone and fails.
    tvDeleteAllWorkSets();
    addfile("kept");
    ::testing::internal::CaptureStdout();
    xrollback(&nerr);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1401);
    EXPECT_EQ(cmdfm.ndfl, 1);
}

}  // namespace
}  // namespace keb

namespace keb {
namespace {

// A stand-in for the database selection: records what READDB hands it and
// fills the current workset with `rows` waveforms.
struct FakeDatabase {
    static inline int merge = -1, mode = -1, rows = 0;
    static inline std::string selection;
    static int load(int mergeFlag, const char* text, ...) {
        merge = mergeFlag;
        selection = text;
        va_list args;
        va_start(args, text);
        for (int code = va_arg(args, int); code != 0; code = va_arg(args, int)) {
            int value = va_arg(args, int);
            if (code == CreateMode) mode = value;
        }
        va_end(args);
        if (mode == OverWrite) {
            tvDeleteAllWorkSets();
            tvCreateEmptyWorkset(nullptr);
        }
        DBlist tree = tvMakeDefaultTree();
        for (int k = 0; k < rows; ++k) {
            auto* w = static_cast<wfdiscList*>(dblCreateTableInstance(tree, dbl_LIST_WFDISC));
            std::snprintf(w->element->sta, sizeof w->element->sta, "DB%d", k % 10);
            std::snprintf(w->element->chan, sizeof w->element->chan, "BHZ");
            w->element->time = 917870400.0;
            w->element->samprate = 1.0f;
            const float y[] = {1, 2, 3};
            dblSetTraceData(w, IMAGDATA, y, 3);
            w->seis->Cmplx = 0;
        }
        return rows;
    }
};

TEST_F(Mirror, ReaddbOptionsAndSelection) {
    iniformats();
    kviSetDatabaseLoader(FakeDatabase::load);
    struct Case {
        std::string line;
        int rows;
        int mode, mag, shift;
        std::string selection;
        int files;
        std::string printed;
    } cases[] = {
        {"RDB MAG ml sta = 'abc' and chan like 'BH%'", 2, OverWrite, MlMag, -1, "sta = 'abc' and chan like 'BH%'", 2, ""},
        {"readdb magnitude MB", 1, OverWrite, MbMag, -1, "", 1, ""},
        {"READDB SHIFT OFF MORE Sta ABC", 1, Add, -1, 0, "Sta ABC", 2, ""},
        {"readdb shift x", 0, OverWrite, -1, 1, "x", 2, "MESSAGE: No Lines Returned\n"},  // memory stays
    };
    for (const Case& c : cases) {
        FakeDatabase::rows = c.rows;
        FakeDatabase::mode = -1;
        int nerr = -1;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(TrevakCode(c.line.c_str(), static_cast<int>(c.line.size()), &nerr), 1) << c.line;
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(nerr, 0) << c.line;
        EXPECT_EQ(FakeDatabase::mode, c.mode) << c.line;
        EXPECT_EQ(FakeDatabase::selection, c.selection) << c.line;
        if (c.mag >= 0) {
            EXPECT_EQ(cmdfm.nMagSpec, c.mag) << c.line;
        }
        if (c.shift >= 0) {
            EXPECT_EQ(cmdfm.lshift, c.shift) << c.line;
        }
        EXPECT_EQ(cmdfm.ndfl, c.files) << c.line;
        EXPECT_EQ(printed, c.printed) << c.line;
    }
    int nerr = 0;
    ::testing::internal::CaptureStdout();
    TrevakCode("rdb mag xx", 10, &nerr);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(nerr, 1001);
    EXPECT_NE(printed.find("ILLEGAL PARAM VALUE: XX"), std::string::npos) << printed;
    EXPECT_EQ(OnOrOff(" oN"), 1);
    EXPECT_EQ(OnOrOff("\tOff"), 0);
    EXPECT_EQ(OnOrOff("x"), 2);
    EXPECT_EQ(OnOrOff(""), 2);
    kviSetDatabaseLoader(nullptr);
    EXPECT_EQ(TrevakCode("rdb x", 5, &nerr), 0);  // no database: not a workset command
    cmdfm.lshift = 0;
    cmdfm.nMagSpec = 0;
}

}  // namespace
}  // namespace keb
