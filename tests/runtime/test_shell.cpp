// The process layer: shell command lines cut at their count, inline
// programs whose input lines reach the program untouched, the orderly end
// and its failures, and the start-up queries.
#include <gtest/gtest.h>

#include "files_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/shell.h"

namespace keb {
namespace {


// Each test runs in a fresh working directory, which is also $TMPDIR.
class Shell : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kebshellXXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // Recorded before setenv replaces TMPDIR. PATH and KEBGRAPHICSDEVICE are changed inside
        // single tests, so their values are kept here for TearDown as well.
        save("TMPDIR");
        save("PATH");
        save("KEBGRAPHICSDEVICE");
        setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The environment comes back before the folder is deleted: after a test that pointed PATH
        // at an empty folder, the rm below could not be found otherwise.
        for (const auto& [name, value] : saved_) {
            if (value.second) setenv(name.c_str(), value.first.c_str(), 1);
            else unsetenv(name.c_str());
        }
        EXPECT_EQ(chdir(old_), 0);
        std::free(old_);
        EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    void save(const char* name) {
        const char* v = std::getenv(name);
        // The flag keeps an unset variable apart from one set to an empty value. Both are stored
        // as "", but TearDown unsets the first and sets the second.
        saved_.push_back({name, {v ? v : "", v != nullptr}});
    }
    std::string dir_;
    char* old_ = nullptr;
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

TEST_F(Shell, ZsysopRunsTheFirstNCharacters) {
    const std::string text = "echo one > out1; echo two > out2";
    // The first command ends at character 15, just before the semicolon, so a count of 15 creates
    // out1 and leaves out2 absent. The whole text is 32 characters and the field 33, which makes
    // 500 a count past both.
    struct { int n; bool out1, out2; } cases[] = {
        {15, true, false},   // "echo one > out1"
        {static_cast<int>(text.size()), true, true},
        {500, true, true},   // a count beyond the field stops at its end
        {0, false, false},
    };
    for (const auto& c : cases) {
        // Output left by the case before would make a command that did not run look as if it had.
        std::remove("out1");
        std::remove("out2");
        std::vector<char> command(text.begin(), text.end());
        // No null follows the 33 characters, so the size argument is the sole mark of where the
        // field ends.
        command.push_back(' ');  // the field: the text and one more position
        int n = c.n, nerr = 0;
        zsysop(command.data(), static_cast<int>(command.size()), &n, &nerr);
        EXPECT_EQ(nerr, 0);
        EXPECT_EQ(exists("out1"), c.out1) << c.n;
        EXPECT_EQ(exists("out2"), c.out2) << c.n;
    }
}

// The first line of the script that zrunname starts.
std::string first_line(FILE* stream, const char* script, int size) {
    // The stream is still open and the start of the script may sit in its buffer; reading the file
    // by name would miss that part.
    std::fflush(stream);
    std::string text = read(fieldtext(script, size));
    return text.substr(0, text.find('\n'));
}

TEST_F(Shell, InlineProgramsStartWithTheProgramAndItsArguments) {
    struct { std::string program, args, want; } cases[] = {
        {"cat", "   ", "cat   << '"},                 // blank arguments: one blank
        {"cat", std::string(1, '\0'), "cat   << '"},  // empty arguments too
        {"sort  ", "-r -n  ", "sort -r -n << '"},
    };
    for (const auto& c : cases) {
        FILE* stream = nullptr;
        char script[256];
        // An impossible starting value, so that the zero checked below must have been stored by
        // the call.
        int nerr = -7;
        zrunname(c.program.c_str(), static_cast<int>(c.program.size()) + 1, c.args.data(),
                 static_cast<int>(c.args.size()) + 1, &stream, script, 256, &nerr);
        ASSERT_EQ(nerr, 0);
        std::string path = fieldtext(script, 256);
        EXPECT_EQ(path.rfind(dir_ + "/kebrun", 0), 0u) << path;  // a private name under $TMPDIR
        // Compared as a prefix, because the delimiter after the opening quote is not known in
        // advance.
        EXPECT_EQ(first_line(stream, script, 256).rfind(c.want, 0), 0u) << first_line(stream, script, 256);
        // The script is never run here, so the test itself closes the stream and deletes the file.
        std::fclose(stream);
        std::remove(path.c_str());
    }
}

TEST_F(Shell, InlineProgramInputReachesTheProgramUntouched) {
    const std::vector<std::string> body = {
        "$HOME and ${PATH}", "`echo no`", "$(echo no)", "endrun", "ENDRUN", "'single' \"double\" \\",
        "trailing blanks   ", "   ", "last",
    };
    // Dollar signs, backquotes and backslashes come back as written, since the shell must not
    // expand them. Blanks at the end of a line are the exception: "trailing blanks   " loses its
    // three, and a line of three blanks arrives as a single one.
    const std::string expected =
        "$HOME and ${PATH}\n`echo no`\n$(echo no)\nendrun\nENDRUN\n'single' \"double\" \\\n"
        "trailing blanks\n \nlast\n";
    FILE* stream = nullptr;
    char script[256];
    int nerr = -7;
    zrunname("cat", 4, "> out.txt", 10, &stream, script, 256, &nerr);
    ASSERT_EQ(nerr, 0);
    for (const auto& line : body) zruntext(line.c_str(), static_cast<int>(line.size()) + 1, stream);
    // The path is copied out first, so the last check does not depend on what zrun leaves in the
    // buffer.
    std::string path = fieldtext(script, 256);
    zrun(stream, script, 256, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(read("out.txt"), expected);
    EXPECT_FALSE(exists(path));  // the script is gone after the run
}

TEST_F(Shell, ABodyLineEqualToTheDelimiterDoesNotEndTheInput) {
    FILE* stream = nullptr;
    char script[256];
    int nerr = -7;
    zrunname("cat", 4, "> out.txt", 10, &stream, script, 256, &nerr);
    ASSERT_EQ(nerr, 0);
    std::string first = first_line(stream, script, 256);
    // The first line ends in a quoted delimiter, and the arguments hold no quote, so the text
    // after the first quote is the delimiter plus its closing quote.
    std::string delimiter = first.substr(first.find('\'') + 1);
    delimiter.pop_back();  // the closing quote
    ASSERT_FALSE(delimiter.empty());
    // If the delimiter text ended the input, out.txt would stop after "one". Sending it twice,
    // once as the very last line, covers both the middle and the end of the body.
    for (const std::string& line : {std::string("one"), delimiter, std::string("two"), delimiter})
        zruntext(line.c_str(), static_cast<int>(line.size()) + 1, stream);
    zrun(stream, script, 256, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(read("out.txt"), "one\n" + delimiter + "\ntwo\n" + delimiter + "\n");
}

TEST_F(Shell, AShellThatCannotStartLeavesTheScript) {
    FILE* stream = nullptr;
    char script[256];
    int nerr = -7;
    zrunname("cat", 4, " ", 2, &stream, script, 256, &nerr);
    ASSERT_EQ(nerr, 0);
    zruntext("x", 2, stream);
    mkdir("empty", 0755);
    // The script exists by now, so the failure comes from starting the shell and not from writing
    // the script. zrun reports it as 1111 and the script stays on disk.
    setenv("PATH", (dir_ + "/empty").c_str(), 1);  // no sh to be found
    zrun(stream, script, 256, &nerr);
    EXPECT_EQ(nerr, 1111);
    EXPECT_TRUE(exists(fieldtext(script, 256)));

    // nerr still holds 1111 from the run above, so the -1 is a fresh result of this call.
    zrun(nullptr, script, 256, &nerr);  // no script started: nothing is closed or run
    EXPECT_EQ(nerr, -1);
    zruntext("ignored", 8, nullptr);
}

TEST_F(Shell, ZquitReportsAFailingStepWithAMessage) {
    // A step that fails without a message number (a close refused by the
    // system gives -1) still leaves a message naming what could not be done.
    const auto saved = runtimehooks.chpf;
    // The hook table is shared by the whole process, so the old entry is put back right after
    // zquit, ahead of the checks.
    runtimehooks.chpf = [](int* nerr) { *nerr = -1; };
    // Start-up may print a complaint about the messages file; it is captured and dropped because
    // only the message left by zquit matters here.
    testing::internal::CaptureStdout();
    inimsg();
    testing::internal::GetCapturedStdout();
    // With a failing step zquit returns its error number, so it can be called directly. In the
    // test below it succeeds and ends the process.
    int nerr = zquit();
    runtimehooks.chpf = saved;
    EXPECT_EQ(nerr, 1111);
    EXPECT_EQ(cmmsg.msgnum, 1111);
    EXPECT_EQ(cmmsg.msgtype, MERRORS);
    EXPECT_NE(fieldtext(kmmsg.kmsglines[0], MCMSG + 1).find("HYPO pick file"), std::string::npos);
}

TEST_F(Shell, ZquitLeavesFilesOfScratchNamesAndEndsWithStatus0) {
    // Nothing in KEB writes ZDFL01 ...: such files are somebody else's.
    for (const char* f : {"ZDFL01", "ZDFL02", "ZDFL03"}) std::ofstream(f) << "mine";
    // The call runs in a child process that shares this working directory, so a file it deleted
    // would be missing from the reads that follow.
    EXPECT_EXIT(zquit(), testing::ExitedWithCode(0), "");
    for (const char* f : {"ZDFL01", "ZDFL02", "ZDFL03"}) EXPECT_EQ(read(f), "mine") << f;
}

TEST_F(Shell, ZgetgdFillsTheFieldWithoutATerminator) {
    struct { const char* value; std::string want; } cases[] = {
        {nullptr, "xwindows "}, {"kgf", "kgf      "}, {"averyverylongname", "averyvery"},
    };
    for (const auto& c : cases) {
        if (c.value) setenv("KEBGRAPHICSDEVICE", c.value, 1);
        else unsetenv("KEBGRAPHICSDEVICE");
        char device[10];
        // A guard one past the nine positions handed over: a terminator written after the name
        // would overwrite it.
        device[9] = '#';
        zgetgd(device, 9);
        // The length is given explicitly because the field has no null. "kgf" is filled with six
        // blanks, and the 17-character name is cut to its first nine.
        EXPECT_EQ(std::string(device, 9), c.want);
        EXPECT_EQ(device[9], '#');
    }
}

TEST_F(Shell, ZinfoGivesTodaysDateAndTheSystemName) {
    char ktime[9], kdate[9], ksystem[9];
    // Nine positions hold eight characters, as in 12/31/99 or 23:59:59, and the terminator.
    zinfo(ktime, 9, kdate, 9, ksystem, 9);
    FILE* p = popen("date +%m/%d/%y", "r");
    char today[16] = {0};
    ASSERT_NE(std::fgets(today, sizeof today, p), nullptr);
    pclose(p);
    // fgets keeps the newline that date prints, so one is added to the other side.
    EXPECT_EQ(std::string(kdate) + "\n", today);
    EXPECT_STREQ(ksystem, "UNIX");
    ASSERT_EQ(std::strlen(ktime), 8u);
    EXPECT_EQ(ktime[2], ':');
    EXPECT_EQ(ktime[5], ':');
}

TEST_F(Shell, ZgwindowsizeNeedsATerminal) {
    int saved = dup(0);
    int devnull = open("/dev/null", O_RDONLY);
    // Descriptor 0 is replaced so that the result is the same when the tests are started from a
    // real terminal. It is restored before the checks, as later tests read standard input too.
    dup2(devnull, 0);
    int rows = -5, cols = -6, nerr = 0;
    zgwindowsize_(&rows, &cols, &nerr);
    dup2(saved, 0);
    close(saved);
    close(devnull);
    EXPECT_EQ(nerr, 1);
    // On failure the caller's values stay as they were, so a default set beforehand survives.
    EXPECT_EQ(rows, -5);
    EXPECT_EQ(cols, -6);
}

}  // namespace
}  // namespace keb
