// The user-data block of a tree, its listing and its file, checked
// byte by byte with Python's struct.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "workset/dbltree.h"
#include "workset/userdata.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::python;
using testing::written;

// Runs the user-data block of a tree through its public routines and checks the result from
// outside. A filled block is written to a scratch file, then decoded by Python, read back into a
// second tree or compared as a listing; damaged bytes made by Python go the other way, into the
// reader. The base fixture clears the error list before a test and compares the tracked memory
// after it, so a test has to delete its trees and release the texts and matrices handed to it.
// Errors pile up in one list, so comparing the whole message only works from a cleared list.
class UserData : public testing::WorksetTest {
protected:
    // GoogleTest builds a new fixture object for each test, so tests don't see each other's files.
    // The directory goes with the object, after TearDown.
    testing::ScratchDir dir;
};

// Python's reading of a user-data file: its size, then each section with
// its size in bytes.
std::string describe_file(const std::string& path) {
    // The path travels as the text of python()'s input file, whose name is argv[1]; hence the
    // nested open. Numbers are read big-endian. A section's size counts from its label, and an
    // empty value list still gets its joining space, which is why a matrix of 0 rows is expected
    // as "0 " with the blank.
    return python(R"(
import struct, sys
b = open(open(sys.argv[1]).read().strip(), 'rb').read()
print(len(b))
at = 0
def word():
    global at
    v, = struct.unpack('>i', b[at:at+4]); at += 4; return v
def text():
    global at
    n = word(); t = b[at:at+n].decode(); at += n; return t
def values():
    global at
    n = word(); v = struct.unpack('>%df' % (2*n), b[at:at+8*n]); at += 8*n
    return ' '.join('%g%+gi' % (v[2*k], v[2*k+1]) for k in range(n))
while at < len(b):
    start = at
    label = b[at:at+3].decode(); at += 3
    if label == 'COM': out = [repr(text())]
    elif label == 'UDC':
        t = text(); v = values(); out = [repr(t), v, str(word())]
    elif label == 'UDM':
        t = text(); rows = word(); out = [repr(t), str(rows), '|'.join(values() for r in range(rows))]
    print('%s(%d)' % (label, at - start), ' '.join(out))
)", path);
}

TEST_F(UserData, FileLayouts) {
    // The expected sizes add up by hand: "hello" takes 3 label bytes, 4 of length and 5 of text,
    // so 12, and an unset matrix still takes 3 + 4 + 4 = 11, giving 23. A data comment of two
    // values takes 3 + 4 + 4 + 16 + 4 = 31, the last word being its index.
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so a case can't refer
        // to variables of the test.
        void (*fill)(DBlist);
        const char* file;
    } cases[] = {
        {"a tree text of five characters", [](DBlist t) { dblSetUserDataComment(t, "hello"); },
         "23\nCOM(12) 'hello'\nUDM(11) '' 0 \n"},
        {"a data comment of two values, no text",
         [](DBlist t) {
             DBdataComm dc = dblCreateDataComment(t);
             const complexf v[] = {{1.5f, -2}, {0.25f, 4}};
             dblSetUserDataComData(dc, v, 2);
             dblSetDCIndex(dc, 9);
         },
         "49\nCOM(7) ''\nUDC(31) '' 1.5-2i 0.25+4i 9\nUDM(11) '' 0 \n"},
        {"a matrix with its text",
         [](DBlist t) {
             complexf r0[] = {{1, 0}, {2, 0}}, r1[] = {{3, 1}, {4, 1}};
             complexf* rows[] = {r0, r1};
             // The rows are locals that are gone when the file is written, so the case relies on
             // the tree holding its own copy. Each row is stored with its own count: 3 + (4 + 4) +
             // 4 + 2 * (4 + 16) = 55 bytes.
             dblSetUserDataMatrixData(t, 2, 2, rows);
             dblSetUserDataMatrixComment(t, "grid");
         },
         "62\nCOM(7) ''\nUDM(55) 'grid' 2 1+0i 2+0i|3+1i 4+1i\n"},
    };
    for (const Case& c : cases) {
        DBlist t = dblNewTree();
        c.fill(t);
        // One name serves all cases, so each write after the first also has to replace an existing
        // file.
        std::string path = dir.file("ud");
        ASSERT_EQ(dblWriteUserData(t, path.c_str()), 1) << c.what;
        EXPECT_EQ(describe_file(path), c.file) << c.what;
        dblDeleteTree(t);
    }
}

TEST_F(UserData, WriteThenReadGivesTheSameBlock) {
    DBlist t = dblNewTree();
    dblSetUserDataComment(t, "tree text");
    // The three data comments differ in what they lack: k = 0 has a text and one value, k = 1 two
    // values but no text, k = 2 a text but no values.
    for (int k = 0; k < 3; ++k) {
        DBdataComm dc = dblCreateDataComment(t);
        if (k != 1) dblSetUserDataComComment(dc, ("comment " + std::to_string(k)).c_str());
        std::vector<complexf> v(static_cast<std::size_t>(k + 1), complexf{static_cast<float>(k), 0.5f});
        if (k != 2) dblSetUserDataComData(dc, v.data(), k + 1);
        dblSetDCIndex(dc, 10 + k);
        // Set to values other than those expected after reading, so that the checks on the second
        // tree can tell a lost field from a kept one.
        dblSetKebUserNum(dc, 4);
        dblSetDCType(dc, 8);
    }
    complexf r0[] = {{1, 2}, {3, 4}, {5, 6}};
    // Both rows point at the same array, so m[1][2].im further down is the 6 of r0's last value.
    complexf* rows[] = {r0, r0};
    dblSetUserDataMatrixData(t, 2, 3, rows);
    dblSetUserDataMatrixComment(t, "matrix");
    std::string path = dir.file("ud");
    ASSERT_EQ(dblWriteUserData(t, path.c_str()), 1);

    DBlist back = dblNewTree();
    // This text has to disappear: reading replaces the block's text and does not add to it.
    dblSetUserDataComment(back, "replaced");
    ASSERT_EQ(dblReadUserData(back, path.c_str(), 1), 1);
    auto listing = [](DBlist x) { return written([&](FILE* s) { dblPrintUserDataList(x, s); }); };
    EXPECT_EQ(listing(back), listing(t));
    EXPECT_EQ(written([&](FILE* s) { dblTableOfContents(back, s); }),
              "  1 UserData Comment struct. \n  1 UserData Matrix struct. \n  3 UserData DataComment structs. \n");
    char* text = dblGetUserDataComment(back);
    EXPECT_STREQ(text, "tree text");
    // The returned text is the caller's to release, as is the matrix below, which needs its row
    // count for that.
    tvFree(text);
    int nr = 0, nc = 0;
    complexf** m = dblGetUserDataMatrixData(back, &nr, &nc);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(nr, 2);
    EXPECT_EQ(nc, 3);
    EXPECT_EQ(m[1][2].im, 6.0f);
    dblFreeMatrix(m, nr);
    // A null first argument starts the search at the head of the list. Index 11 belongs to k = 1,
    // the data comment without a text.
    DBdataComm dc = dblGetNextDCMatchingIndex(nullptr, back, 11);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dblGetKebUserNum(dc), -1);  // user numbers and types are not in the file
    EXPECT_EQ(dblGetDCType(dc), 0);
    // The file holds a text of length 0 here, and it comes back as no text at all, not as an empty
    // string.
    EXPECT_EQ(dblGetUserDataComComment(dc), nullptr);
    EXPECT_EQ(dblGetNextDCKebUserMatch(back, 11, -1), dc);
    dblDeleteTree(t);
    dblDeleteTree(back);
}

// Files that end early, lie about their lengths or hold a ragged matrix
// give 0 with the library's message, and leave the tree as it was.
TEST_F(UserData, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        // Evaluated in a program where p stands for struct.pack, so the lengths and counts can be
        // given values that the bytes after them contradict.
        const char* bytes;  // Python expression of the file's bytes
        // A bad length in the opening text gives the "comment" message; a fault in the later
        // sections, or a file without any bytes, gives the "data" one.
        const char* message;
    } cases[] = {
        {"ragged matrix", "b'COM'+p('>i',0)+b'UDM'+p('>i',0)+p('>i',2)+p('>i',2)+p('>4f',1,2,3,4)+p('>i',1)+p('>2f',5,6)",
         "ERROR: Problem reading data from UserData file. \n"},
        {"truncated values", "b'COM'+p('>i',0)+b'UDC'+p('>i',0)+p('>i',3)+p('>2f',1,2)",
         "ERROR: Problem reading data from UserData file. \n"},
        {"text longer than the file", "b'COM'+p('>i',1000)+b'abc'", "ERROR: Problem reading comment from UserData file. \n"},
        {"huge count", "b'COM'+p('>i',0)+b'UDC'+p('>i',0)+p('>i',0x7fffffff)",
         "ERROR: Problem reading data from UserData file. \n"},
        {"negative length", "b'COM'+p('>i',-5)", "ERROR: Problem reading comment from UserData file. \n"},
        {"ends after a data comment", "b'COM'+p('>i',0)+b'UDC'+p('>i',0)+p('>i',0)+p('>i',3)",
         "ERROR: Problem reading data from UserData file. \n"},
        {"empty file", "b''", "ERROR: Problem reading data from UserData file. \n"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("bad");
        python(std::string("import struct, sys\np = struct.pack\nopen(") + "'" + path + "', 'wb').write(" + c.bytes + ")\n");
        DBlist t = dblNewTree();
        dblSetUserDataComment(t, "kept");
        // The list would otherwise still hold the error of the case before, and the count of 1
        // below would fail from the second case on.
        dblClearErrorList();
        EXPECT_EQ(dblReadUserData(t, path.c_str(), 1), 0) << c.what;
        EXPECT_EQ(dblGetNumErrors(), 1) << c.what;
        EXPECT_EQ(std::string(dblGetErrorMessage()), std::string("Summary of current errors:\n") + c.message + "\n")
            << c.what;
        // In the ragged case an empty tree text is read without trouble before the matrix fails,
        // so "kept" shows that a failed read does not leave a half-replaced block.
        char* text = dblGetUserDataComment(t);
        EXPECT_STREQ(text, "kept") << c.what;
        tvFree(text);
        dblDeleteTree(t);
    }
    // Data comments followed by another label: those read are kept.
    std::string path = dir.file("other");
    // The data comment is complete (text "x", value 7+8i, index 5) and XYZ is no label of the
    // format. Unlike a file that simply ends at this point, this one is accepted.
    python("import struct\np = struct.pack\nopen('" + path +
           "', 'wb').write(b'COM'+p('>i',2)+b'hi'+b'UDC'+p('>i',1)+b'x'+p('>i',1)+p('>2f',7,8)+p('>i',5)+b'XYZ'+p('>i',0))\n");
    DBlist t = dblNewTree();
    EXPECT_EQ(dblReadUserData(t, path.c_str(), 0), 1);
    EXPECT_EQ(written([&](FILE* s) { dblPrintUserDataList(t, s); }),
              "UserData DC contents: x (7.000000 + 8.000000i)\n");
    dblDeleteTree(t);
}

TEST_F(UserData, WritingWithoutABlockOrAPath) {
    // A new tree has no user-data block. Writing it returns 0 but records no error and creates no
    // file.
    DBlist t = dblNewTree();
    std::string path = dir.file("none");
    EXPECT_EQ(dblWriteUserData(t, path.c_str()), 0);
    EXPECT_EQ(dblGetNumErrors(), 0);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
    // Gives the tree a block, so that the next write fails for its missing path and not for want
    // of a block.
    dblSetUserDataComment(t, "x");
    EXPECT_EQ(dblWriteUserData(t, nullptr), 0);
    EXPECT_EQ(dblWriteUserData(nullptr, path.c_str()), 0);
    EXPECT_EQ(dblReadUserData(t, dir.file("missing").c_str(), 0), 0);
    // The three errors stand in the order of the calls, each followed by a blank line.
    EXPECT_EQ(std::string(dblGetErrorMessage()),
              "Summary of current errors:\nERROR: No filename specified in dblWriteUserData.\n\n"
              "ERROR: Null input tree in dblWriteUserData.\n\n"
              "ERROR: Could not open UserData file " + dir.file("missing") + "\n\n");
    dblDeleteTree(t);
}

// The file is written beside an older file of its name: under a file-size
// limit that cuts it the write fails with the system's reason and the older
// file stays byte for byte, with no temporary beside it; a whole write
// replaces it and keeps its mode.
TEST_F(UserData, AWriteThatFailsKeepsTheOlderFile) {
    const std::string path = dir.file("ud");
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("the user's file\n", f);
        std::fclose(f);
    }
    // Differs from the 0600 that mkstemp gives and from the usual 0644, so a mode that was not
    // carried over would show.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    DBlist t = dblNewTree();
    // Far more than the 1000 bytes allowed below, so the file cannot be written whole.
    dblSetUserDataComment(t, std::string(5000, 'c').c_str());
    dblClearErrorList();
    {
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // By default this signal ends the process. Ignored, it lets the write fail with EFBIG,
        // whose text "File too large" is expected in the message.
        const sighandler_t handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved;
        // Only the soft limit is lowered; an unprivileged process may raise that again up to the
        // hard limit.
        r.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &r);
        // EXPECT and not ASSERT: the test must go on to restore the limit and the handler, or
        // later tests and child processes would run under them.
        EXPECT_EQ(dblWriteUserData(t, path.c_str()), 0);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, handler);
    }
    EXPECT_EQ(std::string(dblGetErrorMessage()),
              "Summary of current errors:\nERROR: Problem writing data to UserData file (File too large). \n\n");
    EXPECT_EQ(python("import os, sys\nd = open(sys.argv[1]).read().strip()\n"
                     "print(sorted(os.listdir(d)), open(d + '/ud').read(), end='')\n",
                     dir.path),
              "['ud'] the user's file\n");
    dblClearErrorList();
    EXPECT_EQ(dblWriteUserData(t, path.c_str()), 1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The text section, then the empty matrix section: 5007 + 11 = 5018 bytes.
    EXPECT_EQ(st.st_size, 3 + 4 + 5000 + 3 + 4 + 4);
    dblDeleteTree(t);
}

TEST_F(UserData, BlockRoutines) {
    DBlist t = dblNewTree();
    complexf r0[] = {{1, 1}};
    complexf* rows[] = {r0};
    dblSetUserDataMatrixData(t, 1, 1, rows);
    dblSetUserDataMatrixData(t, 0, 1, rows);  // 0 rows: unchanged
    int nr = 0, nc = 0;
    complexf** m = dblGetUserDataMatrixData(t, &nr, &nc);
    EXPECT_EQ(nr, 1);
    dblFreeMatrix(m, nr);

    // The checks below rely on creation order being list order: a, b, c.
    DBdataComm a = dblCreateDataComment(t), b = dblCreateDataComment(t), c = dblCreateDataComment(t);
    dblSetUserDataComComment(b, "middle");
    EXPECT_EQ(dblGetNextMatchingDataComment(nullptr, t, "middle"), b);
    // Taking out the middle one must mend both directions, so the next link of a and the prev link
    // of c are checked. Removing a afterwards covers the head of the list.
    dblDeleteUserDataComStruct(b, t);
    EXPECT_EQ(dblGetNextDataComment(a, t), c);
    EXPECT_EQ(static_cast<DataComment*>(c)->prev, a);
    dblDeleteUserDataComStruct(a, t);
    EXPECT_EQ(dblGetNextDataComment(nullptr, t), c);

    const complexf one[] = {{1.5f, 0}};
    dblSetUserDataComData(c, one, 1);
    EXPECT_EQ(written([&](FILE* s) { dblPrintUserDataInstance(c, s); }),
              "UserData DC contents: [NULL comment] (1.500000 + 0.000000i)\n");
    const complexf two[] = {{1, 2}, {3, 4}};
    // Replaces the single value set before. One value is listed on the line of the text; two or
    // more each get a line of their own, with a blank line at the end.
    dblSetUserDataComData(c, two, 2);
    dblSetUserDataComComment(c, "two");
    EXPECT_EQ(written([&](FILE* s) { dblPrintUserDataInstance(c, s); }),
              "UserData DC contents: two \n(1.000000 + 2.000000i)\n(3.000000 + 4.000000i)\n\n");
    DBdataComm empty = dblCreateDataComment(t);
    EXPECT_EQ(written([&](FILE* s) { dblPrintUserDataInstance(empty, s); }),
              "UserData DC contents: [NULL comment] [NULL data] \n");

    EXPECT_EQ(dblCreateDataComment(nullptr), nullptr);
    // The list was last cleared in SetUp, so this exact text also shows that no earlier call of
    // the test, the refused matrix of 0 rows included, recorded an error.
    EXPECT_STREQ(dblGetErrorMessage(), "Summary of current errors:\nERROR: Null Tree struc in dblCreateDataComment.\n\n");
    dblDeleteTree(t);
}

}  // namespace
}  // namespace keb
