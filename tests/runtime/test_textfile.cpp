// Text files: opening by mode word, creating without forcing permissions,
// deleting single files and numbered families, reading lines into buffers
// and fields of any size, moving back by lines, installing into the
// auxiliary directory and expanding file-name patterns.
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "terminal_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/textfile.h"

namespace keb {
namespace {

// A field of exactly `size` bytes (text, blanks, NUL last) on the heap.
std::vector<char> field(const std::string& text, size_t size) {
    // A text longer than size - 1 characters is cut, and size must be at least 1 because the last
    // byte is written unconditionally. For example, field("f.txt", 10) holds the five characters,
    // four blanks and the NUL.
    std::vector<char> f(size, ' ');
    for (size_t i = 0; i < text.size() && i + 1 < size; ++i) f[i] = text[i];
    f[size - 1] = '\0';
    return f;
}

// Binary mode keeps the bytes as given, an embedded NUL included. The temporary stream is closed
// at the end of the statement, so the file is complete before the caller's next step; an existing
// file is emptied first but keeps its permissions.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }



// Each test runs in a fresh working directory.
class TextFile : public testing::Test {
protected:
    // The old directory is noted before the change so that TearDown can return to it. The mask is
    // fixed at 022 because tests here compare exact permission bits.
    void SetUp() override {
        char tmpl[] = "/tmp/kebtextXXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        mask_ = umask(022);
    }
    // The process must leave the temporary directory before it is removed, and old_ may be freed
    // only after the chdir that uses it.
    void TearDown() override {
        umask(mask_);
        EXPECT_EQ(chdir(old_), 0);
        std::free(old_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        if (!saved_kebaux_.empty()) setenv("KEBAUX", saved_kebaux_.c_str(), 1);
    }
    std::string dir_;
    char* old_ = nullptr;
    mode_t mask_ = 0;
    // Filled by a test that changes KEBAUX. Empty means that TearDown has nothing to put back.
    std::string saved_kebaux_;
};

// Covers mode words, the choice between error 108 for the file and 101 for the mode, and closing a
// null stream. When both the file and the mode are bad, 108 wins.
TEST_F(TextFile, ZopensReadsTheFirstWordOfTheName) {
    write("a.txt", "from a\n");
    write("b.txt", "from b\n");
    struct { std::string name; std::string mode; int err; std::string line; } cases[] = {
        {"a.txt", "TEXT", 0, "from a"},
        {"a.txt", "ROTEXT", 0, "from a"},
        {"a.txt", "READONLY", 0, "from a"},    // only the leading characters count
        {"  a.txt   b.txt", "READ", 0, "from a"},
        {"missing.txt", "BADMODE", 108, ""},  // a missing file first
        {"a.txt", "WRITE", 101, ""},
        {"a.txt", "RE", 101, ""},             // a mode field too short for READ
        {"", "TEXT", 108, ""},
    };
    for (const auto& c : cases) {
        auto name = field(c.name, c.name.size() + 5);
        // The mode is a field of exactly its characters: nothing is read past it.
        std::vector<char> mode(c.mode.begin(), c.mode.end());
        // Both results start at values that no case expects, a non-null pointer and -7, so the
        // checks below show that zopens sets them itself, on failure too.
        FILE* fp = reinterpret_cast<FILE*>(1);
        int nerr = -7;
        zopens(&fp, name.data(), static_cast<int>(name.size()), mode.data(), static_cast<int>(mode.size()), &nerr);
        EXPECT_EQ(nerr, c.err) << c.name << " " << c.mode;
        if (c.err == 0) {
            ASSERT_NE(fp, nullptr);
            char line[32];
            EXPECT_EQ(getline(fp, line, 32), static_cast<int>(c.line.size()));
            EXPECT_EQ(std::string(line), c.line);
            int status = 1;
            zcloses(fp, &status);
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_EQ(fp, nullptr);
            EXPECT_EQ(cmmsg.msgnum, c.err);
        }
    }
    int status = 0;
    zcloses(nullptr, &status);
    EXPECT_EQ(status, -1);
}

// Unlike zopens, znfiles creates a missing file, and it must neither cut an existing one nor
// override the user's mask.
TEST_F(TextFile, ZnfilesOpensForUpdateAndCreatesWithTheUmask) {
    write("old.txt", std::string(100, 'o'));
    struct { mode_t mask; const char* name; mode_t want; } cases[] = {
        {022, "new1.txt", 0644}, {0, "new2.txt", 0666}, {077, "new3.txt", 0600},
    };
    for (const auto& c : cases) {
        umask(c.mask);
        auto name = field(c.name, 20);
        FILE* fp = nullptr;
        int nerr = -7;
        znfiles(&fp, name.data(), 20, "TEXT", 5, &nerr);
        ASSERT_EQ(nerr, 0);
        int status;
        zcloses(fp, &status);
        struct stat st;
        ASSERT_EQ(stat(c.name, &st), 0);
        // The expected mode is 0666 with the mask's bits cleared: 022 gives 0644, 0 leaves 0666
        // and 077 gives 0600.
        EXPECT_EQ(st.st_mode & 0777, c.want) << c.name;
        EXPECT_EQ(st.st_size, 0);
    }
    // The loop ended with mask 077, so the mask SetUp chose is set again for the rest of the test.
    umask(022);

    // An existing file keeps its contents: writing changes only what is written.
    auto name = field("old.txt", 20);
    FILE* fp = nullptr;
    int nerr;
    znfiles(&fp, name.data(), 20, "TEXT", 5, &nerr);
    ASSERT_EQ(nerr, 0);
    std::fputs("0123456789", fp);
    int status;
    zcloses(fp, &status);
    // The file is still 100 bytes long: ten were overwritten from the start and 90 remain. Opening
    // with truncation would have left only the ten digits.
    EXPECT_EQ(read("old.txt"), "0123456789" + std::string(90, 'o'));

    // ROTEXT is accepted by zopens but is a bad mode here, and the second message line must name
    // the word that was refused.
    znfiles(&fp, name.data(), 20, "ROTEXT", 7, &nerr);
    EXPECT_EQ(nerr, 101);
    EXPECT_EQ(cmmsg.nmsglines, 2);
    EXPECT_EQ(fieldtext(kmmsg.kmsglines[1], MCMSG + 1), "Bad value for file type = ROTEXT");
}

// A directory counts as existing for zinquire, yet zdest does not remove it. As with zopens, only
// the first word of the name is used, and a blank name matches nothing.
TEST_F(TextFile, ZinquireAndZdest) {
    write("f.txt", "x");
    mkdir("d", 0755);
    struct { const char* name; int exists; } cases[] = {
        {"f.txt", 1}, {"  f.txt  other", 1}, {"d", 1}, {"g.txt", 0}, {"", 0}, {"   ", 0},
    };
    for (const auto& c : cases) {
        int e = -1;
        zinquire(c.name, &e);
        EXPECT_EQ(e, c.exists) << "[" << c.name << "]";
    }

    auto name = field("g.txt", 10);
    int nerr = 0;
    zdest(name.data(), 10, &nerr);
    EXPECT_EQ(nerr, 108);

    name = field("f.txt", 10);
    zdest(name.data(), 10, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_FALSE(exists("f.txt"));
    // This comparison stops at the first NUL, so it holds only if the blanks that followed the
    // name have been cut off.
    EXPECT_STREQ(name.data(), "f.txt");  // the field is cut after its text

    name = field("d", 10);
    zdest(name.data(), 10, &nerr);
    EXPECT_EQ(nerr, -1);  // refused by the system
    EXPECT_TRUE(exists("d"));
}

// Members are the base's first word followed by 01, 02 and so on. With 01, 02 and 04 present, the
// search ends at the missing 03, so 04 stays and the result is still 0.
TEST_F(TextFile, ZdestfDeletesTheFamilyUpToTheFirstGap) {
    struct { std::set<std::string> files; std::string base; int err; std::set<std::string> left; } cases[] = {
        {{"ZDFL01", "ZDFL02", "ZDFL04"}, "ZDFL ", 0, {"ZDFL04"}},
        {{}, "ZDFL ", 0, {}},
        {{"ZDFL02"}, "ZDFL", 0, {"ZDFL02"}},               // a missing first member is no error
        {{"01", "02"}, " ZDFL", 914, {"01", "02"}},         // a blank first character
        {{"01", "02"}, std::string("\0ZDFL", 5), 914, {"01", "02"}},  // no name at all
        {{"AB", "AB01"}, "AB CD", 0, {"AB"}},               // only the family is touched
        {{"X01", "X02/inner"}, "X", -1, {"X02", "X02/inner"}},  // a member that cannot be removed
    };
    for (const auto& c : cases) {
        for (const auto& f : c.files) {
            auto slash = f.find('/');
            // The directory has to exist before the file inside it can be written. Being
            // non-empty, X02 then cannot be removed, which produces the -1 case.
            if (slash != std::string::npos) mkdir(f.substr(0, slash).c_str(), 0755);
            write(f, "x");
        }
        // Copying by iterators keeps a NUL at the front of the base, which a plain C string copy
        // would lose. The terminator is added afterwards and is counted in the size passed on.
        std::vector<char> base(c.base.begin(), c.base.end());
        base.push_back('\0');
        int nerr = -7;
        zdestf(base.data(), static_cast<int>(base.size()), &nerr);
        EXPECT_EQ(nerr, c.err) << c.base;
        // Collects the files that survived and also their directories, which is why the last case
        // expects both X02 and X02/inner.
        std::set<std::string> left;
        for (const auto& f : c.files) {
            if (exists(f)) left.insert(f);
            auto slash = f.find('/');
            if (slash != std::string::npos && exists(f.substr(0, slash))) left.insert(f.substr(0, slash));
        }
        EXPECT_EQ(left, c.left) << c.base;
        // Empties the directory so that members left by one case, such as ZDFL04, cannot join the
        // family of the next.
        EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'/*").c_str()), 0);
    }
    // A base longer than 126 characters is taken as its first 126.
    std::string longbase(200, 'Q');
    write(longbase.substr(0, 126) + "01", "x");
    int nerr = -7;
    zdestf(longbase.c_str(), 201, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_FALSE(exists(longbase.substr(0, 126) + "01"));
}

// A line ended in the input returns its length n; input that ends first returns -(n + 1), so "def"
// gives -4 and nothing at all gives -1. With size 4, "abcdef" is read as "abc" and "def", and the
// newline still waiting then reads as an empty line, 0.
TEST_F(TextFile, GetlineStoresAtMostSizeMinusOneCharacters) {
    struct { std::string input; int size; std::vector<std::pair<int, std::string>> reads; } cases[] = {
        {"abc\ndef", 10, {{3, "abc"}, {-4, "def"}, {-1, ""}}},
        {"abcdef\n", 4, {{3, "abc"}, {3, "def"}, {0, ""}, {-1, ""}}},  // the rest stays
        {std::string("ab\0cd\n", 6), 10, {{2, "ab"}, {2, "cd"}}},       // NUL ends a line
        {"\n\nx", 10, {{0, ""}, {0, ""}, {-2, "x"}}},
        {std::string(5000, 'L') + "\nnext\n", 1001, {{1000, std::string(1000, 'L')}}},
        {"abc\n", 1, {{0, ""}}},
    };
    for (const auto& c : cases) {
        write("in.txt", c.input);
        FILE* fp = std::fopen("in.txt", "r");
        for (const auto& [want, text] : c.reads) {
            std::vector<char> buf(static_cast<size_t>(c.size), '#');  // exactly the size given
            EXPECT_EQ(getline(fp, buf.data(), c.size), want);
            EXPECT_EQ(std::string(buf.data()), text);
        }
        std::fclose(fp);
    }
    char untouched = '#';
    write("in.txt", "abc\n");
    FILE* fp = std::fopen("in.txt", "r");
    // With size 0 there is no room even for the NUL, so the buffer must stay unwritten.
    EXPECT_EQ(getline(fp, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
    std::fclose(fp);
}

// Here the count may reach the full size, while getline stops at size - 1. A line of eight
// characters in a field of 8 returns 8 but shows seven, because the last byte is the NUL; shorter
// lines are padded with blanks.
TEST_F(TextFile, GetflineFillsTheWholeField) {
    struct { std::string input; int size; int want; std::string field; } cases[] = {
        {"abc\n", 8, 3, "abc    "},
        {"abcdefgh\nz\n", 8, 8, "abcdefg"},   // the line fills the field: the NUL replaces h
        {"xy", 8, -3, "xy     "},              // end of input after two characters
        {"", 8, -1, "       "},
        {std::string(5000, 'L') + "\n", 1002, 1002, std::string(1001, 'L')},
        {"abc\n", 1, 1, ""},
    };
    for (const auto& c : cases) {
        write("in.txt", c.input);
        FILE* fp = std::fopen("in.txt", "r");
        std::vector<char> buf(static_cast<size_t>(c.size), '#');
        EXPECT_EQ(getfline(fp, buf.data(), c.size), c.want) << c.input.substr(0, 20);
        // The buffer began as all '#', so a NUL in the last byte together with the text compared
        // below proves that every byte of the field was written.
        EXPECT_EQ(buf.back(), '\0');
        EXPECT_EQ(std::string(buf.data()), c.field);
        std::fclose(fp);
    }
    write("in.txt", "abc\n");
    FILE* fp = std::fopen("in.txt", "r");
    char untouched = '#';
    EXPECT_EQ(getfline(fp, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
    std::fclose(fp);
}

// After three lines the position is at the start of "four"; going back two lands on "two". Asking
// for more lines than were read stops at the start of the file and still returns 0.
TEST_F(TextFile, BackspaceMovesBackByWholeLines) {
    write("in.txt", "one\ntwo\nthree\nfour\n");
    struct { int read; int back; std::string next; } cases[] = {
        {3, 2, "two"}, {3, 1, "three"}, {1, 1, "one"}, {4, 10, "one"}, {0, 1, "one"},
    };
    for (const auto& c : cases) {
        FILE* fp = std::fopen("in.txt", "r");
        char line[16];
        for (int i = 0; i < c.read; ++i) getline(fp, line, 16);
        EXPECT_EQ(backspace(fp, c.back), 0);
        getline(fp, line, 16);
        EXPECT_EQ(std::string(line), c.next) << c.read << " back " << c.back;
        std::fclose(fp);
    }
    // A stream without a position (a pipe) cannot move back.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The global qualifier is needed because the helper named write in this namespace would
    // otherwise be found first.
    ASSERT_EQ(::write(fds[1], "a\nb\n", 4), 4);
    // With the writing end closed, a read beyond the four bytes finds the end of input instead of
    // waiting.
    close(fds[1]);
    FILE* fp = fdopen(fds[0], "r");
    char line[16];
    getline(fp, line, 16);
    EXPECT_EQ(backspace(fp, 1), 1);
    std::fclose(fp);
}

TEST_F(TextFile, ZauxfileInstallsACopyIntoTheAuxiliaryDirectory) {
    // Saved before the variable is changed. TearDown restores it, so that happens even when an
    // assertion ends the test early.
    if (const char* k = std::getenv("KEBAUX")) saved_kebaux_ = k;
    mkdir("aux", 0755);
    mkdir("aux/macros", 0755);
    mkdir("src", 0755);
    setenv("KEBAUX", (dir_ + "/aux").c_str(), 1);
    write("src/mymacro", "echo one\n");
    const std::string target = "aux/macros/mymacro";

    // Replies typed at a terminal; from a script (script set) nothing is
    // read and the file is kept.
    struct { std::string name; std::string reply; int err; std::string installed; std::string shown;
             bool script = false; } cases[] = {
        {"src/nothere", "", 108, "", ""},
        {"src/mymacro", "", 0, "echo one\n", ""},
        {"src/mymacro", "maybe\nno\n", 109, "old\n",
         "Do you want to overwrite this file?  "
         "  Please answer with a \"YES\" or \"NO\".\n"
         "Do you want to overwrite this file?  "},
        {"src/mymacro", "Yes\n", 0, "echo one\n", ""},
        {"src/mymacro", "", 109, "old\n", ""},  // end of input keeps the file
        {"src/mymacro", "yes\n", 109, "old\n",
         "Do you want to overwrite this file?  Empty reply taken: standard input is not a terminal.\n", true},
    };
    // The cases depend on their order: the second installs into an empty place without a question,
    // and later ones find that file and must ask.
    for (const auto& c : cases) {
        // Where the old file is expected to survive, it is put in place first. The "Yes" case
        // writes nothing, so it starts from the "old" text of the case before it and shows a real
        // replacement.
        if (c.installed == "old\n") write(target, "old\n");
        std::unique_ptr<TerminalInput> terminal;
        std::unique_ptr<StdinFrom> script;
        // Owned outside the branches, the chosen input source lasts through the zauxfile call and
        // ends with this round of the loop.
        if (c.script) script = std::make_unique<StdinFrom>(c.reply);
        else terminal = std::make_unique<TerminalInput>(c.reply);
        auto name = field(c.name, 40);
        int nerr = -7;
        testing::internal::CaptureStdout();
        zauxfile("macros", 7, name.data(), 40, &nerr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nerr, c.err) << c.name << " / " << c.reply;
        if (!c.installed.empty()) {
            EXPECT_EQ(read(target), c.installed);
        }
        if (!c.shown.empty()) {
            EXPECT_EQ(out, " Global file with this name already exists\n" + c.shown);
        }
    }
    // Rewriting the target in the loop kept its permissions, so this is still the mode given by
    // the install. It does not come from the source, which was created as 0644.
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);  // 0777 filtered by the umask 022

    // A name too long for the target path is refused, never installed cut.
    std::string longname(200, 'm');
    write("src/" + longname, "x\n");
    auto name = field("src/" + longname, 210);
    int nerr = -7;
    zauxfile("macros", 7, name.data(), 210, &nerr);
    EXPECT_EQ(nerr, 916);
    // Only mymacro may be there; a second entry would mean that the long name had been installed
    // in a shortened form.
    EXPECT_EQ(std::system("test $(ls aux/macros | wc -l) -eq 1"), 0);
}

// In the list a blank precedes each name and two blanks end it, so no match gives just two blanks.
// Byte order puts "B.txt" before "a.txt", and names with a leading period appear only when the
// pattern itself starts with one.
TEST_F(TextFile, ZfilesListsMatchesInByteOrder) {
    for (const char* f : {"b.txt", "B.txt", "a.txt", ".hidden.txt", "c.dat", "sub/x.txt"}) {
        if (std::string(f).rfind("sub/", 0) == 0) mkdir("sub", 0755);
        write(f, "x");
    }
    struct { const char* dir; const char* pattern; int count; std::string list; } cases[] = {
        {"", "*.txt", 3, " B.txt a.txt b.txt  "},
        {"", "?.dat", 1, " c.dat  "},
        {"", "[ab].txt", 2, " a.txt b.txt  "},
        {"sub/", "*", 1, " sub/x.txt  "},
        {"", "*.none", 0, "  "},
        {"", ".h*", 1, " .hidden.txt  "},
    };
    for (const auto& c : cases) {
        char* list = nullptr;
        int count = -1, nerr = -7;
        // The return value is 1 even for a pattern without matches; the count tells the
        // difference.
        EXPECT_EQ(zfiles(c.dir, c.pattern, &list, &count, &nerr), 1);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(count, c.count) << c.pattern;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(std::string(list), c.list);
        // The list is handed to the caller, who releases it with free, also when the count is 0.
        std::free(list);
    }
}

}  // namespace
}  // namespace keb
