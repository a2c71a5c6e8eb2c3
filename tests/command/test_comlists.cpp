#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command/comlists.h"
#include "command/execute.h"
#include "command/lookup.h"
#include "command/startup.h"
#include "cmdline/tokeniser.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {
namespace {

// Names of exactly count entries of 9 bytes on the heap, so that any read
// outside them is caught by the address sanitizer.
std::unique_ptr<char[]> names(std::initializer_list<const char*> words) {
    auto list = std::make_unique<char[]>(words.size() * 9);
    int i = 0;
    for (const char* w : words) setfield(list.get() + 9 * i++, 9, w);
    return list;
}

TEST(Lbsrch, FindsEveryNameAndNothingElse) {
    auto list = names({"ABOUT", "CD", "ECHO", "EVAL", "HELP", "QUIT", "READ", "WRITE"});
    const char* words[] = {"ABOUT", "CD", "ECHO", "EVAL", "HELP", "QUIT", "READ", "WRITE"};
    for (int i = 0; i < 8; ++i) {
        char key[9];
        setfield(key, 9, words[i]);
        int index = -1;
        EXPECT_EQ(lbsrch(key, 8, list.get(), 9, 8, &index), 1) << words[i];
        EXPECT_EQ(index, i + 1);
    }
    for (const char* w : {"AAA", "ABOUTX", "DELETE", "QUI", "ZZZ", "A", "WRITES"}) {
        char key[9];
        setfield(key, 9, w);
        int index = -1;
        EXPECT_EQ(lbsrch(key, 8, list.get(), 9, 8, &index), 0) << w;
        EXPECT_EQ(index, 0);
    }
}

TEST(Lbsrch, EmptyAndOneEntryLists) {
    char key[9];
    setfield(key, 9, "QUIT");
    int index = -1;
    auto none = std::make_unique<char[]>(0);
    EXPECT_EQ(lbsrch(key, 8, none.get(), 9, 0, &index), 0);
    EXPECT_EQ(index, 0);
    auto one = names({"QUIT"});
    EXPECT_EQ(lbsrch(key, 8, one.get(), 9, 1, &index), 1);
    EXPECT_EQ(index, 1);
    setfield(key, 9, "Q");
    EXPECT_EQ(lbsrch(key, 8, one.get(), 9, 1, &index), 0);
    setfield(key, 9, "ZZ");
    EXPECT_EQ(lbsrch(key, 8, one.get(), 9, 1, &index), 0);
}

// A private auxiliary directory with its own command tables.
class CommandTableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        saved = std::getenv("KEBAUX") ? std::getenv("KEBAUX") : "";
        char templ[] = "/tmp/kebauxXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        aux = templ;
        std::string copy = "cp '" + saved + "/messages' '" + aux + "/'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        setenv("KEBAUX", aux.c_str(), 1);
        inimsg();
        write("clstd", "1.1 QUIT\n");
        write("clspe", "");
        write("clsss", "");
    }
    void TearDown() override {
        setenv("KEBAUX", saved.c_str(), 1);
        std::string rm = "rm -rf '" + aux + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
        int nerr = 0;
        initcomlists(&nerr);  // back to the real tables
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(aux + "/" + name) << text; }

    // Entries named C0000, C0001 ... sorted as their numbers are.
    static std::string entries(int first, int count) {
        std::string text;
        char line[32];
        for (int i = first; i < first + count; ++i) {
            std::snprintf(line, sizeof line, "1.1 C%04d\n", i);
            text += line;
        }
        return text;
    }

    std::string run(int* nerr) {
        testing::internal::CaptureStdout();
        initcomlists(nerr);
        return testing::internal::GetCapturedStdout();
    }

    std::string saved, aux;
};

TEST_F(CommandTableFiles, ReadsTheThreeListsInTurn) {
    write("clstd", "1.1 QUIT\n  2.7 READ ignored words\n5.12 X234567890");  // no final newline
    write("clsss", "12.3 QUIT\n");
    int nerr = -1;
    EXPECT_EQ(run(&nerr), "");
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(cmcomlists.ncurlist, 1);
    EXPECT_EQ(Ncomlistentries(1), 3);
    EXPECT_EQ(Ncomlistentries(2), 0);
    EXPECT_EQ(Icomliststart(3), 4);
    EXPECT_EQ(Ncomlistentries(3), 1);
    EXPECT_EQ(std::string(Kcomname(2)), "READ    ");
    EXPECT_EQ(Icommodule(2), 2);
    EXPECT_EQ(Icomindex(2), 7);
    EXPECT_EQ(std::string(Kcomname(3)), "X2345678");
    EXPECT_EQ(Icommodule(4), 12);

    // The same word means different things in different lists.
    char word[9];
    setfield(word, 9, "QUIT");
    int found = 0, module = 0, index = 0;
    findcommand(word, &found, &module, &index);
    EXPECT_EQ(module, 1);
    setcomlist(3);
    findcommand(word, &found, &module, &index);
    EXPECT_EQ(module, 12);
    setcomlist(2);  // an empty list finds nothing
    findcommand(word, &found, &module, &index);
    EXPECT_EQ(found, 0);
    setcomlist(0);
    setcomlist(4);
    EXPECT_EQ(cmcomlists.ncurlist, 2);
}

TEST_F(CommandTableFiles, EightHundredEntriesFitEightHundredAndOneDoNot) {
    write("clstd", entries(0, 500));
    write("clspe", entries(500, 200));
    write("clsss", entries(700, 100));
    int nerr = -1;
    EXPECT_EQ(run(&nerr), "");
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(Ncomlistentries(3), 100);

    write("clsss", entries(700, 101));
    std::string out = run(&nerr);
    EXPECT_EQ(nerr, 901);
    EXPECT_NE(out.find("in INITCOMLISTS: table overflow"), std::string::npos) << out;
}

TEST_F(CommandTableFiles, StartUpEndsWithStatusOneOnOverflow) {
    write("clstd", entries(0, 801));
    EXPECT_EXIT(
        {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            initcommon();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(CommandTableFiles, UnreadableTables) {
    struct Case {
        const char* clstd;
        const char* problem;
    } cases[] = {
        {"1.1 QUIT\n\n1.2 X\n", "Problems reading Command List:"},
        {"1.1\n", "Problems reading Command List:"},
        {"1.1 \n", "Problems reading Command List:"},
        {"1 QUIT\n", "Problems reading Command List:"},
        {"x.1 QUIT\n", "Problems reading Command List:"},
        {nullptr, "Problems opening Command List:"},
    };
    for (const auto& c : cases) {
        if (c.clstd) write("clstd", c.clstd);
        else std::remove((aux + "/clstd").c_str());
        int nerr = 0;
        std::string out = run(&nerr);
        EXPECT_EQ(nerr, 901) << (c.clstd ? c.clstd : "missing");
        EXPECT_NE(out.find(std::string("in INITCOMLISTS.\n") + c.problem + " " + aux + "/clstd"),
                  std::string::npos)
            << out;
    }
}

// The shipped tables: sorted, within the limit, no word twice in a list,
// and every word reaches a command that exists.
TEST(ShippedCommandTables, AreSortedUniqueAndComplete) {
    int nerr = 0;
    initcomlists(&nerr);
    ASSERT_EQ(nerr, 0);
    int total = 0;
    for (int m = 1; m <= MCOMLISTS; ++m) {
        total += Ncomlistentries(m);
        int first = Icomliststart(m);
        for (int i = first + 1; i < first + Ncomlistentries(m); ++i) {
            EXPECT_LT(std::memcmp(Kcomname(i - 1), Kcomname(i), 8), 0)
                << "list " << m << ": " << Kcomname(i - 1) << " / " << Kcomname(i);
        }
        // Every word is found by the lookup used at the prompt.
        setcomlist(m);
        for (int i = first; i < first + Ncomlistentries(m); ++i) {
            int found = 0, module = 0, index = 0;
            findcommand(Kcomname(i), &found, &module, &index);
            EXPECT_EQ(found, 1) << Kcomname(i);
        }
    }
    setcomlist(1);
    EXPECT_LE(total, MCOMENTRIES);
    EXPECT_GE(Ncomlistentries(1), 1);

    // Every entry must reach a command its module's dispatcher knows. The
    // entries run one after the other in one child process, each from the
    // program's start state and given without options, in an empty
    // directory of their own (a command without options may read or write
    // the files there). The child reports each entry it starts ('s') and
    // how it ended ('y': the dispatcher knew it, 'n': error 901). A command
    // that ends the program ends the child normally and passes; the next
    // child goes on after it. An entry refused, or that ended the child in
    // any other way, runs again alone in a fresh child, and that run
    // decides.
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kebcomlists.XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::fflush(nullptr);
    // Runs the entries first .. last in a child; its pid, and the reading
    // end of its reports in *report.
    auto startchild = [&dir](int first, int last, int* report) {
        int fds[2];
        if (pipe(fds) != 0) return pid_t(-1);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            if (chdir(dir.c_str()) != 0) _exit(1);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            for (int i = first; i <= last; ++i) {
                initkeb();
                cmcom.ntok = 1;
                cmcom.itok = 2;
                if (write(fds[1], "s", 1) != 1) _exit(1);
                int e = 0;
                executecommand(Icommodule(i), Icomindex(i), &e);
                if (write(fds[1], e == 901 ? "n" : "y", 1) != 1) _exit(1);
            }
            _exit(0);
        }
        close(fds[1]);
        *report = fds[0];
        return pid;
    };
    // Runs entries from next on; the entries to run alone go into again.
    // Returns the entry after the last one judged, or 0 when no child ran.
    auto runfrom = [&](int next, bool single, std::vector<int>* again) {
        int report = -1;
        const pid_t pid = startchild(next, single ? next : total, &report);
        if (pid < 0) return 0;
        const int last = single ? next : total;
        bool started = false;
        char c;
        while (next <= last && read(report, &c, 1) == 1) {
            if (c == 's') {
                started = true;
                continue;
            }
            if (c != 'y') again->push_back(next);
            started = false;
            ++next;
        }
        close(report);
        int status = 0;
        waitpid(pid, &status, 0);
        if (next <= last) {
            if (!started || !WIFEXITED(status)) again->push_back(next);
            ++next;
        }
        return next;
    };
    std::vector<int> again;
    for (int next = 1; next <= total;) {
        next = runfrom(next, false, &again);
        ASSERT_GT(next, 0);
    }
    for (int i : again) {
        std::vector<int> failed;
        ASSERT_GT(runfrom(i, true, &failed), 0);
        EXPECT_TRUE(failed.empty()) << Kcomname(i) << " " << Icommodule(i) << "." << Icomindex(i)
                                    << " has no command";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace keb
