// Vars lists: creating lists and nodes, putting, getting and deleting
// entries of every kind, growth, names, and deleting lists with their own
// sub-lists only. Lists the program keeps for itself never touch files.
#include <functional>

#include "test_vars_fixture.h"
#include "numbered.h"

namespace keb {
namespace {

using VarsLists = VarsStoreTest;

TEST_F(VarsLists, EntriesOfEachTypeRoundTrip) {
    ASSERT_EQ(create("numbers", 64), 0);
    struct Case {
        std::string name;
        int type;
        std::vector<uint32_t> words;
    };
    const std::vector<Case> cases = {
        {"I", VALUEINTEGER, {1, 0xFFFFFFFFu, 42}},
        {"REAL", VALUEREAL, {0x3F800000u}},
        {"D", VALUEDOUBLE, {0, 0x3FF00000u}},
        {"FLAGS", VALUELOGICAL, {0, 1, 0}},
        {"A_NAME_OF_EXACTLY_32_CHARACTERS_", VALUEBYTE, {0x04030201u}},
        {"lower", VALUESHORT, {0x00020001u}},
    };
    for (const Case& c : cases) ASSERT_EQ(putwords("numbers", c.name, c.type, c.words), 0) << c.name;
    for (const Case& c : cases) {
        int nerr = -1;
        EXPECT_EQ(getwords("numbers", c.name, c.type, &nerr), c.words) << c.name;
        EXPECT_EQ(nerr, 0);
    }
    // Names are compared exactly: case counts, trailing blanks do not.
    int nerr = 0;
    getwords("numbers", "LOWER", VALUESHORT, &nerr);
    EXPECT_EQ(nerr, 1201);
    EXPECT_EQ(getwords("numbers", "I   ", VALUEINTEGER, &nerr), cases[0].words);
    // The absolute and the relative list name are the same list.
    EXPECT_EQ(getwords("#numbers", "I", VALUEINTEGER, &nerr), cases[0].words);
}

TEST_F(VarsLists, LookupFailures) {
    ASSERT_EQ(create("L", 64), 0);
    ASSERT_EQ(putwords("L", "N", VALUEINTEGER, {7}), 0);
    struct Case {
        std::string list, name;
        int type;
        int nerr;
    };
    const std::vector<Case> cases = {
        {"L", "N", VALUEINTEGER, 0},
        {"L", "M", VALUEINTEGER, 1201},     // no such entry
        {"nolist", "N", VALUEINTEGER, 1201},// no such list
        {"L", "N", VALUEREAL, 1204},        // another type
    };
    for (const Case& c : cases) {
        int nerr = -1;
        getwords(c.list, c.name, c.type, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.list << "/" << c.name;
        if (c.nerr) { EXPECT_EQ(cmmsg.msgnum, c.nerr); }
    }
    int nerr = -1;
    EXPECT_EQ(getwords("L", "N", VALUEINTEGER, &nerr), std::vector<uint32_t>{7});
    // Putting under another type is refused and leaves the value.
    EXPECT_EQ(putwords("L", "N", VALUEREAL, {1}), 1204);
    EXPECT_EQ(getwords("L", "N", VALUEINTEGER, &nerr), std::vector<uint32_t>{7});
    // There is no list to add to.
    EXPECT_EQ(putwords("nolist", "N", VALUEINTEGER, {1}), 1203);
    // Names longer than 32 characters cannot be stored.
    EXPECT_EQ(putwords("L", std::string(33, 'N'), VALUEINTEGER, {1}), 1206);
}

TEST_F(VarsLists, ReplacingValues) {
    ASSERT_EQ(create("R", 128), 0);
    ASSERT_EQ(puttext("R", "FIRST", "abcd"), 0);
    ASSERT_EQ(puttext("R", "SECOND", "xyz"), 0);
    int node = node_of("R");
    int length = cmvars.varslength[node];
    int nil = cmvars.varsnilindex[node];

    // Same word count: the value is overwritten in place.
    ASSERT_EQ(puttext("R", "FIRST", "wxyz"), 0);
    auto after = listwords("R");
    EXPECT_EQ(cmvars.varslength[node], length);
    EXPECT_EQ(cmvars.varsnilindex[node], nil);
    EXPECT_EQ(std::memcmp(&after[5], "wxyz", 4), 0);  // own entry 1+1 words, FIRST desc+2 name words
    // Another word count: the variable moves to the end of the list.
    ASSERT_EQ(puttext("R", "FIRST", "a longer value"), 0);
    int nerr = 0;
    EXPECT_EQ(gettext("R", "FIRST", &nerr), "a longer value");
    EXPECT_EQ(gettext("R", "SECOND", &nerr), "xyz");
    t_vdesc d;
    auto words = listwords("R");
    decodevdesc(&words[2], &d);
    EXPECT_EQ(d.valuetype, VALUESTRING);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&words[3]), 8), "SECOND  ");
}

// Lookups remember where they found an entry: every way a list can change
// must be seen by the next lookup, whether or not the entries moved. Each
// step reads every variable twice (once to be remembered, once remembered)
// before the next step changes the list.
TEST_F(VarsLists, EntriesFoundAgainAfterTheListChanges) {
    ASSERT_EQ(create("P", 40), 0);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::pair<std::string, std::string>> values;  // "" = no such variable
    };
    int nerr = 0;
    const std::vector<Step> steps = {
        {"three variables", [] {
             ASSERT_EQ(puttext("P", "A", "one"), 0);
             ASSERT_EQ(puttext("P", "B", "two"), 0);
             ASSERT_EQ(puttext("P", "C", "three"), 0);
         }, {{"A", "one"}, {"B", "two"}, {"C", "three"}}},
        {"a value of the same size, in place", [] { ASSERT_EQ(puttext("P", "B", "owt"), 0); },
         {{"A", "one"}, {"B", "owt"}, {"C", "three"}}},
        {"a longer value moves its variable to the end",
         [] { ASSERT_EQ(puttext("P", "A", "a much longer value"), 0); },
         {{"A", "a much longer value"}, {"B", "owt"}, {"C", "three"}}},
        {"a deletion moves the variables after it", [&] {
             deletev("P", 2, "B", 2, &nerr);
             ASSERT_EQ(nerr, 0);
         }, {{"A", "a much longer value"}, {"B", ""}, {"C", "three"}}},
        {"the list grows", [] {
             for (int i = 0; i < 12; ++i) ASSERT_EQ(puttext("P", numbered("X", i), "filler text"), 0);
         }, {{"A", "a much longer value"}, {"C", "three"}, {"X11", "filler text"}}},
        {"the list made again, in another order", [] {
             ASSERT_EQ(drop("P"), 0);
             ASSERT_EQ(create("P", 40), 0);
             ASSERT_EQ(puttext("P", "C", "new C"), 0);
             ASSERT_EQ(puttext("P", "A", "new A"), 0);
         }, {{"A", "new A"}, {"B", ""}, {"C", "new C"}, {"X11", ""}}},
    };
    for (const Step& step : steps) {
        step.change();
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [name, value] : step.values) {
                nerr = 0;
                std::string got = gettext("P", name, &nerr);
                EXPECT_EQ(nerr, value.empty() ? 1201 : 0) << step.what << ": " << name;
                EXPECT_EQ(got, value) << step.what << ": " << name;
            }
        }
    }
}

// Variables of the same name in several lists, read and written over and
// over (the way a macro does) while lists are made, dropped and made again:
// each read gives its own list's value, or error 1201 once the list or the
// variable is gone.
TEST_F(VarsLists, SameNamesInSeveralLists) {
    struct Read {
        std::string list, name, value;  // value "" = no such variable
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<Read> reads;
    };
    const std::vector<Step> steps = {
        {"two lists with a variable A each", [] {
             ASSERT_EQ(create("P", 40), 0);
             ASSERT_EQ(create("Q", 40), 0);
             ASSERT_EQ(puttext("P", "A", "pa"), 0);
             ASSERT_EQ(puttext("Q", "A", "qa"), 0);
             ASSERT_EQ(puttext("P", "B", "pb"), 0);
         }, {{"P", "A", "pa"}, {"Q", "A", "qa"}, {"#P", "A", "pa"}, {"P  ", "A", "pa"}, {"Q", "B", ""}}},
        {"a value of the same size written into the second list", [] { ASSERT_EQ(puttext("Q", "A", "QA"), 0); },
         {{"P", "A", "pa"}, {"Q", "A", "QA"}, {"P", "B", "pb"}}},
        {"the second list dropped, a third made in its place", [] {
             ASSERT_EQ(drop("Q"), 0);
             ASSERT_EQ(create("R", 40), 0);
             ASSERT_EQ(puttext("R", "X", "rx"), 0);
             ASSERT_EQ(puttext("R", "A", "ra"), 0);
         }, {{"Q", "A", ""}, {"R", "A", "ra"}, {"P", "A", "pa"}}},
        {"the first list made again with A elsewhere", [] {
             ASSERT_EQ(drop("P"), 0);
             ASSERT_EQ(create("P", 40), 0);
             ASSERT_EQ(puttext("P", "Z", "a longer first value"), 0);
             ASSERT_EQ(puttext("P", "A", "new"), 0);
         }, {{"P", "A", "new"}, {"P", "B", ""}, {"R", "A", "ra"}}},
    };
    for (const Step& step : steps) {
        step.change();
        for (int pass = 0; pass < 2; ++pass) {
            for (const Read& r : step.reads) {
                int nerr = 0;
                std::string got = gettext(r.list, r.name, &nerr);
                EXPECT_EQ(nerr, r.value.empty() ? 1201 : 0) << step.what << ": " << r.list << " " << r.name;
                EXPECT_EQ(got, r.value) << step.what << ": " << r.list << " " << r.name;
            }
        }
    }
}

TEST_F(VarsLists, TextValues) {
    ASSERT_EQ(create("T", 64), 0);
    struct Case {
        std::string value;
        int length;
        int words;
    };
    const std::vector<Case> cases = {{"abcde", 5, 2}, {"", 0, 1}, {"abcd", 4, 1}, {"a b  ", 3, 2}};
    for (const Case& c : cases) {
        ASSERT_EQ(puttext("T", "V", c.value), 0);
        char text[21];
        int length = -1, nerr = -1;
        getvvstring("T", 2, "V", 2, &length, text, sizeof text, &nerr);
        ASSERT_EQ(nerr, 0);
        EXPECT_EQ(length, c.length) << c.value;
        std::string expected = c.value.substr(0, static_cast<size_t>(c.length));
        EXPECT_EQ(std::string(text), expected + std::string(20 - expected.size(), ' ')) << c.value;
        int nvalues = 0, index = 0;
        getventry("T", 2, "V", 2, VALUESTRING, &nvalues, &index, &nerr);
        EXPECT_EQ(nvalues, c.words) << c.value;
    }
    // A field smaller than the value gets what fits, and its terminator.
    ASSERT_EQ(puttext("T", "V", "0123456789"), 0);
    char small[5];
    int length = 0, nerr = 0;
    getvvstring("T", 2, "V", 2, &length, small, sizeof small, &nerr);
    EXPECT_EQ(std::string(small), "0123");
}

TEST_F(VarsLists, GrowingAListKeepsEveryVariable) {
    ASSERT_EQ(create("G", 128), 0);
    int node = node_of("G");
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        std::string name = "VAR" + std::to_string(i);
        std::string value = "value number " + std::to_string(i);  // 4 words
        int oldlength = cmvars.varslength[node];
        int oldnil = cmvars.varsnilindex[node];
        ASSERT_EQ(puttext("G", name, value), 0);
        names.push_back(name);
        int total = 1 + (static_cast<int>(name.size()) - 1) / 4 + 1 + 4;
        if (oldnil + total + 2 <= oldlength) {
            EXPECT_EQ(cmvars.varslength[node], oldlength);
        } else {
            EXPECT_EQ(cmvars.varslength[node], oldlength + (total + 31) / 32 * 32) << name;
        }
    }
    EXPECT_GT(cmvars.varslength[node], 128);
    for (size_t i = 0; i < names.size(); ++i) {
        int nerr = -1;
        EXPECT_EQ(gettext("G", names[i], &nerr), "value number " + std::to_string(i));
    }
    // The own entry covers the whole list.
    t_vdesc own;
    decodevdesc(vlistwords(node), &own);
    EXPECT_EQ(own.desclength + own.namelength + own.valuelength, cmvars.varslength[node]);
}

TEST_F(VarsLists, TwoWordDescriptors) {
    ASSERT_EQ(create("BIG", 64), 0);
    std::vector<uint32_t> values(65537);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>(i * 3);
    ASSERT_EQ(putwords("BIG", "V", VALUEINTEGER, values), 0);
    int nerr = -1;
    EXPECT_EQ(getwords("BIG", "V", VALUEINTEGER, &nerr), values);
    t_vdesc d;
    EXPECT_TRUE(existsv("BIG", 4, "V", 2));
    d = cmvars.entry;
    EXPECT_EQ(d.desclength, 2);
    EXPECT_EQ(d.valuelength, 65537);
    // The list itself grew past the one-word form.
    t_vdesc own;
    decodevdesc(vlistwords(node_of("BIG")), &own);
    EXPECT_EQ(own.desclength, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vlistwords(node_of("BIG")) + 2), 4), "BIG ");
    // Deleting it leaves a list that still holds what follows.
    ASSERT_EQ(puttext("BIG", "AFTER", "still here"), 0);
    deletev("BIG", 4, "V", 2, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(gettext("BIG", "AFTER", &nerr), "still here");
}

TEST_F(VarsLists, DeletingEntries) {
    ASSERT_EQ(create("D", 128), 0);
    ASSERT_EQ(puttext("D", "A", "one"), 0);
    ASSERT_EQ(puttext("D", "B", "two"), 0);
    ASSERT_EQ(puttext("D", "C", "three"), 0);
    int nerr = -1;
    deletev("D", 2, "B", 2, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(gettext("D", "A", &nerr), "one");
    EXPECT_EQ(gettext("D", "C", &nerr), "three");
    gettext("D", "B", &nerr);
    EXPECT_EQ(nerr, 1201);
    deletev("D", 2, "NOSUCH", 7, &nerr);  // silently nothing
    EXPECT_EQ(nerr, 0);
    // A set delete flag protects the entry.
    ASSERT_TRUE(existsv("D", 2, "A", 2));
    vlistwords(cmvars.currentnode)[cmvars.entryindex] |= 1u << 31;
    deletev("D", 2, "A", 2, &nerr);
    EXPECT_EQ(nerr, 1205);
    EXPECT_EQ(puttext("D", "A", "a longer text"), 1205);
    EXPECT_EQ(gettext("D", "A", &nerr), "one");
    // The read-only flag is kept and rewritten.
    setvreadonly("D", 2, "C", 2, 1, &nerr);
    EXPECT_EQ(nerr, 0);
    ASSERT_TRUE(existsv("D", 2, "C", 2));
    EXPECT_EQ(cmvars.entry.readonlyflag, 1);
    setvreadonly("D", 2, "NONE", 5, 1, &nerr);
    EXPECT_EQ(nerr, 1201);
}

TEST_F(VarsLists, IndirectEntries) {
    ASSERT_EQ(create("L", 64), 0);
    ASSERT_EQ(putwords("L", "DATA", VALUEDATABLOCK, {0}), 0);
    ASSERT_TRUE(existsv("L", 2, "DATA", 5));
    vlistwords(cmvars.currentnode)[cmvars.entryindex] |= 1u << 29;
    int nvalues = 0, index = -1, nerr = -1;
    getventry("L", 2, "DATA", 5, VALUEDATABLOCK, &nvalues, &index, &nerr);
    EXPECT_EQ(nerr, 1201);  // its data list is missing
    EXPECT_NE(std::string(kmmsg.kmsglines[0]).find("(Indirect data block missing.)"),
              std::string::npos);
    ASSERT_EQ(create("L.DATA", 50), 0);
    getventry("L", 2, "DATA", 5, VALUEDATABLOCK, &nvalues, &index, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(nvalues, 50);
    EXPECT_EQ(cmvars.currentnode, node_of("L.DATA"));
    EXPECT_NE(putwords("L", "DATA", VALUEDATABLOCK, {1, 2}), 0);  // not replaced in place
    deletev("L", 2, "DATA", 5, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(node_of("L.DATA"), 0);
}

TEST_F(VarsLists, NodesAndTheirLimit) {
    // The blackboard holds one node already.
    for (int i = 2; i <= MAXVARS; ++i) ASSERT_EQ(create("list" + std::to_string(i), 8), 0) << i;
    EXPECT_EQ(create("one-too-many", 8), 1202);
    EXPECT_EQ(cmmsg.msgnum, 1202);
    EXPECT_EQ(node_of("one-too-many"), 0);
    int freed = node_of("list7");
    ASSERT_EQ(drop("list7"), 0);
    int node = 0, nerr = 0;
    createvlist("again", 6, 8, &node, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(node, freed);
}

TEST_F(VarsLists, CreatingRefusesWhatCannotBeStored) {
    struct Case {
        std::string name;
        int length;
        int nerr;
    };
    const std::vector<Case> cases = {
        {"", 64, 1209},
        {"#", 64, 1209},
        {"short", 4, 1207},                       // 1 + 2 name words + 2 end-entry words
        {"short", 5, 0},
        {"ok", 4, 0},                              // 1 + 1 + 2
        {std::string(129, 'n'), 64, 1206},
        {"a." + std::string(33, 'c'), 64, 1206},   // its last component
        {"dir.x/" + std::string(32, 'c'), 64, 0},
    };
    for (const Case& c : cases) {
        int node = 0, nerr = -1;
        createvlist(c.name.c_str(), static_cast<int>(c.name.size()) + 1, c.length, &node, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.name << " " << c.length;
    }
}

TEST_F(VarsLists, NamesAbsoluteAndSplit) {
    struct Split {
        std::string name;
        int parentend, childstart;
    };
    const std::vector<Split> splits = {
        {"plain", 0, 1},
        {"a.b", 1, 3},
        {"a.b.c", 3, 5},
        {"dir.x/list", 0, 7},       // the period is in the directory part
        {"dir.x/list.sub", 10, 12},
        {"/abs/path", 0, 6},
    };
    for (const Split& s : splits) {
        int p = -1, c = -1;
        splitvname(s.name.c_str(), static_cast<int>(s.name.size()) + 1,
                   static_cast<int>(s.name.size()), &p, &c);
        EXPECT_EQ(p, s.parentend) << s.name;
        EXPECT_EQ(c, s.childstart) << s.name;
    }
    struct Abs {
        std::string name, absolute;
        int nerr;
    };
    const std::vector<Abs> abss = {{"abc", "#abc", 0}, {"#abc", "#abc", 0}, {"   ", "", 1209}};
    for (const Abs& a : abss) {
        char out[20];
        int length = -1, nerr = -1;
        convlistname(a.name.c_str(), static_cast<int>(a.name.size()) + 1, out, sizeof out, &length,
                     &nerr);
        EXPECT_EQ(nerr, a.nerr) << a.name;
        if (nerr == 0) {
            EXPECT_EQ(length, static_cast<int>(a.absolute.size()));
            EXPECT_EQ(std::string(out, static_cast<size_t>(length)), a.absolute);
        }
    }
    // The own entry is named by the last component.
    ASSERT_EQ(create("dir.x/list.sub", 32), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vlistwords(node_of("dir.x/list.sub")) + 1), 4),
              "sub ");
}

TEST_F(VarsLists, DeletingAListTakesItsOwnSubListsOnly) {
    const std::vector<std::string> lists = {"a", "a.sub", "a.sub.x", "ab", "abc", "a_b", "b", "b.a"};
    for (const auto& l : lists) ASSERT_EQ(create(l, 16), 0);
    ASSERT_EQ(drop("a"), 0);
    for (const auto& l : {"a", "a.sub", "a.sub.x"}) EXPECT_EQ(node_of(l), 0) << l;
    for (const auto& l : {"ab", "abc", "a_b", "b", "b.a"}) EXPECT_NE(node_of(l), 0) << l;
    // A single letter that starts other names: they stay.
    ASSERT_EQ(drop("#b"), 0);
    EXPECT_EQ(node_of("b"), 0);
    EXPECT_EQ(node_of("b.a"), 0);
    EXPECT_NE(node_of("ab"), 0);
    // A missing list: nothing happens.
    EXPECT_EQ(drop("never"), 0);
}

TEST_F(VarsLists, DeletingBothRemovesOnlyTheListsOwnFiles) {
    ASSERT_EQ(create("data", 32), 0);
    ASSERT_EQ(create("data.sub", 32), 0);
    ASSERT_EQ(create("data.two", 32), 0);
    ASSERT_EQ(save("data"), 0);
    ASSERT_EQ(save("data.sub"), 0);
    ASSERT_EQ(save("data.two"), 0);
    // The user's own files of the names it could touch, one of them put
    // over a list file this run wrote.
    const std::vector<std::string> mine = {"data.sub.deeper", "database", "data_old", "datafile.txt", "data.two"};
    for (const auto& f : mine) spit(f, "mine " + f);
    std::filesystem::create_directory("sub");
    ASSERT_EQ(create("sub/inner", 32), 0);
    ASSERT_EQ(save("sub/inner"), 0);
    spit("sub/inner.s", "mine");
    spit("sub/innermost", "mine");

    ASSERT_EQ(drop("data", "BOTH"), 0);
    for (const auto& f : {"data", "data.sub"}) EXPECT_FALSE(exists(f)) << f;
    for (const auto& f : mine) EXPECT_EQ(slurp(f), "mine " + f) << f;
    ASSERT_EQ(drop("sub/inner", "both"), 0);
    EXPECT_FALSE(exists("sub/inner"));
    EXPECT_EQ(slurp("sub/inner.s"), "mine");
    EXPECT_EQ(slurp("sub/innermost"), "mine");
    // A list found only on disk is read, then deleted with its file.
    ASSERT_EQ(create("ondisk", 32), 0);
    ASSERT_EQ(save("ondisk"), 0);
    ASSERT_EQ(drop("ondisk"), 0);
    ASSERT_TRUE(exists("ondisk"));
    ASSERT_EQ(drop("ondisk", "BOTH"), 0);
    EXPECT_FALSE(exists("ondisk"));
}

TEST_F(VarsLists, ProgramListsNeverTouchFiles) {
    // Sound vars files that happen to bear the names of the program's lists.
    ASSERT_EQ(create("source", 32), 0);
    ASSERT_EQ(puttext("source", "X", "from a file"), 0);
    const std::vector<std::string> names = {"terminal", "macro001", "macro000", "fileunit",
                                            "blackboard.sub", "terminal.x"};
    for (const auto& n : names) {
        int nerr = 0;
        writevfile("source", 7, n.c_str(), &nerr);
        ASSERT_EQ(nerr, 0);
    }
    for (const auto& n : names) {
        int nerr = 0;
        EXPECT_EQ(gettext(n, "X", &nerr), "") << n;
        EXPECT_EQ(nerr, 1201) << n;
        int node = 0;
        EXPECT_FALSE(existsvlist(n.c_str(), static_cast<int>(n.size()) + 1, "BOTH", &node)) << n;
        EXPECT_EQ(puttext(n, "Y", "v"), 1203) << n;
        EXPECT_EQ(drop(n, "BOTH"), 0);
        EXPECT_TRUE(exists(n)) << n;
    }
    // The blackboard deleted with "BOTH" leaves a file of its name alone.
    ASSERT_EQ(save("blackboard"), 0);
    ASSERT_EQ(drop("blackboard", "BOTH"), 0);
    EXPECT_TRUE(exists("blackboard"));
    EXPECT_EQ(node_of("blackboard"), 0);
    int nerr = 0;
    gettext("blackboard", "ANY", &nerr);
    EXPECT_EQ(nerr, 1201);
    EXPECT_EQ(node_of("blackboard"), 0);
    // Names that merely resemble them are ordinary lists.
    for (const auto& n : {"macro01", "macro0001", "terminals", "mymacro001"}) {
        int e = 0;
        writevfile("source", 7, n, &e);
        ASSERT_EQ(e, 0);
        EXPECT_EQ(gettext(n, "X", &e), "from a file") << n;
    }
}

TEST_F(VarsLists, ReinitialisingGivesBackTheBlocks) {
    for (int i = 0; i < 20; ++i) ASSERT_EQ(create(numbered("r", i), 1000), 0);
    int used = 0;
    for (int i = 1; i < cmmem.nallocated; ++i) used += cmmem.kebmem[i] != nullptr;
    EXPECT_EQ(used, 21);
    inivars();
    used = 0;
    for (int i = 1; i < cmmem.nallocated; ++i) used += cmmem.kebmem[i] != nullptr;
    EXPECT_EQ(used, 0);
    EXPECT_EQ(cmvars.numvars, 0);
    EXPECT_EQ(node_of("r1"), 0);
}

}  // namespace
}  // namespace keb
