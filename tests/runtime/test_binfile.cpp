// Binary files: runs of words at word addresses (including past the end of
// a file and across 512-byte boundaries), the mode words, creation without
// forcing permissions, and the text copies to and from word storage.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/binfile.h"
#include "runtime/messages.h"

namespace keb {
namespace {

class BinFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kebbinXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        clrmsg();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        clrmsg();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    int create(const std::string& p) {
        int handle = 1, nerr = -1;
        znfile(&handle, p.c_str(), static_cast<int>(p.size()) + 1, "DATA", 5, &nerr);
        EXPECT_EQ(nerr, 0);
        return handle;
    }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
};

std::vector<uint32_t> run(int n, uint32_t start) {
    std::vector<uint32_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + static_cast<uint32_t>(i);
    return v;
}

TEST_F(BinFileTest, WordsAtWordAddresses) {
    // Runs that start on, before and across 512-byte boundaries, and past the
    // current end of the file.
    struct Case {
        long address;
        int count;
    };
    const std::vector<Case> cases = {{0, 128}, {100, 200}, {127, 1}, {1, 300}, {1000, 5}, {600, 129}};
    std::string p = path("words");
    int handle = create(p);
    std::vector<uint32_t> image;  // what the file should hold, word by word
    uint32_t tag = 1;
    for (const Case& c : cases) {
        auto words = run(c.count, tag);
        tag += 100000;
        int nerr = -1;
        zwabs(handle, words.data(), c.count, c.address, &nerr);
        ASSERT_EQ(nerr, 0) << c.address;
        size_t end = static_cast<size_t>(c.address + c.count);
        if (image.size() < end) image.resize(end, 0);
        std::copy(words.begin(), words.end(), image.begin() + c.address);
    }
    for (const Case& c : cases) {
        std::vector<uint32_t> back(static_cast<size_t>(c.count));
        int nerr = -1;
        zrabs(handle, back.data(), c.count, c.address, &nerr);
        ASSERT_EQ(nerr, 0);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin() + c.address)) << c.address;
    }
    int nerr = -1;
    zcommit(handle, &nerr);
    EXPECT_EQ(nerr, 0);
    std::string bytes = slurp(p);
    ASSERT_EQ(bytes.size(), image.size() * 4);
    EXPECT_EQ(std::memcmp(bytes.data(), image.data(), bytes.size()), 0);
}

TEST_F(BinFileTest, ShortReadsFail) {
    std::string p = path("short");
    int handle = create(p);
    auto words = run(20, 7);
    int nerr = -1;
    zwabs(handle, words.data(), 20, 0, &nerr);
    ASSERT_EQ(nerr, 0);
    std::vector<uint32_t> back(10);
    zrabs(handle, back.data(), 10, 1000, &nerr);  // beyond the end
    EXPECT_EQ(nerr, 114);
    zrabs(handle, back.data(), 10, 15, &nerr);    // runs over the end
    EXPECT_EQ(nerr, 114);
    zrabs(handle, back.data(), 10, 10, &nerr);    // ends exactly at the end
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(back[0], 17u);
    zclose(handle, &nerr);
}

TEST_F(BinFileTest, ModeWords) {
    std::string p = path("modes");
    int handle = create(p);
    int nerr = -1;
    zcommit(handle, &nerr);
    struct Case {
        std::string mode;
        int nerr;
        std::string text;  // expected in the message
    };
    const std::vector<Case> cases = {
        {"DATA", 0, ""},
        {"RODATA", 0, ""},
        {"RODIR", 101, "RODIR files not supported at this time-zopen"},
        {"ROUNFR", 101, "ROUNFR files not supported at this time-zopen"},
        {"TEXT", 101, "(Bad value for file type ="},
    };
    for (const Case& c : cases) {
        clrmsg();
        zopen(&handle, p.c_str(), static_cast<int>(p.size()) + 1, c.mode.c_str(),
              static_cast<int>(c.mode.size()) + 1, &nerr);
        EXPECT_EQ(nerr, c.nerr) << c.mode;
        if (nerr == 0) {
            EXPECT_LE(handle, 0);
            zclose(handle, &nerr);
        } else {
            EXPECT_EQ(cmmsg.msgnum, 101);
            EXPECT_NE(std::string(kmmsg.kmsglines[0]).find(c.text), std::string::npos) << c.mode;
        }
    }
    std::string missing = path("missing");
    zopen(&handle, missing.c_str(), static_cast<int>(missing.size()) + 1, "DATA", 5, &nerr);
    EXPECT_EQ(nerr, 108);
    znfile(&handle, p.c_str(), static_cast<int>(p.size()) + 1, "RODATA", 7, &nerr);
    EXPECT_EQ(nerr, 101);
    EXPECT_NE(std::string(kmmsg.kmsglines[1]).find("Bad value for file type = RODATA"),
              std::string::npos);
}

// A file the opener opens without waiting (so that a FIFO is refused at
// once): a device, or a file written through its handle, waits for its
// data as it would have; the size a reader is given is the file's, also
// after a write through a handle that may write.
TEST_F(BinFileTest, OpenedWithoutWaitingDevicesAndWrittenFilesWaitAgain) {
    const std::string p = path("f");
    std::ofstream(p, std::ios::binary) << std::string(12, 'x');
    struct Case {
        const char* what;
        std::string name;
        int readonly;
    } cases[] = {{"/dev/null read", "/dev/null", 1}, {"a file read and written", p, 0}};
    for (const Case& c : cases) {
        int handle = 1, status = -1;
        zopenc(&handle, c.name.c_str(), 0, c.readonly, &status, static_cast<int>(c.name.size()));
        ASSERT_EQ(status, 0) << c.what;
        EXPECT_EQ(::fcntl(-handle, F_GETFL) & O_NONBLOCK, 0) << c.what;
        int nerr = 0;
        zclose(handle, &nerr);
    }
    int handle = 1, status = -1;
    zopenc(&handle, p.c_str(), 0, 1, &status, static_cast<int>(p.size()));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(zsize(handle), 12);
    int nerr = 0;
    zclose(handle, &nerr);
    zopenc(&handle, p.c_str(), 0, 0, &status, static_cast<int>(p.size()));
    ASSERT_EQ(status, 0);
    const uint32_t w = 7;
    zwabs(handle, &w, 1, 4, &nerr);
    ASSERT_EQ(nerr, 0);
    EXPECT_EQ(zsize(handle), 20);
    zclose(handle, &nerr);
}

TEST_F(BinFileTest, ReadOnlyHandlesRefuseWrites) {
    std::string p = path("ro");
    int handle = create(p);
    int nerr = -1;
    zcommit(handle, &nerr);
    zopen(&handle, p.c_str(), static_cast<int>(p.size()) + 1, "RODATA", 7, &nerr);
    ASSERT_EQ(nerr, 0);
    uint32_t w = 1;
    zwabs(handle, &w, 1, 0, &nerr);
    EXPECT_EQ(nerr, 115);
    zclose(handle, &nerr);
    // A failed open leaves handle 1, which closes nothing.
    zclose(1, &nerr);
    EXPECT_EQ(nerr, 0);
}

TEST_F(BinFileTest, CreatingEmptiesAndKeepsTheUmask) {
    std::string p = path("perm");
    {
        std::ofstream(p) << "old contents";
    }
    for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
        mode_t old = ::umask(mask);
        std::filesystem::remove(p);
        int handle = create(p);
        int nerr = -1;
        zcommit(handle, &nerr);
        ::umask(old);
        struct stat st;
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
    {
        std::ofstream(p) << "old contents";
    }
    // A file begun and closed without its commit leaves the old one.
    int handle = create(p);
    int nerr = -1;
    uint32_t w = 7;
    zwabs(handle, &w, 1, 0, &nerr);
    zclose(handle, &nerr);
    EXPECT_EQ(slurp(p), "old contents");
    handle = create(p);
    zcommit(handle, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
}

// The opener's create, as KEB's own writers call it: the new file stands
// beside its name until it is closed, so a file of that name is kept whole
// when it is given up, and the user's files of like names are never touched.
TEST_F(BinFileTest, OpenerCreatesBesideAndKeepsOtherFiles) {
    const std::vector<std::string> others = {"data", "data.1", "data~", ".data", "data.keb"};
    for (const std::string& n : others) std::ofstream(path(n)) << "user " << n;
    std::string p = path("data");
    const int create = 1, rw = 0;
    int handle = 1, status = -1;
    zopenc(&handle, p.c_str(), create, rw, &status, static_cast<int>(p.size()));
    ASSERT_EQ(status, 0);
    uint32_t w = 0x41424344u;
    int nerr = -1;
    zwabs(handle, &w, 1, 0, &nerr);
    EXPECT_EQ(nerr, 0);
    EXPECT_EQ(slurp(p), "user data");  // not yet in place
    zclose(handle, &nerr);             // given up
    EXPECT_EQ(slurp(p), "user data");
    zopenc(&handle, p.c_str(), create, rw, &status, static_cast<int>(p.size()));
    ASSERT_EQ(status, 0);
    zwabs(handle, &w, 1, 0, &nerr);
    uint32_t back = 0;
    zrabs(handle, &back, 1, 0, &nerr);  // read back before the close
    EXPECT_EQ(back, w);
    zclosec(handle);                    // closed whole: in place
    EXPECT_EQ(slurp(p), std::string(reinterpret_cast<const char*>(&w), 4));
    for (const std::string& n : others) {
        if (n == "data") continue;
        EXPECT_EQ(slurp(path(n)), "user " + n) << n;
    }
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, others.size()) << "no temporary left behind";
}

TEST_F(BinFileTest, OpenerTakesTheNameUpToNulOrTrailingBlanks) {
    std::string p = path("named");
    std::string field = p + "     ";
    int handle = 1, status = -1;
    zopenc(&handle, field.c_str(), 1, 0, &status, static_cast<int>(field.size()));
    EXPECT_EQ(status, 0);
    zclosec(handle);
    EXPECT_TRUE(std::filesystem::exists(p));
    std::string withnul = p + std::string("\0junk", 5);
    int create = 0, ro = 1;
    zopenc_(&handle, withnul.c_str(), &create, &ro, &status, static_cast<int>(withnul.size()));
    EXPECT_EQ(status, 0);
    zclosec(handle);
    std::string nodir = path("no/such/dir");
    zopenc(&handle, nodir.c_str(), 1, 0, &status, static_cast<int>(nodir.size()));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(handle, 1);
}

TEST(BinFileText, CharactersToAndFromWords) {
    uint32_t words[3] = {0, 0, 0xFFFFFFFFu};
    zputc("ABCDEFG", 8, words, 6);
    EXPECT_EQ(std::memcmp(words, "ABCDEF", 6), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(words)[6], 0);  // nothing padded
    char text[8] = "xxxxxxx";
    zgetc(words, text, 5);
    EXPECT_EQ(std::string(text), "ABCDExx");
    long a = 0, b = 0;
    zmemad(&words[0], &a);
    zmemad(&words[1], &b);
    EXPECT_EQ(b - a, 2);
}

}  // namespace
}  // namespace keb
