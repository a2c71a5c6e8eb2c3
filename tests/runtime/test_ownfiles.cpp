// A step removes a file only while it is the very file that step wrote in
// this run: in a folder that also holds the user's files of like names,
// each of which must stay byte for byte.
#include <gtest/gtest.h>

#include "files_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "runtime/beside.h"
#include "runtime/ownfiles.h"

namespace keb {
namespace {

class OwnFiles : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kebownXXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        mkdir("other", 0755);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_), 0);
        std::free(old_);
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string dir_;
    char* old_ = nullptr;
};

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The step's own write: the way every writer of the program puts a file in place.
void written(const std::string& path, const std::string& text) {
    BesideFile f;
    int nerr = 0;
    ASSERT_TRUE(f.open(path, &nerr));
    ASSERT_TRUE(f.write(text.data(), text.size(), &nerr));
    ASSERT_TRUE(f.commit(&nerr));
}

TEST_F(OwnFiles, RemovesOnlyTheUnchangedFileItsStepWrote) {
    // The user's files, of names like the one the step writes.
    const std::map<std::string, std::string> users = {
        {"fit.10", "user 1"}, {"fit.1.bak", "user 2"}, {"FIT.1", "user 3"}, {"xfit.1", "user 4"},
        {"fit.", "user 5"},   {"other/fit.1", "user 6"},
    };
    struct Case {
        const char* what;
        std::function<void()> between;  // what happens between the write and its note
        std::function<void()> after;    // what happens between the note and the removal
        const char* owner;            // who asks for the removal
        int result;
        bool gone;
    } cases[] = {
        {"unchanged, same step", [] {}, [] {}, "CODA", 1, true},
        {"another step asks", [] {}, [] {}, "vars", 0, false},
        {"the user put a file of the name in place before the note",
         [] {
             put("fit.new", "mine");
             ::rename("fit.new", "fit.1");
         },
         [] {}, "CODA", 0, false},
        {"the user wrote a new file of the name", [] {},
         [] {
             ::unlink("fit.1");
             put("fit.1", "mine now");
         },
         "CODA", 0, false},
        {"the user added to it", [] {}, [] { std::ofstream("fit.1", std::ios::app) << "more"; }, "CODA", 0, false},
        {"the name became a link to the user's file", [] {},
         [] {
             ::unlink("fit.1");
             ::symlink("fit.10", "fit.1");
         },
         "CODA", 0, false},
        {"the working directory moved to a folder with the user's file of the name", [] {},
         [] { ASSERT_EQ(chdir("other"), 0); }, "CODA", 0, false},
    };
    for (const Case& c : cases) {
        for (const auto& [name, text] : users) put(name, text);
        written("fit.1", "written by the step");
        c.between();
        noteownfile("fit.1", "CODA");
        c.after();
        EXPECT_EQ(removeownfile("fit.1", c.owner), c.result) << c.what;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        EXPECT_EQ(!exists("fit.1"), c.gone) << c.what;
        for (const auto& [name, text] : users) EXPECT_EQ(read(name), text) << c.what << ": " << name;
        // The note is dropped either way: a second request removes nothing.
        put("fit.1", "again");
        EXPECT_EQ(removeownfile("fit.1", "CODA"), 0) << c.what;
        EXPECT_EQ(read("fit.1"), "again") << c.what;
        ::unlink("fit.1");
    }
    // A name never noted: the user's file stays.
    EXPECT_EQ(removeownfile("fit.10", "CODA"), 0);
    EXPECT_EQ(read("fit.10"), "user 1");
}

}  // namespace
}  // namespace keb
