// Vars list iteration: stepping through sub-list entries, listing entries as
// name and text, loading lists with their sub-lists from files, and the
// table of open files.
#include "test_vars_fixture.h"

#include <string_view>

#include "runtime/varsiter.h"

namespace keb {
namespace {

using VarsIteration = VarsStoreTest;

std::string trimmed(const char* s) {
    std::string t(s);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

TEST_F(VarsIteration, NextVlistVisitsListEntriesOnly) {
    ASSERT_EQ(create("walk", 64), 0);
    int cursor = -1, nerr = -1;
    initvlist("walk", 5, &cursor, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(cursor, 2);
    char name[33];
    EXPECT_EQ(nextvlist(&cursor, name, sizeof name), 0);  // no type-1 entries
    EXPECT_EQ(trimmed(name), "ENDLIST");

    ASSERT_EQ(puttext("walk", "T", "text"), 0);
    ASSERT_EQ(putwords("walk", "FIRSTSUB", VALUELIST, {0}), 0);
    ASSERT_EQ(putwords("walk", "N", VALUEINTEGER, {3}), 0);
    ASSERT_EQ(putwords("walk", "S2", VALUELIST, {0}), 0);
    initvlist("#walk", 6, &cursor, &nerr);
    std::vector<std::string> seen;
    while (nextvlist(&cursor, name, sizeof name)) seen.push_back(trimmed(name));
    EXPECT_EQ(seen, (std::vector<std::string>{"FIRSTSUB", "S2"}));
    EXPECT_EQ(trimmed(name), "ENDLIST");
    int again = cursor;
    EXPECT_EQ(nextvlist(&again, name, sizeof name), 0);  // stays on the end entry
    EXPECT_EQ(again, cursor);

    initvlist("nolist", 7, &cursor, &nerr);
    EXPECT_EQ(nerr, 1203);
    EXPECT_EQ(cursor, 0);
}

TEST_F(VarsIteration, EncodeventryListsNamesAndTexts) {
    ASSERT_EQ(create("show", 200), 0);
    ASSERT_EQ(puttext("show", "GREETING", "hello world"), 0);
    ASSERT_EQ(putwords("show", "INTS", VALUEINTEGER, {1, static_cast<uint32_t>(-25), 300}), 0);
    ASSERT_EQ(putwords("show", "FLAGS", VALUELOGICAL, {0, 1, 0}), 0);
    float reals[2] = {1.5f, -0.25f};
    std::vector<uint32_t> rw(2);
    std::memcpy(rw.data(), reals, 8);
    ASSERT_EQ(putwords("show", "R", VALUEREAL, rw), 0);
    double dbl = 12.5;
    std::vector<uint32_t> dw(2);
    std::memcpy(dw.data(), &dbl, 8);
    ASSERT_EQ(putwords("show", "D", VALUEDOUBLE, dw), 0);
    ASSERT_EQ(putwords("show", "SUB", VALUELIST, {0}), 0);
    ASSERT_EQ(putwords("show", "B", VALUEBYTE, {0}), 0);
    ASSERT_EQ(putwords("show", "DC", VALUEDCOMPLEX, {0, 0, 0, 0}), 0);
    ASSERT_EQ(putwords("show", "ODD", 21, {0}), 0);
    ASSERT_EQ(puttext("show", "LAST", "z"), 0);

    struct Row {
        int result;
        std::string name, text;
    };
    const std::vector<Row> expected = {
        {1, "GREETING", "hello world"},
        {1, "INTS", "1  -25  300"},
        {1, "FLAGS", "FALSE  TRUE  FALSE"},
        {1, "R", "1.50000  -0.25000"},
        {1, "D", "12.50000"},
        {1, "SUB", "LIST"},
        {1, "B", "BYTE"},
        {1, "DC", "DOUBLE PRECISION COMPLEX REAL"},
        {0, "ODD", "UNKNOWN VARS TYPE"},
        {1, "LAST", "z"},
        {0, "WARNING", "END OF VARS LIST"},
    };
    int cursor = 0, nerr = -1;
    initvlist("show", 5, &cursor, &nerr);
    ASSERT_EQ(nerr, 0);
    for (const Row& r : expected) {
        char name[33], text[81];
        int result = encodeventry(&cursor, name, sizeof name, text, sizeof text);
        EXPECT_EQ(result, r.result) << r.name;
        EXPECT_EQ(trimmed(name), r.name);
        EXPECT_EQ(trimmed(text), r.text) << r.name;
        EXPECT_EQ(std::strlen(text), 80u);  // blank-filled to the field
    }
}

TEST_F(VarsIteration, EncodeventryStopsWithDotsWhenFull) {
    ASSERT_EQ(create("long", 64), 0);
    std::vector<uint32_t> ints(20, 123456);
    ASSERT_EQ(putwords("long", "MANY", VALUEINTEGER, ints), 0);
    int cursor = 0, nerr = 0;
    initvlist("long", 5, &cursor, &nerr);
    char name[9], text[31];  // L = 30: values of 6 at columns 1, 9, 17; 25 + 6 + 4 > 30
    EXPECT_EQ(encodeventry(&cursor, name, sizeof name, text, sizeof text), 1);
    EXPECT_EQ(trimmed(text), "123456  123456  123456  ...");
    // A short name field gets what fits.
    ASSERT_EQ(create("names", 64), 0);
    ASSERT_EQ(puttext("names", "A_RATHER_LONG_NAME", "v"), 0);
    initvlist("names", 6, &cursor, &nerr);
    char small[5];
    EXPECT_EQ(encodeventry(&cursor, small, sizeof small, text, sizeof text), 1);
    EXPECT_EQ(std::string(small), "A_RA");
}

TEST_F(VarsIteration, GetvlistLoadsFromFiles) {
    // A base list with two sub-lists, one of which has a sub-list of its own.
    ASSERT_EQ(create("base", 64), 0);
    ASSERT_EQ(putwords("base", "one", VALUELIST, {0}), 0);
    ASSERT_EQ(puttext("base", "NOTE", "base note"), 0);
    ASSERT_EQ(putwords("base", "two", VALUELIST, {0}), 0);
    ASSERT_EQ(create("base.one", 32), 0);
    ASSERT_EQ(putwords("base.one", "deep", VALUELIST, {0}), 0);
    ASSERT_EQ(create("base.one.deep", 32), 0);
    ASSERT_EQ(puttext("base.one.deep", "X", "deepest"), 0);
    ASSERT_EQ(create("base.two", 32), 0);
    for (const auto& l : {"base", "base.one", "base.one.deep", "base.two"}) ASSERT_EQ(save(l), 0);
    ASSERT_EQ(drop("base"), 0);
    for (const auto& l : {"base", "base.one", "base.one.deep", "base.two"}) ASSERT_EQ(node_of(l), 0);

    int nerr = -1;
    getvlist("base", 5, " ", 2, "SINGLE", &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_NE(node_of("base"), 0);
    EXPECT_EQ(node_of("base.one"), 0);
    EXPECT_EQ(cmgetvlist.nlevelsgt, 0);

    getvlist("base", 5, "one", 4, "SINGLE", &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_NE(node_of("base.one"), 0);
    EXPECT_EQ(node_of("base.one.deep"), 0);

    ASSERT_EQ(drop("base"), 0);
    getvlist("#base", 6, "", 1, "all", &nerr);
    EXPECT_EQ(nerr, 0);
    for (const auto& l : {"base", "base.one", "base.one.deep", "base.two"}) EXPECT_NE(node_of(l), 0) << l;
    EXPECT_EQ(cmgetvlist.nlevelsgt, 0);
    EXPECT_EQ(gettext("base.one.deep", "X", &nerr), "deepest");

    getvlist("nobase", 7, "", 1, "SINGLE", &nerr);
    EXPECT_EQ(nerr, 1203);
    getvlist("base", 5, "three", 6, "SINGLE", &nerr);
    EXPECT_EQ(nerr, 1203);
    EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("#base.three"), std::string::npos);

    // A missing sub-list stops an ALL load with its error; the depth unwinds.
    ASSERT_EQ(drop("base"), 0);
    std::filesystem::remove("base.two");
    getvlist("base", 5, "", 1, "ALL", &nerr);
    EXPECT_EQ(nerr, 1203);
    EXPECT_EQ(cmgetvlist.nlevelsgt, 0);
}

TEST_F(VarsIteration, GetvlistReadsTheBlackboardFileItIsAskedFor) {
    int nerr = -1;
    setbbv("SAVED", "yes", &nerr, 5, 3);
    ASSERT_EQ(save("blackboard"), 0);
    ASSERT_EQ(drop("blackboard"), 0);
    getvlist("blackboard", 11, " ", 2, "SINGLE", &nerr);
    EXPECT_EQ(nerr, 0);
    char value[11];
    getbbv("SAVED", value, &nerr, 5, 10);
    EXPECT_EQ(trimmed(value), "yes");
}

TEST_F(VarsIteration, NestingDeeperThanTenLevelsIsRefused) {
    std::string name = "n";
    for (int level = 0; level <= MAXGETVLEVELS; ++level) {
        ASSERT_EQ(create(name, 16), 0);
        ASSERT_EQ(putwords(name, "s", VALUELIST, {0}), 0);
        name += ".s";
    }
    ASSERT_EQ(create(name, 16), 0);
    int nerr = -1;
    getvlist("n", 2, "", 1, "ALL", &nerr);
    EXPECT_EQ(nerr, 1212);
    EXPECT_EQ(cmgetvlist.nlevelsgt, 0);
}

TEST_F(VarsIteration, OpenFileTable) {
    FILE* a = reinterpret_cast<FILE*>(0x1000);
    FILE* b = reinterpret_cast<FILE*>(0x2000);
    int nerr = -1;
    putvFILEptr("macro001", 9, "fileunit", 9, a, &nerr);
    EXPECT_EQ(nerr, 0);
    putvFILEptr("macro001", 9, "fileunit", 9, b, &nerr);
    EXPECT_EQ(vfilelist.nentries, 1);
    FILE* got = nullptr;
    getvFILEptr("macro001", 9, "fileunit", 9, &got, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(got, b);
    getvFILEptr("macro001 ", 10, "fileunit", 9, &got, &nerr);  // a trailing blank differs
    EXPECT_EQ(nerr, 1);
    getvFILEptr("macro001", 9, "saveunit", 9, &got, &nerr);
    EXPECT_EQ(nerr, 1);
    EXPECT_EQ(vfilelist.nallocated, 10);
    for (int i = 2; i <= 11; ++i) {
        std::string list = "macro" + std::to_string(100 + i);
        putvFILEptr(list.c_str(), 9, "fileunit", 9, a, &nerr);
        ASSERT_EQ(nerr, 0);
    }
    EXPECT_EQ(vfilelist.nentries, 11);
    EXPECT_EQ(vfilelist.nallocated, 15);
    getvFILEptr("macro001", 9, "fileunit", 9, &got, &nerr);
    EXPECT_EQ(got, b);
    inivars();  // a new table
    EXPECT_EQ(vfilelist.nentries, 0);
    EXPECT_EQ(vfilelist.nallocated, 10);
}

// Files found as the table holds them now, however their rows were found
// before: a file written over in its row, pairs of names asked for in
// turn, fields that give the same names with other sizes, the table
// emptied with the vars store and filled in another order. Every lookup
// is made twice (once to be remembered, once remembered).
TEST_F(VarsIteration, FilesFoundFollowTheTable) {
    FILE* const one = reinterpret_cast<FILE*>(0x1000);
    FILE* const two = reinterpret_cast<FILE*>(0x2000);
    FILE* const three = reinterpret_cast<FILE*>(0x3000);
    auto put = [](const char* list, const char* variable, FILE* file) {
        int nerr = -1;
        putvFILEptr(list, 9, variable, 9, file, &nerr);
        ASSERT_EQ(nerr, 0);
    };
    // The file under the names of two fields (their sizes given), nullptr
    // for no row.
    auto found = [](std::string_view list, std::string_view variable) {
        FILE* got[2] = {nullptr, nullptr};
        int nerr[2] = {-1, -1};
        for (int pass = 0; pass < 2; ++pass)
            getvFILEptr(list.data(), static_cast<int>(list.size()), variable.data(),
                        static_cast<int>(variable.size()), &got[pass], &nerr[pass]);
        EXPECT_EQ(nerr[0], nerr[1]) << list << " " << variable;
        EXPECT_EQ(got[0], got[1]) << list << " " << variable;
        return nerr[1] == 0 ? got[1] : nullptr;
    };
    using namespace std::string_view_literals;
    const auto m1 = "macro001\0"sv, m2 = "macro002\0"sv, fu = "fileunit\0"sv, su = "saveunit\0"sv;
    put("macro001", "fileunit", one);
    put("macro001", "saveunit", two);
    EXPECT_EQ(found(m1, fu), one);
    EXPECT_EQ(found(m1, su), two);
    put("macro001", "fileunit", three);  // written over in its row
    EXPECT_EQ(found(m1, fu), three);
    // The same names in fields of other sizes; a trailing blank is no
    // longer the same name.
    EXPECT_EQ(found("macro001"sv, "fileunit\0junk"sv), three);
    EXPECT_EQ(found("macro001 "sv, fu), nullptr);
    EXPECT_EQ(found(m1, "fileunit "sv), nullptr);
    put("macro001", "fileunit", nullptr);  // cleared as a macro's end clears it
    EXPECT_EQ(found(m1, fu), nullptr);
    EXPECT_EQ(found(m2, fu), nullptr);  // no such row
    inivars();  // the table goes with the vars store
    EXPECT_EQ(found(m1, su), nullptr);
    put("macro002", "fileunit", one);
    put("macro001", "saveunit", three);
    put("macro001", "fileunit", two);
    EXPECT_EQ(found(m1, fu), two);
    EXPECT_EQ(found(m1, su), three);
    EXPECT_EQ(found(m2, fu), one);
}

}  // namespace
}  // namespace keb
