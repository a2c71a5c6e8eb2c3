// Table trees: rows, indexes, walking and deleting, copying, samples and
// the table of contents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "workset/css_null.h"
#include "workset/dbltree.h"
#include "workset/userdata.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::WorksetTest;
using testing::add;
using testing::written;

// TEST_F builds a new fixture object for each test. Several tests compare error counts or the
// whole error text, so the error list has to be empty when they start.
class Tree : public WorksetTest {};

TEST_F(Tree, NewTreeIsEmpty) {
    DBlist tree = dblNewTree();
    EXPECT_EQ(dblGetNumWaveformsInMemory(tree), 0);
    EXPECT_EQ(written([&](FILE* s) { dblTableOfContents(tree, s); }), "No UserData struct. \n");
    // Table 14 and codes outside the tables make nothing and record nothing.
    for (int code : {14, 0, 18, -1}) EXPECT_EQ(dblCreateTableInstance(tree, code), nullptr) << code;
    // A bad table code is silent, unlike a null tree, which records an error in
    // NullTreesAreRefused.
    EXPECT_EQ(dblGetNumErrors(), 0);
    dblDeleteTree(tree);
}

TEST_F(Tree, NewWfdiscRowStartsWithNoSamples) {
    DBlist tree = dblNewTree();
    auto* w = add<15>(tree);
    EXPECT_EQ(w->element->nsamp, 0);
    EXPECT_EQ(w->seis->r, nullptr);
    EXPECT_EQ(w->seis->i, nullptr);
    EXPECT_EQ(w->seis->Cmplx, 0);
    wfdisc expected = wfdisc_null;
    expected.nsamp = 0;
    // Compares the whole record, padding included, so a new row has to match wfdisc_null byte for
    // byte except for nsamp.
    EXPECT_EQ(std::memcmp(w->element, &expected, sizeof expected), 0);
    dblDeleteTree(tree);
}

TEST_F(Tree, IndexesAreUniqueAcrossTrees) {
    DBlist a = dblNewTree(), b = dblNewTree();
    std::vector<int> seen;
    for (int k = 0; k < 3; ++k) seen.push_back(dblGetTableIndex(1, add<1>(a)));
    // Indexes keep rising across trees and tables: a row of table 2 in b gets a higher one than
    // the rows of table 1 added to a before it.
    int first_b = dblGetTableIndex(2, add<2>(b));
    for (int i : seen) EXPECT_GT(first_b, i);
    EXPECT_LT(seen[0], seen[1]);
    // A copied tree's rows get new indexes.
    DBlist c = dblCopyTree(a);
    EXPECT_GT(dblGetTableIndex(1, dblFirst<1>(c)), first_b);
    // Looking a row up by index: found in its own table, refused in another.
    EXPECT_EQ(dblGetTableInstance(a, 1, seen[1]), dblFirst<1>(a)->next);
    EXPECT_EQ(dblGetTableInstance(a, 2, seen[1]), nullptr);
    EXPECT_STREQ(dblGetErrorMessage(),
                 "Summary of current errors:\nERROR: Invalid table index in dblGetTableInstance.\n\n");
    // An unusable table code or a null row gives index 0.
    EXPECT_EQ(dblGetTableIndex(14, dblFirst<1>(a)), 0);
    EXPECT_EQ(dblGetTableIndex(1, nullptr), 0);
    dblDeleteTree(a);
    dblDeleteTree(b);
    dblDeleteTree(c);
}

TEST_F(Tree, DeletingKeepsTheListLinked) {
    DBlist tree = dblNewTree();
    std::vector<eventList*> rows;
    for (int k = 1; k <= 4; ++k) {
        rows.push_back(add<4>(tree));
        rows.back()->element->evid = k;
    }
    auto evids = [&] { return testing::column<4>(tree, [](const event& e) { return std::to_string(e.evid); }); };
    // The four deletions take a head, a middle, a tail and a sole row, since each relinks
    // different pointers. The deleted entry in rows is dangling afterwards, so later checks use
    // just the rows still in the tree.
    dblDeleteTableInstance(4, tree, rows[0]);  // first
    EXPECT_EQ(evids(), "2,3,4");
    EXPECT_EQ(dblFirst<4>(tree)->prev, nullptr);
    dblDeleteTableInstance(4, tree, rows[2]);  // middle
    EXPECT_EQ(evids(), "2,4");
    EXPECT_EQ(rows[3]->prev, rows[1]);
    dblDeleteTableInstance(4, tree, rows[3]);  // last
    EXPECT_EQ(rows[1]->next, nullptr);
    dblDeleteTableInstance(4, tree, rows[1]);  // only
    EXPECT_EQ(dblFirst<4>(tree), nullptr);
    // The tail pointer has to be cleared along with the head, or the adds below could link onto a
    // deleted row.
    EXPECT_EQ(static_cast<DBtree*>(tree)->last[4], nullptr);
    // Walking goes head to tail through dblNextTableInstance.
    for (int k = 0; k < 3; ++k) add<4>(tree)->element->evid = 10 + k;
    std::string walked;
    // Passing null asks for the head of the table's list, and null comes back after the tail.
    for (DBelement e = dblNextTableInstance(nullptr, tree, 4); e; e = dblNextTableInstance(e, tree, 4))
        walked += std::to_string(static_cast<eventList*>(e)->element->evid) + " ";
    EXPECT_EQ(walked, "10 11 12 ");
    dblDeleteTree(tree);
}

TEST_F(Tree, SettingSamples) {
    DBlist tree = dblNewTree();
    auto* w = add<15>(tree);
    const float pairs[] = {1, 2, 3, 4};
    // Complex input alternates real and imaginary values, and n counts pairs: {1, 2, 3, 4} with n
    // 2 splits into r {1, 3} and i {2, 4}.
    dblSetTraceData(w, COMPLEXDATA, pairs, 2);
    ASSERT_NE(w->seis->r, nullptr);
    ASSERT_NE(w->seis->i, nullptr);
    const float *r = w->seis->r, *i = w->seis->i;
    EXPECT_EQ(std::vector<float>(r, r + 2), (std::vector<float>{1, 3}));
    EXPECT_EQ(std::vector<float>(i, i + 2), (std::vector<float>{2, 4}));
    EXPECT_EQ(w->seis->Cmplx, 1);
    EXPECT_EQ(w->element->nsamp, 2);

    uint64_t before = tvAllocatedBytes();
    dblSetTraceData(w, REALDATA, pairs, 0);  // n 0 changes nothing
    dblSetTraceData(w, 7, pairs, 4);         // nor does an unknown part
    EXPECT_EQ(w->element->nsamp, 2);
    EXPECT_EQ(tvAllocatedBytes(), before);
    dblSetTraceData(w, REALDATA, pairs, 4);  // replaces the first array: 8 bytes out, 16 in
    // Growth of 16 here would mean that the old array was not released.
    EXPECT_EQ(tvAllocatedBytes(), before + 8);
    EXPECT_EQ(w->element->nsamp, 4);
    dblSetTraceData(nullptr, REALDATA, pairs, 4);
    // A count of 1 also shows that the two ignored calls above recorded no error.
    EXPECT_EQ(dblGetNumErrors(), 1);
    dblDeleteTree(tree);
}

TEST_F(Tree, CopyingRowsAndSamples) {
    DBlist tree = dblNewTree();
    auto* src = add<15>(tree);
    std::vector<float> y(100);
    for (int k = 0; k < 100; ++k) y[k] = static_cast<float>(k) * 0.5f;
    dblSetTraceData(src, IMAGDATA, y.data(), 100);
    std::snprintf(src->element->sta, sizeof src->element->sta, "KONO");
    auto* dst = add<15>(tree);
    // The target is a row already in the tree. It gets the record and its own copy of the samples,
    // but not the source's index, and an array the source lacks is null in the target too.
    dblCopyTable(15, src, dst);
    EXPECT_STREQ(dst->element->sta, "KONO");
    EXPECT_EQ(dst->seis->r, nullptr);
    ASSERT_NE(dst->seis->i, nullptr);
    EXPECT_NE(dst->seis->i, src->seis->i);
    const float* copied = dst->seis->i;
    EXPECT_EQ(std::vector<float>(copied, copied + 100), y);
    EXPECT_EQ(src->seis->i[0], 0.0f);
    EXPECT_NE(dblGetTableIndex(15, dst), dblGetTableIndex(15, src));

    // A plain row record copies every field; the samples stay.
    wfdisc plain = wfdisc_null;
    std::snprintf(plain.chan, sizeof plain.chan, "BHZ");
    // Matches the 100 samples dst still holds, because copying the record alone overwrites nsamp
    // without touching the arrays.
    plain.nsamp = 100;
    dblCopyTableElement(15, &plain, dst);
    EXPECT_STREQ(dst->element->chan, "BHZ");
    EXPECT_NE(dst->seis->i, nullptr);

    dblCopyTable(15, nullptr, dst);
    dblCopyTableElement(15, &plain, nullptr);
    EXPECT_STREQ(dblGetErrorMessage(),
                 "Summary of current errors:\nERROR: Empty source pointer passed to dblCopyTable.\n\n"
                 "ERROR: Empty target pointer passed to dblCopyTableElement.\n\n");
    EXPECT_EQ(dblCopyTraceData(nullptr, 3), nullptr);
    dblDeleteTree(tree);
}

TEST_F(Tree, CopyingATreeCopiesRowsSamplesAndUserData) {
    DBlist tree = dblNewTree();
    for (int k = 0; k < 3; ++k) {
        auto* w = add<15>(tree);
        w->element->wfid = k + 1;
        const float x[] = {1.0f, 2.0f, static_cast<float>(k)};
        dblSetTraceData(w, REALDATA, x, 3);
    }
    add<8>(tree)->element->orid = 9;
    dblSetUserDataComment(tree, "about this tree");
    DBdataComm dc = dblCreateDataComment(tree);
    dblSetDCIndex(dc, 7);
    dblSetDCType(dc, 3);

    DBlist copy = dblCopyTree(tree);
    EXPECT_EQ(testing::column<15>(copy, [](const wfdisc& w) { return std::to_string(w.wfid); }), "1,2,3");
    // The third row was given k = 2 as its last sample, so this checks row order and sample
    // contents together.
    EXPECT_EQ(dblFirst<15>(copy)->next->next->seis->r[2], 2.0f);
    EXPECT_EQ(dblFirst<8>(copy)->element->orid, 9);
    // The returned text belongs to the caller, who releases it with tvFree.
    char* text = dblGetUserDataComment(copy);
    EXPECT_STREQ(text, "about this tree");
    tvFree(text);
    EXPECT_EQ(static_cast<DBtree*>(copy)->userData->matrix, nullptr);
    DBdataComm copied = dblGetNextDataComment(nullptr, copy);
    EXPECT_EQ(dblGetDCIndex(copied), 7);
    EXPECT_EQ(dblGetDCType(copied), 0);  // type codes are not copied
    EXPECT_EQ(dblCopyTree(nullptr), nullptr);
    // The two trees are deleted separately, which works only if the copy shares no memory with the
    // original.
    dblDeleteTree(tree);
    dblDeleteTree(copy);
}

TEST_F(Tree, TableOfContents) {
    DBlist tree = dblNewTree();
    const float y[] = {1, 2};
    for (int k = 0; k < 3; ++k) {
        auto* w = add<15>(tree);
        // The first row is left without samples, so 3 rows are listed but 2 with Y data. The X
        // line is left out while its count is 0.
        if (k > 0) dblSetTraceData(w, IMAGDATA, y, 2);
    }
    EXPECT_EQ(written([&](FILE* s) { dblTableOfContents(tree, s); }),
              "  3 \twfdisc      structs. \n\t-----  2 have Y data. \nNo UserData struct. \n");

    add<16>(tree);
    add<1>(tree);
    add<17>(tree);
    // Gives the first row X data, hence 1 with X beside the 2 with Y. The expected text also fixes
    // the order: wfdisc comes after tables 16 and 17, and the order of adding does not matter.
    dblSetTraceData(dblFirst<15>(tree), REALDATA, y, 2);
    // No matrix has been set up before this, so setting its comment has to create the one that the
    // contents list counts.
    dblSetUserDataMatrixComment(tree, "m");
    dblCreateDataComment(tree);
    dblCreateDataComment(tree);
    EXPECT_EQ(written([&](FILE* s) { dblTableOfContents(tree, s); }),
              "  1 \taffiliation structs. \n"
              "  1 \twftag       structs. \n"
              "  1 \tkebdata     structs. \n"
              "  3 \twfdisc      structs. \n"
              "\t-----  1 have X data. \n"
              "\t-----  2 have Y data. \n"
              "  1 UserData Matrix struct. \n"
              "  2 UserData DataComment structs. \n");
    dblDeleteTree(tree);
}

TEST_F(Tree, NullTreesAreRefused) {
    EXPECT_EQ(dblCreateTableInstance(nullptr, 1), nullptr);
    EXPECT_EQ(dblNextTableInstance(nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(dblGetTableInstance(nullptr, 1, 1), nullptr);
    EXPECT_EQ(dblGetTableObject(nullptr, 18), nullptr);
    EXPECT_EQ(dblGetNumWaveformsInMemory(nullptr), 0);
    dblDeleteTree(nullptr);
    dblDeleteTableInstance(1, nullptr, nullptr);
    // Seven calls leave five messages. dblNextTableInstance is named twice though the test calls
    // it once, so another of these calls reaches it with the null tree. The double spaces are part
    // of the texts.
    EXPECT_STREQ(dblGetErrorMessage(),
                 "Summary of current errors:\n"
                 "ERROR: Null input tree in dblCreateTableInstance.\n\n"
                 "ERROR: Attempt to access element of null tree in dblNextTableInstance.\n\n"
                 "ERROR: Empty tree pointer passed to  dblGetTableInstance.\n\n"
                 "ERROR: Empty struct pointer passed  to dblGetTableObject.\n\n"
                 "ERROR: Attempt to access element of null tree in dblNextTableInstance.\n\n");
    EXPECT_EQ(dblGetTrace(1), nullptr);
}

}  // namespace
}  // namespace keb
