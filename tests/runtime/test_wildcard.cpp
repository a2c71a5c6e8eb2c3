// Wildcard expansion: patterns expand as bash globbing does in the C
// locale (byte order, no dot-files unless the pattern names them), plain
// names are joined to the read directory, and the wildcard characters can
// be changed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/wildcard.h"

namespace keb {
namespace {

// A character list field of exactly `size` bytes holding the names.
std::vector<char> charlist(const std::vector<std::string>& names, size_t size = 2000) {
    // Each name is preceded by a blank, so {"a.z", "b.z"} becomes " a.z b.z" and the list starts
    // with a blank.
    std::string text;
    for (const auto& n : names) text += " " + n;
    std::vector<char> f(size);
    setfield(f.data(), static_cast<int>(size), text);
    return f;
}

// Cuts a list back into names at the blanks, the reverse of charlist. The first and last bytes are
// never looked at, and a run of blanks yields no empty names.
std::vector<std::string> items(const std::vector<char>& list) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 1; i + 1 < list.size(); ++i) {
        if (list[i] == ' ') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += list[i];
        }
    }
    // A name that reaches the end of the scanned range has no blank after it to push it out, so it
    // is added here.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The names are read back from the output list, while the two numbers are what wildfl reports.
// Keeping both lets the tests check that the reported count agrees with the list.
struct Expansion {
    std::vector<std::string> names;
    int count;
    int expanded;
};

// Runs wildfl on fields built from plain strings. A test passes a small outsize to make the output
// list overflow.
Expansion expand(const std::string& rddir, const std::vector<std::string>& input, size_t outsize = 4000) {
    auto rd = std::make_unique<char[]>(129);
    setfield(rd.get(), 129, rddir);
    auto in = charlist(input);
    std::vector<char> out(outsize);
    Expansion e{};
    wildfl(rd.get(), 129, in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()),
           &e.count, &e.expanded);
    e.names = items(out);
    return e;
}

// What bash makes of a pattern in the C locale, run in `dir`.
std::vector<std::string> bash_glob(const std::string& dir, const std::string& pattern) {
    // The pattern stands unquoted in the loop so that bash expands it; it must hold no single
    // quote, which would end the script text. With nullglob an unmatched pattern gives no names
    // instead of itself.
    std::string cmd = "cd '" + dir + "' && LC_ALL=C bash -c 'shopt -s nullglob; for f in " + pattern +
                      "; do printf \"%s\\n\" \"$f\"; done'";
    std::vector<std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    char line[512];
    while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // bash runs inside the directory and prints relative names, whereas wildfl returns them
        // with the read directory in front, so "sub/s1.z" needs the prefix before the two can be
        // compared.
        out.push_back(dir + "/" + s);
    }
    if (p != nullptr) pclose(p);
    return out;
}

class Wildcards : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a KEBAUX that the environment already sets.
        setenv("KEBAUX", KEB_AUX_DIR, 0);
        inimsg();
        // The wildcard characters are shared by the whole program and some tests change them, so
        // they are set both here and in TearDown.
        wildch('?', '*', "[]");
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array.
        char templ[] = "/tmp/kebwildXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        // The set holds upper and lower case, digits, dot-files and a name with a percent sign, so
        // that each rule on order and matching has names to include and names to leave out.
        for (const char* name : {"a.z", "b.z", "ab.n", "B.z", "_x", "a1.z", "a10.z", "%q", ".hidden",
                                 ".z", "c.e", "Z9"})
            std::ofstream(dir + "/" + name) << "x";
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
        std::ofstream(dir + "/sub/s1.z") << "x";
        std::ofstream(dir + "/sub/s2.e") << "x";
    }
    void TearDown() override {
        wildch('?', '*', "[]");
        std::string rm = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }
    std::string dir;
};

TEST_F(Wildcards, PatternsExpandAsBashDoesInTheCLocale) {
    for (const char* pattern : {"*", "*.z", "?.z", "[ab]*", "[!a]*", "a?*.z", "[A-Z]*", ".*", ".?*",
                                "sub/*", "*/s?.*", "nothing*", "[[]*", "*[0-9]"}) {
        Expansion e = expand(dir + "/", {pattern});
        EXPECT_EQ(e.names, bash_glob(dir, pattern)) << pattern;
        EXPECT_EQ(e.count, static_cast<int>(e.names.size())) << pattern;
        EXPECT_EQ(e.expanded, 1) << pattern;
    }
}

TEST_F(Wildcards, StarSkipsDotFilesAndSortsByBytes) {
    Expansion e = expand(dir + "/", {"*.z"});
    std::vector<std::string> want;
    // In byte order 'B' (66) comes before 'a' (97), and '.' (46) before '0' (48), which puts a1.z
    // ahead of a10.z. The file .z matches only if the dot rule is ignored.
    for (const char* n : {"B.z", "a.z", "a1.z", "a10.z", "b.z"}) want.push_back(dir + "/" + n);
    EXPECT_EQ(e.names, want);
}

TEST_F(Wildcards, PlainNamesAreJoinedToTheReadDirectory) {
    // A relative name goes after the read directory even when it has a directory part of its own;
    // an absolute name or an empty read directory leaves the name as it is.
    struct Case {
        const char* rddir;
        const char* name;
        const char* full;
    } cases[] = {
        {"/data/", "x.z", "/data/x.z"},
        {"/data/", "/abs/x.z", "/abs/x.z"},
        {"/data/", "rel/x.z", "/data/rel/x.z"},
        {"", "rel/x.z", "rel/x.z"},
        {"", "x.z", "x.z"},
    };
    for (const Case& c : cases) {
        Expansion e = expand(c.rddir, {c.name});
        // This must stop the test on failure, because the next line reads element 0.
        ASSERT_EQ(e.names.size(), 1u) << c.name;
        EXPECT_EQ(e.names[0], c.full) << c.rddir << " " << c.name;
        EXPECT_EQ(e.count, 1);
        EXPECT_EQ(e.expanded, 0);
    }
}

TEST_F(Wildcards, PatternDirectories) {
    // A relative directory part goes after the read directory; an absolute
    // one ignores it; none takes it.
    Expansion rel = expand(dir + "/", {"sub/*.z"});
    EXPECT_EQ(rel.names, std::vector<std::string>{dir + "/sub/s1.z"});
    Expansion abs = expand("/elsewhere/", {dir + "/sub/*.e"});
    EXPECT_EQ(abs.names, std::vector<std::string>{dir + "/sub/s2.e"});
    // Mixed plain names and patterns keep the order of the input.
    Expansion mixed = expand(dir + "/", {"c.e", "?.z", "missing"});
    // "?.z" yields three names in its place between the plain ones, so the count is 1 + 3 + 1 = 5.
    // The plain name "missing" is listed although no such file exists.
    EXPECT_EQ(mixed.names, std::vector<std::string>({dir + "/c.e", dir + "/B.z", dir + "/a.z",
                                                      dir + "/b.z", dir + "/missing"}));
    EXPECT_EQ(mixed.count, 5);
}

TEST_F(Wildcards, NoMatchAddsNothingButCountsAsExpanded) {
    Expansion e = expand(dir + "/", {"*.nomatch"});
    EXPECT_TRUE(e.names.empty());
    EXPECT_EQ(e.count, 0);
    // The flag tells that the input held a pattern, not that something matched, so a caller can
    // tell an unmatched pattern from an empty input.
    EXPECT_EQ(e.expanded, 1);
}

TEST_F(Wildcards, ChangedSingleWildcardMatchesOnlyItsOwnName) {
    wildch('%', '*', "[]");
    auto name = std::string("%q");
    // The size 3 is the two characters and the terminator. As a pattern "%q" fits any
    // two-character name ending in q, and the directory holds just one.
    EXPECT_EQ(lwildc(name.c_str(), 3), 1);
    Expansion e = expand(dir + "/", {"%q"});
    EXPECT_EQ(e.names, std::vector<std::string>{dir + "/%q"});
    EXPECT_EQ(e.expanded, 1);
    // "?" is no longer a wildcard: the name is taken as it stands.
    Expansion plain = expand(dir + "/", {"?.z"});
    EXPECT_EQ(plain.names, std::vector<std::string>{dir + "/?.z"});
    EXPECT_EQ(plain.expanded, 0);
}

TEST(Wildch, PairOfOneOrNoCharacters) {
    // A pair given as one character is completed with a blank, so "<" makes the last two of the
    // four bytes "< ".
    wildch('?', '*', "<");
    EXPECT_EQ(std::string(kmwild.kwild), "?*< ");
    wildch('!', '+', "");
    EXPECT_EQ(std::string(kmwild.kwild), "!+< ");
    // Puts the usual characters back, since kmwild outlives this test.
    wildch('?', '*', "[]");
    EXPECT_EQ(std::string(kmwild.kwild), "?*[]");
}

TEST(Lwildc, AnyOfTheFourWithinTheField) {
    wildch('?', '*', "[]");
    struct Case {
        const char* name;
        // The size counts the last byte of the field, which is not searched: "abc*" with size 4
        // has its star at index 3 and gives 0, while "abc]" with size 5 gives 1.
        int size;
        int want;
    } cases[] = {{"abc]", 5, 1}, {"a[c", 4, 1}, {"plain", 6, 0}, {"abc*", 4, 0}, {"", 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(lwildc(c.name, c.size), c.want) << c.name;
}

TEST(Getdir, SplitsAtTheLastSlash) {
    // The slash stays with the directory, so directory and file put together give the path again.
    struct Case {
        const char* path;
        const char* dir;
        const char* file;
    } cases[] = {
        {"name", "", "name"}, {"/a", "/", "a"}, {"d/e/f.z", "d/e/", "f.z"}, {"d/", "d/", ""},
    };
    for (const Case& c : cases) {
        std::string p = c.path;
        // The block is exactly as long as the text and its terminator, so a read beyond the size
        // passed would leave the allocation.
        auto path = std::make_unique<char[]>(p.size() + 1);
        std::copy(p.begin(), p.end(), path.get());
        path[p.size()] = '\0';
        auto d = std::make_unique<char[]>(20);
        auto f = std::make_unique<char[]>(20);
        getdir(path.get(), static_cast<int>(p.size()) + 1, d.get(), 20, f.get(), 20);
        EXPECT_EQ(fieldtext(d.get(), 20), c.dir) << c.path;
        EXPECT_EQ(fieldtext(f.get(), 20), c.file) << c.path;
        EXPECT_EQ(d[19], '\0');
    }
}

TEST_F(Wildcards, OverlongAndOverflowingNamesAreRefusedWithAWarning) {
    std::string longname(140, 'x');
    testing::internal::CaptureStdout();
    // The refused name must not stop the expansion: "ok" after it is still stored, and the count
    // covers stored names only.
    Expansion e = expand("", {longname, "ok"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.names, std::vector<std::string>{"ok"});
    EXPECT_EQ(e.count, 1);
    EXPECT_NE(out.find("WARNING"), std::string::npos);

    // An output list with room for two names of this length only.
    testing::internal::CaptureStdout();
    // With the 18-character directory made in SetUp this is 52 bytes. A blank, the directory and
    // "/B.z" take 23, so two names need 46 and a third does not fit.
    Expansion small = expand(dir + "/", {"*.z"}, dir.size() * 2 + 16);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(small.count, static_cast<int>(small.names.size()));
    EXPECT_LT(small.count, 5);
    EXPECT_EQ(small.names[0], dir + "/B.z");
}

// A matching name that holds a blank would read as two names of the
// blank-separated list: it is refused with a warning naming it, or handed
// to the caller that asks for it, and never split.
TEST_F(Wildcards, NamesHoldingABlankAreRefusedWhole) {
    std::ofstream(dir + "/b c.z") << "x";
    testing::internal::CaptureStdout();
    Expansion e = expand(dir + "/", {"b*.z"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.names, std::vector<std::string>{dir + "/b.z"});
    EXPECT_NE(out.find("WARNING: Character list full or item illegal: " + dir + "/b c.z"), std::string::npos)
        << out;

    std::string in = " b*.z  ", out2(200, ' '), blankname;
    std::string rd = dir + "/";
    // Pads the directory with blanks to the full 129 bytes passed as its size.
    rd.resize(129, ' ');
    int count = 0, expanded = 0;
    testing::internal::CaptureStdout();
    wildfl(rd.c_str(), 129, in.c_str(), static_cast<int>(in.size()) + 1, out2.data(), static_cast<int>(out2.size()),
           &count, &expanded, &blankname);
    // With the extra string argument the refused name goes to the caller and nothing is printed;
    // b.z is still stored and counted.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(blankname, dir + "/b c.z");
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace keb
