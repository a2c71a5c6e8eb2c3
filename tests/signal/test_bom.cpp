// Loading and releasing the operand of the binary operations in the spare
// trace-memory entry, and the module-8 dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "datafile/kebimage.h"
#include "runtime/charlist.h"
#include "signal/bom.h"

namespace keb {
namespace {

class Operand : public KebFiles {
protected:
    void SetUp() override {
        KebFiles::SetUp();
        inibom();
        addfile("one");
        addfile("two");
    }
    void TearDown() override {
        int nerr = 0;
        relbfl(&nerr);
        KebFiles::TearDown();
    }
    // Writes an operand file and makes the binary file list hold it.
    void operand(const std::string& name, const Image& image) {
        image.write(path(name));
        setfield(kmbom.kbfl, MDFLNAMES + 1, "");
        int nerr = 0;
        putcl(kmbom.kbfl, MDFLNAMES + 1, path(name).c_str(), static_cast<int>(path(name).size()) + 1, &nerr);
        cmbom.nbfl = 1;
    }
    static int blocks() {
        int n = 0;
        for (int s = 1; s < cmmem.nallocated; ++s) n += cmmem.kebmem[s] != nullptr;
        return n;
    }
};

TEST_F(Operand, LoadsIntoTheSpareEntryOnceAndReleases) {
    Image im(5);
    im.txt(text::KSTNM, "OPER");
    operand("op.keb", im);
    const int before = blocks();

    int nlen = 0, ndx1 = 0, ndx2 = 0, nerr = 0;
    getbfl(1, 0, &nlen, &ndx1, &ndx2, &nerr);  // header only
    ASSERT_EQ(nerr, 0) << message();
    EXPECT_EQ(nlen, 5);
    EXPECT_EQ(ndx1, 0);
    relbfl(&nerr);
    EXPECT_EQ(blocks(), before);

    getbfl(1, 1, &nlen, &ndx1, &ndx2, &nerr);
    ASSERT_EQ(nerr, 0) << message();
    EXPECT_EQ(cmdfm.ndfl, 2);  // the operand is not a data file
    EXPECT_EQ(Ndxhdr[3], cmbom.ndxhbf);
    EXPECT_EQ(Ndxdta(3, 1), ndx1);
    EXPECT_EQ(nlen, 5);
    EXPECT_EQ(ndx2, 0);
    EXPECT_EQ(cmmem.kebmem[ndx1][4], 5.0f);
    EXPECT_EQ(fieldtext(kstnm, 9), "OPER");

    // Asked again after another header became current: no new read, its
    // header current again.
    current(1);
    const int loaded = blocks();
    int nlen2 = 0, a = 0, c = 0;
    getbfl(1, 1, &nlen2, &a, &c, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(a, ndx1);
    EXPECT_EQ(blocks(), loaded);
    EXPECT_EQ(fieldtext(kstnm, 9), "OPER");

    relbfl(&nerr);
    EXPECT_EQ(blocks(), before);
    EXPECT_EQ(Ndxhdr[3], 0);
    EXPECT_EQ(cmbom.ibflc, 0);
    EXPECT_EQ(cmdfm.idflc, 0);  // no later store can reach the spare entry
}

TEST_F(Operand, NumberOutsideTheListIs1804) {
    operand("op.keb", Image(3));
    for (int n : {0, 2}) {
        int nlen = 7, ndx1 = 7, ndx2 = 7, nerr = 0;
        getbfl(n, 1, &nlen, &ndx1, &ndx2, &nerr);
        EXPECT_EQ(nerr, 1804);
        EXPECT_NE(message().find(std::to_string(n)), std::string::npos);
        EXPECT_EQ(nlen + ndx1 + ndx2, 0);
        clrmsg();
    }
}

// A file that fails to read leaves nothing behind once released.
TEST_F(Operand, FailedLoadIsReleasedWhole) {
    Image im(100);
    im.bytes.resize(700);  // the header announces more samples than there are
    operand("short.keb", im);
    const int before = blocks();
    int nlen = 0, ndx1 = 0, ndx2 = 0, nerr = 0;
    getbfl(1, 1, &nlen, &ndx1, &ndx2, &nerr);
    EXPECT_NE(nerr, 0);
    EXPECT_EQ(cmbom.ibflc, 0);
    relbfl(&nerr);
    EXPECT_EQ(blocks(), before);
}

// Releasing when no operand is loaded frees nothing, whatever numbers the
// spare entry's table fields happen to hold.
TEST_F(Operand, ReleaseWithoutOperandLeavesOtherBlocksAlone) {
    Ndxhdr[3] = Ndxhdr[1];
    Ndxdta(3, 1) = Ndxdta(2, 1);
    const int before = blocks();
    int nerr = 0;
    relbfl(&nerr);
    EXPECT_EQ(blocks(), before);
    EXPECT_NE(cmmem.kebmem[Ndxhdr[1]], nullptr);
    Ndxhdr[3] = 0;
    Ndxdta(3, 1) = 0;
}

TEST_F(Operand, UnknownIndexIsAnInternalError) {
    for (int index : {0, 7}) {
        int nerr = 0;
        xbomc(index, &nerr);
        EXPECT_EQ(nerr, 901);
        EXPECT_NE(message().find("in XBOMC"), std::string::npos);
        clrmsg();
    }
}

}  // namespace
}  // namespace keb
