// Table dumps, labelled rows and the library's output routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "workset/dbltree.h"
#include "workset/tabledump.h"
#include "workset/timefuncs.h"
#include "workset_fixture.h"

namespace keb {
namespace {

using testing::WorksetTest;
using testing::add;
using testing::put;
using testing::written;

class Dumps : public WorksetTest {};

TEST_F(Dumps, AffiliationTableWithDefaultColumns) {
    DBlist t = dblNewTree();
    // The template argument of add is a table number, and 1 gives an affiliation row, so element
    // has that table's fields.
    auto* a = add<1>(t);
    put(a->element->net, "GE");
    put(a->element->sta, "ABC");
    put(a->element->lddate, "19990201");
    // The closing 0 ends the column list, and with no codes before it the table's default columns
    // are printed. This listing ends in a blank line, which the listing of chosen columns below
    // does not have.
    EXPECT_EQ(written([&](FILE* s) { dblDumpTable(t, dbl_LIST_AFFILIATION, s, 0); }),
              "      net    sta            lddate\n"
              "       GE    ABC          19990201\n"
              "\n");
    dblDeleteTree(t);
}

// The list of column codes ends at 0. When the only code belongs to another table, the heading and
// the two rows are still written but empty, which gives the three bare newlines expected last.
TEST_F(Dumps, ChosenColumns) {
    DBlist t = dblNewTree();
    for (int k = 0; k < 2; ++k) {
        auto* w = add<15>(t);
        put(w->element->sta, k ? "BB" : "A");
        w->element->nsamp = 100 * (k + 1);
    }
    EXPECT_EQ(written([&](FILE* s) { dblDumpTable(t, dbl_LIST_WFDISC, s, dbl_WFDIS_STA, dbl_WFDIS_NSAMP, 0); }),
              "     sta       nsamp\n"
              "       A         100\n"
              "      BB         200\n");
    // A code of another table gives no column.
    EXPECT_EQ(written([&](FILE* s) { dblDumpTable(t, dbl_LIST_WFDISC, s, dbl_ARRIV_AMP, 0); }), "\n\n\n");
    dblDeleteTree(t);
}

TEST_F(Dumps, TimesRealsAndKebdata) {
    DBlist t = dblNewTree();
    auto* o = add<8>(t);
    // The quarter second is exact in a double and must appear as .250 in the printed date.
    o->element->time = 917827200.25;
    o->element->lat = 12.5;
    auto* k = add<17>(t);
    // Only idep is set, so the other columns show what a new row starts with: -12345 for the
    // header values and 0 for wfid.
    k->element->idep = 7;
    std::string out = written([&](FILE* s) { dblDumpTable(t, dbl_LIST_ORIGIN, s, dbl_ORIGI_LAT, dbl_ORIGI_TIME, 0); });
    EXPECT_EQ(out, "             lat                    time\n"
                   "       12.500000 1999/02/01/00:00:00.250\n");
    out = written([&](FILE* s) { dblDumpTable(t, dbl_LIST_KEBDATA, s, 0); });
    EXPECT_EQ(out, "synthflaglpspol  iztype  idep    iftype  wfid    \n"
                   "  -12345  -12345  -12345       7  -12345       0\n");
    dblDeleteTree(t);
}

TEST_F(Dumps, EmptyTablesAndNothingToDump) {
    DBlist t = dblNewTree();
    EXPECT_EQ(written([&](FILE* s) { dblDumpTable(t, dbl_LIST_EVENT, s, 0); }), "");
    // Dumping an empty table writes nothing but does leave an error. The text is checked before
    // the next two dumps so that it can come only from this one.
    EXPECT_STREQ(dblGetErrorMessage(), "Summary of current errors:\nERROR: Error writing file instance in dblDumpTable.\n\n");
    EXPECT_EQ(written([&](FILE* s) {
                  dblDumpTable(t, dbl_LIST_USERDATA, s, 0);
                  dblDumpTable(nullptr, dbl_LIST_EVENT, s, 0);
              }),
              "");
    dblDeleteTree(t);
}

TEST_F(Dumps, LabelledRows) {
    DBlist t = dblNewTree();
    auto* g = add<5>(t);
    g->element->grn = 3;
    put(g->element->grname, "Region");
    // Character fields that were never set, such as lddate here, print as a single dash padded to
    // the width of the field.
    std::string out = written([&](FILE* s) { dblPrintTableInstance(g, dbl_LIST_GREGION, s); });
    std::string expect = std::string("(grn = ") + "       3) (grname = " + std::string(35, ' ') + "Region) (lddate = " +
                         std::string(17, ' ') + "-)\n ";
    EXPECT_EQ(out, expect);

    auto* a = add<1>(t);
    put(a->element->net, "GE");
    char tail[32];
    // The row's index is assigned by the library, so the expected ending is built from the row
    // itself.
    std::snprintf(tail, sizeof tail, "(index = %5d)\n", a->index);
    out = written([&](FILE* s) { dblPrintTableInstance(a, dbl_LIST_AFFILIATION, s); });
    EXPECT_EQ(out, std::string("(net =       GE) (sta =      -) (lddate =                 -) ") + tail);

    auto* w = add<16>(t);
    put(w->element->tagname, "evid");
    w->element->tagid = 12;
    w->element->wfid = 3;
    out = written([&](FILE* s) { dblPrintTableInstance(w, dbl_LIST_WFTAG, s); });
    EXPECT_EQ(out, "(tagname = evid) (tagid =       12) (wfid = 3) (lddate =                  -) \n");

    auto* k = add<17>(t);
    put(k->element->userdata.label[0], "mag");
    k->element->userdata.value[0] = 2.5f;
    out = written([&](FILE* s) { dblPrintTableInstance(k, dbl_LIST_KEBDATA, s); });
    // The first 34 characters are the 29 of the USER0 line, newline included, and the five of the
    // next label. The label "mag" is padded to eight places.
    EXPECT_EQ(out.substr(0, 34), "USER0: mag      --- 2.500000\nUSER1");
    EXPECT_NE(out.find("USER9:          --- -12345.000000\nsynthflag --- -12345\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 16), "wfid      --- 0\n");
    dblDeleteTree(t);
}

TEST_F(Dumps, OutputRoutinePrintsTextUnchanged) {
    ::testing::internal::CaptureStdout();
    // The text holds conversion specifications but no arguments come with it, so a routine that
    // used it as a format would read values that were never passed.
    dbPrintToDevice("%d and %s\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "%d and %s\n");
}

}  // namespace
}  // namespace keb
