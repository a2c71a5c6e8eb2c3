// The waveform sample reader, against sample files written by Python's
// struct (and an e1 encoder written from the format's group table).
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "workset/dbltree.h"
#include "workset/seismograms.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::add;
using testing::put;
using testing::python;

// e1 encoder: blocks of ints, compressed (kind 0, with `passes`
// differencing passes) or plain (kind 1), groups chosen greedily from the
// six group shapes.
const char* kE1 = R"(
import struct
SHAPES = [(0, '0', 2, 7, 9), (3, '1101', 2, 5, 12), (2, '1100', 1, 4, 7), (4, '1110', 2, 4, 15),
          (1, '10', 1, 3, 10), (5, '1111', 1, 1, 28)]
def fits(v, bits): return -(1 << (bits - 1)) <= v < (1 << (bits - 1))
def compressed(values, passes, check=None):
    d = list(values)
    for p in range(passes):
        d = [d[0]] + [d[k] - d[k - 1] for k in range(1, len(d))]
    bits, k = '', 0
    while k < len(d):
        for code, prefix, words, count, width in SHAPES:
            if len(d) - k >= count and all(fits(v, width) for v in d[k:k + count]):
                bits += prefix + ''.join(format(v & ((1 << width) - 1), '0%db' % width) for v in d[k:k + count])
                bits += '0' * (32 * words - len(prefix) - count * width)
                k += count
                break
    data = b''.join(struct.pack('>I', int(bits[i:i + 32], 2)) for i in range(0, len(bits), 32))
    last = values[-1] if check is None else check
    return struct.pack('>hhb', 8 + len(data), len(values), passes) + struct.pack('>i', last)[1:] + data
def plain(values):
    return struct.pack('>hhb', 8 + 4 * len(values), len(values), 0x10) + b'\0\0\0' + struct.pack('>%di' % len(values), *values)
)";

// Gives each test a scratch directory for sample files and an empty tree for the rows that point
// at them. A test writes a file, adds a row naming it and reads that row, checking both the
// printed text and the samples. TearDown also clears the path settings, since a crop or prepend
// left behind would redirect the reads of later tests.
class Seismograms : public testing::WorksetTest {
protected:
    testing::ScratchDir dir;
    DBlist tree = nullptr;
    void SetUp() override {
        WorksetTest::SetUp();
        tree = dblNewTree();
    }
    void TearDown() override {
        dblDeleteTree(tree);
        dblSetPathSettings(nullptr, nullptr);
        WorksetTest::TearDown();
    }
    // Writes a file with the bytes of a Python expression (struct as s).
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir.file(name);
        // The encoder text goes in front, so the expression may call compressed and plain. The
        // path sits inside single quotes and must not contain one.
        python(std::string(kE1) + "s = struct\nopen('" + path + "', 'wb').write(" + bytes + ")\n");
        return path;
    }
    // Only describes the samples: nothing is read and no sample array is set here. foff is the
    // byte offset at which they start in the file.
    wfdiscList* row(const std::string& d, const std::string& file, const char* type, int n, int foff = 0) {
        auto* w = add<15>(tree);
        put(w->element->dir, d.c_str());
        put(w->element->dfile, file.c_str());
        put(w->element->dattype, type);
        w->element->nsamp = n;
        w->element->foff = foff;
        return w;
    }
    // Reads the row; returns what the reader printed.
    static std::string read(wfdiscList* w, int expected_result) {
        ::testing::internal::CaptureStdout();
        // The reader reports through standard output as well as its result, so the output is
        // captured and added to the message of a wrong result.
        int r = dblGetSeismograms(w, nullptr, nullptr);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, expected_result) << out;
        return out;
    }
};

// A missing array becomes an empty vector, so a failed read shows as a mismatch and not as a
// crash. n must not exceed the length of the array.
std::vector<float> values(const float* a, int n) { return a == nullptr ? std::vector<float>{} : std::vector<float>(a, a + n); }

TEST_F(Seismograms, EveryDatatype) {
    struct Case {
        const char* type;
        const char* bytes;  // after 5 bytes of something else
        std::vector<float> expected;
    } cases[] = {
        {"t4", "s.pack('>3f', 1.5, -2.25, 1e10)", {1.5f, -2.25f, 1e10f}},
        {"f4", "b''.join(bytes([b[1], b[0], b[3], b[2]]) for b in (s.pack('>f', v) for v in (1.5, -7.0)))", {1.5f, -7.0f}},
        {"t8", "s.pack('>2d', 0.1, -3.5)", {0.1f, -3.5f}},
        {"f8", "s.pack('>2d', 0.1, -3.5)", {0.1f, -3.5f}},
        {"s4", "s.pack('>3i', 1, -2, 2147483647)", {1.0f, -2.0f, 2147483647.0f}},
        {"i4", "s.pack('>2i', 1, -2)", {1.0f, -2.0f}},
        {"s2", "s.pack('>3h', 1, -1, 32767)", {1.0f, -1.0f, 32767.0f}},
        {"i2", "bytes([0, 1, 255, 254])", {1.0f, -2.0f}},
        {"g2", "s.pack('>4H', 0x1FFF, 0x5FFF, 0x0000, 0xC000)", {0.0f, 0.0f, -8191.0f, -8191.0f * 128}},
        {"s3", "bytes([0x7F, 0xFF, 0xFF, 0x80, 0, 0, 0xFF, 0xFF, 0xFF])", {8388607.0f, -8388608.0f, -1.0f}},
    };
    // The five leading bytes put the samples at an odd offset, so a reader that ignored foff or
    // rounded it would give other values. In the g2 case the low 14 bits minus 8191 are scaled by
    // a gain from the top two: 0x5FFF gives 8191 - 8191 = 0, and 0xC000 gives -8191 * 128.
    for (const Case& c : cases) {
        write("w.w", std::string("b'12345' + ") + c.bytes);
        auto* w = row(dir.path, "w.w", c.type, static_cast<int>(c.expected.size()), 5);
        std::string printed = read(w, 1);
        EXPECT_EQ(printed, dir.path + "/w.w\n") << c.type;
        EXPECT_EQ(values(w->seis->i, w->element->nsamp), c.expected) << c.type;
        // Types with one value per sample fill the i array alone; r stays null and the trace is
        // not marked complex.
        EXPECT_EQ(w->seis->r, nullptr) << c.type;
        EXPECT_EQ(w->seis->Cmplx, 0) << c.type;
    }

    // The file holds all the real parts first and then all the imaginary ones, not pairs.
    write("ri.w", "s.pack('>6f', 1, 2, 3, -1, -2, -3)");
    auto* w = row(dir.path, "ri.w", "ri", 3, -1);  // a negative offset reads from the start
    read(w, 1);
    EXPECT_EQ(values(w->seis->r, 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(values(w->seis->i, 3), (std::vector<float>{-1, -2, -3}));
    EXPECT_EQ(w->seis->Cmplx, 1);
}

// Files longer than one read of the reader: every sample of the 4-byte
// forms arrives converted across the pieces, and a file that ends inside
// its last piece gives no samples.
TEST_F(Seismograms, FourByteFormsOverManyReads) {
    const int n = 300000;  // 1.2 MB
    struct Case {
        const char* type;
        const char* bytes;
        float (*value)(int k);
    } cases[] = {
        {"t4", "s.pack('>%df' % N, *[k * 0.5 - 1000 for k in range(N)])", [](int k) { return k * 0.5f - 1000; }},
        {"f4", "b''.join(bytes([b[1], b[0], b[3], b[2]]) for b in (s.pack('>f', k * 0.5 - 1000) for k in range(N)))",
         [](int k) { return k * 0.5f - 1000; }},
        {"s4", "s.pack('>%di' % N, *[k * 7 - 100000 for k in range(N)])",
         [](int k) { return static_cast<float>(k * 7 - 100000); }},
    };
    for (const Case& c : cases) {
        write("long.w", "(lambda N: " + std::string(c.bytes) + ")(" + std::to_string(n) + ")");
        auto* w = row(dir.path, "long.w", c.type, n);
        read(w, 1);
        std::vector<float> expected(static_cast<std::size_t>(n));
        // The comparison can be exact: the steps of 0.5 and the integers, which stay below 2^24,
        // are all held by a float without rounding.
        for (int k = 0; k < n; ++k) expected[static_cast<std::size_t>(k)] = c.value(k);
        EXPECT_EQ(values(w->seis->i, w->element->nsamp), expected) << c.type;

        // One sample more than the file has: 300001 samples need 1200004 bytes, and only 1200000
        // are there.
        auto* cut = row(dir.path, "long.w", c.type, n + 1);
        read(cut, 0);
        EXPECT_EQ(cut->seis->i, nullptr) << c.type;
    }
}

TEST_F(Seismograms, CompressedBlocks) {
    // The lists suit different blocks. b has jumps and goes in plain; c is a straight line, so two
    // differencing passes turn it into 3, 2, 0, 0 and so on.
    std::vector<int> a, b = {100000, -100000, 5, 7, 2000000}, c;
    for (int k = 0; k < 40; ++k) a.push_back(k * k - 300 + (k % 3) * 1000);
    for (int k = 0; k < 23; ++k) c.push_back(5 * k + 3);
    auto list = [](const std::vector<int>& v) {
        std::string s = "[";
        for (int x : v) s += std::to_string(x) + ",";
        return s + "]";
    };
    // Four zero bytes stand between the first two blocks, and the reader must step over them. The
    // plain block carries zero check bytes though its last value is 2000000, so the check applies
    // to compressed blocks only. The last block lies beyond the samples asked for.
    write("e1.w", "compressed(" + list(a) + ", 1) + b'\\0\\0\\0\\0' + plain(" + list(b) + ") + compressed(" + list(c) +
                      ", 2) + compressed([1, 2, 3], 0)");
    std::vector<float> expected;
    for (const auto* v : {&a, &b, &c})
        for (int x : *v) expected.push_back(static_cast<float>(x));
    // n is 40 + 5 + 23 = 68, which leaves out the final block of three: reading must stop once n
    // samples are there.
    auto* w = row(dir.path, "e1.w", "e1", static_cast<int>(expected.size()));
    read(w, 1);
    EXPECT_EQ(values(w->seis->i, w->element->nsamp), expected);

    // A failed check value, a block running past n, a file that ends
    // early: the trace fails and keeps what it had.
    const float before[] = {9.0f};
    struct Bad {
        const char* what;
        const char* bytes;
        int n;
    } bad[] = {
        {"check value", "compressed([1, 2, 3], 1, check=4)", 3},
        {"past n", "compressed([1, 2, 3, 4], 1)", 3},
        {"ends early", "compressed([1, 2, 3], 1)", 5},
        {"unknown kind", "s.pack('>hhb', 12, 1, 0x20) + b'\\0\\0\\1' + s.pack('>i', 1)", 1},
    };
    // Each entry spoils one thing. The first claims 4 as its last value where the data ends in 3;
    // the last has a correct length, 8 + 4 = 12, and check value, and only its kind byte is wrong.
    for (const Bad& x : bad) {
        write("bad.w", x.bytes);
        auto* r = row(dir.path, "bad.w", "e1", x.n);
        dblSetTraceData(r, IMAGDATA, before, 1);
        // Set after the data, so the row asks for x.n samples while its array still holds one.
        // That is why only one value is compared below.
        r->element->nsamp = x.n;
        EXPECT_EQ(read(r, 0), "ERROR: Problem reading seismogram file " + dir.path + "/bad.w\n") << x.what;
        EXPECT_EQ(values(r->seis->i, 1), std::vector<float>{9.0f}) << x.what;
    }
}

TEST_F(Seismograms, Failures) {
    write("short.w", "s.pack('>2f', 1, 2)");
    const float before[] = {4.0f, 5.0f};
    struct Case {
        const char* what;
        const char* type;
        int n, foff;
        const char* message;  // after the path, %s marking it
    } cases[] = {
        {"short file", "t4", 3, 0, "ERROR: Problem reading seismogram file %s\n"},
        {"offset at the end", "s2", 1, 8, "ERROR: Problem reading seismogram file %s\n"},
        {"capital code", "T4", 2, 0, "%s\nERROR: Unknown data type (T4).\n"},
        {"null sample count", "t4", -1, 0, "ERROR: Could not allocate data in dblGetSeismogram.\n"},
    };
    // The file is 8 bytes long: three t4 samples need 12, and an s2 sample at offset 8 finds
    // nothing. The expected texts also show the order of work: a bad count fails before the path
    // is printed, an unknown type after it.
    for (const Case& c : cases) {
        auto* w = row(dir.path, "short.w", c.type, 2);
        dblSetTraceData(w, IMAGDATA, before, 2);
        w->element->nsamp = c.n;
        w->element->foff = c.foff;
        std::string expect = c.message;
        auto at = expect.find("%s");
        // The marker is replaced by hand because one of the messages has none.
        if (at != std::string::npos) expect.replace(at, 2, dir.path + "/short.w");
        EXPECT_EQ(read(w, 0), expect) << c.what;
        EXPECT_EQ(values(w->seis->i, 2), (std::vector<float>{4.0f, 5.0f})) << c.what;
    }
    auto* missing = row(dir.path, "none.w", "t4", 1);
    EXPECT_EQ(read(missing, 0), "ERROR: Could not open seismogram file " + dir.path + "/none.w\n");
    EXPECT_EQ(dblGetNumErrors(), 0);  // none of these enters the error list
}

TEST_F(Seismograms, PathsCropAndPrepend) {
    // Relative paths: work inside the scratch directory.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The working directory belongs to the whole process and is put back at the end. Up to there
    // the test uses EXPECT only, since an ASSERT would return early and leave later tests in this
    // directory.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    python("import os\nos.makedirs('a/b')\nos.makedirs('mnt/wf')\nimport struct\n"
           "open('a/b/x.w', 'wb').write(struct.pack('>f', 1))\nopen('mnt/wf/y.w', 'wb').write(struct.pack('>f', 2))\n");
    auto* w = row("a//b///", "x.w", "t4", 1);
    EXPECT_EQ(read(w, 1), "a/b/x.w\n");

    struct Case {
        const char* crop;
        const char* dir;
        const char* after;
    } crops[] = {{"/old", "/old/wf", "/wf"}, {"/old", "/oldwf", "/wf"}, {"/old", "/old", "/"}, {"/old", "/new/wf", "/new/wf"}};
    // Cropping compares characters, not path components: "/oldwf" loses "/old" and gets a slash in
    // front of "wf". A path that does not match stays as it is and adds one error, yet the call
    // still returns 1.
    for (const Case& c : crops) {
        char d[65];
        std::snprintf(d, sizeof d, "%s", c.dir);
        // Cleared for each case, so the count belongs to that case alone. The mismatch comes last,
        // which leaves its message for the check after the loop.
        dblClearErrorList();
        EXPECT_EQ(CropPath(d, sizeof d, c.crop), 1);
        EXPECT_STREQ(d, c.after) << c.dir;
        EXPECT_EQ(dblGetNumErrors(), std::strcmp(c.dir, "/new/wf") == 0 ? 1 : 0) << c.dir;
    }
    EXPECT_STREQ(dblGetErrorMessage(),
                 "Summary of current errors:\nERROR: Expecting to crop: \n/old\nfrom path:\n/new/wf\nbut could not match.\n\n");

    // Crop /old, prepend mnt: the row's dir is rewritten, and a second read
    // crops again and fails.
    dblSetPathSettings([] { return "/old"; }, [] { return "mnt"; });
    auto* y = row("/old/wf", "y.w", "t4", 1);
    EXPECT_EQ(read(y, 1), "mnt/wf/y.w\n");
    // "/old/wf" is cropped to "/wf" and joined to "mnt" with a slash, which gives the double one.
    // Repeated separators are removed only from the path that is opened and printed.
    EXPECT_STREQ(y->element->dir, "mnt//wf");
    dblClearErrorList();
    read(y, 0);
    EXPECT_EQ(dblGetNumErrors(), 1);

    // A prepended dir that would not fit in its field fails and leaves dir.
    dblSetPathSettings(nullptr, [] { return "/a/very/long/directory/name/that/leaves/no/room/for/the/rest"; });
    // The prepended directory has 60 characters; with a slash and the 8 of "/wf/more" it comes to
    // 69.
    auto* z = row("/wf/more", "y.w", "t4", 1);
    EXPECT_EQ(read(z, 0).substr(0, 38), "ERROR: Could not open seismogram file ");
    EXPECT_STREQ(z->element->dir, "/wf/more");
    ASSERT_EQ(chdir(here), 0);
}

TEST(SampleConversions, GainRangedAndSwapped) {
    const unsigned char g2[] = {0x1F, 0xFF, 0x00, 0x00, 0xC0, 0x00, 0x40, 0x00};
    float out[4];
    g2tofloat(g2, out, 4);
    // The same offset and gain as in the file test, with the gain step of 4 added: 0x4000 has zero
    // in its low bits, hence -8191 * 4.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.0f, -8191.0f, -8191.0f * 128, -8191.0f * 4}));
    float v[1] = {1.5f};
    vaxSwapF4(v, 1);
    // Exchanging bytes within pairs undoes itself when repeated, so this shows that no byte is
    // lost, not which bytes change places.
    vaxSwapF4(v, 1);
    EXPECT_EQ(v[0], 1.5f);
    char p[] = "//a///b//";
    StripDuplicateSeparators(p);
    // Runs of separators shrink to one, also at the start and the end, where they are not removed.
    // The text is edited in place, so it must be a writable array.
    EXPECT_STREQ(p, "/a/b/");
}

}  // namespace
}  // namespace keb
