// Help pages: finding an item's page through the contents file, showing it
// a screen at a time with the "More? " prompt, and printing it with lpr.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/fixedtext.h"
#include "runtime/helppages.h"
#include "runtime/messages.h"

namespace keb {
namespace {

namespace fs = std::filesystem;

std::string numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// What the display prints for page lines first .. last.
std::string shown(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += " line " + std::to_string(i) + "\n";
    return text;
}

class HelpPages : public ::testing::Test {
protected:
    void SetUp() override {
        static bool messages = false;
        if (!messages) {
            setenv("KEBAUX", KEB_AUX_DIR, 1);
            inimsg();
            messages = true;
        }
        clrmsg();
        char tmpl[] = "/tmp/kebhelp.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        aux_ = tmpl;
        fs::create_directory(aux_ / "help");
        setenv("KEBAUX", aux_.c_str(), 1);
        savedin_ = dup(0);
    }
    void TearDown() override {
        std::fflush(stdout);
        dup2(savedin_, 0);
        close(savedin_);
        std::clearerr(stdin);
        setenv("KEBAUX", KEB_AUX_DIR, 1);
        fs::remove_all(aux_);
    }

    void write(const fs::path& rel, const std::string& text) {
        std::ofstream(aux_ / rel, std::ios::binary) << text;
    }

    // Standard input holds the replies.
    void replies(const std::string& text) {
        write("replies", text);
        ASSERT_NE(std::freopen((aux_ / "replies").c_str(), "r", stdin), nullptr);
    }

    // Runs wrhelp and returns what it printed; *nerr its error.
    std::string run(const std::string& item, int lprint, int* nerr) {
        testing::internal::CaptureStdout();
        wrhelp(item.c_str(), static_cast<int>(item.size()) + 1, HELPSHOW, lprint, nerr);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    fs::path aux_;
    int savedin_ = -1;
};

// On a terminal of 20 rows a screen holds 19 page lines; the reply to
// "More? " goes on, or stops on N or Q, or at end of input.
TEST_F(HelpPages, PagedAtTheScreenSize) {
    write("help/contents", "HLPINTRO intro\nread readpage\n");
    struct Case {
        const char* what;
        int lines;
        const char* replies;
        std::string expected;
    } cases[] = {
        {"short page", 3, "", "  \n" + shown(1, 3)},
        {"one screen exactly: one prompt, nothing after it", 19, "y\n", "  \n" + shown(1, 19) + "More? "},
        {"empty reply goes on", 25, "\n", "  \n" + shown(1, 19) + "More?   \n" + shown(20, 25)},
        {"q stops", 45, "q\n", "  \n" + shown(1, 19) + "More? "},
        {"N stops", 45, "No thanks\n", "  \n" + shown(1, 19) + "More? "},
        {"end of input stops", 45, "\x04", "  \n" + shown(1, 19) + "More? "},
        {"two prompts", 45, "\nyes\n", "  \n" + shown(1, 19) + "More?   \n" + shown(20, 38) + "More?   \n" +
                                             shown(39, 45)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("help/readpage", numbered(c.lines));
        int master = -1, slave = -1;
        struct winsize ws = {};
        ws.ws_row = 20;
        ws.ws_col = 80;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        const std::string typed = c.replies;
        ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        dup2(slave, 0);
        std::clearerr(stdin);
        int nerr = -1;
        EXPECT_EQ(run("read", 0, &nerr), c.expected);
        EXPECT_EQ(nerr, 0);
        close(slave);
        close(master);
    }
}

// Without a terminal on standard input (a script piped or redirected into
// the program) the page is printed whole and no reply is read: the next
// lines of the script stay in standard input.
TEST_F(HelpPages, WholeWithoutATerminal) {
    write("help/contents", "read readpage\n");
    write("help/readpage", numbered(45));
    replies("funcgen\nquit\n");
    int nerr = -1;
    EXPECT_EQ(run("read", 0, &nerr), "  \n" + shown(1, 45));
    EXPECT_EQ(nerr, 0);
    char next[32] = {};
    ASSERT_NE(std::fgets(next, sizeof next, stdin), nullptr);
    EXPECT_STREQ(next, "funcgen\n");
}

TEST_F(HelpPages, ItemsFoundThroughTheContents) {
    write("help/one", "page one\n");
    write("help/two", "page two\n");
    write("help/contents", "read one\nWRITE two\n\t cut\t two  extra words\n\nlate one\nlast two");
    struct Case {
        const char* item;
        std::string expected;
    } cases[] = {
        {"read", "  \n page one\n"},
        {"cut", "  \n page two\n"},  // tabs and blanks separate the words
        // Items match exactly, case included.
        {"write", " No help available for write\n"},
        {"WRITE", "  \n page two\n"},
        // The scan ends at the first line without two words.
        {"late", " No help available for late\n"},
        {"last", " No help available for last\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        replies("");
        int nerr = -1;
        EXPECT_EQ(run(c.item, 0, &nerr), c.expected);
        EXPECT_EQ(nerr, 0);
    }
}

TEST_F(HelpPages, MissingFiles) {
    // No contents file: its opening error, nothing shown.
    int nerr = 0;
    std::string out = run("read", 0, &nerr);
    EXPECT_EQ(nerr, 108);
    EXPECT_EQ(out, "");
    EXPECT_NE(fieldtext(kmmsg.kmsglines[0], MCMSG + 1).find("/help/contents"), std::string::npos);

    // A page the contents name but that does not exist: its opening error.
    clrmsg();
    write("help/contents", "read gone\n");
    out = run("read", 0, &nerr);
    EXPECT_EQ(nerr, 108);
    EXPECT_EQ(out, "");

    // A page that cannot be read: no help for the item, no error.
    fs::create_directory(aux_ / "help" / "dir");
    write("help/contents", "read dir\n");
    replies("");
    out = run("read", 0, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(out, " No help available for read\n");
}

TEST_F(HelpPages, PagedAtTheTerminalSize) {
    write("help/contents", "read readpage\n");
    write("help/readpage", numbered(10));
    int master = -1, slave = -1;
    struct winsize ws = {};
    ws.ws_row = 5;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(::write(master, "\n\nq\n", 4), 4);
    dup2(slave, 0);
    std::clearerr(stdin);
    int nerr = -1;
    std::string out = run("read", 0, &nerr);
    close(slave);
    close(master);
    EXPECT_EQ(nerr, 0);
    // Four lines a screen on a terminal of five rows.
    EXPECT_EQ(out, "  \n" + shown(1, 4) + "More?   \n" + shown(5, 8) + "More?   \n" + shown(9, 10));
}

TEST_F(HelpPages, PrintingStartsLpr) {
    write("help/contents", "read readpage\n");
    write("help/readpage", "the page\n");
    fs::create_directory(aux_ / "bin");
    write("bin/lpr", "#!/bin/sh\nfor a in \"$@\"; do echo \"arg:$a\"; done > \"$(dirname \"$0\")/lpr.args\"\n");
    fs::permissions(aux_ / "bin" / "lpr", fs::perms::owner_all);
    const std::string oldpath = std::getenv("PATH");
    setenv("PATH", ((aux_ / "bin").string() + ":" + oldpath).c_str(), 1);
    int nerr = -1;
    std::string out = run("read", 1, &nerr);
    setenv("PATH", oldpath.c_str(), 1);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(out, "");
    std::ifstream args(aux_ / "bin" / "lpr.args");
    std::string all((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "arg:" + (aux_ / "help" / "readpage").string() + "\n");

    // Without an lpr to start, the print request fails.
    setenv("PATH", (aux_ / "nothing").c_str(), 1);
    out = run("read", 1, &nerr);
    setenv("PATH", oldpath.c_str(), 1);
    EXPECT_EQ(nerr, 1111);
}

}  // namespace
}  // namespace keb
