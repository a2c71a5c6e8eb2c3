// The header-access interface of external commands: field look-up by
// lower-case name, text slots, new records, the Fortran forms and the
// hand-over of a record's files to Fortran blocks and back.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bridges/extblocks.h"
#include "bridges/exthdr.h"

namespace keb {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { extfree(p); }
};
using Record = std::unique_ptr<KEBheader, FreeDeleter>;

Record fresh() { return Record(makehdr(nullptr)); }

TEST(ExtHeader, GettersByNameAndUnknownNames) {
    Record h = fresh();
    h->delta = 0.25f;
    h->unused6 = 7.5f;  // the 64th float, after ymaximum
    h->npts = 42;
    h->iztype = 9;
    h->lpspol = 1;
    struct Case {
        const char* kind;
        const char* name;
        double value;
        int flag;
    } cases[] = {
        {"f", "delta", 0.25, 0},   {"f", "DELTA", -12345.0, 1}, {"f", "adjtm", 7.5, 0},
        {"f", "delta ", -12345.0, 1}, {"f", "fhdr70", -12345.0, 0}, {"n", "npts", 42, 0},
        {"n", "nhdr15", -12345, 0}, {"n", "npt", -12345, 1},      {"e", "iztype", 9, 0},
        {"e", "iftype", 1, 0},      {"e", "ihdr4", -12345, 0},    {"e", "leven", -12345, 1},
        {"l", "lpspol", 1, 0},      {"l", "leven", 1, 0},         {"l", "npts", 0, 1},
    };
    for (const Case& c : cases) {
        int flag = -1;
        double got = 0;
        switch (c.kind[0]) {
            case 'f': got = getfhdr(h.get(), c.name, &flag); break;
            case 'n': got = getnhdr(h.get(), c.name, &flag); break;
            case 'e': got = getehdr(h.get(), c.name, &flag); break;
            default: got = getlhdr(h.get(), c.name, &flag); break;
        }
        EXPECT_EQ(got, c.value) << c.kind << " " << c.name;
        EXPECT_EQ(flag, c.flag) << c.kind << " " << c.name;
    }
}

TEST(ExtHeader, SettersStoreOnlyKnownNames) {
    Record h = fresh();
    Record before(makehdr(h.get()));
    int flag = -1;
    setfhdr(h.get(), "user0", 0.1, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(h->user0, 0.1f);  // stored in single precision
    setnhdr(h.get(), "nwfid", 77, &flag);
    setehdr(h.get(), "idep", 50, &flag);
    setlhdr(h.get(), "lovrok", 0, &flag);
    EXPECT_EQ(h->nwfid, 77);
    EXPECT_EQ(h->idep, 50);
    EXPECT_EQ(h->lovrok, 0);
    // Unknown names store nothing anywhere.
    Record copy(makehdr(h.get()));
    setfhdr(h.get(), "USER0", 3.0, &flag);
    EXPECT_EQ(flag, 1);
    setnhdr(h.get(), "", 3, &flag);
    EXPECT_EQ(flag, 1);
    setahdr(h.get(), "kstnm ", "X", &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::memcmp(h.get(), copy.get(), sizeof(KEBheader)), 0);
}

TEST(ExtHeader, TextSlots) {
    Record h = fresh();
    int flag = -1;
    struct Case {
        const char* name;
        const char* text;
        const char* stored;
    } cases[] = {
        {"kstnm", "ABCDEFGHIJKL", "ABCDEFGH"},
        {"kstnm", "AB", "AB      "},
        {"kevnm", "EVENT-NAME-OF-20-CH", "EVENT-NAME-OF-20-"},
        {"kcmpnm", "", "        "},
        {"kinst", "SENSOR", "SENSOR  "},
    };
    for (const Case& c : cases) {
        setahdr(h.get(), c.name, c.text, &flag);
        EXPECT_EQ(flag, 0) << c.name;
        const char* slot = getahdr(h.get(), c.name, &flag);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(std::string(slot), c.stored) << c.name;
    }
    // The address is inside the record, not a copy.
    EXPECT_EQ(getahdr(h.get(), "kstnm", &flag), h->kstnm);
    EXPECT_EQ(getahdr(h.get(), "khole", &flag), h->khole);
    // " " is the second half of kevnm; setting it leaves the first half.
    setahdr(h.get(), "kevnm", "FIRSTHALF", &flag);
    setahdr(h.get(), " ", "SECOND", &flag);
    EXPECT_EQ(std::string(h->kevnm), std::string("FIRSTHALF") + "SECOND  ");
    EXPECT_EQ(getahdr(h.get(), "KSTNM", &flag), nullptr);
    EXPECT_EQ(flag, 1);
}

TEST(ExtHeader, MakehdrOfNullAndCopy) {
    Record h = fresh();
    ASSERT_NE(h, nullptr);
    int flag = -1;
    EXPECT_EQ(getehdr(h.get(), "iftype", &flag), 1);
    EXPECT_EQ(getlhdr(h.get(), "lpspol", &flag), 0);
    EXPECT_EQ(getlhdr(h.get(), "leven", &flag), 1);
    EXPECT_EQ(getnhdr(h.get(), "nvhdr", &flag), 6);
    EXPECT_EQ(getfhdr(h.get(), "b", &flag), -12345.0f);
    EXPECT_EQ(getehdr(h.get(), "idep", &flag), -12345);
    EXPECT_EQ(std::string(getahdr(h.get(), "kevnm", &flag)), "-12345  -12345  ");
    EXPECT_EQ(std::string(getahdr(h.get(), "kinst", &flag)), "-12345  ");
    h->b = 3.0f;
    Record c(makehdr(h.get()));
    EXPECT_EQ(std::memcmp(h.get(), c.get(), sizeof(KEBheader)), 0);
}

TEST(ExtHeader, GetfieldTakesTheFirstWordUpToItsCapacity) {
    struct Case {
        const char* src;
        int len;
        int capacity;
        const char* word;
    } cases[] = {
        {"npts      ", 10, 8, "npts"}, {"   npts", 7, 8, "npts"},      {"a b", 3, 8, "a"},
        {"kuser012345", 11, 8, "kuser012"}, {"   ", 3, 8, ""},          {"abc\0def", 7, 8, "abc"},
        {"  abcdef", 4, 8, "ab"},
    };
    for (const Case& c : cases) {
        char dst[18];
        std::memset(dst, ' ', static_cast<size_t>(c.capacity));
        dst[c.capacity] = '\0';
        getfield(c.src, c.len, dst);
        EXPECT_EQ(std::string(dst), c.word) << c.src;
    }
}

// A record of n files of the given lengths, evenly spaced unless xs is set
// for the file; samples 100*i + k. Its blocks are made as KEB makes those
// of the record it hands an entry point.
struct RecordOf {
    ext_files rec{};
    // File `uneven` is an unevenly spaced time series, file `spectrum` an
    // evenly spaced spectrum (IAMPH); both hold X values too.
    explicit RecordOf(std::initializer_list<int> lengths, int uneven = -1, int spectrum = -1) {
        inihdr();
        int n = static_cast<int>(lengths.size());
        rec.nfiles = n;
        rec.hdrs = static_cast<KEBheader**>(extalloc(n * sizeof(KEBheader*)));
        rec.ydata = static_cast<float**>(extalloc(n * sizeof(float*)));
        rec.xdata = static_cast<float**>(extalloc(n * sizeof(float*)));
        for (int i = 0; i < n; ++i) {
            rec.hdrs[i] = nullptr;
            rec.ydata[i] = rec.xdata[i] = nullptr;
        }
        int i = 0;
        for (int len : lengths) {
            rec.hdrs[i] = makehdr(nullptr);
            rec.hdrs[i]->npts = len;
            rec.hdrs[i]->leven = i == uneven ? 0 : 1;
            rec.hdrs[i]->iftype = i == spectrum ? *iamph : *itime;
            rec.ydata[i] = static_cast<float*>(extalloc(len * sizeof(float)));
            for (int k = 0; k < len; ++k) rec.ydata[i][k] = static_cast<float>(100 * i + k);
            if (i == uneven || i == spectrum) {
                rec.xdata[i] = static_cast<float*>(extalloc(len * sizeof(float)));
                for (int k = 0; k < len; ++k) rec.xdata[i][k] = static_cast<float>(-k);
            }
            ++i;
        }
    }
    ~RecordOf() {
        for (int i = 0; i < rec.nfiles; ++i) {
            extfree(rec.hdrs[i]);
            extfree(rec.ydata[i]);
            extfree(rec.xdata[i]);
        }
        extfree(rec.hdrs);
        extfree(rec.ydata);
        extfree(rec.xdata);
    }
};

TEST(ExtHeader, FortranFormsWorkByPositionAndCheckIt) {
    RecordOf r({3, 4});
    indata = &r.rec;
    int flag = -1, n = 0;
    const char padded[] = "npts        ";
    fgetnhdr_(std::array<int, 1>{2}.data(), padded, &n, &flag, sizeof padded - 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(n, 4);
    const char lead[] = "   npts";
    n = 0;
    int one = 1;
    fgetnhdr_(&one, lead, &n, &flag, sizeof lead - 1);
    EXPECT_EQ(n, 3);
    for (int pos : {0, 3, -1}) {
        n = 99;
        fgetnhdr_(&pos, "npts", &n, &flag, 4);
        EXPECT_EQ(flag, 1) << pos;
        EXPECT_EQ(n, 99) << pos;
        float v = 2.0f;
        fsetfhdr_(&pos, "user0", &v, &flag, 5);
        EXPECT_EQ(flag, 1) << pos;
    }
    float v = 2.5f;
    fsetfhdr_(&one, "user0 ", &v, &flag, 6);
    EXPECT_EQ(r.rec.hdrs[0]->user0, 2.5f);
    // Text: the first word of the value, and back with one blank after it.
    fsetahdr_(&one, "kstnm", "  ABC  rest", &flag, 5, 11);
    EXPECT_EQ(std::string(r.rec.hdrs[0]->kstnm), "ABC     ");
    char out[12];
    std::memset(out, '*', sizeof out);
    fgetahdr_(&one, "kstnm", out, &flag, 5, sizeof out);
    EXPECT_EQ(std::string(out, sizeof out), "ABC      ***");
    char tiny[4];
    std::memset(tiny, '*', sizeof tiny);
    fgetahdr_(&one, "kstnm", tiny, &flag, 5, sizeof tiny);  // cut to the text given
    EXPECT_EQ(std::string(tiny, sizeof tiny), "ABC ");
    indata = nullptr;
    fgetnhdr_(&one, "npts", &n, &flag, 4);
    EXPECT_EQ(flag, 1);
}

TEST(ExtHeader, SetupArgsJoinsTheWords) {
    char a[] = "A", bd[] = "BD";
    char* words[] = {a, bd};
    char* text = nullptr;
    int length = 0;
    ASSERT_EQ(setup_args(2, words, &text, &length), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(text, 6), "A BD  ");
    std::free(text);
}

// The second component goes over and comes back by the file's type: that
// of the unevenly spaced file 2 and of the spectrum 1 (LEVEN true).
TEST(ExtHeader, DataBlocksRoundTrip) {
    RecordOf r({2, 5, 3}, 2, 1);
    ext_files* rec = &r.rec;
    float *y = nullptr, *x = nullptr;
    int n = 0, maxlen = 0;
    ASSERT_EQ(setup_data(&rec, &y, &x, &n, &maxlen), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(maxlen, 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.rec.ydata[i], nullptr);
        EXPECT_EQ(r.rec.xdata[i], nullptr);
    }
    // File 0: 0 1 then padding; file 2's X block holds its X values.
    const float y0[] = {0, 1, 0, 0, 0};
    const float x1[] = {0, -1, -2, -3, -4};
    const float x2[] = {0, -1, -2, 0, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(y[k], y0[k]);
        EXPECT_EQ(x[5 + k], x1[k]);
        EXPECT_EQ(x[10 + k], x2[k]);
        EXPECT_EQ(x[k], 0.0f);
    }
    for (int k = 0; k < 15; ++k) y[k] *= 2;
    r.rec.hdrs[1]->npts = 4;  // shortened by the Fortran code
    ASSERT_EQ(retrieve_data(&rec, y, x, n, maxlen), 0);
    EXPECT_EQ(r.rec.ydata[1][3], 2 * 103.0f);
    EXPECT_EQ(r.rec.xdata[0], nullptr);
    ASSERT_NE(r.rec.xdata[1], nullptr);
    EXPECT_EQ(r.rec.xdata[1][3], -3.0f);
    ASSERT_NE(r.rec.xdata[2], nullptr);
    EXPECT_EQ(r.rec.xdata[2][2], -2.0f);
    EXPECT_EQ(r.rec.ydata[2][2], 2 * 202.0f);
}

TEST(ExtHeader, RetrieveRefusesLengthsBeyondTheBlocks) {
    RecordOf r({2, 3});
    ext_files* rec = &r.rec;
    float *y = nullptr, *x = nullptr;
    int n = 0, maxlen = 0;
    ASSERT_EQ(setup_data(&rec, &y, &x, &n, &maxlen), 0);
    r.rec.hdrs[1]->npts = 4;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(retrieve_data(&rec, y, x, n, maxlen), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: NPTS of output header outside the data blocks\n");
    ASSERT_NE(r.rec.ydata[0], nullptr);  // the files before it came back
    EXPECT_EQ(r.rec.ydata[1], nullptr);
}

// An array in a block whose length nobody noted (the system allocator's
// own, not asked for through KEB or a command library) is refused before
// anything is handed over, whatever the allocator would say it holds.
TEST(ExtHeader, SetupRefusesABlockOfUnknownLength) {
    RecordOf r({2, 3});
    ext_files* rec = &r.rec;
    float* own = static_cast<float*>(std::malloc(3 * sizeof(float)));
    extfree(r.rec.ydata[1]);
    r.rec.ydata[1] = own;
    float *y = nullptr, *x = nullptr;
    int n = 0, maxlen = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(setup_data(&rec, &y, &x, &n, &maxlen), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: input data array in a block of unknown length\n");
    EXPECT_EQ(r.rec.ydata[1], own);  // the record stays as it was
    r.rec.ydata[1] = nullptr;
    std::free(own);
}

}  // namespace
}  // namespace keb
