// The blackboard: upper-cased names cut to 32 characters, text values
// blank-filled into the caller's field, "UNDEFINED" for what is missing.
#include "test_vars_fixture.h"

#include <cstdlib>
#include <map>

#include "runtime/fixedtext.h"
#include "numbered.h"

namespace keb {
namespace {

using Blackboard = VarsStoreTest;

int set(const std::string& name, const std::string& value) {
    int nerr = -1;
    setbbv(name.c_str(), value.c_str(), &nerr, static_cast<int>(name.size()),
           static_cast<int>(value.size()));
    return nerr;
}

// The value read into a field of `len` characters (and its terminator).
std::string get(const std::string& name, int len, int* nerr) {
    std::vector<char> field(static_cast<size_t>(len) + 1, '#');
    getbbv(name.c_str(), field.data(), nerr, static_cast<int>(name.size()), len);
    return std::string(field.data());
}

TEST_F(Blackboard, NamesAndValues) {
    const std::string name40 = "A_VERY_LONG_BLACKBOARD_NAME_OF_40_CHARS_";
    struct Case {
        std::string setname, value, getname;
        int len;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"lower", "one", "LOWER", 5, "one  "},
        {"UPPER", "two", "upper", 3, "two"},
        {"MiXeD", "abcde     ", "mixed", 20, "abcde" + std::string(15, ' ')},
        {"NAME  ", "v", "NAME", 1, "v"},
        {name40, "long", name40.substr(0, 32), 4, "long"},
        {name40.substr(0, 32) + "DIFFERENT", "same", name40, 4, "same"},  // same first 32
        {"EMPTY", "     ", "EMPTY", 3, "   "},
        {"CUT", "0123456789", "CUT", 4, "0123"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(set(c.setname, c.value), 0) << c.setname;
        int nerr = -1;
        EXPECT_EQ(get(c.getname, c.len, &nerr), c.expected) << c.getname;
        EXPECT_EQ(nerr, 0) << c.getname;
        // Read in place: the same text without the blanks after it.
        std::string_view view;
        nerr = -1;
        ASSERT_TRUE(bbvalue(c.getname.c_str(), static_cast<int>(c.getname.size()), c.len, &view, &nerr));
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(std::string(view), c.expected.substr(0, c.expected.find_last_not_of(' ') + 1)) << c.getname;
    }
    // Names beyond 32 characters were never stored.
    int nerr = 0;
    EXPECT_TRUE(existsv("blackboard", 11, name40.substr(0, 32).c_str(), 33));
    // Values replace earlier ones of another length.
    ASSERT_EQ(set("lower", "a much longer value than before"), 0);
    EXPECT_EQ(get("LOWER", 31, &nerr), "a much longer value than before");
}

TEST_F(Blackboard, MissingVariablesReadUndefined) {
    int nerr = -1;
    EXPECT_EQ(get("NEVERSET", 12, &nerr), "UNDEFINED");
    EXPECT_EQ(nerr, 1201);
    EXPECT_EQ(cmmsg.msgnum, 1201);
    std::string_view view = "old";
    nerr = -1;
    EXPECT_FALSE(bbvalue("NEVERSET", 8, 12, &view, &nerr));
    EXPECT_EQ(nerr, 1201);
    EXPECT_TRUE(view.empty());
    ASSERT_EQ(set("GONE", "here"), 0);
    unsetbbv("gone", &nerr, 4);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(get("GONE", 12, &nerr), "UNDEFINED");
    EXPECT_EQ(nerr, 1201);
    unsetbbv("GONE", &nerr, 4);  // again: no error
    EXPECT_EQ(nerr, 0);
    // A field too small for the word gets what fits, never more.
    EXPECT_EQ(get("NEVERSET", 4, &nerr), "UNDE");
    // Without the list every read is undefined, every write fails.
    deletebbs(&nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(get("ANY", 10, &nerr), "UNDEFINED");
    EXPECT_EQ(nerr, 1201);
    EXPECT_EQ(set("ANY", "x"), 1203);
    createbbs(&nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(set("ANY", "x"), 0);
}

TEST_F(Blackboard, TheProgramsVariablesAfterEveryCommand) {
    // Set over and over as commands run: the list neither grows nor moves.
    int node = node_of("blackboard");
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(set("KEBERROR", i % 2 ? "TRUE" : "FALSE"), 0);
        ASSERT_EQ(set("NUMERROR", std::to_string(i % 10)), 0);
    }
    EXPECT_EQ(cmvars.varslength[node], 128);
    int nerr = -1;
    EXPECT_EQ(get("KEBERROR", 5, &nerr), "TRUE ");
    EXPECT_EQ(get("NUMERROR", 1, &nerr), "9");
}

TEST_F(Blackboard, TwinsForUserPrograms) {
    int nerr = -1;
    setbbv_("twin", "value", &nerr, 4, 5);
    EXPECT_EQ(nerr, 0);
    // A Fortran text of length L: L - 1 characters and a NUL, nothing past it.
    char out[9];
    std::memset(out, '#', sizeof out);
    getbbv_("TWIN", out, &nerr, 4, 8);
    EXPECT_EQ(std::string(out), "value  ");
    EXPECT_EQ(out[8], '#');
    getbbv_("TWIN", out, &nerr, 4, 4);
    EXPECT_EQ(std::string(out), "val");
    unsetbbv_("TWIN", &nerr, 4);
    getbbv_("TWIN", out, &nerr, 4, 8);
    EXPECT_EQ(nerr, 1201);
    EXPECT_EQ(std::string(out), "UNDEFIN");
}

// Reads and writes go where the variable is now, whatever moved it since
// the one before: its deletion and a new entry elsewhere, a value of
// another size written through the vars store, the list deleted and made
// again, the blackboard's list name changed, and many names at once.
TEST_F(Blackboard, EveryReadAndWriteFindsTheVariableWhereItIsNow) {
    auto read = [](const std::string& name, int* nerr) {
        std::string_view view;
        *nerr = -1;
        if (!bbvalue(name.c_str(), static_cast<int>(name.size()), 100, &view, nerr)) return std::string("<none>");
        return std::string(view);
    };
    int nerr = 0;
    ASSERT_EQ(set("a", "1111"), 0);
    ASSERT_EQ(set("b", "2222"), 0);
    EXPECT_EQ(read("a", &nerr), "1111");
    EXPECT_EQ(read("A", &nerr), "1111");
    // Written over through one spelling, read through the other.
    ASSERT_EQ(set("a", "3333"), 0);
    EXPECT_EQ(read("A", &nerr), "3333");
    // Deleted: A goes after B, in the place B had.
    unsetbbv("A", &nerr, 1);
    EXPECT_EQ(read("a", &nerr), "<none>");
    EXPECT_EQ(nerr, 1201);
    ASSERT_EQ(set("A", "4444"), 0);
    ASSERT_EQ(set("a", "5555"), 0);
    EXPECT_EQ(read("b", &nerr), "2222");
    EXPECT_EQ(read("a", &nerr), "5555");
    // A longer value moves the entry; the next write of the old size goes
    // to the new place.
    ASSERT_EQ(set("b", "a value of many more words"), 0);
    ASSERT_EQ(set("a", "6666"), 0);
    EXPECT_EQ(read("b", &nerr), "a value of many more words");
    EXPECT_EQ(read("A", &nerr), "6666");
    // Written through the vars store with another size.
    putvvstring("blackboard", 11, "A", 2, 9, "seven 777", 10, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(read("a", &nerr), "seven 777");
    ASSERT_EQ(set("a", "8888"), 0);
    int length = 0;
    char field[20];
    getvvstring("blackboard", 11, "A", 2, &length, field, sizeof field, &nerr);
    EXPECT_EQ(std::string(field, static_cast<size_t>(length)), "8888");
    // The list deleted and made again: the old variables are gone.
    deletebbs(&nerr);
    createbbs(&nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(read("a", &nerr), "<none>");
    ASSERT_EQ(set("c", "9999"), 0);
    ASSERT_EQ(set("a", "0000"), 0);
    EXPECT_EQ(read("a", &nerr), "0000");
    EXPECT_EQ(read("c", &nerr), "9999");
    // Another list named as the blackboard: its variables, not the old ones.
    int node = 0;
    createvlist("otherboard", 11, 128, &node, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(read("a", &nerr), "0000");
    setfield(kmbbs.knmbbs, sizeof kmbbs.knmbbs, "otherboard");
    EXPECT_EQ(read("a", &nerr), "<none>");
    ASSERT_EQ(set("a", "else"), 0);
    EXPECT_EQ(read("A", &nerr), "else");
    setfield(kmbbs.knmbbs, sizeof kmbbs.knmbbs, "blackboard");
    EXPECT_EQ(read("a", &nerr), "0000");
    // Many names, written over and read back in turn.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(set("v" + std::to_string(i), std::to_string(i * 7 + round)), 0);
        for (int i = 99; i >= 0; --i) EXPECT_EQ(read("V" + std::to_string(i), &nerr), std::to_string(i * 7 + round));
    }
}

// A blackboard of many thousand names against a plain map of what was
// written: new names, values that grow and shrink (the entry moves), names
// taken away, and a list that grows past the size its first descriptor
// word can tell (every entry then moves a word).
TEST_F(Blackboard, ManyNamesAreFoundWhereverTheListMovedThem) {
    std::map<std::string, std::string> model;
    auto read = [](const std::string& name) {
        std::string_view view;
        int nerr = -1;
        if (!bbvalue(name.c_str(), static_cast<int>(name.size()), 100, &view, &nerr)) return std::string("<none>");
        return std::string(view);
    };
    std::srand(11);
    const int names = 16000;
    for (int i = 0; i < names; ++i) {
        const std::string name = numbered("V", i);
        const std::string value(static_cast<size_t>(1 + i % 9), static_cast<char>('a' + i % 26));
        ASSERT_EQ(set(name, value), 0);
        model[name] = value;
    }
    for (int step = 0; step < 3000; ++step) {
        const std::string name = "V" + std::to_string(std::rand() % names);
        if (step % 5 == 0) {
            int nerr = 0;
            unsetbbv(name.c_str(), &nerr, static_cast<int>(name.size()));
            model.erase(name);
        } else {
            const std::string value(static_cast<size_t>(1 + std::rand() % 20), static_cast<char>('A' + step % 26));
            ASSERT_EQ(set(name, value), 0);
            model[name] = value;
        }
        const std::string probe = "V" + std::to_string(std::rand() % names);
        const auto it = model.find(probe);
        ASSERT_EQ(read(probe), it == model.end() ? "<none>" : it->second) << step;
    }
    for (int i = 0; i < names; ++i) {
        const std::string name = numbered("V", i);
        const auto it = model.find(name);
        ASSERT_EQ(read(name), it == model.end() ? "<none>" : it->second) << name;
    }
}

TEST_F(Blackboard, StartsItselfBeforeStartUp) {
    // A user program calls in before any start-up.
    std::memset(kmbbs.kbbsinit, ' ', sizeof kmbbs.kbbsinit);
    int nerr = -1;
    deletebbs(&nerr);
    EXPECT_EQ(set("EARLY", "bird"), 0);
    EXPECT_EQ(std::string(kmbbs.kbbsinit), "INITDONE");
    EXPECT_EQ(get("EARLY", 4, &nerr), "bird");
}

}  // namespace
}  // namespace keb
