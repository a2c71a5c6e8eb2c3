// Whole files written beside the file they replace: in a folder of the
// user's own files, a write that fails (a file-size limit, as a full disk
// would) leaves every older file byte for byte and nothing partial, and a
// write that succeeds replaces the file the name leads to, with its mode.
#include <gtest/gtest.h>

#include "files_fixture.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/beside.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {
namespace {

class Beside : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kebbesideXXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        mkdir("sub", 0755);
        oldmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldmask_);
        ASSERT_EQ(chdir(old_), 0);
        std::free(old_);
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string dir_;
    char* old_ = nullptr;
    mode_t oldmask_ = 0;
};

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

mode_t modeof(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Every name in a folder, hidden ones too.
std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

std::string message() {
    std::string text;
    for (int i = 0; i < cmmsg.nmsglines; ++i) text += fieldtext(kmmsg.kmsglines[i], MCMSG + 1) + " ";
    return text;
}

// Writes fail past `bytes` while it lives, with EFBIG, as they would on a
// disk that fills (the signal the limit raises is ignored).
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved_;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~SizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, handler_);
    }

private:
    rlimit saved_{};
    sighandler_t handler_;
};

bool writeall(const std::string& path, const std::string& text, int* nerr, bool through_stream) {
    BesideFile f;
    if (!f.open(path, nerr)) return false;
    if (through_stream) {
        // Small pieces, as the text writers send them.
        for (char c : text) std::fputc(c, f.stream());
    } else if (!f.write(text.data(), text.size(), nerr)) {
        return false;
    }
    return f.commit(nerr);
}

TEST_F(Beside, AFailedWriteKeepsTheOldFileAndLeavesNothing) {
    // Besides the file written, user files of like names, the temporaries'
    // own prefix among them: none may change or go.
    const std::map<std::string, std::string> users = {
        {"f1.z", std::string(3000, 'o')}, {"f1.tab", "user table\n"}, {"sub/f1.z", "another f1.z"},
        {".keb-AAAAAA", "looks like a temporary"}, {".keb-f1.z", "user's"}, {"f1.z~", "backup"},
        {"f1.z.tmp", "user's tmp"}};
    const std::string big(20000, 'n');
    for (bool stream : {false, true}) {
        for (const auto& [name, text] : users) put(name, text);
        const std::set<std::string> before = listing("."), beforesub = listing("sub");
        int nerr = 0;
        bool ok;
        {
            SizeLimit limit(8192);
            ok = writeall("f1.z", big, &nerr, stream);
        }
        EXPECT_FALSE(ok) << stream;
        EXPECT_EQ(nerr, 115) << stream;
        EXPECT_NE(message().find("f1.z"), std::string::npos) << message();
        EXPECT_NE(message().find("File too large"), std::string::npos) << message();
        for (const auto& [name, text] : users) EXPECT_EQ(read(name), text) << name;
        EXPECT_EQ(listing("."), before);
        EXPECT_EQ(listing("sub"), beforesub);
        clrmsg();
    }
    // A write that succeeds changes f1.z alone.
    int nerr = 0;
    ASSERT_TRUE(writeall("f1.z", big, &nerr, false));
    EXPECT_EQ(read("f1.z"), big);
    std::set<std::string> expected = {"sub"};
    for (const auto& [name, text] : users) {
        if (name == "f1.z") continue;
        EXPECT_EQ(read(name), text) << name;
        if (name.find('/') == std::string::npos) expected.insert(name);
    }
    expected.insert("f1.z");
    EXPECT_EQ(listing("."), expected);
}

TEST_F(Beside, ARenameThatFailsRemovesOnlyItsOwnTemporary) {
    // The target becomes a folder of the user's after the temporary was
    // made: the rename fails, and only the temporary goes.
    const std::map<std::string, std::string> users = {
        {"f1.tab", "user table\n"}, {".keb-AAAAAA", "looks like a temporary"}, {".keb-f1.z", "user's"},
        {"f1.z~", "backup"}, {"f1.z.tmp", "user's tmp"}, {"sub/f1.z", "another f1.z"}};
    for (const auto& [name, text] : users) put(name, text);
    put("f1.z", "old");
    int nerr = 0;
    BesideFile f;
    ASSERT_TRUE(f.open("f1.z", &nerr));
    ASSERT_TRUE(f.write("new contents", 12, &nerr));
    ASSERT_EQ(::unlink("f1.z"), 0);
    ASSERT_EQ(::mkdir("f1.z", 0755), 0);
    put("f1.z/inside", "the user's file in the folder");
    std::set<std::string> expected = {"sub", "f1.z"};
    for (const auto& [name, text] : users)
        if (name.find('/') == std::string::npos) expected.insert(name);
    EXPECT_EQ(listing(".").size(), expected.size() + 1);  // the temporary beside them
    EXPECT_FALSE(f.commit(&nerr));
    EXPECT_EQ(nerr, 115);
    EXPECT_NE(message().find("f1.z"), std::string::npos) << message();
    EXPECT_NE(message().find("Is a directory"), std::string::npos) << message();
    for (const auto& [name, text] : users) EXPECT_EQ(read(name), text) << name;
    EXPECT_EQ(read("f1.z/inside"), "the user's file in the folder");
    EXPECT_EQ(listing("."), expected);
    EXPECT_EQ(listing("f1.z"), std::set<std::string>{"inside"});
    clrmsg();
}

TEST_F(Beside, AWriteThatSucceedsReplacesTheFileTheNameLeadsTo) {
    struct Case {
        const char* what;
        std::function<void()> before;
        std::string name;
        std::function<void()> check;
    } cases[] = {
        {"a new file: 0666 filtered by the umask", [] {}, "new.keb",
         [] { EXPECT_EQ(modeof("new.keb"), 0644u); }},
        {"an old file keeps its mode", [] { put("old.keb", "old"), ::chmod("old.keb", 0640); }, "old.keb",
         [] { EXPECT_EQ(modeof("old.keb"), 0640u); }},
        {"a link writes the file it names and stays a link",
         [] { put("sub/target.keb", "old"), ::symlink("sub/target.keb", "link.keb"); }, "link.keb",
         [] {
             struct stat st {};
             ASSERT_EQ(::lstat("link.keb", &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode));
             EXPECT_EQ(read("sub/target.keb"), "new contents");
         }},
        {"a link to a file not there yet makes it", [] { ::symlink("sub/later.keb", "dangling.keb"); },
         "dangling.keb", [] { EXPECT_EQ(read("sub/later.keb"), "new contents"); }},
        {"another hard link keeps the old contents", [] { put("hard.keb", "old"), ::link("hard.keb", "other"); },
         "hard.keb", [] { EXPECT_EQ(read("other"), "old"); }},
    };
    for (const Case& c : cases) {
        c.before();
        int nerr = 0;
        EXPECT_TRUE(writeall(c.name, "new contents", &nerr, false)) << c.what;
        EXPECT_EQ(read(c.name), "new contents") << c.what;
        c.check();
        for (const char* folder : {".", "sub"})
            for (const std::string& n : listing(folder)) EXPECT_NE(n.rfind(".keb-", 0), 0u) << c.what << ": " << n;
    }
}

TEST_F(Beside, ANameThatCannotBeWrittenIsRefusedWithTheReason) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"nodir/x.keb", "No such file or directory"},
        {"sub", "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        BesideFile f;
        int nerr = 0;
        EXPECT_FALSE(f.open(c.name, &nerr)) << c.name;
        EXPECT_EQ(nerr, 101) << c.name;
        EXPECT_NE(message().find(c.reason), std::string::npos) << message();
        clrmsg();
    }
    EXPECT_EQ(listing("."), std::set<std::string>{"sub"});
}

TEST_F(Beside, ASetGoesInPlaceOnlyWhole) {
    put("s.am", "old am");
    put("s.ph", "old ph");
    int nerr = 0;
    {
        BesideFile am, ph;
        ASSERT_TRUE(am.open("s.am", &nerr));
        ASSERT_TRUE(ph.open("s.ph", &nerr));
        ASSERT_TRUE(am.write("new am", 6, &nerr));
        SizeLimit limit(4);
        std::fputs("new ph, longer than the limit", ph.stream());
        EXPECT_FALSE(commitset({&am, &ph}, &nerr));
    }
    EXPECT_EQ(nerr, 115);
    EXPECT_NE(message().find("s.ph"), std::string::npos) << message();
    EXPECT_EQ(read("s.am"), "old am");
    EXPECT_EQ(read("s.ph"), "old ph");
    EXPECT_EQ(listing("."), (std::set<std::string>{"s.am", "s.ph", "sub"}));
    clrmsg();
    // Abandoned without a commit: nothing changes either.
    {
        BesideFile am;
        ASSERT_TRUE(am.open("s.am", &nerr));
        ASSERT_TRUE(am.write("half", 4, &nerr));
    }
    EXPECT_EQ(read("s.am"), "old am");
    EXPECT_EQ(listing("."), (std::set<std::string>{"s.am", "s.ph", "sub"}));
}

TEST_F(Beside, ASetWhoseLastFileCannotGoInPlacePutsBackTheOthers) {
    // The .ph's name turns into a folder of the user's after the set was
    // written: the .am already put in place goes back to the older file,
    // or, where there was none, goes again.
    for (bool oldam : {true, false}) {
        ::unlink("s.am");
        std::system("rm -rf s.ph");
        if (oldam) put("s.am", "old am"), ::chmod("s.am", 0640);
        put("s.ph", "old ph");
        put("other", "the user's other file");
        int nerr = 0;
        {
            BesideFile am, ph;
            ASSERT_TRUE(am.open("s.am", &nerr));
            ASSERT_TRUE(ph.open("s.ph", &nerr));
            ASSERT_TRUE(am.write("new am", 6, &nerr));
            ASSERT_TRUE(ph.write("new ph", 6, &nerr));
            ASSERT_EQ(::unlink("s.ph"), 0);
            ASSERT_EQ(::mkdir("s.ph", 0755), 0);
            put("s.ph/inside", "the user's file in the folder");
            EXPECT_FALSE(commitset({&am, &ph}, &nerr)) << oldam;
        }
        EXPECT_EQ(nerr, 115);
        EXPECT_NE(message().find("s.ph"), std::string::npos) << message();
        EXPECT_NE(message().find("Is a directory"), std::string::npos) << message();
        if (oldam) {
            EXPECT_EQ(read("s.am"), "old am");
            EXPECT_EQ(modeof("s.am"), 0640u);
        }
        EXPECT_EQ(read("s.ph/inside"), "the user's file in the folder");
        EXPECT_EQ(read("other"), "the user's other file");
        std::set<std::string> expected = {"s.ph", "sub", "other"};
        if (oldam) expected.insert("s.am");
        EXPECT_EQ(listing("."), expected) << oldam;
        clrmsg();
    }
    // A set that goes in place whole leaves nothing of the older files.
    std::system("rm -rf s.ph");
    put("s.ph", "old ph");
    int nerr = 0;
    BesideFile am, ph;
    ASSERT_TRUE(am.open("s.am", &nerr));
    ASSERT_TRUE(ph.open("s.ph", &nerr));
    ASSERT_TRUE(am.write("new am", 6, &nerr));
    ASSERT_TRUE(ph.write("new ph", 6, &nerr));
    EXPECT_TRUE(commitset({&am, &ph}, &nerr));
    EXPECT_EQ(read("s.am"), "new am");
    EXPECT_EQ(read("s.ph"), "new ph");
    EXPECT_EQ(listing("."), (std::set<std::string>{"s.am", "s.ph", "sub", "other"}));
}


// The system calls of the routine made to fail on demand while it lives: a
// file system that cannot swap two names (renameat2's flags refused, as on
// NFS), one without hard links, and a rename, write or close that fails.
// A rename fails by the name it goes to and by its turn among those to that
// name (1 the first), so that putting a file in place and putting the older
// one back can fail apart.
struct Faults {
    bool noswap = false;
    bool nolinks = false;
    std::map<std::string, std::set<int>> renames;  // the name renamed to: the turns that fail
    int writes = 0;                                 // errno of every write, 0 none
    int closes = 0;                                 // errno of every close of a written file, 0 none
};

Faults* faults = nullptr;
std::map<std::string, int> renamed;

std::string basename(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

int fakerenameat2(int from, const char* a, int to, const char* b, unsigned flags) {
    if (faults->noswap && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(from, a, to, b, flags);
}

int fakerenameat(int from, const char* a, int to, const char* b) {
    const auto rule = faults->renames.find(basename(b));
    if (rule != faults->renames.end() && rule->second.count(++renamed[basename(b)]) != 0) {
        errno = EIO;
        return -1;
    }
    return ::renameat(from, a, to, b);
}

int fakelinkat(int from, const char* a, int to, const char* b, int flags) {
    if (faults->nolinks) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(from, a, to, b, flags);
}

ssize_t fakewrite(int fd, const void* data, size_t size) {
    if (faults->writes != 0) {
        errno = faults->writes;
        return -1;
    }
    return ::write(fd, data, size);
}

ssize_t fakepwrite(int fd, const void* data, size_t size, off_t at) {
    if (faults->writes != 0) {
        errno = faults->writes;
        return -1;
    }
    return ::pwrite(fd, data, size, at);
}

int fakeclose(int fd) {
    const int rc = ::close(fd);
    if (faults->closes != 0) {
        errno = faults->closes;
        return -1;
    }
    return rc;
}

class FaultsOn {
public:
    explicit FaultsOn(Faults* f) : saved_(besidecalls) {
        faults = f;
        renamed.clear();
        besidecalls = BesideCalls{fakerenameat2, fakerenameat, fakelinkat, fakewrite, fakepwrite, fakeclose};
    }
    ~FaultsOn() {
        besidecalls = saved_;
        faults = nullptr;
    }

private:
    BesideCalls saved_;
};

struct Look {
    std::string text;
    mode_t mode = 0;
    ino_t ino = 0;
    nlink_t links = 0;
    bool operator==(const Look&) const = default;
};

Look look(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Look{};
    return Look{read(path), st.st_mode & 07777, st.st_ino, st.st_nlink};
}

// Writes the set s.a, s.b, s.c with new contents through commitset.
bool writeset(int* nerr) {
    BesideFile a, b, c;
    const std::vector<BesideFile*> set = {&a, &b, &c};
    const char* names[] = {"s.a", "s.b", "s.c"};
    for (size_t i = 0; i < set.size(); ++i) {
        if (!set[i]->open(names[i], nerr)) return false;
        const std::string text = std::string("new ") + names[i];
        if (!set[i]->write(text.data(), text.size(), nerr)) return false;
    }
    return commitset(set, nerr);
}

TEST_F(Beside, ASetFailsWholeWhereTheFileSystemCannotSwap) {
    const struct Case {
        const char* what;
        Faults faults;
        bool oldc;              // s.c is there before
        const char* reason;     // of the error reported, 115 naming `named`
        const char* named;
        bool putbackfails;      // the older s.a cannot be put back: said, and kept
    } cases[] = {
        {"the last file cannot go in: the others come back by their second links",
         {.noswap = true, .renames = {{"s.c", {1}}}}, true, "Input/output error", "s.c", false},
        {"without hard links: the older files renamed aside and back",
         {.noswap = true, .nolinks = true, .renames = {{"s.c", {1}}}}, true, "Input/output error", "s.c", false},
        {"a new last file whose name cannot be made",
         {.noswap = true, .nolinks = true, .renames = {{"s.c", {1}}}}, false, "Input/output error", "s.c", false},
        {"the older file cannot be put back: said at once, and kept",
         {.noswap = true, .renames = {{"s.c", {1}}, {"s.a", {2}}}}, true, "Input/output error", "s.c", true},
        {"a write fails", {.renames = {}, .writes = ENOSPC}, true, "No space left on device", "s.a", false},
        {"a close fails", {.renames = {}, .closes = EIO}, true, "Input/output error", "s.a", false},
        {"a close fails without a swap", {.noswap = true, .renames = {}, .closes = EDQUOT}, true, "Disk quota exceeded", "s.a",
         false},
    };
    for (const Case& c : cases) {
        std::system("rm -rf ./* ./.keb-*");
        put("s.a", "old s.a"), ::chmod("s.a", 0640), ::link("s.a", "a.other");
        put("s.b", "old s.b");
        if (c.oldc) put("s.c", "old s.c");
        put(".keb-AAAAAA", "the user's");
        std::map<std::string, Look> before;
        for (const std::string& n : listing(".")) before[n] = look(n);
        int nerr = 0;
        bool ok = false;
        std::string said;
        {
            Faults f = c.faults;
            FaultsOn on(&f);
            static const int all[6] = {1, 1, 1, 1, 1, 1};
            sendmesg(stdout, 1, all);
            testing::internal::CaptureStdout();
            ok = writeset(&nerr);
            std::fflush(stdout);
            said = testing::internal::GetCapturedStdout();
            sendmesg(stdout, 0, all);
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(nerr, 115) << c.what;
        EXPECT_NE(message().find(c.named), std::string::npos) << c.what << ": " << message();
        EXPECT_NE(message().find(c.reason), std::string::npos) << c.what << ": " << message();
        clrmsg();
        std::map<std::string, Look> after;
        for (const std::string& n : listing(".")) after[n] = look(n);
        if (!c.putbackfails) {
            EXPECT_EQ(after, before) << c.what;
            EXPECT_EQ(said, "") << c.what;
            continue;
        }
        // s.a holds the new file; its older contents are kept under the
        // name the message gives, the same file as its other link.
        EXPECT_NE(said.find("s.a"), std::string::npos) << said;
        const size_t at = said.find("kept as ");
        ASSERT_NE(at, std::string::npos) << said;
        const std::string kept = basename(said.substr(at + 8, said.find(':', at) - at - 8).c_str());
        EXPECT_EQ(look(kept).text, "old s.a") << said;
        EXPECT_EQ(look(kept).ino, before["s.a"].ino) << said;
        EXPECT_EQ(after["s.b"], before["s.b"]);
        EXPECT_EQ(after["s.c"], before["s.c"]);
        EXPECT_EQ(after[".keb-AAAAAA"], before[".keb-AAAAAA"]);
    }
}

TEST_F(Beside, ASetGoesInWholeWhereTheFileSystemCannotSwap) {
    for (bool links : {true, false}) {
        std::system("rm -rf ./* ./.keb-*");
        put("s.a", "old s.a"), ::chmod("s.a", 0640), ::link("s.a", "a.other");
        put("s.b", "old s.b");
        Faults f{.noswap = true, .nolinks = !links, .renames = {}};
        FaultsOn on(&f);
        int nerr = 0;
        EXPECT_TRUE(writeset(&nerr)) << links << message();
        for (const char* n : {"s.a", "s.b", "s.c"}) EXPECT_EQ(read(n), std::string("new ") + n);
        EXPECT_EQ(modeof("s.a"), 0640u);
        EXPECT_EQ(read("a.other"), "old s.a");
        EXPECT_EQ(look("a.other").links, 1u);
        EXPECT_EQ(listing("."), (std::set<std::string>{"s.a", "s.b", "s.c", "a.other"})) << links;
    }
}

TEST_F(Beside, TwoNamesOfOneSetThatAreOneFileAreRefusedFirst) {
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a symbolic link to another of the set", [] { ::symlink("s.a", "s.c"); }},
        {"a hard link", [] { ::link("s.a", "s.c"); }},
        {"a link to a file of the set not made yet", [] { ::unlink("s.a"), ::symlink("s.a", "s.c"); }},
        {"another spelling through a link to the folder", [] { ::symlink(".", "here"), ::symlink("here/s.b", "s.c"); }},
    };
    for (const auto& c : cases) {
        std::system("rm -rf ./* ./.keb-*");
        put("s.a", "old s.a");
        put("s.b", "old s.b");
        c.make();
        std::map<std::string, Look> before;
        for (const std::string& n : listing(".")) before[n] = look(n);
        int nerr = 0;
        EXPECT_FALSE(writeset(&nerr)) << c.what;
        EXPECT_EQ(nerr, 1315) << c.what;
        EXPECT_NE(message().find("s.c"), std::string::npos) << message();
        clrmsg();
        std::map<std::string, Look> after;
        for (const std::string& n : listing(".")) after[n] = look(n);
        EXPECT_EQ(after, before) << c.what;
    }
}

TEST_F(Beside, AReplacedFileKeepsItsUserAttributes) {
    put("f.z", "old");
    if (::setxattr("f.z", "user.origin", "station 7", 9, 0) != 0) GTEST_SKIP() << "no user attributes here";
    ::setxattr("f.z", "user.empty", "", 0, 0);
    int nerr = 0;
    ASSERT_TRUE(writeall("f.z", "new contents", &nerr, false)) << message();
    char value[32] = {};
    EXPECT_EQ(::getxattr("f.z", "user.origin", value, sizeof value), 9);
    EXPECT_EQ(std::string(value, 9), "station 7");
    EXPECT_EQ(::getxattr("f.z", "user.empty", value, sizeof value), 0);
}

// A file begun before the working folder changes goes where it was asked,
// and one dropped after the change leaves nothing behind, in either
// folder; the user's files of like names in the other folder stay.
TEST_F(Beside, AChangeOfFolderChangesNeitherTheTargetNorTheTemporary) {
    struct Case {
        const char* what;
        bool commit;
    } cases[] = {{"committed", true}, {"dropped", false}};
    for (const Case& c : cases) {
        std::system("rm -rf ./* ./.keb-*");
        ::mkdir("sub", 0755);
        put("t.x", "old t.x");
        put("sub/t.x", "the user's sub/t.x");
        put("sub/.keb-000000", "the user's sub/.keb-000000");
        const std::set<std::string> sub = listing("sub");
        int nerr = 0;
        {
            BesideFile f;
            ASSERT_TRUE(f.open("t.x", &nerr)) << message();
            ASSERT_TRUE(f.write("new t.x", 7, &nerr));
            ASSERT_EQ(::chdir("sub"), 0);
            if (c.commit) EXPECT_TRUE(f.commit(&nerr)) << c.what << ": " << message();
            else f.discard();
            ASSERT_EQ(::chdir(".."), 0);
        }
        EXPECT_EQ(read("t.x"), c.commit ? "new t.x" : "old t.x") << c.what;
        EXPECT_EQ(listing("."), (std::set<std::string>{"t.x", "sub"})) << c.what;
        EXPECT_EQ(listing("sub"), sub) << c.what;
        EXPECT_EQ(read("sub/t.x"), "the user's sub/t.x") << c.what;
    }
}

int opendescriptors() { return static_cast<int>(listing("/proc/self/fd").size()); }

// Under a FolderShare each file still goes where its name leads when it is
// opened, whatever became of the folder the file before it went to; when
// the share and its files are done, no folder is left open (a file system
// written to can be unmounted).
TEST_F(Beside, FilesOfOneFolderShareGoWhereTheirNamesLead) {
    struct Case {
        const char* what;
        const char* between;    // shell line run between the two files
        bool second;            // the second file is made
        const char* secondat;   // where the second file then is
    } cases[] = {
        {"folder unchanged", "true", true, "out/b"},
        {"folder renamed, another made", "mv out old && mkdir out", true, "out/b"},
        {"folder renamed away", "mv out old", false, nullptr},
        {"folder now a link", "mv out old && ln -s sub out", true, "sub/b"},
    };
    for (const Case& c : cases) {
        std::system("rm -rf ./* ./.keb-*");
        ::mkdir("sub", 0755);
        ::mkdir("out", 0755);
        const int before = opendescriptors();
        int nerr = 0;
        {
            const FolderShare share;
            ASSERT_TRUE(writeall("out/a", "a", &nerr, false)) << c.what << ": " << message();
            ASSERT_EQ(std::system(c.between), 0) << c.what;
            EXPECT_EQ(writeall("out/b", "b", &nerr, false), c.second) << c.what << ": " << message();
        }
        EXPECT_EQ(opendescriptors(), before) << c.what;
        EXPECT_EQ(read(std::string(std::string(c.between) == "true" ? "out" : "old") + "/a"), "a") << c.what;
        if (c.second) {
            EXPECT_EQ(read(c.secondat), "b") << c.what;
        }
        EXPECT_EQ(listing("old").count("b"), 0u) << c.what;
        for (const char* folder : {".", "out", "old", "sub"}) {
            for (const std::string& name : listing(folder)) {
                EXPECT_NE(name.rfind(".keb-", 0), 0u) << c.what << ": " << name;
            }
        }
    }
}

}  // namespace
}  // namespace keb
